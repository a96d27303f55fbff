// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { LocalApiClient } from './client';
import { LAUNCH_TOKEN_KEY, sessionLaunchTokenStore } from './launchToken';
import { fakeFetch, jsonReply, testClientDeps } from './testing';

const HANDED = 'a1'.repeat(24);
const ISSUED = 'b2'.repeat(24);

/** A page load in this tab: a fresh client over the tab's address and session storage. */
async function loadPage(ping: object) {
  const fake = fakeFetch({
    'GET /api/local/ping': jsonReply(200, ping),
    'GET /api/local/state': jsonReply(200, { vardel: {} }),
  });
  const client = new LocalApiClient(testClientDeps(fake.fetch, { launchToken: sessionLaunchTokenStore(() => window) }));
  await client.connect();
  await client.readGuardStatus();
  return fake.requests.map((r) => r.headers['x-vardel-token']);
}

afterEach(() => {
  sessionStorage.clear();
  history.replaceState(null, '', '/');
});

describe('launch token in the browser tab', () => {
  it('takes the token from the address fragment, keeps it for the tab and clears the address bar', async () => {
    history.replaceState(null, '', '/index.html?lang=zh#token=' + HANDED);
    expect(await loadPage({ native: true })).toEqual([HANDED, HANDED]);
    expect(sessionStorage.getItem(LAUNCH_TOKEN_KEY)).toBe(HANDED);
    expect([location.pathname, location.search, location.hash]).toEqual(['/index.html', '?lang=zh', '']);

    // A reload finds no fragment, and the kept token still opens the door.
    expect(await loadPage({ native: true })).toEqual([HANDED, HANDED]);
  });

  it('keeps the token a ping hands out, also across a reload', async () => {
    history.replaceState(null, '', '/#token=' + HANDED);
    expect(await loadPage({ native: true, launchToken: ISSUED })).toEqual([HANDED, ISSUED]);
    expect(sessionStorage.getItem(LAUNCH_TOKEN_KEY)).toBe(ISSUED);
    expect(await loadPage({ native: true })).toEqual([ISSUED, ISSUED]);
  });

  it('pings without a token when none was handed over, as a host without one expects', async () => {
    expect(await loadPage({ native: true, launchToken: ISSUED })).toEqual([undefined, ISSUED]);
    expect(sessionStorage.getItem(LAUNCH_TOKEN_KEY)).toBe(ISSUED);
  });

  it('a fragment of another kind stays where it is', async () => {
    history.replaceState(null, '', '/#section');
    expect(await loadPage({ native: true })).toEqual([undefined, undefined]);
    expect(location.hash).toBe('#section');
    expect(sessionStorage.length).toBe(0);
  });
});
