declare const __APP_VERSION__: string;

/**
 * The version the page was built with, from the top-level VERSION file (vite.config.ts). The shell
 * answers the same number; this one is shown before its answer and outside the shell.
 */
export const BUILD_VERSION: string = __APP_VERSION__;
