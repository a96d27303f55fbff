import type { LocalApiClient } from '../../api/client';
import type { Action } from '../../app/appReducer';
import type { GuardSwitch } from './labels';

export type AuditApi = Pick<
  LocalApiClient,
  'runAudit' | 'openFolder' | 'exportReport' | 'restoreEntry' | 'shredEntry' | 'toggleGuard'
>;

export interface AuditDeps {
  api: AuditApi;
  dispatch: (action: Action) => void;
}

/** An audit that gives nothing (no host, a failure) keeps the panels that were shown. */
export async function runAudit({ api, dispatch }: AuditDeps): Promise<void> {
  dispatch({ type: 'auditStarted' });
  const audit = await api.runAudit();
  dispatch({ type: 'auditEnded', audit });
}

/**
 * Restore or shred: the answer is the vault as the host (or the in-page vault) now holds it.
 * A host that cannot be reached changes nothing.
 */
export async function leaveVault(how: 'restore' | 'shred', id: string, { api, dispatch }: AuditDeps): Promise<void> {
  let list;
  try {
    list = await (how === 'restore' ? api.restoreEntry(id) : api.shredEntry(id));
  } catch {
    return;
  }
  dispatch({ type: 'quarantineChanged', list });
}

/** The button shows whatever the answer says, never a flip of its own. */
export async function toggleGuard(key: GuardSwitch['key'], { api, dispatch }: AuditDeps): Promise<void> {
  let status;
  try {
    status = await api.toggleGuard(key);
  } catch {
    return;
  }
  dispatch({ type: 'guardStatusChanged', status });
}

export function reportFileName(now: Date): string {
  return `corvane-vardel-report-${now.toISOString().slice(0, 10)}.json`;
}

export interface Downloader {
  createObjectURL: (blob: Blob) => string;
  revokeObjectURL: (url: string) => void;
  /** Starts the browser's download of `url` under `name`. */
  start: (url: string, name: string) => void;
}

export function browserDownloader(): Downloader {
  return {
    createObjectURL: (blob) => URL.createObjectURL(blob),
    revokeObjectURL: (url) => URL.revokeObjectURL(url),
    start: (url, name) => {
      const link = document.createElement('a');
      link.href = url;
      link.download = name;
      link.click();
    },
  };
}

/** Saves the vault report; a host that cannot be reached saves nothing. */
export async function saveReport(
  api: Pick<AuditApi, 'exportReport'>,
  now: () => Date,
  downloader: Downloader,
): Promise<void> {
  let text: string;
  try {
    text = await api.exportReport();
  } catch {
    return;
  }
  const url = downloader.createObjectURL(new Blob([text], { type: 'application/json' }));
  downloader.start(url, reportFileName(now()));
  // The download has its own reference by now; the address is not needed any longer.
  downloader.revokeObjectURL(url);
}
