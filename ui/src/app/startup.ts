import type { LocalApiClient } from '../api/client';
import type { CloudClient } from '../api/cloud';
import { markSamples, sampleDigests, type SampleDigests } from '../engine/samples';
import type { Action } from './appReducer';
import { DEMONSTRATION_LINK } from './demo';

type StartupApi = Pick<LocalApiClient, 'connect' | 'listQuarantine' | 'readStartupState' | 'precheckLink' | 'runAudit'>;

/**
 * The page's one start-up pass: ping, then the four loads together, then the community
 * topics without waiting. Resolves once the four loads have been applied. The host's kept
 * history comes with its sample results marked, so they never pass for the user's files.
 */
export async function runStartup(
  api: StartupApi,
  cloud: Pick<CloudClient, 'loadTopics'>,
  dispatch: (action: Action) => void,
  samples: () => Promise<SampleDigests> = sampleDigests,
): Promise<void> {
  const native = await api.connect();
  dispatch({ type: 'connected', native });
  const [quarantine, start, linkVerdict, audit, digests] = await Promise.all([
    api.listQuarantine(),
    api.readStartupState(),
    api.precheckLink(DEMONSTRATION_LINK),
    api.runAudit(),
    samples(),
  ]);
  dispatch({
    type: 'startupLoaded',
    quarantine,
    guardStatus: start.guardStatus,
    linkVerdict,
    audit,
    hostNotice: start.notice,
    savedHistory: markSamples(start.savedHistory, digests),
  });
  void cloud.loadTopics().then(({ topics, offline }) => dispatch({ type: 'topicsLoaded', topics, offline }));
}
