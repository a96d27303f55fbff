import type { LocalApiClient } from '../../api/client';
import type { Action } from '../../app/appReducer';
import { HAND_OVER_TEXTS, type Lang } from '../../i18n/labels';
import type { GuardEvent, GuardRuntime } from '../../api/types';
import { AUDIT_LABELS, type GuardSwitch } from './labels';

export type AuditApi = Pick<
  LocalApiClient,
  | 'runAudit'
  | 'openFolder'
  | 'exportReport'
  | 'restoreEntry'
  | 'shredEntry'
  | 'toggleGuard'
  | 'guardActivity'
  | 'listQuarantine'
>;

export interface AuditDeps {
  api: AuditApi;
  dispatch: (action: Action) => void;
  /** The language when a failure is reported; reports are not re-translated later. */
  language: () => Lang;
}

/** A host that did not answer changes nothing, and the user is told what to do. */
export function reportUnreachable({ dispatch, language }: Pick<AuditDeps, 'dispatch' | 'language'>): void {
  dispatch({ type: 'noticeShown', notice: { text: HAND_OVER_TEXTS[language()].unreachable, failed: true } });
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
export async function leaveVault(how: 'restore' | 'shred', id: string, deps: AuditDeps): Promise<void> {
  const { api, dispatch } = deps;
  let list;
  try {
    list = await (how === 'restore' ? api.restoreEntry(id) : api.shredEntry(id));
  } catch {
    reportUnreachable(deps);
    return;
  }
  dispatch({ type: 'quarantineChanged', list });
}

/** The button shows whatever the answer says, never a flip of its own. */
export async function toggleGuard(key: GuardSwitch['key'], deps: AuditDeps): Promise<void> {
  const { api, dispatch } = deps;
  let status;
  try {
    status = await api.toggleGuard(key);
  } catch {
    reportUnreachable(deps);
    return;
  }
  dispatch({ type: 'guardStatusChanged', status });
  if (status.start_at_login_error) {
    const text = AUDIT_LABELS[deps.language()].loginFailed(status.start_at_login_error);
    dispatch({ type: 'noticeShown', notice: { text, failed: true } });
  }
}

/** Events kept in the activity list, newest first. */
export const ACTIVITY_KEPT = 50;
/** How often the activity list asks the host for new events. */
export const ACTIVITY_POLL_MS = 5000;

/**
 * One look at real-time protection: new events go in front of `shown` (newest first, at most
 * ACTIVITY_KEPT), and the vault list is read again when one of them took a file. Null when the
 * host gave no answer, so the caller keeps what it shows.
 */
export async function pollActivity(
  after: number,
  shown: readonly GuardEvent[],
  { api, dispatch }: Pick<AuditDeps, 'api' | 'dispatch'>,
): Promise<{ events: GuardEvent[]; lastSeq: number; runtime: GuardRuntime } | null> {
  const answer = await api.guardActivity(after);
  if (!answer) return null;
  const fresh = [...answer.events].reverse();
  if (after > 0 && answer.events.some((e) => e.action === 'quarantined')) {
    try {
      dispatch({ type: 'quarantineChanged', list: await api.listQuarantine() });
    } catch {
      // The next look tries again through the vault list the page already shows.
    }
  }
  return { events: [...fresh, ...shown].slice(0, ACTIVITY_KEPT), lastSeq: answer.lastSeq, runtime: answer.guard };
}

export { browserDownloader, reportFileName, saveReport, type Downloader } from '../report';
