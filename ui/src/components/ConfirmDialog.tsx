import type { ReactNode } from 'react';
import { Dialog } from './Dialog';

interface ConfirmDialogProps {
  open: boolean;
  /** Distinguishes the heading's id when several confirmations live on one view. */
  id: string;
  heading: string;
  /** What will happen, in plain words. */
  text: string;
  cancelLabel: string;
  confirmLabel: string;
  onCancel: () => void;
  onConfirm: () => void;
  /** Anything offered before going ahead (an export, say). */
  children?: ReactNode;
}

/** Asks before a step that cannot be taken back; Cancel, Escape and a click outside do nothing. */
export function ConfirmDialog(props: ConfirmDialogProps) {
  const headingId = `${props.id}-heading`;
  return (
    <Dialog open={props.open} onClose={props.onCancel} labelledBy={headingId}>
      <div className="dialog-head">
        <h2 id={headingId}>{props.heading}</h2>
      </div>
      <p className="confirm-text">{props.text}</p>
      {props.children}
      <div className="row confirm-actions">
        <button type="button" className="btn" onClick={props.onCancel}>
          {props.cancelLabel}
        </button>
        <button type="button" className="btn danger" onClick={props.onConfirm}>
          {props.confirmLabel}
        </button>
      </div>
    </Dialog>
  );
}
