import { describe, expect, it } from 'vitest';
import { LocalApiClient } from '../api/client';
import { fakeFetch, jsonReply, testClientDeps } from '../api/testing';
import type { Action } from './appReducer';
import { analyzeFile } from '../engine/analyzeFile';
import { SPECIMENS } from '../engine/specimens';
import { DEMONSTRATION_LINK } from './demo';
import { runStartup } from './startup';

const TOKEN = 'cd'.repeat(24);

function setUp(routes: Parameters<typeof fakeFetch>[0]) {
  const fake = fakeFetch(routes);
  const api = new LocalApiClient(testClientDeps(fake.fetch));
  const actions: Action[] = [];
  const topics = [{ id: 'topic-1' }];
  const cloud = { loadTopics: async () => ({ topics, offline: false }) as never };
  return { api, cloud, actions, dispatch: (a: Action) => actions.push(a), requests: fake.requests };
}

describe('runStartup', () => {
  it('without a host yields an empty vault, default guards, the in-page link verdict and no audit', async () => {
    const s = setUp({ 'GET /api/local/ping': 'network-error' });
    await runStartup(s.api, s.cloud, s.dispatch);
    expect(s.requests.map((r) => r.url)).toEqual(['/api/local/ping']);
    expect(s.actions[0]).toEqual({ type: 'connected', native: false });
    const loaded = s.actions[1] as Extract<Action, { type: 'startupLoaded' }>;
    expect(loaded.type).toBe('startupLoaded');
    expect(loaded.quarantine).toEqual([]);
    expect(loaded.guardStatus).toMatchObject({
      signature_version: '2026.11.17.1',
      total_rules_loaded: 24,
      clean_cache_entries: 0,
    });
    expect(loaded.linkVerdict).toMatchObject({ raw_url: DEMONSTRATION_LINK, risk_score: 100, verdict: 'MALICIOUS' });
    expect(loaded.linkVerdict.findings).toHaveLength(3);
    expect(loaded.audit).toBeNull();
    expect(loaded.hostNotice).toBe('');
    await expect.poll(() => s.actions.length).toBe(3);
    expect(loaded.savedHistory).toEqual([]);
    expect(s.actions[2]).toEqual({ type: 'topicsLoaded', topics: [{ id: 'topic-1' }], offline: false });
  });

  it('with a host pings first, then loads the four with the token', async () => {
    const vardel = { signature_version: '2026.12.01.1', total_rules_loaded: 30, clean_cache_entries: 5 };
    const audit = {
      hostname: 'box',
      os: 'linux',
      arch: 'amd64',
      customHosts: [],
      startupItems: [],
      netConnections: [],
    };
    const verdict = { raw_url: 'x', normalized_host: 'x', risk_score: 100, verdict: 'MALICIOUS', findings: ['f'] };
    // The host keeps a sample's result next to a user's file; only the sample is marked.
    const sample = SPECIMENS[4]!;
    const sampleResult = await analyzeFile(sample.filename, new TextEncoder().encode(sample.payload));
    const userFile = { ...sampleResult, filename: 'eicar.com', local_path: '/home/u/Downloads/eicar.com' };
    const s = setUp({
      'GET /api/local/ping': jsonReply(200, { native: true, launchToken: TOKEN }),
      'GET /api/local/quarantine': jsonReply(200, [{ id: 'q-1' }]),
      'GET /api/local/state': jsonReply(200, {
        vardel,
        notice: 'The vault key is damaged.',
        scanHistory: [userFile, sampleResult],
      }),
      'POST /api/local/url-precheck': jsonReply(200, verdict),
      'GET /api/local/system-audit': jsonReply(200, audit),
    });
    await runStartup(s.api, s.cloud, s.dispatch);
    expect(s.requests[0]!.url).toBe('/api/local/ping');
    expect(
      s.requests
        .slice(1)
        .map((r) => `${r.method} ${r.url}`)
        .sort(),
    ).toEqual([
      'GET /api/local/quarantine',
      'GET /api/local/state',
      'GET /api/local/system-audit',
      'POST /api/local/url-precheck',
    ]);
    expect(s.requests.slice(1).every((r) => r.headers['x-vardel-token'] === TOKEN)).toBe(true);
    expect(s.requests.find((r) => r.url === '/api/local/url-precheck')!.body).toEqual({ url: DEMONSTRATION_LINK });
    expect(s.actions.slice(0, 2)).toEqual([
      { type: 'connected', native: true },
      {
        type: 'startupLoaded',
        quarantine: [{ id: 'q-1' }],
        guardStatus: vardel,
        linkVerdict: verdict,
        audit,
        hostNotice: 'The vault key is damaged.',
        savedHistory: [userFile, { ...sampleResult, sample: true }],
      },
    ]);
  });
});
