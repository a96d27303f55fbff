import type { LocalApiClient } from '../../api/client';
import type { LocalAvScanResult, QuarantineEntry, SandboxReply } from '../../api/types';
import type { Action } from '../../app/appReducer';
import type { Specimen } from '../../engine/specimens';
import type { Lang } from '../../i18n/labels';
import {
  ALLOW_RESULT_LABELS,
  emptyPathMessage,
  locateNotFoundMessage,
  PATH_SCAN_FALLBACK_MESSAGE,
  quarantineOutcomeMessage,
  quarantineRefusedMessage,
  type QuarantineOutcome,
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
  | 'changeAllowList'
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

/** The word the host's reply gives for this intake; an older host, or the page alone, gives none. */
function outcomeOf(list: QuarantineEntry[]): QuarantineOutcome | undefined {
  const words: readonly string[] = ['moved', 'recorded', 'copied', 'already in the vault'];
  const word = list.find((e) => typeof e.outcome === 'string')?.outcome;
  return word !== undefined && words.includes(word) ? (word as QuarantineOutcome) : undefined;
}

/**
 * Moves the current result into the vault; the report and history stay as they are. The
 * report and the live region say what really happened to the file: moved, only the uploaded
 * copy recorded (and then the page offers to locate the original), already in the vault, or
 * refused with the host's reason.
 */
export async function quarantineCurrent(result: LocalAvScanResult, deps: ScanDeps): Promise<QuarantineOutcome | null> {
  const lang = deps.language();
  let list: QuarantineEntry[];
  try {
    list = await deps.api.quarantineResult(result);
  } catch (e) {
    const text = quarantineRefusedMessage(lang, result.filename, e instanceof Error ? e.message : String(e));
    deps.dispatch({ type: 'scanNoticeSet', notice: text });
    deps.dispatch({ type: 'statusTextSet', text });
    return null;
  }
  deps.dispatch({ type: 'quarantineChanged', list });
  // Without a word from the host, a result with no path of its own was an upload.
  const outcome = outcomeOf(list) ?? (result.local_path ? 'moved' : 'recorded');
  const canLocate = deps.api.isNative;
  const text = quarantineOutcomeMessage(lang, outcome, result.filename, canLocate);
  deps.dispatch({ type: 'scanNoticeSet', notice: text });
  deps.dispatch({ type: 'statusTextSet', text });
  deps.dispatch({
    type: 'locateOffered',
    target: outcome === 'recorded' && canLocate ? { filename: result.filename, sha256: result.sha256 } : null,
  });
  return outcome;
}

/**
 * Finds the original of an uploaded copy: scans the path the user gave (which also lets the
 * host move files out of it) and quarantines the file there with the same content.
 */
export async function locateAndQuarantine(
  path: string,
  target: { filename: string; sha256: string },
  deps: ScanDeps,
): Promise<void> {
  const lang = deps.language();
  let found: LocalAvScanResult | undefined;
  try {
    const results = await deps.api.scanPath(path);
    found = results.find((r) => r.sha256 === target.sha256 && !!r.local_path);
  } catch (e) {
    const text = quarantineRefusedMessage(lang, target.filename, e instanceof Error ? e.message : String(e));
    deps.dispatch({ type: 'scanNoticeSet', notice: text });
    return;
  }
  if (!found) {
    deps.dispatch({ type: 'scanNoticeSet', notice: locateNotFoundMessage(lang, target.filename) });
    return;
  }
  const outcome = await quarantineCurrent(found, deps);
  if (outcome === 'moved') deps.dispatch({ type: 'resultShown', result: found });
}

export async function dismissCurrent(result: LocalAvScanResult, reason: string, deps: ScanDeps): Promise<void> {
  await deps.api.dismissFinding(result.sha256, reason);
  deps.dispatch({ type: 'findingDismissed', reason });
}

/**
 * Puts the result's content on the host's allow-list ("allowed from a result"): the report then
 * shows it as allowed by the user. Without the host nothing changes, and the page says so.
 */
export async function allowCurrent(result: LocalAvScanResult, deps: ScanDeps): Promise<boolean> {
  const L = ALLOW_RESULT_LABELS[deps.language()];
  let text: string;
  let allowed = false;
  if (!deps.api.isNative) {
    text = L.needsHost;
  } else {
    try {
      const list = await deps.api.changeAllowList('add', result.sha256, result.filename);
      const entry = list.find((e) => e.sha256.toLowerCase() === result.sha256.toLowerCase());
      if (!entry) throw new Error('the host did not list the file afterwards');
      deps.dispatch({ type: 'resultAllowed', sha256: result.sha256, how: entry.how, allowedAt: entry.addedAt });
      text = L.done(result.filename);
      allowed = true;
    } catch (e) {
      text = L.failed(result.filename, e instanceof Error ? e.message : String(e));
    }
  }
  deps.dispatch({ type: 'scanNoticeSet', notice: text });
  deps.dispatch({ type: 'statusTextSet', text });
  return allowed;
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
