import { ShieldCheck } from 'lucide-react';
import type { ViewProps } from '../viewProps';
import { SCAN_LABELS } from './labels';

interface DropZoneProps extends Pick<ViewProps, 'state' | 'dispatch' | 'chooseFiles'> {
  /** Scans the dropped files as one batch. */
  onFiles: (files: File[]) => void;
}

/** Takes files dragged in from the desktop, or opens the chooser on a click. */
export function DropZone({ state, dispatch, chooseFiles, onFiles }: DropZoneProps) {
  const L = SCAN_LABELS[state.language];
  const dragOver = () => {
    if (!state.dragOver) dispatch({ type: 'dragOverSet', value: true });
  };
  return (
    // The whole card takes drops and a pointer's click; the part with the visible text is the
    // button for the keyboard and screen readers, named by that text, and its click reaches the
    // card. The progress line stays outside it, so the name is not a status that changes.
    <div
      className={state.dragOver ? 'card drop-zone drag-over' : 'card drop-zone'}
      onClick={chooseFiles}
      onDragEnter={(e) => {
        e.preventDefault();
        dragOver();
      }}
      onDragOver={(e) => {
        // Without this the browser would open the file instead of letting us drop it.
        e.preventDefault();
        dragOver();
      }}
      onDragLeave={() => dispatch({ type: 'dragOverSet', value: false })}
      onDrop={(e) => {
        e.preventDefault();
        dispatch({ type: 'dragOverSet', value: false });
        onFiles(Array.from(e.dataTransfer.files));
      }}
    >
      <div
        className="drop-choose"
        role="button"
        tabIndex={0}
        onKeyDown={(e) => {
          if (e.key === 'Enter' || e.key === ' ') {
            e.preventDefault();
            chooseFiles();
          }
        }}
      >
        <ShieldCheck size={34} aria-hidden="true" className="drop-icon" />
        <h2>{L.dropHeading}</h2>
        <p className="dim">{L.dropLine}</p>
      </div>
      <ScanProgress busy={state.busy} progress={state.progress} label={state.busy ? L.progressBusy : L.progressIdle} />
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
