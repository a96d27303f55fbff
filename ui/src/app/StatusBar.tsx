import { APP_VERSION, ENGINE_LABEL } from '../engine/constants';
import { FRAME_TEXTS } from '../i18n/labels';

export const DEFAULT_PORT = '17420';

/**
 * The port shown is the one the page was actually served from when a host answered: the host
 * moves up to 17425 (or any free port) when 17420 is taken, and a fixed 17420 would mislead.
 */
export function serviceAddress(native: boolean, pagePort: string): string {
  return `127.0.0.1:${native && pagePort ? pagePort : DEFAULT_PORT}`;
}

export function StatusBar({ native }: { native: boolean }) {
  return (
    <footer className="status-bar mono">
      <span>{FRAME_TEXTS.statusLeft(APP_VERSION, ENGINE_LABEL)}</span>
      <span>{FRAME_TEXTS.statusRight(serviceAddress(native, window.location.port))}</span>
    </footer>
  );
}
