export { baseName, isArchiveName, joinPath, parentPath } from "./paths";
export { formatDate, formatDateTime, formatFullDateTime, formatSize } from "./format";
export { deviceLabel } from "./device";
export { randomId } from "./randomId";
export { BUILD_VERSION } from "./buildVersion";
export type { RunBusy } from "./runBusy";
export { useLatest } from "./useLatest";
