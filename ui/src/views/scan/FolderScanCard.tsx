import { FolderTree, Lock, Square } from 'lucide-react';
import { useEffect, useId, useRef, useState } from 'react';
import type { LocalApiClient } from '../../api/client';
import type { LocalAvScanResult, ScanJob, ScanJobSkipped } from '../../api/types';
import { ResultBadge } from '../../components/VerdictBadge';
import type { ViewProps } from '../viewProps';
import { useLatest } from '../useLatest';
import { FOLDER_LABELS, formatBytes, formatDuration, hostProblem, remainingMs } from './folderLabels';
import { quarantineCurrent, type ScanDeps } from './scanActions';

/** The path field's id, which the coverage note's button moves the focus to. */
export const FOLDER_PATH_ID = 'folder-scan-path';

export type FolderApi = Pick<LocalApiClient, 'startScanJob' | 'watchScanJob' | 'cancelScanJob' | 'listScanJobs'>;

const SKIP_ORDER: (keyof ScanJobSkipped)[] = [
  'excluded',
  'notRegular',
  'tooLarge',
  'unreadable',
  'unchanged',
  'allowed',
];

/**
 * The folder scan: a job on the host, polled while this card is shown. Leaving the view stops
 * the polling, not the job; coming back picks up a job that is still running.
 */
export function FolderScanCard({
  state,
  dispatch,
  api,
  deps,
}: Pick<ViewProps, 'state' | 'dispatch'> & { api: FolderApi; deps: ScanDeps }) {
  const lang = state.language;
  const L = FOLDER_LABELS[lang];
  const language = useLatest(lang);
  const [recursive, setRecursive] = useState(true);
  const [fullRescan, setFullRescan] = useState(false);
  const [job, setJob] = useState<ScanJob | null>(null);
  const [problem, setProblem] = useState('');
  const [quarantined, setQuarantined] = useState<ReadonlySet<string>>(new Set());
  const watcher = useRef<AbortController | null>(null);
  const ids = useId();
  const native = state.native;

  const watch = async (id: string) => {
    watcher.current?.abort();
    const stop = new AbortController();
    watcher.current = stop;
    try {
      await api.watchScanJob(id, setJob, stop.signal);
    } catch (e) {
      if (!stop.signal.aborted) setProblem(hostProblem(language(), e));
    }
  };
  const watchLatest = useLatest(watch);

  useEffect(() => {
    if (!native) return;
    let gone = false;
    api
      .listScanJobs()
      .then((jobs) => {
        const running = jobs.find((j) => j.state === 'running');
        if (running && !gone) void watchLatest()(running.id);
      })
      .catch(() => {
        // Nothing to pick up; a new scan reports its own failures.
      });
    return () => {
      gone = true;
      watcher.current?.abort();
    };
  }, [api, native, watchLatest]);

  const running = job?.state === 'running';

  const start = async () => {
    const path = state.folderField.trim();
    if (path === '' || running) return;
    setProblem('');
    setQuarantined(new Set());
    try {
      const id = await api.startScanJob({ paths: [path], recursive, fullRescan });
      setJob(null);
      await watch(id);
    } catch (e) {
      setProblem(hostProblem(language(), e));
    }
  };

  const cancel = async () => {
    if (!job) return;
    try {
      setJob(await api.cancelScanJob(job.id));
    } catch (e) {
      setProblem(hostProblem(language(), e));
    }
  };

  const quarantine = async (finding: LocalAvScanResult) => {
    try {
      await quarantineCurrent(finding, deps);
      setQuarantined((s) => new Set(s).add(finding.local_path ?? finding.id));
    } catch (e) {
      setProblem(hostProblem(language(), e));
    }
  };

  return (
    <section className="card folder-card" aria-labelledby={`${ids}-heading`}>
      <h2 id={`${ids}-heading`} className="scan-card-heading">
        <FolderTree size={16} aria-hidden="true" /> {L.heading}
      </h2>
      {!native ? (
        <p className="dim" data-testid="folder-needs-host">
          {L.needsHost}
        </p>
      ) : (
        <>
          <p className="dim folder-line">{L.line}</p>
          <form
            className="row scan-wrap folder-form"
            onSubmit={(e) => {
              e.preventDefault();
              void start();
            }}
          >
            <label htmlFor={FOLDER_PATH_ID}>{L.path}</label>
            <input
              id={FOLDER_PATH_ID}
              data-testid="folder-path"
              className="input grow mono"
              value={state.folderField}
              placeholder="~/Documents"
              onChange={(e) => dispatch({ type: 'folderFieldChanged', value: e.target.value })}
            />
            <label className="folder-switch">
              <input type="checkbox" checked={recursive} onChange={(e) => setRecursive(e.target.checked)} />
              {L.recursive}
            </label>
            <label className="folder-switch">
              <input type="checkbox" checked={fullRescan} onChange={(e) => setFullRescan(e.target.checked)} />
              {L.fullRescan}
            </label>
            <button type="submit" className="btn primary" disabled={running}>
              <FolderTree size={15} aria-hidden="true" />
              {L.start}
            </button>
            {running && (
              <button type="button" className="btn danger" onClick={() => void cancel()}>
                <Square size={15} aria-hidden="true" />
                {L.cancel}
              </button>
            )}
          </form>
        </>
      )}
      {problem && (
        <p className="path-message" role="alert">
          {problem}
        </p>
      )}
      {job && <JobReport job={job} lang={lang} />}
      {job && (
        <FindingList
          job={job}
          lang={lang}
          quarantined={quarantined}
          onShow={(result) => dispatch({ type: 'resultShown', result })}
          onQuarantine={(result) => void quarantine(result)}
        />
      )}
    </section>
  );
}

