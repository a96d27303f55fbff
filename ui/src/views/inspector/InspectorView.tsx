import { Search } from 'lucide-react';
import { CLOUD_DOMAIN } from '../../api';
import type { ClipboardUrlVerdict, ReconDossier } from '../../api/types';
import { VerdictBadge } from '../../components/VerdictBadge';
import type { Lang } from '../../i18n/labels';
import type { ViewProps } from '../viewProps';
import { verdictLabel } from '../../i18n/results';
import { checkHandle, handleSummary } from './checkHandle';
import { inspectWithPageClients } from './inspectLink';
import {
  DOSSIER_ASN,
  DOSSIER_VERDICT,
  HANDLE_EYEBROW,
  INSPECTOR_LABELS,
  LINK_EYEBROW,
  LINK_PLACEHOLDER,
  dossierHint,
} from './labels';
import './inspector.css';

const SHOWN_SIGNALS = 4;

function LocalPanel({ verdict, title, lang }: { verdict: ClipboardUrlVerdict; title: string; lang: Lang }) {
  return (
    <section className="inspector-panel" aria-label={title} data-testid="local-precheck">
      <h2>{title}</h2>
      <div className="inspector-url-row">
        <code className="inspector-url">
          <strong>{verdict.raw_url}</strong>
        </code>
        <VerdictBadge verdict={verdict.verdict} lang={lang} score={verdict.risk_score} />
      </div>
      <ul className="inspector-list">
        {verdict.findings.map((f, i) => (
          <li key={i}>{f}</li>
        ))}
      </ul>
    </section>
  );
}

function DossierPanel({ dossier, title, lang }: { dossier: ReconDossier | null; title: string; lang: Lang }) {
  return (
    <section className="inspector-panel" aria-label={title} data-testid="cloud-dossier">
      <h2>{title}</h2>
      {dossier ? (
        <>
          <p>
            {DOSSIER_ASN}
            <strong>{dossier.asn}</strong>
            {DOSSIER_VERDICT}
            <strong>{verdictLabel(lang, dossier.verdict)}</strong> ({dossier.riskScore}/100)
          </p>
          <ul className="inspector-list">
            {dossier.signals.slice(0, SHOWN_SIGNALS).map((s, i) => (
              <li key={i}>{s}</li>
            ))}
          </ul>
        </>
      ) : (
        <p className="dim">{dossierHint(lang, CLOUD_DOMAIN)}</p>
      )}
    </section>
  );
}

export function InspectorView({ state, dispatch }: ViewProps) {
  const lang = state.language;
  const labels = INSPECTOR_LABELS[lang];
  return (
    <div className="inspector-view">
      <section className="card">
        <p className="eyebrow">{LINK_EYEBROW}</p>
        <h1 className="inspector-title">{labels.linkTitle}</h1>
        <form
          className="row inspector-form"
          onSubmit={(e) => {
            e.preventDefault();
            void inspectWithPageClients(state.linkField, dispatch);
          }}
        >
          <input
            className="input grow"
            value={state.linkField}
            placeholder={LINK_PLACEHOLDER}
            aria-label={labels.linkTitle}
            onChange={(e) => dispatch({ type: 'linkFieldChanged', value: e.target.value })}
          />
          <button type="submit" className="btn primary">
            <Search size={15} aria-hidden="true" />
            {labels.inspectUrl}
          </button>
        </form>
        {state.linkVerdict && (
          <div className="grid-2 inspector-panels">
            <LocalPanel verdict={state.linkVerdict} title={labels.localPanel} lang={lang} />
            <DossierPanel dossier={state.reconDossier} title={labels.cloudPanel} lang={lang} />
          </div>
        )}
      </section>

      <section className="card">
        <p className="eyebrow">{HANDLE_EYEBROW}</p>
        <h2 className="inspector-title">{labels.handleTitle}</h2>
        <form
          className="row inspector-form"
          onSubmit={(e) => {
            e.preventDefault();
            dispatch({ type: 'handleChecked', verdict: checkHandle(state.handleField) });
          }}
        >
          <input
            className="input grow"
            value={state.handleField}
            aria-label={labels.handleTitle}
            onChange={(e) => dispatch({ type: 'handleFieldChanged', value: e.target.value })}
          />
          <button type="submit" className="btn primary">
            {labels.checkHandle}
          </button>
        </form>
        <div className="inspector-panel" data-testid="handle-verdict">
          <strong>
            {verdictLabel(lang, state.handleVerdict.verdict)} ({state.handleVerdict.score}/100):
          </strong>{' '}
          {handleSummary(lang, state.handleVerdict)}
        </div>
      </section>
    </div>
  );
}
