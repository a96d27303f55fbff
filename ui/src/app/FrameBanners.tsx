import { X } from 'lucide-react';
import { FRAME_LABELS } from '../i18n/labels';
import type { ViewProps } from '../views/viewProps';

/**
 * At the top of the workspace: the engine-stopped state while the host does not answer its
 * heartbeat, and the last hand-over's outcome until it is dismissed.
 */
export function FrameBanners({ state, dispatch }: Pick<ViewProps, 'state' | 'dispatch'>) {
  const labels = FRAME_LABELS[state.language];
  const stopped = state.native && state.engineStopped;
  return (
    <>
      {stopped && (
        <div className="frame-banner failed" role="alert" data-testid="engine-stopped">
          <strong>{labels.engineStopped}</strong> <span>{labels.engineStoppedNext}</span>
        </div>
      )}
      <div aria-live="polite" className="frame-notice-region">
        {state.notice && (
          <div className={state.notice.failed ? 'frame-banner failed' : 'frame-banner'} data-testid="frame-notice">
            <span className="frame-banner-text">{state.notice.text}</span>
            <button
              type="button"
              className="btn frame-banner-close"
              aria-label={labels.dismissNotice}
              onClick={() => dispatch({ type: 'noticeDismissed' })}
            >
              <X size={14} aria-hidden="true" />
            </button>
          </div>
        )}
      </div>
    </>
  );
}
