/** Where the page keeps its preferences in the web view's local storage. */
export const STORAGE_KEYS = {
  theme: "vellart.theme",
  showHidden: "vellart.show-hidden",
  keepTimes: "vellart.keep-times",
  welcome: "vellart.welcome.v1",
  /** The single saved server of earlier versions; moved into `servers` once, then removed. */
  connectionProfile: "vellart.connection-profile.v1",
  servers: "vellart.servers.v1",
  places: "vellart.connected-locations.v1",
  transfers: "vellart.transfers.v1",
} as const;
