import { useEffect, useRef, useState } from 'react';
import type { GuardEvent, GuardRuntime, VardelStatus } from '../../api/types';
import type { Lang } from '../../i18n/labels';
import { ACTIVITY_POLL_MS, pollActivity, toggleGuard, type AuditDeps } from './auditActions';
import { AUDIT_LABELS, GUARD_SWITCHES } from './labels';

type Labels = (typeof AUDIT_LABELS)[Lang];

function eventText(e: GuardEvent, L: Labels): string {
  const action = L.actions[e.action] ?? e.action;
  return `${e.fileName} · ${e.verdict ? `${e.verdict} · ` : ''}${action}`;
}

/** What is there for start at login: the entry the host found, read afresh at each look. */
function loginLines(runtime: GuardRuntime | null, native: boolean, L: Labels): string[] {
  if (!runtime?.startAtLogin) return native ? [] : [L.loginNeedsHost];
  return [runtime.startAtLogin.present ? L.loginPresent(runtime.startAtLogin.where) : L.loginAbsent];
}

/** What the host does with a switch right now, in one line per fact. */
function runtimeLines(
  on: boolean,
  watches: boolean,
  runtime: GuardRuntime | null,
  native: boolean,
  L: Labels,
): string[] {
  if (!watches) return [L.storedOnly];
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

/**
 * The guard switches, each with what the host does with it now, and the activity of real-time
 * protection, read from the host every few seconds while the panel is shown.
 */
export function GuardPanel({
  status,
  lang,
  deps,
  native,
}: {
  status: VardelStatus;
  lang: Lang;
  deps: AuditDeps;
  native: boolean;
}) {
  const L = AUDIT_LABELS[lang];
  const [runtime, setRuntime] = useState<GuardRuntime | null>(null);
  const [events, setEvents] = useState<GuardEvent[]>([]);
  const seen = useRef({ lastSeq: 0, events: [] as GuardEvent[] });
  const depsRef = useRef(deps);
  depsRef.current = deps;

  useEffect(() => {
    let stopped = false;
    const look = async () => {
      const answer = await pollActivity(seen.current.lastSeq, seen.current.events, depsRef.current);
      if (stopped || !answer) return;
      seen.current = { lastSeq: answer.lastSeq, events: answer.events };
      setEvents(answer.events);
      setRuntime(answer.runtime);
    };
    void look();
    const timer = setInterval(() => void look(), ACTIVITY_POLL_MS);
    return () => {
      stopped = true;
      clearInterval(timer);
    };
    // Looked at again at once after any switch, so the entry it wrote or removed shows.
  }, [status]);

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
          return (
            <div key={g.key} className="guard-panel">
              <div className="guard-text">
                <strong>{title}</strong>
                <span className="dim">{lang === 'zh' ? g.descZh : g.descEn}</span>
                {(g.key === 'start_at_login'
                  ? loginLines(runtime, native, L)
                  : runtimeLines(on, g.watches, runtime, native, L)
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
                onClick={() => void toggleGuard(g.key, deps)}
              >
                {on ? L.on : L.off}
              </button>
            </div>
          );
        })}
      </div>
      {runtime && (
        <div className="guard-activity">
          <h3 className="eyebrow">{L.activityHeading}</h3>
          {events.length === 0 ? (
            <p className="dim">{L.activityEmpty}</p>
          ) : (
            <ul>
              {events.map((e) => (
                <li key={e.seq}>
                  <span className="dim">{e.at}</span> <span title={e.path}>{eventText(e, L)}</span>
                  {e.error ? <span className="dim"> · {e.error}</span> : null}
                </li>
              ))}
            </ul>
          )}
        </div>
      )}
    </section>
  );
}
