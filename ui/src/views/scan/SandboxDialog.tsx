import { Cpu } from 'lucide-react';
import { CLOUD_DOMAIN } from '../../api';
import { Dialog } from '../../components/Dialog';
import type { ViewProps } from '../viewProps';
import { SCAN_LABELS } from './labels';
import { hasSandboxSource } from './sandboxSources';
import { detonateInCloud, type ScanDeps } from './scanActions';

/** Asks before the current result's content goes to the cloud sandbox. */
export function SandboxDialog({ state, deps }: { state: ViewProps['state']; deps: ScanDeps }) {
  const L = SCAN_LABELS[state.language];
  const result = state.currentResult;
  const close = () => deps.dispatch({ type: 'dialogClosed' });
  const canSend = hasSandboxSource(result, state.sandboxSources);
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
            void detonateInCloud(result, state.sandboxSources, deps);
          }}
        >
          {L.sandboxConfirm}
        </button>
      </div>
    </Dialog>
  );
}
