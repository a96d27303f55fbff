import { BUILTIN_RULE_COUNT, BUILTIN_RULE_PACK_VERSION } from '../engine/constants';
import { FRAME_LABELS, FRAME_TEXTS } from '../i18n/labels';
import type { ViewProps } from '../views/viewProps';
import { VIEWS } from './views';

export function sidebarCounts(state: Pick<ViewProps['state'], 'guardStatus' | 'quarantine'>) {
  const g = state.guardStatus;
  return {
    version: g?.signature_version || BUILTIN_RULE_PACK_VERSION,
    // A pack that reports no rules is shown with the built-in count; a cache of 0 is real.
    rules: g?.total_rules_loaded || BUILTIN_RULE_COUNT,
    quarantined: state.quarantine.length,
    cleanCache: g?.clean_cache_entries ?? 0,
  };
}

export function Sidebar({ state, dispatch }: Pick<ViewProps, 'state' | 'dispatch'>) {
  const labels = FRAME_LABELS[state.language];
  const counts = sidebarCounts(state);
  return (
    <aside className="sidebar">
      <div className="brand">
        <span className="brand-badge" aria-hidden="true">
          {FRAME_TEXTS.brandBadge}
        </span>
        <div>
          <div className="brand-name">{FRAME_TEXTS.brandName}</div>
          {state.native && state.engineStopped ? (
            <div className="engine-line mono stopped" data-testid="engine-line">
              {labels.engineStoppedLine}
            </div>
          ) : (
            <div className="engine-line mono" data-testid="engine-line">
              {state.native ? labels.engineLineHost : labels.engineLineInPage}
            </div>
          )}
        </div>
      </div>
      <nav aria-label={FRAME_TEXTS.navigation} className="nav">
        {VIEWS.map((v) => {
          const active = state.activeView === v.id;
          const Icon = v.icon;
          return (
            <button
              key={v.id}
              type="button"
              className={active ? 'nav-item active' : 'nav-item'}
              aria-current={active ? 'page' : undefined}
              onClick={() => dispatch({ type: 'navigate', view: v.id })}
            >
              <Icon size={17} aria-hidden="true" />
              <span>{state.language === 'zh' ? v.zh : v.en}</span>
            </button>
          );
        })}
      </nav>
      <section className="protection-card" aria-label={labels.protectionHeading}>
        <h2>{labels.protectionHeading}</h2>
        <p className="mono" data-testid="rules-line">
          {labels.rules} v{counts.version} ({counts.rules})
        </p>
        <p className="mono" data-testid="quarantine-line">
          {labels.quarantined} {counts.quarantined} (.cvq)
        </p>
        <p className="mono" data-testid="cache-line">
          {labels.cleanCache} {counts.cleanCache} SHA-256
        </p>
      </section>
    </aside>
  );
}
