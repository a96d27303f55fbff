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

  useEffect(() => {
    const dialog = ref.current;
    if (!dialog) return;
    if (open && !dialog.open) dialog.showModal();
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
      onClick={(e) => {
        // The panel fills the dialog box, so only backdrop clicks land on the element itself.
        if (e.target === e.currentTarget) onClose();
      }}
    >
      {open && <div className="dialog-panel">{children}</div>}
    </dialog>
  );
}