function JobReport({ job, lang }: { job: ScanJob; lang: ViewProps['state']['language'] }) {
  const L = FOLDER_LABELS[lang];
  const stateWord = L.state[job.state] ?? job.state;
  const left = remainingMs(job);
  const running = job.state === 'running';
  const skipped = SKIP_ORDER.filter((k) => job.skipped[k] > 0);
  return (
    <div className="folder-job" data-testid="folder-job" data-state={job.state}>
      {/* Announced when the state or the number of findings changes, not with every file. */}
      <p className="visually-hidden" aria-live="polite">
        {L.announce(stateWord, job.findingCount)}
      </p>
      <div className="folder-progress-head">
        <strong data-testid="folder-state">{stateWord}</strong>
        <span className="mono" data-testid="folder-files">
          {L.files(job.filesDone, job.filesFound)}
        </span>
      </div>
      <progress
        className="folder-progress"
        aria-label={L.progressLabel}
        max={Math.max(job.filesFound, 1)}
        value={job.filesDone}
      />
      <dl className="folder-facts mono">
        <div>
          <dt>{L.bytes}</dt>
          <dd>{formatBytes(job.bytesDone)}</dd>
        </div>
        <div>
          <dt>{L.elapsed}</dt>
          <dd>{formatDuration(job.elapsedMs)}</dd>
        </div>
        {running && (
          <div>
            <dt>{L.remaining}</dt>
            <dd>{left === null ? L.remainingUnknown : formatDuration(left)}</dd>
          </div>
        )}
        {running && job.currentPath && (
          <div className="folder-span">
            <dt>{L.current}</dt>
            <dd className="scan-break" data-testid="folder-current">
              {job.currentPath}
            </dd>
          </div>
        )}
      </dl>
      {!running && (
        <div className="folder-summary" data-testid="folder-summary">
          <h3>{L.summaryHeading}</h3>
          <dl className="folder-facts">
            <div>
              <dt>{L.scanned}</dt>
              <dd>{job.filesDone}</dd>
            </div>
            {skipped.map((k) => (
              <div key={k}>
                <dt>
                  {L.skippedHeading}: {L.skipped[k]}
                </dt>
                <dd>{job.skipped[k]}</dd>
              </div>
            ))}
          </dl>
          {job.errors.length > 0 && (
            <>
              <h3>{L.errorsHeading(job.errorCount)}</h3>
              <ul className="folder-errors mono">
                {job.errors.map((e, i) => (
                  <li key={`${i}-${e.path}`} className="scan-break">
                    {e.path}: {e.error}
                  </li>
                ))}
              </ul>
            </>
          )}
        </div>
      )}
    </div>
  );
}

function FindingList({
  job,
  lang,
  quarantined,
  onShow,
  onQuarantine,
}: {
  job: ScanJob;
  lang: ViewProps['state']['language'];
  quarantined: ReadonlySet<string>;
  onShow: (r: LocalAvScanResult) => void;
  onQuarantine: (r: LocalAvScanResult) => void;
}) {
  const L = FOLDER_LABELS[lang];
  return (
    <div className="folder-findings">
      <h3>{L.findingsHeading(job.findingCount)}</h3>
      {job.findings.length === 0 ? (
        <p className="dim">{L.noFindings}</p>
      ) : (
        <ul className="folder-finding-list" data-testid="folder-findings">
          {job.findings.map((f, i) => {
            const key = f.local_path ?? f.id;
            return (
              <li key={`${i}-${key}`} className="folder-finding">
                <div className="folder-finding-text">
                  <span className="folder-finding-name scan-break">{f.filename}</span>
                  <span className="mono scan-faint scan-break">{f.local_path}</span>
                </div>
                <ResultBadge result={f} lang={lang} withScore />
                <button type="button" className="btn" onClick={() => onShow(f)}>
                  {L.show}
                </button>
                <button
                  type="button"
                  className="btn danger"
                  disabled={quarantined.has(key)}
                  aria-label={`${L.quarantine}: ${f.filename}`}
                  onClick={() => onQuarantine(f)}
                >
                  <Lock size={14} aria-hidden="true" />
                  {L.quarantine}
                </button>
              </li>
            );
          })}
        </ul>
      )}
      {job.findingCount > job.findings.length && job.findings.length > 0 && (
        <p className="dim">{L.moreFindings(job.findings.length, job.findingCount)}</p>
      )}
    </div>
  );
}
