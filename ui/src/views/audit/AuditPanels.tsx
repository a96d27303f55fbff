import { useState, type ReactNode } from 'react';
import type { AuditResult, NetConnection, StartupSource } from '../../api/types';
import type { Lang } from '../../i18n/labels';
import { connectionRows, connectionTone } from './connections';
import { AUDIT_LABELS, HOSTS_PREFIX } from './labels';

type Labels = (typeof AUDIT_LABELS)[Lang];

/** The startup entries, the network card and the hosts file of an audit result. */
export function AuditPanels({ audit, lang }: { audit: AuditResult; lang: Lang }) {
  return (
    <>
      <div className="grid-2">
        <StartupCard audit={audit} L={AUDIT_LABELS[lang]} />
        <NetworkCard audit={audit} L={AUDIT_LABELS[lang]} />
      </div>
      <HostsCard audit={audit} L={AUDIT_LABELS[lang]} />
    </>
  );
}

/** The texts that name what the host read: XDG folders, Run keys, or (older hosts) neither. */
function startupTexts(sources: StartupSource[] | undefined, L: Labels, n: number) {
  const kind = sources?.[0]?.kind;
  if (kind === 'xdgAutostart') {
    return { eyebrow: L.startupEyebrowXdg(n), line: L.startupLineXdg, none: L.startupNoneXdg };
  }
  if (kind === 'runKey') return { eyebrow: L.startupEyebrow(n), line: L.startupLineRun, none: L.startupNoneRun };
  return { eyebrow: L.startupEyebrow(n), line: L.startupLineHost, none: L.startupNone };
}

function StartupCard({ audit, L }: { audit: AuditResult; L: Labels }) {
  const items = audit.startupItems;
  const sources = audit.startupSources ?? [];
  const t = startupTexts(audit.startupSources, L, items.length);
  const summary =
    sources.length > 0
      ? L.startupSummary(items.length, sources.filter((s) => s.found).length, sources.length)
      : L.startupSummaryPlain(items.length);
  return (
    <section className="card" aria-label={t.eyebrow}>
      <p className="eyebrow">{t.eyebrow}</p>
      <p className="audit-summary">{summary}</p>
      <p className="dim audit-line">{t.line}</p>
      {sources.length > 0 && (
        <ul className="audit-sources mono">
          {sources.map((s) => (
            <li key={s.location} className={s.found ? undefined : 'audit-faint'}>
              {s.location}
              {!s.found && ` (${L.sourceMissing})`}
            </li>
          ))}
        </ul>
      )}
      {items.length === 0 ? (
        <p className="audit-ok">{t.none}</p>
      ) : (
        <ScrollTable label={L.startupTable}>
          <thead>
            <tr>
              <th>{L.colName}</th>
              <th>{L.colTarget}</th>
            </tr>
          </thead>
          <tbody>
            {items.map((item, i) => (
              <tr key={`${i}-${item.name}`}>
                <td>{item.name}</td>
                <td className="audit-break audit-small">{item.target}</td>
              </tr>
            ))}
          </tbody>
        </ScrollTable>
      )}
    </section>
  );
}

function NetworkCard({ audit, L }: { audit: AuditResult; L: Labels }) {
  // The host's own loopback traffic (this page talking to it) hides the rest until asked for.
  const [showOwn, setShowOwn] = useState(false);
  const established = audit.establishedCount ?? 0;
  const listening = audit.listeningCount ?? 0;
  const rows = connectionRows(audit);
  const ownCount = rows.filter((c) => c.own).length;
  const exposed = rows.filter((c) => connectionTone(c) === 'warn').length;
  const shown = showOwn ? rows : rows.filter((c) => !c.own);
  const eyebrow = L.networkEyebrow(established, listening);
  return (
    <section className="card" aria-label={eyebrow}>
      <p className="eyebrow">{eyebrow}</p>
      <p className="audit-summary">{L.networkSummary(established, listening, exposed, ownCount)}</p>
      {ownCount > 0 && (
        <button type="button" className="btn audit-own-toggle" onClick={() => setShowOwn(!showOwn)}>
          {showOwn ? L.hideOwn : L.showOwn(ownCount)}
        </button>
      )}
      {shown.length === 0 ? (
        <p className="audit-ok">{L.networkNone}</p>
      ) : (
        <ScrollTable label={L.networkTable}>
          <thead>
            <tr>
              <th>{L.colLocal}</th>
              <th>{L.colRemote}</th>
              <th>{L.colState}</th>
            </tr>
          </thead>
          <tbody>
            {shown.map((c, i) => (
              <ConnectionRow key={`${i}-${c.local}-${c.remote}`} c={c} L={L} />
            ))}
          </tbody>
        </ScrollTable>
      )}
    </section>
  );
}

function ConnectionRow({ c, L }: { c: NetConnection; L: Labels }) {
  const tone = connectionTone(c);
  // The colour repeats what the words say, so the meaning does not rest on colour alone.
  const note = tone === 'warn' ? L.toneWarn : tone === 'calm' ? L.toneCalm : '';
  return (
    <tr className={c.own ? 'audit-own' : undefined}>
      <td>{c.local}</td>
      <td className="audit-break">{c.remote}</td>
      <td>
        <span className={`badge tone-${tone}`}>{c.state}</span>
        {c.own && <span className="badge tone-calm audit-own-badge">{L.ownBadge}</span>}
        {note && <div className="audit-faint">{note}</div>}
      </td>
    </tr>
  );
}

function HostsCard({ audit, L }: { audit: AuditResult; L: Labels }) {
  // An older host sends no judgement of the lines: then every active line is listed.
  const classified = audit.hostsCustomLines !== undefined;
  const lines = audit.hostsCustomLines ?? audit.customHosts;
  const standard = audit.hostsStandardCount ?? Math.max(0, audit.customHosts.length - lines.length);
  return (
    <section className="card" aria-label={L.hostsEyebrow}>
      <p className="eyebrow">{L.hostsEyebrow}</p>
      <p className="audit-summary">
        {classified ? L.hostsSummary(lines.length, standard) : L.hostsSummaryPlain(lines.length)}
      </p>
      <p className="dim audit-line">
        {HOSTS_PREFIX}
        <code>{audit.hostsPath}</code>
      </p>
      {lines.length === 0 ? (
        <p className="audit-ok">{L.hostsNone}</p>
      ) : (
        <ul className="audit-hosts mono">
          {lines.map((line, i) => (
            <li key={`${i}-${line}`} className="audit-break">
              {line}
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

/** A table that scrolls within its card, reachable by keyboard, so every row can be seen. */
function ScrollTable({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="audit-table-wrap audit-scroll" tabIndex={0} role="region" aria-label={label}>
      <table className="audit-table mono">{children}</table>
    </div>
  );
}
