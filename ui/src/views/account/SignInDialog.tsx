import { useState } from 'react';
import { CLOUD_BASE_URL, CLOUD_DOMAIN, cloudApi, localApi } from '../../api';
import { Dialog } from '../../components/Dialog';
import { handOver } from '../handOver';
import { useLatest } from '../useLatest';
import type { ViewProps } from '../viewProps';
import { signIn } from './account';
import { ACCOUNT_LABELS, BUSY_MARK, OAUTH_BUTTON, PASSWORD_PLACEHOLDER, emailPlaceholder } from './labels';
import './account.css';

/**
 * E-mail and password go straight to the cloud; the answer's token is never kept. The password
 * stays in this component, out of the application state that every view receives; the dialog
 * stays mounted while closed, so the field keeps what was typed.
 */
export function SignInDialog({ state, dispatch }: Pick<ViewProps, 'state' | 'dispatch'>) {
  const [password, setPassword] = useState('');
  const labels = ACCOUNT_LABELS[state.language];
  const language = useLatest(state.language);
  const close = () => dispatch({ type: 'dialogClosed' });
  const placeholder = emailPlaceholder(CLOUD_DOMAIN);
  return (
    <Dialog open={state.openDialog === 'signIn'} onClose={close} labelledBy="sign-in-heading">
      <div className="dialog-head">
        <h2 id="sign-in-heading">{labels.dialogTitle}</h2>
        <button type="button" className="btn" onClick={close}>
          {labels.close}
        </button>
      </div>
      <form
        className="sign-in-form"
        onSubmit={(e) => {
          e.preventDefault();
          if (state.signInBusy) return;
          void signIn(state.signInEmail, password, { cloud: cloudApi, dispatch, language });
        }}
      >
        <input
          className="input"
          type="email"
          data-autofocus
          required
          autoComplete="email"
          placeholder={placeholder}
          aria-label={placeholder}
          value={state.signInEmail}
          onChange={(e) => dispatch({ type: 'signInEmailChanged', value: e.target.value })}
        />
        <input
          className="input"
          type="password"
          required
          autoComplete="current-password"
          placeholder={PASSWORD_PLACEHOLDER}
          aria-label={PASSWORD_PLACEHOLDER}
          value={password}
          onChange={(e) => setPassword(e.target.value)}
        />
        {state.signInError !== '' && (
          <p className="sign-in-error" role="alert">
            {state.signInError}
          </p>
        )}
        <div className="sign-in-buttons">
          <button
            type="button"
            className="btn"
            onClick={() => {
              close();
              const address = `${CLOUD_BASE_URL}/login?client=desktop`;
              void handOver({ browser: address }, () => localApi.openExternal(address), { dispatch, language });
            }}
          >
            {OAUTH_BUTTON}
          </button>
          <button type="submit" className="btn primary" disabled={state.signInBusy}>
            {state.signInBusy ? BUSY_MARK : labels.submit}
          </button>
        </div>
      </form>
    </Dialog>
  );
}
