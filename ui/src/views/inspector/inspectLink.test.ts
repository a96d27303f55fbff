import { describe, expect, it } from 'vitest';
import type { Action } from '../../app/appReducer';
import { inspectLink } from './inspectLink';

const verdict = { raw_url: 'u', normalized_host: 'u', risk_score: 0, verdict: 'CLEAN', findings: ['f'] };

describe('inspectLink', () => {
  it('shows the local verdict before asking the cloud, then sets the dossier (or none)', async () => {
    const events: string[] = [];
    const actions: Action[] = [];
    await inspectLink(' https://a.example ', {
      precheckLink: async (t) => {
        events.push(`precheck ${t}`);
        return verdict;
      },
      inspectInCloud: async (t) => {
        events.push(`cloud ${t} after ${actions.length} action(s)`);
        return null;
      },
      dispatch: (a) => actions.push(a),
    });
    expect(events).toEqual(['precheck  https://a.example ', 'cloud  https://a.example  after 1 action(s)']);
    expect(actions).toEqual([
      { type: 'linkVerdictSet', verdict },
      { type: 'reconDossierSet', dossier: null },
    ]);
  });

  it('starts nothing for a field of spaces', async () => {
    const calls: string[] = [];
    await inspectLink('   ', {
      precheckLink: async () => (calls.push('precheck'), verdict),
      inspectInCloud: async () => (calls.push('cloud'), null),
      dispatch: () => calls.push('dispatch'),
    });
    expect(calls).toEqual([]);
  });
});
