import { isObject } from './json';
import type {
  AllowEntry,
  AuditResult,
  Exclusions,
  GuardActivity,
  GuardEvent,
  GuardRuntime,
  LocalAvScanResult,
  NetConnection,
  ScanJob,
  StartupSource,
  VardelStatus,
} from './types';

// The host's answers are read tolerantly: the views compute with these fields, so a wrong type
// must not reach them; everything else passes unchanged.

export const listOf = <T>(value: unknown): T[] => (Array.isArray(value) ? (value as T[]) : []);

/** Makes the four fields the views compute with safe; every other field passes unchanged. */
export function normalizeScanResult(raw: unknown): LocalAvScanResult {
  const r = (isObject(raw) ? raw : {}) as Record<string, unknown>;
  return {
    ...(r as unknown as LocalAvScanResult),
    yara_hits: Array.isArray(r.yara_hits) ? r.yara_hits : [],
    static_indicators: Array.isArray(r.static_indicators) ? r.static_indicators : [],
    shannon_entropy: typeof r.shannon_entropy === 'number' ? r.shannon_entropy : 0,
    risk_score: typeof r.risk_score === 'number' ? r.risk_score : 0,
  };
}

/** A list of scan results, each normalised; an answer that is not a list gives none. */
export const scanResultsOf = (answer: unknown): LocalAvScanResult[] => listOf(answer).map(normalizeScanResult);

/** The audit with its three lists in place, or null when the answer is not an object. The newer
 * lists stay only when they are lists, so the view can tell a newer host from an older one. */
export function auditOf(answer: unknown): AuditResult | null {
  if (!isObject(answer)) return null;
  const { connections, startupSources, hostsCustomLines, ...rest } = answer;
  return {
    ...rest,
    customHosts: listOf<string>(answer.customHosts),
    startupItems: listOf(answer.startupItems),
    netConnections: listOf(answer.netConnections),
    ...(Array.isArray(connections) ? { connections: connections as NetConnection[] } : {}),
    ...(Array.isArray(startupSources) ? { startupSources: startupSources as StartupSource[] } : {}),
    ...(Array.isArray(hostsCustomLines) ? { hostsCustomLines: hostsCustomLines as string[] } : {}),
  };
}

/** What the host repaired at start-up (a damaged store or key kept aside), '' when nothing. */
export function startupNoticeOf(stateAnswer: unknown): string {
  return isObject(stateAnswer) && typeof stateAnswer.notice === 'string' ? stateAnswer.notice : '';
}

/** The guard switches inside a state answer; null when it has none. */
export function guardStatusOf(stateAnswer: unknown): VardelStatus | null {
  return isObject(stateAnswer) && isObject(stateAnswer.vardel) ? (stateAnswer.vardel as unknown as VardelStatus) : null;
}

/** The events route's answer, or null when it does not have that shape. */
export function guardActivityOf(answer: unknown): GuardActivity | null {
  if (!isObject(answer) || !Array.isArray(answer.events) || typeof answer.lastSeq !== 'number') return null;
  const guard = isObject(answer.guard) ? answer.guard : {};
  const events = answer.events
    .filter(
      (e): e is Record<string, unknown> =>
        isObject(e) && typeof e.seq === 'number' && (typeof e.path === 'string' || typeof e.url === 'string'),
    )
    .map((e) => ({ path: '', fileName: '', ...e })) as unknown as GuardEvent[];
  const clipboard = isObject(guard.clipboard) ? guard.clipboard : {};
  return {
    events,
    lastSeq: answer.lastSeq,
    guard: {
      running: guard.running === true,
      folders: Array.isArray(guard.folders)
        ? (guard.folders.filter((f) => isObject(f) && typeof f.path === 'string') as unknown as GuardRuntime['folders'])
        : [],
      lastEvent: isObject(guard.lastEvent) ? (guard.lastEvent as unknown as GuardEvent) : null,
      clipboard: {
        // An older host without the field runs no clipboard guard.
        available: clipboard.available === true,
        running: clipboard.running === true,
        ...(typeof clipboard.reason === 'string' ? { reason: clipboard.reason } : {}),
      },
      ...(isObject(guard.startAtLogin) && typeof guard.startAtLogin.where === 'string'
        ? { startAtLogin: { present: guard.startAtLogin.present === true, where: guard.startAtLogin.where } }
        : {}),
    },
  };
}

const numberOr0 = (v: unknown): number => (typeof v === 'number' && Number.isFinite(v) ? v : 0);
const textOr = (v: unknown, fallback = ''): string => (typeof v === 'string' ? v : fallback);
const texts = (v: unknown): string[] => listOf(v).filter((t): t is string => typeof t === 'string');

/** A folder scan with every number and list in place; null when the answer has no id. */
export function scanJobOf(answer: unknown): ScanJob | null {
  if (!isObject(answer) || typeof answer.id !== 'string') return null;
  const skipped = isObject(answer.skipped) ? answer.skipped : {};
  const errors = listOf(answer.errors).filter(isObject);
  const findings = scanResultsOf(answer.findings);
  return {
    id: answer.id,
    state: textOr(answer.state, 'failed'),
    paths: texts(answer.paths),
    recursive: answer.recursive !== false,
    fullRescan: answer.fullRescan === true,
    filesFound: numberOr0(answer.filesFound),
    filesDone: numberOr0(answer.filesDone),
    bytesDone: numberOr0(answer.bytesDone),
    currentPath: textOr(answer.currentPath),
    startedAt: textOr(answer.startedAt),
    elapsedMs: numberOr0(answer.elapsedMs),
    skipped: {
      excluded: numberOr0(skipped.excluded),
      notRegular: numberOr0(skipped.notRegular),
      tooLarge: numberOr0(skipped.tooLarge),
      unreadable: numberOr0(skipped.unreadable),
      unchanged: numberOr0(skipped.unchanged),
      allowed: numberOr0(skipped.allowed),
    },
    errorCount: typeof answer.errorCount === 'number' ? answer.errorCount : errors.length,
    findingCount: typeof answer.findingCount === 'number' ? answer.findingCount : findings.length,
    errors: errors.map((e) => ({ path: textOr(e.path), error: textOr(e.error) })),
    findings,
  };
}

export function exclusionsOf(answer: unknown): Exclusions {
  const a = isObject(answer) ? answer : {};
  return { folders: texts(a.folders), extensions: texts(a.extensions) };
}

export function allowListOf(answer: unknown): AllowEntry[] {
  const entries = isObject(answer) ? listOf(answer.entries) : [];
  return entries
    .filter((e) => isObject(e) && typeof e.sha256 === 'string')
    .map((e) => {
      const o = e as Record<string, unknown>;
      return {
        sha256: o.sha256 as string,
        filename: textOr(o.filename),
        addedAt: textOr(o.addedAt),
        how: textOr(o.how),
      };
    });
}
