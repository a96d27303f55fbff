import { FileSearch, Zap } from 'lucide-react';
import { Dialog } from '../../components/Dialog';
import type { ViewProps } from '../viewProps';
import { inspectWithPageClients } from './inspectLink';
import { CLOSE_KEY, INSPECTOR_LABELS } from './labels';

/** Reachable from every view; results land in the link inspector's state, not here. */
export function QuickInspectOverlay({ state, dispatch, chooseFiles }: ViewProps) {
  const labels = INSPECTOR_LABELS[state.language];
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
          // The overlay stays open; the verdict and dossier show on the link inspector.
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
