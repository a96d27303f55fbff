import { isBlob } from '../../api/request';
import type { LocalAvScanResult, SandboxSource } from '../../api/types';
import type { Action } from '../../app/appReducer';
import type { Lang } from '../../i18n/labels';
import { oversizeNotice, unreadableNotice } from './labels';

export const MAX_SCAN_BYTES = 33554432;

export interface ScannableFile {
  name: string;
  size: number;
  arrayBuffer: () => Promise<ArrayBuffer>;
}

export interface ScanFilesDeps {
  /** Takes a picked file itself where it is one (see `scanFiles`), else its bytes. */
  scanFile: (name: string, content: Uint8Array | Blob) => Promise<LocalAvScanResult>;
  dispatch: (action: Action) => void;
  /** The language at the moment a notice is written; notices are not re-translated later. */
  language: () => Lang;
}

/**
 * Scans chosen or dropped files one after another. Files over the local cap are not read;
 * they leave a notice pointing at the cloud sandbox instead.
 */
export async function scanFiles(files: readonly ScannableFile[], deps: ScanFilesDeps): Promise<void> {
  for (const file of files) {
    if (file.size > MAX_SCAN_BYTES) {
      deps.dispatch({ type: 'scanNoticeSet', notice: oversizeNotice(deps.language(), file.name) });
      continue;
    }
    deps.dispatch({ type: 'scanStarted' });
    try {
      // A picked file is handed on unread: read into the page first, a large one would be
      // copied twice more on its way to the host.
      const content = isBlob(file) ? file : new Uint8Array(await file.arrayBuffer());
      await finishScan(file.name, content, { kind: 'file', read: () => file.arrayBuffer() }, deps);
    } catch {
      // A file removed or locked after it was chosen must not leave the page busy for good.
      deps.dispatch({ type: 'scanAborted', notice: unreadableNotice(deps.language(), file.name) });
    }
  }
}

/**
 * Scans one file whose bytes are at hand and makes it the current result. The source goes
 * with the result into the state, so that a later cloud sandbox run can send the same content.
 */
export async function scanOne(
  name: string,
  bytes: Uint8Array,
  source: SandboxSource,
  deps: Pick<ScanFilesDeps, 'scanFile' | 'dispatch'>,
): Promise<LocalAvScanResult> {
  deps.dispatch({ type: 'scanStarted' });
  return finishScan(name, bytes, source, deps);
}

async function finishScan(
  name: string,
  bytes: Uint8Array | Blob,
  source: SandboxSource,
  deps: Pick<ScanFilesDeps, 'scanFile' | 'dispatch'>,
): Promise<LocalAvScanResult> {
  const result = await deps.scanFile(name, bytes);
  deps.dispatch({ type: 'fileScanned', result, source });
  return result;
}
