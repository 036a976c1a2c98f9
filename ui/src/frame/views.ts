export const VIEWS = ["Files", "Connections", "Archives", "Transfers", "Settings"] as const;
export type View = (typeof VIEWS)[number];
