/** The value the page shows the host on its first ping, and the token it keeps afterwards. */
export interface WindowTokenStore {
  /** The window's one-time value from the address (removed from it), else the kept token. */
  take(): string;
  /** Keeps the launch token for reloads of this tab. */
  keep(token: string): void;
}

const STORAGE_KEY = 'corvane-vardel.launch-token';

type Place = Pick<Location, 'hash' | 'pathname' | 'search'>;
type History = Pick<globalThis.History, 'replaceState'>;
type Storage = Pick<globalThis.Storage, 'getItem' | 'setItem'>;

/**
 * The host opens its window at "/#token=<value>". The fragment never travels over the network;
 * it is read once, kept in this tab's session storage and cleared from the address bar, so it
 * shows up in no bookmark, history entry or screenshot.
 */
export function browserWindowToken(place: Place, history: History, storage: Storage): WindowTokenStore {
  const store = (token: string) => {
    try {
      storage.setItem(STORAGE_KEY, token);
    } catch {
      // Storage refused (a private mode): the token lives in the client for this page only.
    }
  };
  return {
    take() {
      const fromAddress = /(?:^#|&)token=([^&]*)/.exec(place.hash)?.[1];
      if (fromAddress !== undefined) {
        history.replaceState(null, '', place.pathname + place.search);
        const value = decodeURIComponent(fromAddress);
        store(value);
        return value;
      }
      try {
        return storage.getItem(STORAGE_KEY) ?? '';
      } catch {
        return '';
      }
    },
    keep: store,
  };
}
