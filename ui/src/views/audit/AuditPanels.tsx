import type { AuditResult } from '../../api/types';
import type { Lang } from '../../i18n/labels';
import { AUDIT_LABELS, HOSTS_PREFIX } from './labels';

const STARTUP_ROWS = 8;
const CONNECTION_ROWS = 6;

/** The startup entries and the network card of an audit result, side by side. */
export function AuditPanels({ audit, lang }: { audit: AuditResult; lang: Lang }) {
  const L = AUDIT_LABELS[lang];
  const established = audit.establishedCount ?? 0;
  const listening = audit.listeningCount ?? 0;
  return (
    <div className="grid-2">
      <section className="card" aria-label={L.startupEyebrow(audit.startupItems.length)}>
        <p className="eyebrow">{L.startupEyebrow(audit.startupItems.length)}</p>
        <p className="dim audit-line">{L.startupLine}</p>
        {audit.startupItems.length === 0 ? (
          <p className="audit-ok">{L.startupNone}</p>
        ) : (
          <div className="audit-table-wrap">
            <table className="audit-table mono">
              <thead>
                <tr>
                  <th>{L.colName}</th>
                  <th>{L.colTarget}</th>
                </tr>
              </thead>
              <tbody>
                {audit.startupItems.slice(0, STARTUP_ROWS).map((item, i) => (
                  <tr key={`${i}-${item.name}`}>
                    <td>{item.name}</td>
                    <td className="audit-break audit-small">{item.target}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          </div>
        )}
      </section>

      <section className="card" aria-label={L.networkEyebrow(established, listening)}>
        <p className="eyebrow">{L.networkEyebrow(established, listening)}</p>
        <p className="dim audit-line">
          {HOSTS_PREFIX}
          <code>{audit.hostsPath}</code> ({audit.customHostsCount ?? 0} {L.customEntries})
        </p>
        <div className="audit-table-wrap">
          <table className="audit-table mono">
            <thead>
              <tr>
                <th>{L.colLocal}</th>
                <th>{L.colRemote}</th>
                <th>{L.colState}</th>
              </tr>
            </thead>
            <tbody>
              {audit.netConnections.slice(0, CONNECTION_ROWS).map((c, i) => (
                <tr key={`${i}-${c.local}-${c.remote}`}>
                  <td>{c.local}</td>
                  <td className="audit-break">{c.remote}</td>
                  <td>
                    <span className="badge ok">{c.state}</span>
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      </section>
    </div>
  );
}
