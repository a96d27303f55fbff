import { LogIn, LogOut, ShieldCheck } from 'lucide-react';
import { FRAME_LABELS } from '../../i18n/labels';
import type { ViewProps } from '../viewProps';
import { displayName } from './account';

/** The header's account corner: a sign-in button, or the signed-in user with sign-out. */
export function AccountControl({ state, dispatch }: Pick<ViewProps, 'state' | 'dispatch'>) {
  const labels = FRAME_LABELS[state.language];
  const user = state.signedInUser;
  if (!user) {
    return (
      <button
        type="button"
        className="btn primary"
        onClick={() => dispatch({ type: 'dialogOpened', dialog: 'signIn' })}
      >
        <LogIn size={15} aria-hidden="true" />
        {labels.signIn}
      </button>
    );
  }
  return (
    <span className="account">
      <span className="badge ok">
        <ShieldCheck size={14} aria-hidden="true" />
        {displayName(user)}
      </span>
      <button
        type="button"
        className="btn icon"
        aria-label={labels.signOut}
        title={labels.signOut}
        // Signing out only forgets the user in this page; nothing is sent anywhere.
        onClick={() => dispatch({ type: 'signedOut' })}
      >
        <LogOut size={15} aria-hidden="true" />
      </button>
    </span>
  );
}
