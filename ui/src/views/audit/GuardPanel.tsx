import { useEffect } from 'react';
import type { GuardEvent, GuardRuntime, QuarantineEntry, VardelStatus } from '../../api/types';
import type { Lang } from '../../i18n/labels';
import { useLatest } from '../useLatest';
import { toggleGuard, type AuditDeps } from './auditActions';
import { AUDIT_LABELS, GUARD_SWITCHES, type GuardSwitch } from './labels';

type Labels = (typeof AUDIT_LABELS)[Lang];

/** What an event is about: the file's name, or the link for the clipboard guard. */
function eventSubject(e: GuardEvent): string {
  return e.url ?? e.fileName;
}

function eventText(e: GuardEvent, L: Labels): string {
  const action = e.url && e.action === 'alert' ? L.linkAlert : (L.actions[e.action] ?? e.action);
  return `${eventSubject(e)} · ${e.verdict ? `${e.verdict} · ` : ''}${action}`;
}

/** What is there for start at login: the entry the host found, read afresh at each look. */
function loginLines(runtime: GuardRuntime | null, native: boolean, L: Labels): string[] {
  if (!runtime?.startAtLogin) return native ? [] : [L.loginNeedsHost];
  return [runtime.startAtLogin.present ? L.loginPresent(runtime.startAtLogin.where) : L.loginAbsent];
}

/** What the host does with a switch right now, in one line per fact. */
function runtimeLines(on: boolean, g: GuardSwitch, runtime: GuardRuntime | null, native: boolean, L: Labels): string[] {
  if (g.key === 'clipboard') {
    if (runtime && !runtime.clipboard.available) return [L.unavailable];
    if (!on) return [L.notRunning];
    if (!runtime) return native ? [] : [L.needsHost];
    return [runtime.clipboard.running ? L.clipboardWatching : L.clipboardStarting, L.whileRunning];
  }
  if (!g.watches) return [L.storedOnly];
  if (!on) return [L.notRunning];
  // With a host, nothing is claimed until it has said what it watches.
  if (!runtime) return native ? [] : [L.needsHost];
  const lines: string[] = [];
  const watching = runtime.folders.filter((f) => f.watching).map((f) => f.path);
  if (watching.length > 0) lines.push(L.watchingNow(watching.join(', ')));
  for (const f of runtime.folders) if (!f.watching) lines.push(L.notWatched(f.path, f.error ?? ''));
  if (runtime.lastEvent) lines.push(L.lastEvent(eventText(runtime.lastEvent, L)));
  lines.push(L.whileRunning);
  return lines;
}

/** The vault entry an event took, while the vault still holds it. */
export function restorableEntry(e: GuardEvent, vault: readonly QuarantineEntry[]): QuarantineEntry | null {
  if (e.action !== 'quarantined' || !e.vaultId) return null;
  return vault.find((entry) => entry.id === e.vaultId) ?? null;
}

/**
 * The guard switches, each with what the host does with it now, and the activity of real-time
 * protection as the page last read it from the host. Showing the activity marks it as seen.
 */
export function GuardPanel({
  status,
  lang,
  deps,
  native,
  activity,
  activityLastSeq,
  runtime,
  vault,
  onRestore,
}: {
  status: VardelStatus;
  lang: Lang;
  deps: AuditDeps;
  native: boolean;
  activity: readonly GuardEvent[];
  activityLastSeq: number;
  runtime: GuardRuntime | null;
  vault: readonly QuarantineEntry[];
  onRestore: (entry: QuarantineEntry) => void;
}) {
  const L = AUDIT_LABELS[lang];
  const dispatch = useLatest(deps.dispatch);
  // Marked once per new answer, not once per drawing.
  useEffect(() => {
    if (runtime) dispatch()({ type: 'activitySeen' });
  }, [runtime, activityLastSeq, dispatch]);

  return (
    <section className="card" aria-labelledby="guards-heading">
      <h2 id="guards-heading" className="eyebrow">
        {L.guardsHeading}
      </h2>
      <div className="guard-grid">
        {GUARD_SWITCHES.map((g) => {
          // A status without the login switch counts it as off; the host's latest look at the
          // entry wins over the state read at start, so one removed by hand reads off.
          const login = g.key === 'start_at_login' ? runtime?.startAtLogin : undefined;
          const on = login ? login.present : status[g.field] === true;
          const title = lang === 'zh' ? g.titleZh : g.titleEn;
          const unavailable = g.key === 'clipboard' && runtime !== null && !runtime.clipboard.available;
          return (
            <div key={g.key} className="guard-panel">
              <div className="guard-text">
                <strong>{title}</strong>
                <span className="dim">{lang === 'zh' ? g.descZh : g.descEn}</span>
                {(g.key === 'start_at_login'
                  ? loginLines(runtime, native, L)
                  : runtimeLines(on, g, runtime, native, L)
                ).map((line) => (
                  <span key={line} className="dim guard-runtime">
                    {line}
                  </span>
                ))}
              </div>
              <button
                type="button"
                className={on ? 'btn primary' : 'btn'}
                aria-pressed={on}
                aria-label={`${title}: ${on ? L.on : L.off}`}
                disabled={unavailable}
                title={unavailable ? L.unavailable : undefined}
                onClick={() => void toggleGuard(g.key, deps)}
              >
                {on ? L.on : L.off}
              </button>
            </div>
          );
        })}
      </div>
      {runtime && (
        <div className="guard-activity" id="guard-activity">
          <h3 className="eyebrow">{L.activityHeading}</h3>
          {activity.length === 0 ? (
            <p className="dim">{L.activityEmpty}</p>
          ) : (
            <ul>
              {activity.map((e) => {
                const entry = restorableEntry(e, vault);
                return (
                  <li key={e.seq}>
                    <span className="dim">{e.at}</span> <span title={e.url ?? e.path}>{eventText(e, L)}</span>
                    {e.error ? <span className="dim"> · {e.error}</span> : null}
                    {entry ? (
                      <>
                        {' · '}
                        <button
                          type="button"
                          className="link-button"
                          aria-label={`${L.restore} ${entry.original_filename}`}
                          onClick={() => onRestore(entry)}
                        >
                          {L.restore}
                        </button>
                      </>
                    ) : null}
                  </li>
                );
              })}
            </ul>
          )}
        </div>
      )}
    </section>
  );
}
