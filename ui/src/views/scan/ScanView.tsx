import { FolderOpen, FolderSearch, HardDrive, Search, Upload } from 'lucide-react';
import { useEffect, useRef } from 'react';
import { localApi } from '../../api';
import { handOver } from '../handOver';
import type { Lang } from '../../i18n/labels';
import type { ViewProps } from '../viewProps';
import { DropZone } from './DropZone';
import { COVERAGE_ACTION } from './folderLabels';
import { FOLDER_PATH_ID, FolderScanCard } from './FolderScanCard';
import { HistoryCard } from './HistoryCard';
import { HEADER_EYEBROW, PATH_PLACEHOLDER, SCAN_LABELS } from './labels';
import { ReportCard } from './ReportCard';
import { SandboxDialog } from './SandboxDialog';
import { ScanSettingsCard } from './ScanSettingsCard';
import { pathScan, quickScan, type ScanDeps } from './scanActions';
import { scanFiles } from './scanFiles';
import { SpecimenCard } from './SpecimenCard';
import './scan.css';

export function ScanView({ state, dispatch, chooseFiles }: ViewProps) {
  const lang = state.language;
  const L = SCAN_LABELS[lang];
  // Handlers finish after awaits; their messages use the language of that later moment.
  const langRef = useRef<Lang>(lang);
  useEffect(() => {
    langRef.current = lang;
  }, [lang]);
  const deps: ScanDeps = { api: localApi, dispatch, language: () => langRef.current };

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
          <button
            type="button"
            className="btn"
            onClick={() => void handOver('folder', () => localApi.openFolder('downloads'), deps)}
          >
            <FolderOpen size={15} aria-hidden="true" />
            {L.openDownloads}
          </button>
        </div>
        {state.quickScanMessage && (
          <p className="quick-scan-message" data-testid="quick-scan-message">
            {state.quickScanMessage}
          </p>
        )}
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

      {state.coverageNote && (
        <p className="card coverage-note" aria-live="polite" data-testid="coverage-note">
          <span>{state.coverageNote}</span>
          <button
            type="button"
            className="btn"
            onClick={() => {
              // A path scan's folder carries over; after a quick scan the Downloads folder does.
              const from = state.pathField.trim();
              if (state.folderField.trim() === '') {
                dispatch({ type: 'folderFieldChanged', value: from === '' ? '~/Downloads' : from });
              }
              document.getElementById(FOLDER_PATH_ID)?.focus();
            }}
          >
            {COVERAGE_ACTION[lang]}
          </button>
        </p>
      )}

      <FolderScanCard state={state} dispatch={dispatch} api={localApi} deps={deps} />

      <div className="grid-2">
        <div className="scan-column">
          <DropZone state={state} dispatch={dispatch} chooseFiles={chooseFiles} onFiles={dropFiles} />
          <SpecimenCard lang={lang} deps={deps} />
        </div>
        <ReportCard state={state} deps={deps} />
      </div>

      <HistoryCard state={state} dispatch={dispatch} />
      <ScanSettingsCard state={state} api={localApi} />
      <SandboxDialog state={state} deps={deps} />
    </div>
  );
}
