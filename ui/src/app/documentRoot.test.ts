// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { applyToRoot } from './documentRoot';

describe('applyToRoot', () => {
  it('follows each change of language and theme and keeps the classes it does not own', () => {
    const root = document.createElement('html');
    root.lang = 'zh-CN';
    root.className = 'dark notranslate';
    applyToRoot(root, 'en', 'light');
    expect({ lang: root.lang, classes: [...root.classList].sort() }).toEqual({
      lang: 'en',
      classes: ['light', 'notranslate'],
    });
    applyToRoot(root, 'zh', 'dark');
    expect({ lang: root.lang, classes: [...root.classList].sort() }).toEqual({
      lang: 'zh-CN',
      classes: ['dark', 'notranslate'],
    });
  });
});
