import { APP_VERSION, ENGINE_LABEL } from '../engine/constants';
import { STATUS_TEXTS, type Lang } from '../i18n/labels';

export const DEFAULT_PORT = '17420';

/**
 * The port shown is the one the page was actually served from when a host answered: the host
 * moves up to 17425 (or any free port) when 17420 is taken, and a fixed 17420 would mislead.
 */
export function serviceAddress(native: boolean, pagePort: string): string {
  return `127.0.0.1:${native && pagePort ? pagePort : DEFAULT_PORT}`;
}

// In a narrow window the two texts wrap onto two lines; a text still too long for a whole line
// ends in an ellipsis and keeps its full wording in the title.
export function StatusBar({ native, lang }: { native: boolean; lang: Lang }) {
  const texts = STATUS_TEXTS[lang];
  const left = texts.left(APP_VERSION, ENGINE_LABEL);
  const right = texts.right(serviceAddress(native, window.location.port));
  return (
    <footer className="status-bar mono">
      <span title={left}>{left}</span>
      <span title={right}>{right}</span>
    </footer>
  );
}
