import { CircleCheck, Cpu, Lock, Search, ShieldCheck } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { SampleBadge } from '../../components/SampleBadge';
import { ResultBadge } from '../../components/VerdictBadge';
import { ALLOWED_LABELS, ruleDescription } from '../../i18n/results';
import type { ViewProps } from '../viewProps';
import {
  ALLOW_RESULT_LABELS,
  DIGEST_LABELS,
  DISMISSAL_REASONS,
  formatEntropy,
  LOCAL_PATH_PREFIX,
  LOCATE_LABELS,
  SCAN_LABELS,
} from './labels';
import { allowCurrent, dismissCurrent, locateAndQuarantine, quarantineCurrent, type ScanDeps } from './scanActions';

/** The forensic report of the current result, with its quarantine, sandbox and dismiss actions. */
export function ReportCard({ state, deps }: { state: ViewProps['state']; deps: ScanDeps }) {
  const lang = state.language;
  const L = SCAN_LABELS[lang];
  const { dispatch } = deps;
  const result = state.currentResult;
  const card = useRef<HTMLElement>(null);
  const shown = useRef(result);
  // In a narrow window the report sits below the drop zone and the samples: a result that
  // arrives while the view is open is brought into sight (the live region announces it).
  // Coming back to the view shows the same result and leaves the scroll where it starts.
  useEffect(() => {
    if (shown.current === result) return;
    shown.current = result;
    card.current?.scrollIntoView?.({ block: 'nearest' });
  }, [result]);
  return (
    <section ref={card} className="card report-card" aria-labelledby="report-heading">
      <div className="report-head">
        <div className="report-title">
          <p className="eyebrow">{L.reportEyebrow}</p>
          <h2 className="scan-break report-title-line">
            <span id="report-heading">{result.filename}</span>
            {result.sample && <SampleBadge lang={lang} />}
          </h2>
          <p className="mono scan-faint">
            {result.local_path ? `${LOCAL_PATH_PREFIX}${result.local_path} · ` : ''}
            {result.engine_mode}
          </p>
        </div>
        <ResultBadge result={result} lang={lang} withScore testId="report-verdict" />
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
          <dt>{DIGEST_LABELS.sha256}</dt>
          <dd className="scan-break">{result.sha256}</dd>
        </div>
        <div className="scan-span-2">
          <dt>{DIGEST_LABELS.md5}</dt>
          <dd className="scan-break">{result.md5}</dd>
        </div>
      </dl>

      {result.dismissed_reason && (
        <p className="dismissed-line">
          {L.dismissedPrefix}
          {result.dismissed_reason}
        </p>
      )}
      {state.scanNotice && (
        <p className="scan-notice" data-testid="scan-notice">
          {state.scanNotice}
        </p>
      )}
      {state.locateOriginal && state.locateOriginal.sha256 === result.sha256 && (
        <LocateOriginal target={state.locateOriginal} lang={lang} deps={deps} />
      )}

      <p className="eyebrow">{L.rulesEyebrow(result.yara_hits.length)}</p>
      {result.allowed_by_user && (
        <p className="allowed-line" data-testid="allowed-line">
          {ALLOWED_LABELS[lang].line(
            ALLOWED_LABELS[lang].how[result.allowed_by_user.how] ?? result.allowed_by_user.how,
            result.allowed_by_user.allowed_at,
          )}
        </p>
      )}
      {result.yara_hits.length === 0 ? (
        result.allowed_by_user ? null : (
          <p className="no-hits">
            <CircleCheck size={15} aria-hidden="true" />
            {L.noHits}
          </p>
        )
      ) : (
        <ul className="hit-list">
          {result.yara_hits.map((hit, i) => (
            <li key={`${i}-${hit.rule_id}`} className="hit-box">
              <div className="hit-head mono">
                <span>{hit.rule_id}</span>
                <span>{hit.severity}</span>
              </div>
              <p>{ruleDescription(lang, hit.rule_id, hit.description)}</p>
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
      {result.verdict !== 'CLEAN' && !result.allowed_by_user && !result.sample && (
        <AllowResult key={result.sha256} result={result} lang={lang} deps={deps} />
      )}
    </section>
  );
}

/** Allowing a flagged file's content, after the user has read what that means. */
function AllowResult({
  result,
  lang,
  deps,
}: {
  result: ViewProps['state']['currentResult'];
  lang: ViewProps['state']['language'];
  deps: ScanDeps;
}) {
  const L = ALLOW_RESULT_LABELS[lang];
  const [asking, setAsking] = useState(false);
  const [busy, setBusy] = useState(false);
  if (!asking) {
    return (
      <div className="row scan-wrap scan-actions">
        <button type="button" className="btn" onClick={() => setAsking(true)}>
          <ShieldCheck size={15} aria-hidden="true" />
          {L.button}
        </button>
      </div>
    );
  }
  return (
    <div className="allow-confirm" role="group" aria-label={L.button}>
      <p>{L.question(result.filename)}</p>
      <div className="row scan-wrap">
        <button
          type="button"
          className="btn danger"
          disabled={busy}
          onClick={() => {
            setBusy(true);
            void allowCurrent(result, deps).finally(() => {
              setBusy(false);
              setAsking(false);
            });
          }}
        >
          {L.confirm}
        </button>
        <button type="button" className="btn" disabled={busy} onClick={() => setAsking(false)}>
          {L.cancel}
        </button>
      </div>
    </div>
  );
}

/** The way from an uploaded copy to its original: a path to scan, then the file found there is moved. */
function LocateOriginal({
  target,
  lang,
  deps,
}: {
  target: { filename: string; sha256: string };
  lang: ViewProps['state']['language'];
  deps: ScanDeps;
}) {
  const L = LOCATE_LABELS[lang];
  const [path, setPath] = useState('');
  return (
    <form
      className="row scan-wrap locate-original"
      onSubmit={(e) => {
        e.preventDefault();
        if (path.trim()) void locateAndQuarantine(path.trim(), target, deps);
      }}
    >
      <input
        className="input"
        aria-label={L.field}
        placeholder={L.field}
        value={path}
        onChange={(e) => setPath(e.target.value)}
      />
      <button type="submit" className="btn">
        <Search size={15} aria-hidden="true" />
        {L.button}
      </button>
    </form>
  );
}
