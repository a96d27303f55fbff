import { Download, FolderOpen, RefreshCw, Trash2 } from 'lucide-react';
import { useState } from 'react';
import { localApi } from '../../api';
import type { QuarantineEntry } from '../../api/types';
import { ConfirmDialog } from '../../components/ConfirmDialog';
import type { Lang } from '../../i18n/labels';
import { handOver } from '../handOver';
import { useLatest } from '../useLatest';
import type { ViewProps } from '../viewProps';
import { AuditPanels } from './AuditPanels';
import { browserDownloader, leaveVault, reportUnreachable, runAudit, saveReport, type AuditDeps } from './auditActions';
import { GuardPanel } from './GuardPanel';
import { AUDIT_LABELS, AUDIT_RUNNING, HEADER_EYEBROW, LEAVE_VAULT_CONFIRM, VAULT_EYEBROW } from './labels';
import './audit.css';

export function AuditView({ state, dispatch }: ViewProps) {
  const lang = state.language;
  const L = AUDIT_LABELS[lang];
  const language = useLatest(lang);
  const deps: AuditDeps = { api: localApi, dispatch, language };
  // The entry waiting for the user's yes, and what is to be done with it.
  const [pending, setPending] = useState<{ how: 'restore' | 'shred'; entry: QuarantineEntry } | null>(null);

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
          <button
            type="button"
            className="btn"
            onClick={() => void handOver('folder', () => localApi.openFolder('quarantine'), { dispatch, language })}
          >
            <FolderOpen size={15} aria-hidden="true" />
            {L.openVault}
          </button>
          <button
            type="button"
            className="btn"
            onClick={() =>
              void saveReport(localApi, () => new Date(), browserDownloader()).then(
                (saved) => saved || reportUnreachable(deps),
              )
            }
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
                      {entry.original_path && <div className="audit-faint audit-break">{entry.original_path}</div>}
                      {(entry.intake === 'recorded' || entry.intake === 'copied') && (
                        <div className="audit-faint" data-testid="vault-intake">
                          {entry.intake === 'recorded' ? L.intakeRecorded : L.intakeCopied}
                        </div>
                      )}
                    </td>
                    <td>
                      <span className="badge verdict-malicious audit-break">{entry.matched_rule}</span>
                    </td>
                    <td className="audit-break">{entry.encrypted_container}</td>
                    <td className="vault-actions-cell">
                      <div className="vault-actions">
                        <button
                          type="button"
                          className="btn"
                          aria-label={`${L.restore} ${entry.original_filename}`}
                          onClick={() => setPending({ how: 'restore', entry })}
                        >
                          {L.restore}
                        </button>
                        <button
                          type="button"
                          className="btn danger"
                          aria-label={`${L.shred} ${entry.original_filename}`}
                          onClick={() => setPending({ how: 'shred', entry })}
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

      {state.guardStatus && (
        <GuardPanel
          status={state.guardStatus}
          lang={lang}
          deps={deps}
          native={state.native}
          activity={state.activity}
          activityLastSeq={state.activityLastSeq}
          runtime={state.guardRuntime}
          vault={state.quarantine}
          onRestore={(entry) => setPending({ how: 'restore', entry })}
        />
      )}

      <ConfirmDialog
        open={pending !== null}
        id="leave-vault"
        cancelLabel={L.cancel}
        onCancel={() => setPending(null)}
        onConfirm={() => {
          if (pending) void leaveVault(pending.how, pending.entry.id, deps);
          setPending(null);
        }}
        {...(pending ? leaveVaultTexts(pending.how, pending.entry, lang, state.native) : EMPTY_TEXTS)}
      />
    </div>
  );
}

const EMPTY_TEXTS = { heading: '', text: '', confirmLabel: '' };

/** The confirmation's texts; an in-page entry holds no file, and the dialog says so. */
export function leaveVaultTexts(how: 'restore' | 'shred', entry: QuarantineEntry, lang: Lang, native: boolean) {
  const C = LEAVE_VAULT_CONFIRM[lang];
  if (how === 'restore') {
    return {
      heading: C.restoreHeading(entry.original_filename),
      text: !native
        ? C.restoreInPageText
        : entry.intake === 'recorded'
          ? C.restoreRecordedText
          : C.restoreText(entry.original_path),
      confirmLabel: C.restoreConfirm,
    };
  }
  return {
    heading: C.shredHeading(entry.original_filename),
    text: native ? C.shredText(entry.encrypted_container) : C.shredInPageText,
    confirmLabel: C.shredConfirm,
  };
}
