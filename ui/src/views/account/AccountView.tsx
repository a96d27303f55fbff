import { LogIn, RefreshCw, Trash2 } from 'lucide-react';
import { CLOUD_DOMAIN, localApi } from '../../api';
import type { ViewProps } from '../viewProps';
import { checkForUpdates, displayName, eraseLocalData, versionCodes } from './account';
import { ACCOUNT_LABELS, RULES_PREFIX, UPDATER_EYEBROW, VERSION_PREFIX, accountCardButton } from './labels';
import './account.css';

export function AccountView({ state, dispatch }: ViewProps) {
  const lang = state.language;
  const labels = ACCOUNT_LABELS[lang];
  const codes = versionCodes(state.guardStatus);
  const user = state.signedInUser;
  return (
    <div className="grid-2">
      <section className="card" aria-labelledby="updater-heading">
        <p className="eyebrow">{UPDATER_EYEBROW}</p>
        <h1 id="updater-heading" className="account-title">
          {labels.updaterTitle}
        </h1>
        <p className="account-version" data-testid="version-line">
          {VERSION_PREFIX}
          <code>{codes.app}</code>
          {RULES_PREFIX} <code>{codes.rules}</code>
        </p>
        <div className="account-actions">
          <button
            type="button"
            className="btn primary"
            onClick={() => void checkForUpdates({ api: localApi, dispatch })}
          >
            <RefreshCw size={15} aria-hidden="true" />
            {labels.checkUpdates}
          </button>
          <button
            type="button"
            className="btn danger"
            onClick={() => void eraseLocalData({ api: localApi, dispatch, currentGuard: state.guardStatus })}
          >
            <Trash2 size={15} aria-hidden="true" />
            {labels.eraseData}
          </button>
        </div>
        {state.updateMessage !== '' && (
          <p className="account-message mono" data-testid="update-message">
            {state.updateMessage}
          </p>
        )}
      </section>

      <section className="card" aria-labelledby="account-heading">
        <h2 id="account-heading" className="account-title">
          {labels.accountTitle}
        </h2>
        <p className="dim">{labels.accountText}</p>
        {user ? (
          <p className="account-user">
            {labels.signedInAs}
            <strong>{displayName(user)}</strong>
          </p>
        ) : (
          <button
            type="button"
            className="btn primary"
            onClick={() => dispatch({ type: 'dialogOpened', dialog: 'signIn' })}
          >
            <LogIn size={15} aria-hidden="true" />
            {accountCardButton(lang, CLOUD_DOMAIN)}
          </button>
        )}
      </section>
    </div>
  );
}
