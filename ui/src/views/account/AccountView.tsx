import { Download, LogIn, RefreshCw, Trash2 } from 'lucide-react';
import { useState } from 'react';
import { CLOUD_DOMAIN, localApi } from '../../api';
import { ConfirmDialog } from '../../components/ConfirmDialog';
import { browserDownloader, saveReport } from '../report';
import type { ViewProps } from '../viewProps';
import { checkForUpdates, displayName, eraseLocalData, versionCodes } from './account';
import {
  ACCOUNT_LABELS,
  ERASE_CONFIRM,
  RULES_PREFIX,
  UPDATER_EYEBROW,
  VERSION_PREFIX,
  accountCardButton,
} from './labels';
import './account.css';

export function AccountView({ state, dispatch }: ViewProps) {
  const lang = state.language;
  const labels = ACCOUNT_LABELS[lang];
  const codes = versionCodes(state.guardStatus);
  const user = state.signedInUser;
  const E = ERASE_CONFIRM[lang];
  const [confirming, setConfirming] = useState(false);
  // The outcome of an export made from the confirmation, shown until it closes.
  const [exported, setExported] = useState<boolean | null>(null);
  const closeConfirm = () => {
    setConfirming(false);
    setExported(null);
  };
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
          <button type="button" className="btn danger" onClick={() => setConfirming(true)}>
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

      <ConfirmDialog
        open={confirming}
        id="erase"
        heading={E.heading}
        text={E.text(state.quarantine.length)}
        cancelLabel={E.cancel}
        confirmLabel={E.confirm}
        onCancel={closeConfirm}
        onConfirm={() => {
          closeConfirm();
          void eraseLocalData({ api: localApi, dispatch, currentGuard: state.guardStatus });
        }}
      >
        <div className="row">
          <button
            type="button"
            className="btn"
            onClick={() =>
              void saveReport(localApi, () => new Date(), browserDownloader()).then((saved) => setExported(saved))
            }
          >
            <Download size={15} aria-hidden="true" />
            {E.exportFirst}
          </button>
          {exported !== null && (
            <span className={exported ? 'dim' : 'account-error'} data-testid="erase-export-result">
              {exported ? E.exported : E.exportFailed}
            </span>
          )}
        </div>
      </ConfirmDialog>
    </div>
  );
}
