/** Where the launch token outlives a reload of the tab: never beyond it. */
export const LAUNCH_TOKEN_KEY = 'cv-launch-token';

/** The launch token this page was handed, kept for the life of the tab. */
export interface LaunchTokenStore {
  /** The known token, '' when none is. */
  load(): string;
  save(token: string): void;
}

/** A store that lives only as long as the object; for callers outside a browser tab. */
export function memoryLaunchTokenStore(initial = ''): LaunchTokenStore {
  let token = initial;
  return {
    load: () => token,
    save: (value) => {
      token = value;
    },
  };
}

export type TokenWindow = Pick<Window, 'location' | 'history' | 'sessionStorage'>;

/**
 * The browser tab's store. A window opened with `#token=<value>` hands the token over: it is
 * kept in the tab's session storage and the fragment leaves the address bar, so it shows up
 * neither on screen nor in a bookmark; a reload then finds it in the session storage.
 */
export function sessionLaunchTokenStore(tab: () => TokenWindow): LaunchTokenStore {
  let memory = '';
  // Storage refused by the browser must not keep the page from starting; the token then
  // lives as long as the page.
  const read = (): string => {
    try {
      return tab().sessionStorage.getItem(LAUNCH_TOKEN_KEY) ?? memory;
    } catch {
      return memory;
    }
  };
  const save = (token: string) => {
    memory = token;
    try {
      tab().sessionStorage.setItem(LAUNCH_TOKEN_KEY, token);
    } catch {
      // Kept in memory above.
    }
  };
  return {
    load: () => {
      const win = tab();
      const params = new URLSearchParams(win.location.hash.replace(/^#/, ''));
      if (!params.has('token')) return read();
      const handed = params.get('token') ?? '';
      win.history.replaceState(win.history.state, '', win.location.pathname + win.location.search);
      if (handed) save(handed);
      return read();
    },
    save,
  };
}
