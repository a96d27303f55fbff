import { APP_VERSION, ENGINE_LABEL } from '../engine/constants';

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
      <span>
        Corvane Vardel v{APP_VERSION} · {ENGINE_LABEL} Native Core · 0-Log 隐私保护模式
      </span>
      <span>快捷键: Alt+Space (快捷检测) · 本地服务端口: {serviceAddress(native, window.location.port)}</span>
    </footer>
  );
}
