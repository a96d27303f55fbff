import { isObject } from './json';
import type {
  AuditResult,
  GuardActivity,
  GuardEvent,
  GuardRuntime,
  LocalAvScanResult,
  NetConnection,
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
  const events = answer.events.filter(
    (e): e is Record<string, unknown> => isObject(e) && typeof e.seq === 'number' && typeof e.path === 'string',
  ) as unknown as GuardEvent[];
  return {
    events,
    lastSeq: answer.lastSeq,
    guard: {
      running: guard.running === true,
      folders: Array.isArray(guard.folders)
        ? (guard.folders.filter((f) => isObject(f) && typeof f.path === 'string') as unknown as GuardRuntime['folders'])
        : [],
      lastEvent: isObject(guard.lastEvent) ? (guard.lastEvent as unknown as GuardEvent) : null,
      ...(isObject(guard.startAtLogin) && typeof guard.startAtLogin.where === 'string'
        ? { startAtLogin: { present: guard.startAtLogin.present === true, where: guard.startAtLogin.where } }
        : {}),
    },
  };
}
