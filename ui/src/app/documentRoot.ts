import type { Lang } from '../i18n/labels';
import type { Theme } from './appReducer';

/** The language tags the page declares, so screen readers pick the matching voice. */
export const DOCUMENT_LANG: Record<Lang, string> = { zh: 'zh-CN', en: 'en' };

/** Puts the chosen theme and language on the root element; other classes stay as they are. */
export function applyToRoot(root: HTMLElement, language: Lang, theme: Theme): void {
  root.classList.remove('dark', 'light');
  root.classList.add(theme);
  root.lang = DOCUMENT_LANG[language];
}
