export { STORAGE_KEYS } from "./keys";
export {
  EMPTY_PROFILE,
  loadSavedProfile,
  markWelcomeDismissed,
  readStored,
  removeSavedProfile,
  storeSavedProfile,
  welcomeDismissed,
  writeStored,
} from "./storage";
export { loadPlaces, storePlaces, withPlace, type Place } from "./places";
export { loadServers, profileOf, storeServers, type SavedServer, type SavedSignIn } from "./servers";
