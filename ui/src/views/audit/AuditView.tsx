import { Download, FolderOpen, RefreshCw, Trash2 } from 'lucide-react';
import { localApi } from '../../api';
import type { AuditResult, VardelStatus } from '../../api/types';
import type { Lang } from '../../i18n/labels';
import type { ViewProps } from '../viewProps';
import { browserDownloader, leaveVault, runAudit, saveReport, toggleGuard, type AuditDeps } from './auditActions';
import { AUDIT_LABELS, AUDIT_RUNNING, GUARD_SWITCHES, HEADER_EYEBROW, VAULT_EYEBROW } from './labels';
import './audit.css';

const STARTUP_ROWS = 8;
const CONNECTION_ROWS = 6;

export function AuditView({ state, dispatch }: ViewProps) {
  const lang = state.language;
  const L = AUDIT_LABELS[lang];
  const deps: AuditDeps = { api: localApi, dispatch };

  return (
    <div className="audit-view">
      <section className="card audit-header">
        <p className="eyebrow">{HEADER_EYEBROW}</p>
        <h1>{L.title}</h1>
        <div className="row audit-wrap">
          <button type="button" className="btn primary" onClick={() => void runAudit(deps)}>
            <RefreshCw size={15} aria-hidden="true" />
            {state.auditRunning ? AUDIT_RUNNING : L.runAudit}
          </button>
          <button type="button" className="btn" onClick={() => void localApi.openFolder('quarantine')}>
            <FolderOpen size={15} aria-hidden="true" />
            {L.openVault}
          </button>
          <button
            type="button"
            className="btn"
            onClick={() => void saveReport(localApi, () => new Date(), browserDownloader())}
          >
            <Download size={15} aria-hidden="true" />
            {L.exportReport}
          </button>
        </div>
      </section>

      {state.auditResult && <AuditPanels audit={state.auditResult} lang={lang} />}

      <section className="card" aria-labelledby="vault-heading">
        <p className="eyebrow">{VAULT_EYEBROW}</p>
        <h2 id="vault-heading" className="audit-heading">
          {L.vaultHeading(state.quarantine.length)}
        </h2>
        {state.quarantine.length === 0 ? (
          <p className="dim">{L.vaultEmpty}</p>
        ) : (
          <div className="audit-table-wrap">
            <table className="audit-table mono">
              <thead>
                <tr>
                  <th>{L.colFile}</th>
                  <th>{L.colRule}</th>
                  <th>{L.colContainer}</th>
                  <th>{L.colActions}</th>
                </tr>
              </thead>
              <tbody>
                {state.quarantine.map((entry) => (
                  <tr key={entry.id}>
                    <td>
                      <strong className="audit-break">{entry.original_filename}</strong>
                      <div className="audit-faint audit-break">{entry.original_path}</div>
                    </td>
                    <td>
                      <span className="badge verdict-malicious">{entry.matched_rule}</span>
                    </td>
                    <td className="audit-break">{entry.encrypted_container}</td>
                    <td>
                      <div className="row">
                        <button
                          type="button"
                          className="btn"
                          aria-label={`${L.restore} ${entry.original_filename}`}
                          onClick={() => void leaveVault('restore', entry.id, deps)}
                        >
                          {L.restore}
                        </button>
                        <button
                          type="button"
                          className="btn danger"
                          aria-label={`${L.shred} ${entry.original_filename}`}
                          onClick={() => void leaveVault('shred', entry.id, deps)}
                        >
                          <Trash2 size={14} aria-hidden="true" />
                          {L.shred}
                        </button>
                      </div>
                    </td>
                  </tr>
                ))}
              </tbody>
            </table>
          </div>
        )}
      </section>

      {state.guardStatus && <GuardPanel status={state.guardStatus} lang={lang} deps={deps} />}
    </div>
  );
}

function AuditPanels({ audit, lang }: { audit: AuditResult; lang: Lang }) {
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

      <section
        className="card"
        aria-label={
          lang === 'zh'
            ? AUDIT_LABELS.zh.networkEyebrow(established, listening)
            : AUDIT_LABELS.en.networkEyebrow(established)
        }
      >
        <p className="eyebrow">
          {lang === 'zh'
            ? AUDIT_LABELS.zh.networkEyebrow(established, listening)
            : AUDIT_LABELS.en.networkEyebrow(established)}
        </p>
        <p className="dim audit-line">
          Hosts: <code>{audit.hostsPath}</code> ({audit.customHostsCount ?? 0} {L.customEntries})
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

function GuardPanel({ status, lang, deps }: { status: VardelStatus; lang: Lang; deps: AuditDeps }) {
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
