import type { LocalApiClient } from '../../api/client';
import type { LocalAvScanResult, SandboxReply } from '../../api/types';
import type { Action } from '../../app/appReducer';
import type { Specimen } from '../../engine/specimens';
import type { Lang } from '../../i18n/labels';
import {
  emptyPathMessage,
  PATH_SCAN_FALLBACK_MESSAGE,
  quarantineStatus,
  quickScanEmptyMessage,
  quickScanFailedMessage,
  quickScanNeedsHostMessage,
  quickScanStatus,
  sandboxFailedNotice,
  sandboxNeedsHostNotice,
  sandboxUploadedNotice,
} from './labels';
import { pathScanCoverage, quickScanCoverage } from './folderLabels';
import { sandboxSpecimen, type SandboxSources } from './sandboxSources';
import { scanOne } from './scanFiles';

export type ScanApi = Pick<
  LocalApiClient,
  | 'scanFile'
  | 'scanDownloads'
  | 'readGuardStatus'
  | 'scanPath'
  | 'quarantineResult'
  | 'dismissFinding'
  | 'cloudDetonate'
  | 'isNative'
>;

export interface ScanDeps {
  api: ScanApi;
  dispatch: (action: Action) => void;
  /** The language when a message is written; written messages are not re-translated. */
  language: () => Lang;
}

const utf8 = (text: string) => new TextEncoder().encode(text);

/** Scans one built-in specimen as a single file: it becomes the current result, marked a sample. */
export function scanSpecimen(specimen: Specimen, deps: ScanDeps): Promise<LocalAvScanResult> {
  return scanOne(
    specimen.filename,
    utf8(specimen.payload),
    { kind: 'text', content: specimen.payload },
    {
      scanFile: async (name, bytes) => ({ ...(await deps.api.scanFile(name, bytes)), sample: true }),
      dispatch: deps.dispatch,
    },
  );
}

/**
 * Sweeps Downloads and Desktop on the host and shows only what it found there. When it finds
 * nothing, or cannot sweep (no host, a failure), the report and history stay as they were and
 * a message says why and what to do instead.
 */
export async function quickScan(deps: ScanDeps): Promise<void> {
  const { api, dispatch } = deps;
  dispatch({ type: 'listScanStarted' });
  const swept = await api.scanDownloads();
  if (swept && swept.length > 0) {
    dispatch({ type: 'listScanEnded', results: swept, coverageNote: quickScanCoverage(deps.language(), swept.length) });
    const guards = await api.readGuardStatus();
    dispatch({ type: 'guardStatusChanged', status: guards });
    dispatch({ type: 'statusTextSet', text: quickScanStatus(deps.language(), swept.length) });
    return;
  }
  const lang = deps.language();
  // No answer to use is a failure with a host, and the lack of one without.
  const message =
    swept !== null
      ? quickScanEmptyMessage(lang)
      : api.isNative
        ? quickScanFailedMessage(lang)
        : quickScanNeedsHostMessage(lang);
  dispatch({ type: 'listScanEnded', results: [], quickScanMessage: message });
  dispatch({ type: 'statusTextSet', text: message });
}

/** The path named a single file: its one result carries the path's last element as its name. */
function namesOneFile(path: string, results: readonly LocalAvScanResult[]): boolean {
  const last = path
    .replace(/[\\/]+$/, '')
    .split(/[\\/]/)
    .pop();
  return results.length === 1 && results[0]!.filename === last;
}

/** Scans the typed path on the host; every outcome lands in the path message or the history. */
export async function pathScan(field: string, deps: ScanDeps): Promise<void> {
  const path = field.trim();
  if (path === '') return;
  const { api, dispatch } = deps;
  dispatch({ type: 'listScanStarted' });
  try {
    const results = await api.scanPath(path);
    dispatch({
      type: 'listScanEnded',
      results,
      ...(results.length === 0 ? { pathMessage: emptyPathMessage(deps.language()) } : {}),
      ...(namesOneFile(path, results) ? {} : { coverageNote: pathScanCoverage(deps.language(), results.length) }),
    });
  } catch (e) {
    const text = e instanceof Error ? e.message : '';
    dispatch({ type: 'listScanEnded', results: [], pathMessage: text || PATH_SCAN_FALLBACK_MESSAGE });
  }
}

/** Moves the current result into the vault; the report and history stay as they are. */
export async function quarantineCurrent(result: LocalAvScanResult, deps: ScanDeps): Promise<void> {
  const list = await deps.api.quarantineResult(result);
  deps.dispatch({ type: 'quarantineChanged', list });
  deps.dispatch({ type: 'statusTextSet', text: quarantineStatus(deps.language(), result.filename) });
}

export async function dismissCurrent(result: LocalAvScanResult, reason: string, deps: ScanDeps): Promise<void> {
  await deps.api.dismissFinding(result.sha256, reason);
  deps.dispatch({ type: 'findingDismissed', reason });
}

function failureReason(reply: SandboxReply): string {
  const a = reply.answer;
  if (a && typeof a === 'object') {
    const { error, message } = a as Record<string, unknown>;
    if (typeof error === 'string' && error) return error;
    if (typeof message === 'string' && message) return message;
  }
  return `HTTP ${reply.status}`;
}

/**
 * Sends the result's own content to the cloud sandbox through the host's relay and tells the
 * user what actually happened: the upload notice only when the cloud accepted the specimen.
 */
export async function detonateInCloud(
  result: LocalAvScanResult,
  sources: SandboxSources,
  deps: ScanDeps,
): Promise<void> {
  const { api, dispatch } = deps;
  let notice: string;
  if (!api.isNative) {
    notice = sandboxNeedsHostNotice(deps.language());
  } else {
    try {
      const specimen = await sandboxSpecimen(result, sources);
      if (specimen === null) return;
      const reply = await api.cloudDetonate(specimen);
      const lang = deps.language();
      if (reply === null) notice = sandboxNeedsHostNotice(lang);
      else notice = reply.ok ? sandboxUploadedNotice(lang, result) : sandboxFailedNotice(lang, failureReason(reply));
    } catch (e) {
      const reason = e instanceof Error && e.message ? e.message : String(e);
      notice = sandboxFailedNotice(deps.language(), reason);
    }
  }
  dispatch({ type: 'scanNoticeSet', notice });
}
