import { CircleCheck, Cpu, FolderOpen, FolderSearch, HardDrive, Lock, Search, ShieldCheck, Upload } from 'lucide-react';
import { useEffect, useRef } from 'react';
import { CLOUD_DOMAIN, localApi } from '../../api';
import type { LocalAvScanResult } from '../../api/types';
import { Dialog } from '../../components/Dialog';
import { VerdictBadge } from '../../components/VerdictBadge';
import { SPECIMENS } from '../../engine/specimens';
import type { Lang } from '../../i18n/labels';
import type { ViewProps } from '../viewProps';
import { DISMISSAL_REASONS, HEADER_EYEBROW, PATH_PLACEHOLDER, SCAN_LABELS } from './labels';
import { hasSandboxSource } from './sandboxSources';
import {
  detonateInCloud,
  dismissCurrent,
  pathScan,
  quarantineCurrent,
  quickScan,
  scanSpecimen,
  type ScanDeps,
} from './scanActions';
import { scanFiles } from './scanFiles';
import './scan.css';

export function formatEntropy(entropy: number): string {
  return `${entropy.toFixed(2)} / 8.00 bits/byte`;
}

export function ScanView({ state, dispatch, chooseFiles }: ViewProps) {
  const lang = state.language;
  const L = SCAN_LABELS[lang];
  // Handlers finish after awaits; their messages use the language of that later moment.
  const langRef = useRef<Lang>(lang);
  useEffect(() => {
    langRef.current = lang;
  }, [lang]);
  const deps: ScanDeps = { api: localApi, dispatch, language: () => langRef.current };
  const result = state.currentResult;

  const dropFiles = (files: File[]) =>
    void scanFiles(files, {
      scanFile: (name, bytes) => localApi.scanFile(name, bytes),
      dispatch,
      language: deps.language,
    });

  return (
    <div className="scan-view">
      <section className="card scan-header">
        <p className="eyebrow">{HEADER_EYEBROW}</p>
        <h1>{L.title}</h1>
        <p className="dim">{L.subLine}</p>
        <div className="row scan-wrap">
          <button type="button" className="btn primary" onClick={() => void quickScan(deps)}>
            <FolderSearch size={15} aria-hidden="true" />
            {L.quickScan}
          </button>
          <button type="button" className="btn" onClick={chooseFiles}>
            <Upload size={15} aria-hidden="true" />
            {L.selectFiles}
          </button>
          <button type="button" className="btn" onClick={() => void localApi.openFolder('downloads')}>
            <FolderOpen size={15} aria-hidden="true" />
            {L.openDownloads}
          </button>
        </div>
      </section>

      <form
        className="card row scan-wrap path-form"
        onSubmit={(e) => {
          e.preventDefault();
          void pathScan(state.pathField, deps);
        }}
      >
        <HardDrive size={16} aria-hidden="true" />
        <label htmlFor="scan-path-field">{L.pathLabel}</label>
        <input
          id="scan-path-field"
          className="input grow mono"
          value={state.pathField}
          placeholder={PATH_PLACEHOLDER}
          onChange={(e) => dispatch({ type: 'pathFieldChanged', value: e.target.value })}
        />
        <button type="submit" className="btn primary">
          <Search size={15} aria-hidden="true" />
          {L.scanPath}
        </button>
        {state.pathMessage && (
          <span className="path-message" role="alert">
            {state.pathMessage}
          </span>
        )}
      </form>

      <div className="grid-2">
        <div className="scan-column">
          <div
            className={state.dragOver ? 'card drop-zone drag-over' : 'card drop-zone'}
            role="button"
            tabIndex={0}
            aria-label={L.dropHeading}
            onClick={chooseFiles}
            onKeyDown={(e) => {
              if (e.key === 'Enter' || e.key === ' ') {
                e.preventDefault();
                chooseFiles();
              }
            }}
            onDragEnter={(e) => {
              e.preventDefault();
              if (!state.dragOver) dispatch({ type: 'dragOverSet', value: true });
            }}
            onDragOver={(e) => {
              // Without this the browser would open the file instead of letting us drop it.
              e.preventDefault();
              if (!state.dragOver) dispatch({ type: 'dragOverSet', value: true });
            }}
            onDragLeave={() => dispatch({ type: 'dragOverSet', value: false })}
            onDrop={(e) => {
              e.preventDefault();
              dispatch({ type: 'dragOverSet', value: false });
              dropFiles(Array.from(e.dataTransfer.files));
            }}
          >
            <ShieldCheck size={34} aria-hidden="true" className="drop-icon" />
            <h2>{L.dropHeading}</h2>
            <p className="dim">{L.dropLine}</p>
            <ScanProgress
              busy={state.busy}
              progress={state.progress}
              label={state.busy ? L.progressBusy : L.progressIdle}
            />
          </div>

          <section className="card" aria-labelledby="specimen-eyebrow">
            <p className="eyebrow" id="specimen-eyebrow">
              {L.specimenEyebrow}
            </p>
            <ul className="specimen-list">
              {SPECIMENS.map((s) => (
                <li key={s.filename} className="specimen-row">
                  <div className="specimen-text">
                    <span className="mono specimen-name" title={s.filename}>
                      {s.filename}
                    </span>
                    <span className="dim specimen-label">{lang === 'zh' ? s.labelZh : s.labelEn}</span>
                  </div>
                  <VerdictBadge verdict={s.tag} />
                  <button
                    type="button"
                    className="btn"
                    aria-label={`${L.specimenScan} ${s.filename}`}
                    onClick={() => void scanSpecimen(s, deps)}
                  >
                    {L.specimenScan}
                  </button>
                </li>
              ))}
            </ul>
          </section>
        </div>

        <ReportCard result={result} state={state} deps={deps} />
      </div>

      <section className="card" aria-labelledby="history-heading">
        <h2 id="history-heading" className="scan-card-heading">
          {L.historyHeading(state.scanHistory.length)}
        </h2>
        <div className="scan-table-wrap">
          <table className="scan-table mono">
            <thead>
              <tr>
                <th>{L.colFilename}</th>
                <th>{L.colFormat}</th>
                <th>SHA-256</th>
                <th>{L.colVerdict}</th>
                <th>{L.colScore}</th>
              </tr>
            </thead>
            <tbody>
              {state.scanHistory.map((entry, i) => (
                <tr
                  key={`${i}-${entry.id}`}
                  className="scan-clickable"
                  tabIndex={0}
                  onClick={() => dispatch({ type: 'resultShown', result: entry })}
                  onKeyDown={(e) => {
                    if (e.key === 'Enter') dispatch({ type: 'resultShown', result: entry });
                  }}
                >
                  <td className="scan-break">{entry.filename}</td>
                  <td>{entry.file_format}</td>
                  <td>{entry.sha256.slice(0, 16)}...</td>
                  <td>
                    <VerdictBadge verdict={entry.verdict} />
                  </td>
                  <td>{entry.risk_score}/100</td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      </section>

      <SandboxDialog state={state} dispatch={dispatch} deps={deps} />
    </div>
  );
}

function ScanProgress({ busy, progress, label }: { busy: boolean; progress: number; label: string }) {
  return (
    <div className="scan-progress">
      <span id="scan-progress-label" className="mono scan-progress-label">
        {label}
      </span>
      <div
        className="scan-progress-track"
        role="progressbar"
        aria-labelledby="scan-progress-label"
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={busy ? undefined : progress}
        aria-busy={busy}
      >
        <div
          className={busy ? 'scan-progress-fill indeterminate' : 'scan-progress-fill'}
          style={busy ? undefined : { width: `${progress}%` }}
        />
      </div>
    </div>
  );
}

function ReportCard({ result, state, deps }: { result: LocalAvScanResult; state: ViewProps['state']; deps: ScanDeps }) {
  const lang = state.language;
  const L = SCAN_LABELS[lang];
  const { dispatch } = deps;
  return (
    <section className="card report-card" aria-labelledby="report-heading">
      <div className="report-head">
        <div className="report-title">
          <p className="eyebrow">{L.reportEyebrow}</p>
          <h2 id="report-heading" className="scan-break">
            {result.filename}
          </h2>
          <p className="mono scan-faint">
            {result.local_path ? `路径: ${result.local_path} · ` : ''}
            {result.engine_mode}
          </p>
        </div>
        <VerdictBadge verdict={result.verdict}>
          {result.verdict} · {result.risk_score}/100
        </VerdictBadge>
      </div>

      <dl className="report-panel mono">
        <div>
          <dt>{L.magicHeader}</dt>
          <dd>{result.file_format}</dd>
        </div>
        <div>
          <dt>{L.entropy}</dt>
          <dd>{formatEntropy(result.shannon_entropy)}</dd>
        </div>
        <div className="scan-span-2">
          <dt>SHA-256</dt>
          <dd className="scan-break">{result.sha256}</dd>
        </div>
        <div className="scan-span-2">
          <dt>MD5</dt>
          <dd className="scan-break">{result.md5}</dd>
        </div>
      </dl>

      {result.dismissed_reason && (
        <p className="dismissed-line">
          {L.dismissedPrefix}
          {result.dismissed_reason}
        </p>
      )}
      {state.scanNotice && <p className="scan-notice">{state.scanNotice}</p>}

      <p className="eyebrow">{L.rulesEyebrow(result.yara_hits.length)}</p>
      {result.yara_hits.length === 0 ? (
        <p className="no-hits">
          <CircleCheck size={15} aria-hidden="true" />
          {L.noHits}
        </p>
      ) : (
        <ul className="hit-list">
          {result.yara_hits.map((hit, i) => (
            <li key={`${i}-${hit.rule_id}`} className="hit-box">
              <div className="hit-head mono">
                <span>{hit.rule_id}</span>
                <span>{hit.severity}</span>
              </div>
              <p>{hit.description}</p>
            </li>
          ))}
        </ul>
      )}

      <div className="row scan-wrap scan-actions">
        <button type="button" className="btn danger" onClick={() => void quarantineCurrent(result, deps)}>
          <Lock size={15} aria-hidden="true" />
          {L.quarantine}
        </button>
        <button type="button" className="btn" onClick={() => dispatch({ type: 'dialogOpened', dialog: 'sandbox' })}>
          <Cpu size={15} aria-hidden="true" />
          {L.detonate}
        </button>
        <select
          className="input"
          aria-label={L.dismissReason}
          value={state.dismissalReason}
          onChange={(e) => dispatch({ type: 'dismissalReasonChanged', value: e.target.value })}
        >
          {DISMISSAL_REASONS.map((r) => (
            <option key={r.value} value={r.value}>
              {lang === 'zh' ? r.zh : r.en}
            </option>
          ))}
        </select>
        <button type="button" className="btn" onClick={() => void dismissCurrent(result, state.dismissalReason, deps)}>
          {L.dismiss}
        </button>
      </div>
    </section>
  );
}

function SandboxDialog({ state, dispatch, deps }: Pick<ViewProps, 'state' | 'dispatch'> & { deps: ScanDeps }) {
  const L = SCAN_LABELS[state.language];
  const result = state.currentResult;
  const close = () => dispatch({ type: 'dialogClosed' });
  const canSend = hasSandboxSource(result);
  return (
    <Dialog open={state.openDialog === 'sandbox'} onClose={close} labelledBy="sandbox-heading">
      <div className="dialog-head">
        <h2 id="sandbox-heading">
          <Cpu size={16} aria-hidden="true" /> {L.sandboxHeading}
        </h2>
      </div>
      <p>{L.sandboxText(result.filename, CLOUD_DOMAIN)}</p>
      {!canSend && (
        <p className="dim scan-small" id="sandbox-no-bytes">
          {L.sandboxNoBytes}
        </p>
      )}
      <div className="row scan-dialog-actions">
        <button type="button" className="btn" onClick={close}>
          {L.sandboxCancel}
        </button>
        <button
          type="button"
          className="btn primary"
          disabled={!canSend}
          aria-describedby={canSend ? undefined : 'sandbox-no-bytes'}
          onClick={() => {
            close();
            void detonateInCloud(result, deps);
          }}
        >
          {L.sandboxConfirm}
        </button>
      </div>
    </Dialog>
  );
}
