import type { Lang } from '../i18n/labels';
import type { Theme } from './appReducer';

const LANGUAGE_KEY = 'corvane-vardel.language';
const THEME_KEY = 'corvane-vardel.theme';

export interface Preferences {
  language: Lang;
  theme: Theme;
}

/** The choices of a first start: Chinese and the dark theme. */
export const DEFAULT_PREFERENCES: Preferences = { language: 'zh', theme: 'dark' };

type Store = Pick<Storage, 'getItem' | 'setItem'>;

/**
 * The language and theme chosen last time. A value that is not one of the known choices, or
 * a store the browser refuses (storage switched off), gives the first-start choice.
 */
export function loadPreferences(store: () => Store): Preferences {
  try {
    const s = store();
    const language = s.getItem(LANGUAGE_KEY);
    const theme = s.getItem(THEME_KEY);
    return {
      language: language === 'zh' || language === 'en' ? language : DEFAULT_PREFERENCES.language,
      theme: theme === 'dark' || theme === 'light' ? theme : DEFAULT_PREFERENCES.theme,
    };
  } catch {
    return DEFAULT_PREFERENCES;
  }
}

const ACTIVITY_SEEN_KEY = 'corvane-vardel.activity-seen';

/** The last activity event number the user saw; 0 when none was remembered. */
export function loadActivitySeen(store: () => Store): number {
  try {
    const n = Number(store().getItem(ACTIVITY_SEEN_KEY));
    return Number.isSafeInteger(n) && n > 0 ? n : 0;
  } catch {
    return 0;
  }
}

export function saveActivitySeen(store: () => Store, seq: number): void {
  try {
    store().setItem(ACTIVITY_SEEN_KEY, String(seq));
  } catch {
    // The count shows again after a reload; nothing else depends on it.
  }
}

/**
 * Events the user has not seen yet. A host whose numbers start again below the remembered one
 * (its data was erased) counts all its events as new.
 */
export function unreadCount(state: {
  activity: readonly { seq: number }[];
  activityLastSeq: number;
  activitySeenSeq: number;
}): number {
  const seen = state.activitySeenSeq > state.activityLastSeq ? 0 : state.activitySeenSeq;
  return state.activity.filter((e) => e.seq > seen).length;
}

/** Remembering is a convenience: a store that refuses leaves the choice for this load only. */
export function savePreferences(store: () => Store, prefs: Preferences): void {
  try {
    const s = store();
    s.setItem(LANGUAGE_KEY, prefs.language);
    s.setItem(THEME_KEY, prefs.theme);
  } catch {
    // Nothing to show: the page keeps working with the choice in memory.
  }
}
