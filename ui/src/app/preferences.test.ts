import { describe, expect, it } from 'vitest';
import { DEFAULT_PREFERENCES, loadPreferences, savePreferences } from './preferences';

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
