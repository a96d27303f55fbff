import type { VardelStatus } from '../../api/types';
import type { Lang } from '../../i18n/labels';
import { toggleGuard, type AuditDeps } from './auditActions';
import { AUDIT_LABELS, GUARD_SWITCHES } from './labels';

/** The guard switches; each button shows the state the client answered with. */
export function GuardPanel({ status, lang, deps }: { status: VardelStatus; lang: Lang; deps: AuditDeps }) {
  const L = AUDIT_LABELS[lang];
  return (
    <section className="card" aria-labelledby="guards-heading">
      <h2 id="guards-heading" className="eyebrow">
        {L.guardsHeading}
      </h2>
      <div className="guard-grid">
        {GUARD_SWITCHES.map((g) => {
          // A status without the login switch counts it as off.
          const on = status[g.field] === true;
          const title = lang === 'zh' ? g.titleZh : g.titleEn;
          return (
            <div key={g.key} className="guard-panel">
              <div className="guard-text">
                <strong>{title}</strong>
                <span className="dim">{lang === 'zh' ? g.descZh : g.descEn}</span>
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
    </section>
  );
}
