import { cloudApi, localApi } from '../../api';
import type { ClipboardUrlVerdict, ReconDossier } from '../../api/types';
import type { Action } from '../../app/appReducer';

export interface InspectLinkDeps {
  precheckLink: (text: string) => Promise<ClipboardUrlVerdict>;
  inspectInCloud: (text: string) => Promise<ReconDossier | null>;
  dispatch: (action: Action) => void;
}

/**
 * Pre-checks the link locally first, then asks the cloud; the local verdict shows before
 * the cloud answers, and a failed cloud call clears any earlier dossier.
 */
export async function inspectLink(field: string, deps: InspectLinkDeps): Promise<void> {
  if (field.trim() === '') return;
  deps.dispatch({ type: 'linkVerdictSet', verdict: await deps.precheckLink(field) });
  deps.dispatch({ type: 'reconDossierSet', dossier: await deps.inspectInCloud(field) });
}

/** The view's and the overlay's submit: the same inspection against the page's clients. */
export function inspectWithPageClients(field: string, dispatch: (action: Action) => void): Promise<void> {
  return inspectLink(field, {
    precheckLink: (t) => localApi.precheckLink(t),
    inspectInCloud: (t) => cloudApi.inspectLink(t),
    dispatch,
  });
}
