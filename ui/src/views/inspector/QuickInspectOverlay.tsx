import { FileSearch, Zap } from 'lucide-react';
import { Dialog } from '../../components/Dialog';
import { VerdictBadge } from '../../components/VerdictBadge';
import type { ViewProps } from '../viewProps';
import { inspectWithPageClients } from './inspectLink';
import { CLOSE_KEY, INSPECTOR_LABELS } from './labels';

/**
 * Reachable from every view; results land in the link inspector's state, and the overlay shows
 * the verdict line of the link in its field once that link has one.
 */
export function QuickInspectOverlay({ state, dispatch, chooseFiles }: ViewProps) {
  const lang = state.language;
  const labels = INSPECTOR_LABELS[lang];
  const result = state.linkVerdict;
  const shown = result !== null && state.linkField.trim() !== '' && result.raw_url === state.linkField.trim();
  const close = () => dispatch({ type: 'dialogClosed' });
  return (
    <Dialog open={state.openDialog === 'quickInspect'} onClose={close} labelledBy="quick-inspect-heading">
      <div className="dialog-head">
        <h2 id="quick-inspect-heading">
          <Zap size={16} aria-hidden="true" /> {labels.overlayTitle}
        </h2>
        <button type="button" className="btn" onClick={close}>
          {CLOSE_KEY}
        </button>
      </div>
      <form
        className="row"
        onSubmit={(e) => {
          e.preventDefault();
          // The overlay stays open; the dossier shows on the link inspector.
          void inspectWithPageClients(state.linkField, dispatch);
        }}
      >
        <input
          className="input grow"
          data-autofocus
          value={state.linkField}
          placeholder={labels.overlayPlaceholder}
          aria-label={labels.overlayPlaceholder}
          onChange={(e) => dispatch({ type: 'linkFieldChanged', value: e.target.value })}
        />
        <button type="submit" className="btn primary">
          {labels.overlayCheck}
        </button>
      </form>
      {shown && (
        <div className="overlay-verdict" data-testid="overlay-verdict">
          <VerdictBadge verdict={result.verdict} lang={lang} score={result.risk_score} />
          <span className="overlay-finding">{result.findings[0]}</span>
        </div>
      )}
      <button
        type="button"
        className="btn wide"
        onClick={() => {
          close();
          chooseFiles();
        }}
      >
        <FileSearch size={15} aria-hidden="true" />
        {labels.overlayChooseFiles}
      </button>
    </Dialog>
  );
}
