import type { LocalApiClient } from '../../api/client';
import { SignInError, type CloudClient } from '../../api/cloud';
import type { SignedInUser, VardelStatus } from '../../api/types';
import type { Action } from '../../app/appReducer';
import { APP_VERSION, BUILTIN_RULE_COUNT, BUILTIN_RULE_PACK_VERSION, ENGINE_LABEL } from '../../engine/constants';
import type { Lang } from '../../i18n/labels';
import { SIGN_IN_FAILURES } from './labels';

type Dispatch = (action: Action) => void;

/** The two code parts of the updater's version line. */
export function versionCodes(guard: VardelStatus | null): { app: string; rules: string } {
  // An empty version or a pack of 0 rules means the host could not say; show the built-in pack.
  const version = guard?.signature_version || BUILTIN_RULE_PACK_VERSION;
  const count = guard?.total_rules_loaded || BUILTIN_RULE_COUNT;
  return { app: `v${APP_VERSION} (${ENGINE_LABEL} Native Core)`, rules: `v${version} (${count} CV_YARA Rules)` };
}

/** The name the header badge shows: the nickname, else the e-mail. */
export function displayName(user: SignedInUser): string {
  return String(user.nickname || user.email || '');
}

/** The browser's own wording ("Failed to fetch") never reaches the user. */
export function signInErrorText(failure: unknown, lang: Lang): string {
  const T = SIGN_IN_FAILURES[lang];
  if (!(failure instanceof SignInError)) return T.other;
  if (failure.kind === 'network') return T.network;
  if (failure.kind === 'unreadable') return T.unreadable;
  return failure.message ? T.refusedWith(failure.message) : T.refused;
}

export async function signIn(
  email: string,
  password: string,
  deps: { cloud: Pick<CloudClient, 'signIn'>; dispatch: Dispatch; language: () => Lang },
): Promise<void> {
  deps.dispatch({ type: 'signInStarted' });
  try {
    deps.dispatch({ type: 'signInSucceeded', user: await deps.cloud.signIn(email, password) });
  } catch (failure) {
    deps.dispatch({ type: 'signInFailed', error: signInErrorText(failure, deps.language()) });
  }
}

/** A network failure leaves the message as it was. */
export async function checkForUpdates(deps: {
  api: Pick<LocalApiClient, 'checkUpdates'>;
  dispatch: Dispatch;
}): Promise<void> {
  let message: unknown;
  try {
    message = (await deps.api.checkUpdates()).message;
  } catch {
    return;
  }
  deps.dispatch({
    type: 'updateMessageSet',
    message: message === undefined || message === null ? '' : String(message),
  });
}

/**
 * The page forgets its vault and history even when the host could not erase; the guard
 * status is read again so the sidebar's clean-cache count follows.
 */
export async function eraseLocalData(deps: {
  api: Pick<LocalApiClient, 'eraseData' | 'readGuardStatus'>;
  dispatch: Dispatch;
  /** Kept when the status cannot be read again. */
  currentGuard: VardelStatus | null;
}): Promise<void> {
  try {
    await deps.api.eraseData();
  } catch {
    // Erasing reports nothing; the page's own copies are cleared below regardless.
  }
  let guardStatus = deps.currentGuard;
  try {
    guardStatus = await deps.api.readGuardStatus();
  } catch {
    // The sidebar keeps the counts it had.
  }
  deps.dispatch({ type: 'localDataErased', guardStatus });
}
