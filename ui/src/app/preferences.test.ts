import { describe, expect, it } from 'vitest';
import {
  DEFAULT_PREFERENCES,
  loadActivitySeen,
  loadPreferences,
  saveActivitySeen,
  savePreferences,
  unreadCount,
} from './preferences';

function memoryStore(entries: Record<string, string> = {}) {
  const map = new Map(Object.entries(entries));
  return {
    map,
    getItem: (k: string) => map.get(k) ?? null,
    setItem: (k: string, v: string) => void map.set(k, v),
  };
}

const refusing = () => {
  throw new DOMException('denied', 'SecurityError');
};

describe('remembered language and theme', () => {
  it('round-trips a saved choice', () => {
    const store = memoryStore();
    savePreferences(() => store, { language: 'en', theme: 'light' });
    expect(loadPreferences(() => store)).toEqual({ language: 'en', theme: 'light' });
  });

  it.each<{ title: string; entries: Record<string, string> }>([
    { title: 'an empty store', entries: {} },
    {
      title: 'unknown values',
      entries: { 'corvane-vardel.language': 'fr', 'corvane-vardel.theme': 'sepia' },
    },
  ])('starts in Chinese and dark with $title', ({ entries }) => {
    expect(loadPreferences(() => memoryStore(entries))).toEqual({ language: 'zh', theme: 'dark' });
  });

  it('keeps each valid value on its own', () => {
    const store = memoryStore({ 'corvane-vardel.language': 'en', 'corvane-vardel.theme': 'blue' });
    expect(loadPreferences(() => store)).toEqual({ language: 'en', theme: 'dark' });
  });

  it('works without a store the browser allows', () => {
    expect(loadPreferences(refusing)).toEqual(DEFAULT_PREFERENCES);
    expect(() => savePreferences(refusing, { language: 'en', theme: 'light' })).not.toThrow();
  });
});

describe('unread activity', () => {
  const events = (...seqs: number[]) => seqs.map((seq) => ({ seq }));
  it.each([
    { title: 'nothing seen yet', activity: events(3, 2, 1), last: 3, seen: 0, want: 3 },
    { title: 'some seen', activity: events(5, 4, 3), last: 5, seen: 3, want: 2 },
    { title: 'all seen', activity: events(5, 4), last: 5, seen: 5, want: 0 },
    { title: 'no events', activity: events(), last: 0, seen: 0, want: 0 },
    { title: 'host numbers started again after an erase', activity: events(2, 1), last: 2, seen: 40, want: 2 },
  ])('$title', ({ activity, last, seen, want }) => {
    expect(unreadCount({ activity, activityLastSeq: last, activitySeenSeq: seen })).toBe(want);
  });

  it('remembers the last seen number; a refusing store or junk reads as none', () => {
    const store = memoryStore();
    saveActivitySeen(() => store, 17);
    expect(loadActivitySeen(() => store)).toBe(17);
    expect(loadActivitySeen(() => memoryStore({ 'corvane-vardel.activity-seen': 'x' }))).toBe(0);
    expect(loadActivitySeen(() => memoryStore({ 'corvane-vardel.activity-seen': '-4' }))).toBe(0);
    expect(loadActivitySeen(refusing)).toBe(0);
    expect(() => saveActivitySeen(refusing, 3)).not.toThrow();
  });
});
