import { useEffect, useRef, type ReactNode } from 'react';

interface DialogProps {
  open: boolean;
  onClose: () => void;
  labelledBy: string;
  children: ReactNode;
}

/**
 * A modal over a darkened, blurred backdrop. Escape and a click outside the panel close it;
 * the open state stays with the caller, so the browser never closes it behind React's back.
 */
export function Dialog({ open, onClose, labelledBy, children }: DialogProps) {
  const ref = useRef<HTMLDialogElement>(null);
  const wantOpen = useRef(open);

  useEffect(() => {
    wantOpen.current = open;
    const dialog = ref.current;
    if (!dialog) return;
    if (open && !dialog.open) {
      dialog.showModal();
      // The browser focuses the first control, often Close; a dialog with a field starts there.
      dialog.querySelector<HTMLElement>('[data-autofocus]')?.focus();
    }
    if (!open && dialog.open) dialog.close();
  }, [open]);

  return (
    <dialog
      ref={ref}
      className="dialog"
      aria-labelledby={labelledBy}
      onCancel={(e) => {
        e.preventDefault();
        onClose();
      }}
      onClose={() => {
        // Browsers may close a modal on their own (a repeated Escape ignores preventDefault);
        // keep the caller's state in step so the dialog can be opened again. The event is
        // queued, so it can arrive after a quick reopen: only a dialog still shut counts.
        if (wantOpen.current && !ref.current?.open) onClose();
      }}
      onClick={(e) => {
        // The panel fills the dialog box, so only backdrop clicks land on the element itself.
        if (e.target === e.currentTarget) onClose();
      }}
    >
      {open && <div className="dialog-panel">{children}</div>}
    </dialog>
  );
}
