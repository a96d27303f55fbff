import type { LocalApiClient } from '../api/client';
import type { CloudClient } from '../api/cloud';
import type { Action } from './appReducer';
import { DEMONSTRATION_LINK } from './demo';

type StartupApi = Pick<LocalApiClient, 'connect' | 'listQuarantine' | 'readStartupState' | 'precheckLink' | 'runAudit'>;

/**
 * The page's one start-up pass: ping, then the four loads together, then the community
 * topics without waiting. Resolves once the four loads have been applied.
 */
export async function runStartup(
  api: StartupApi,
  cloud: Pick<CloudClient, 'loadTopics'>,
  dispatch: (action: Action) => void,
): Promise<void> {
  const native = await api.connect();
  dispatch({ type: 'connected', native });
  const [quarantine, { guardStatus, notice }, linkVerdict, audit] = await Promise.all([
    api.listQuarantine(),
    api.readStartupState(),
    api.precheckLink(DEMONSTRATION_LINK),
    api.runAudit(),
  ]);
  dispatch({ type: 'startupLoaded', quarantine, guardStatus, linkVerdict, audit, hostNotice: notice });
  void cloud.loadTopics().then((topics) => dispatch({ type: 'topicsLoaded', topics }));
}
