import { afterEach, describe, expect, it, vi } from 'vitest';
import { HOST_ROUTES, LocalApiClient, PATH_SCAN_FAILED, PATH_SCAN_NEEDS_HOST } from './client';
import { fakeFetch, HOST_RESULT as RESULT, jsonReply, testClientDeps } from './testing';
import { memoryLaunchTokenStore } from './launchToken';
import { normalizeScanResult } from './normalize';

const TOKEN = 'ab'.repeat(24);
const NOW = new Date('2026-11-17T10:00:00.000Z');

function makeClient(routes: Parameters<typeof fakeFetch>[0], storedToken = '') {
  const fake = fakeFetch(routes);
  const timers: { callback: () => void; ms: number }[] = [];
  const opened: string[] = [];
  const tokens = memoryLaunchTokenStore(storedToken);
  const client = new LocalApiClient(
    testClientDeps(fake.fetch, {
      now: () => NOW,
      setInterval: (callback, ms) => timers.push({ callback, ms }),
      openWindow: (url) => opened.push(url),
      launchToken: tokens,
    }),
  );
  return { client, requests: fake.requests, timers, opened, tokens };
}

const PING = { 'GET /api/local/ping': jsonReply(200, { native: true, launchToken: TOKEN, version: '1.0.0' }) };

async function hostClient(routes: Parameters<typeof fakeFetch>[0] = {}) {
  const c = makeClient({ ...PING, ...routes });
  await c.client.connect();
  return c;
}

const inPageClient = async () => {
  const c = makeClient({ 'GET /api/local/ping': 'network-error' });
  await c.client.connect();
  return c;
};

describe('connect and heartbeat', () => {
  it('takes mode and token from the ping and beats every 3 s with the token', async () => {
    const { client, requests, timers } = await hostClient({
      'POST /api/local/heartbeat': jsonReply(200, { ok: true }),
    });
    expect(client.isNative).toBe(true);
    expect(requests[0]).toMatchObject({ method: 'GET', url: '/api/local/ping', headers: {} });
    expect(timers).toHaveLength(1);
    expect(timers[0]!.ms).toBe(3000);

    timers[0]!.callback();
    await vi.waitFor(() => expect(requests).toHaveLength(2));
    expect(requests[1]).toMatchObject({
      method: 'POST',
      url: '/api/local/heartbeat',
      body: undefined,
      headers: { 'content-type': 'application/json', 'x-vardel-token': TOKEN },
    });
  });

  it('stays in in-page mode on native false, yet keeps the token and the heartbeat', async () => {
    const { client, timers, requests } = makeClient({
      'GET /api/local/ping': jsonReply(200, { native: false, launchToken: TOKEN }),
      'POST /api/local/heartbeat': jsonReply(200, { ok: true }),
    });
    expect(await client.connect()).toBe(false);
    expect(timers).toHaveLength(1);
    timers[0]!.callback();
    await vi.waitFor(() => expect(requests).toHaveLength(2));
    expect(requests[1]!.headers['x-vardel-token']).toBe(TOKEN);
  });

  it.each([
    { title: 'network failure', reply: 'network-error' as const },
    { title: 'error status', reply: jsonReply(500, { native: true, launchToken: TOKEN }) },
    { title: 'unreadable answer', reply: new Response('<html>', { status: 200 }) },
  ])('a ping $title means in-page mode and no heartbeat', async ({ reply }) => {
    const { client, timers } = makeClient({ 'GET /api/local/ping': reply });
    expect(await client.connect()).toBe(false);
    expect(timers).toHaveLength(0);
  });

  it('ignores a launch token that is not text and heartbeat failures', async () => {
    const { client, timers, requests } = makeClient({
      'GET /api/local/ping': jsonReply(200, { native: true, launchToken: 42 }),
      'POST /api/local/heartbeat': 'network-error',
    });
    await client.connect();
    timers[0]!.callback();
    await vi.waitFor(() => expect(requests).toHaveLength(2));
    expect(requests[1]!.headers['x-vardel-token']).toBeUndefined();
  });
});

describe('host liveness', () => {
  it('tells after each beat whether the host answered: a refusal is an answer, silence is not', async () => {
    const replies: (() => Response | 'network-error')[] = [
      () => jsonReply(200, { ok: true }),
      () => 'network-error',
      () => jsonReply(403, { error: 'forbidden' }),
      () => new Response('<html>', { status: 200 }),
      () => 'network-error',
      () => jsonReply(200, { ok: true }),
    ];
    let beat = 0;
    const { client, timers } = await hostClient({ 'POST /api/local/heartbeat': () => replies[beat++]!() });
    const heard: boolean[] = [];
    client.onLiveness((answering) => heard.push(answering));
    for (let i = 0; i < replies.length; i++) {
      timers[0]!.callback();
      await vi.waitFor(() => expect(heard).toHaveLength(i + 1));
    }
    expect(heard).toEqual([true, false, true, true, false, true]);
  });
});

describe('launch token', () => {
  it('sends a known token with the ping, then takes and keeps the one the ping hands out', async () => {
    const { client, requests, tokens, timers } = makeClient(
      {
        'GET /api/local/ping': jsonReply(200, { native: true, launchToken: TOKEN }),
        'POST /api/local/heartbeat': jsonReply(200, { ok: true }),
      },
      'kept-from-the-window',
    );
    await client.connect();
    expect(requests[0]!.headers).toEqual({ 'x-vardel-token': 'kept-from-the-window' });
    expect(tokens.load()).toBe(TOKEN);
    timers[0]!.callback();
    await vi.waitFor(() => expect(requests).toHaveLength(2));
    expect(requests[1]!.headers['x-vardel-token']).toBe(TOKEN);
  });

  it.each([
    { title: 'without a token', ping: { native: true } },
    { title: 'with a token that is not text', ping: { native: true, launchToken: null } },
  ])('keeps the stored token when the ping answers $title', async ({ ping }) => {
    const { client, requests, tokens } = makeClient(
      { 'GET /api/local/ping': jsonReply(200, ping), 'GET /api/local/state': jsonReply(200, {}) },
      'stored',
    );
    await client.connect();
    await client.readGuardStatus();
    expect(requests.map((r) => r.headers['x-vardel-token'])).toEqual(['stored', 'stored']);
    expect(tokens.load()).toBe('stored');
  });
});

describe('time-outs', () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  async function hangingHost(...routes: { method: string; path: string }[]) {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    return hostClient(Object.fromEntries(routes.map((r) => [`${r.method} ${r.path}`, 'hang' as const])));
  }

  it('rejects a call the host leaves unanswered once its time-out has passed, and aborts it', async () => {
    const { client, requests } = await hangingHost(HOST_ROUTES.exportReport);
    let outcome: unknown = 'pending';
    client.exportReport().then(
      () => (outcome = 'resolved'),
      (e: unknown) => (outcome = e),
    );
    await vi.advanceTimersByTimeAsync(HOST_ROUTES.exportReport.timeoutMs - 1);
    expect(outcome).toBe('pending');
    expect(requests.at(-1)!.signal!.aborted).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(outcome).toMatchObject({ kind: 'network', message: 'The local service did not answer within 30 s.' });
    expect(requests.at(-1)!.signal!.aborted).toBe(true);
  });

  // A time-out counts as a network failure, so each operation does what it does without a host.
  it.each([
    {
      title: 'scan file answers from the in-page engine',
      route: HOST_ROUTES.scanUpload,
      call: (c: LocalApiClient) => c.scanFile('x.pdf', new Uint8Array([0x4d, 0x5a])).then((r) => r.risk_score),
      want: 85,
    },
    {
      title: 'list quarantine gives the in-page vault',
      route: HOST_ROUTES.listQuarantine,
      call: (c: LocalApiClient) => c.listQuarantine(),
      want: [],
    },
    {
      title: 'scan path fails with the time-out as its text',
      route: HOST_ROUTES.scanPath,
      call: (c: LocalApiClient) => c.scanPath('/d').catch((e: Error) => e.message),
      want: 'The local service did not answer within 600 s.',
    },
    {
      title: 'toggle guard fails and changes nothing',
      route: HOST_ROUTES.toggleGuard,
      call: (c: LocalApiClient) => c.toggleGuard('macro').catch((e: Error) => e.name),
      want: 'HostFailure',
    },
  ])('$title', async ({ route, call, want }) => {
    const { client } = await hangingHost(route);
    const settled = call(client);
    await vi.advanceTimersByTimeAsync(route.timeoutMs);
    expect(await settled).toEqual(want);
  });

  it('a ping left unanswered means in-page mode and no heartbeat', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const { client, timers } = makeClient({ 'GET /api/local/ping': 'hang' });
    const connected = client.connect();
    await vi.advanceTimersByTimeAsync(HOST_ROUTES.ping.timeoutMs);
    expect(await connected).toBe(false);
    expect(timers).toHaveLength(0);
  });
});

describe('scan operations', () => {
  it.each([
    { name: 'a.txt', query: 'a.txt' },
    { name: '季度 报告 #1&2?.pdf', query: '%E5%AD%A3%E5%BA%A6%20%E6%8A%A5%E5%91%8A%20%231%262%3F.pdf' },
  ])('posts $name as the raw body with the name in the query and normalises the result', async ({ name, query }) => {
    const { client, requests } = await hostClient({
      'POST /api/local/scan-upload': jsonReply(200, { ...RESULT, yara_hits: null }),
    });
    const bytes = new TextEncoder().encode('foobar');
    const r = await client.scanFile(name, bytes);
    const sent = requests.at(-1)!;
    expect(sent.url).toBe(`/api/local/scan-upload?name=${query}`);
    expect(sent.body).toBe(bytes);
    expect(sent.headers).toEqual({ 'content-type': 'application/octet-stream', 'x-vardel-token': TOKEN });
    expect(r.yara_hits).toEqual([]);
    expect(r.engine_mode).toBe('host');
  });

  it.each([
    { title: 'network failure', reply: 'network-error' as const },
    { title: 'error status', reply: jsonReply(413, { error: 'too large' }) },
    { title: 'unreadable answer', reply: new Response('not json', { status: 200 }) },
  ])('falls back to the in-page engine on $title', async ({ reply }) => {
    const { client } = await hostClient({ 'POST /api/local/scan-upload': reply });
    const r = await client.scanFile('x.pdf', new Uint8Array([0x4d, 0x5a]));
    expect(r.engine_mode).toContain('Local Engine');
    expect(r.risk_score).toBe(85);
  });

  it('sends a picked file as it is, and reads it only for the in-page engine when the host fails', async () => {
    const file = new File([new Uint8Array([0x4d, 0x5a])], 'x.pdf');
    const { client, requests } = await hostClient({ 'POST /api/local/scan-upload': jsonReply(200, RESULT) });
    await client.scanFile('x.pdf', file);
    expect(requests.at(-1)!.body).toBe(file);
    expect(requests.at(-1)!.headers['content-type']).toBe('application/octet-stream');

    const failing = await hostClient({ 'POST /api/local/scan-upload': 'network-error' });
    const r = await failing.client.scanFile('x.pdf', file);
    expect(r.engine_mode).toContain('Local Engine');
    expect(r.risk_score).toBe(85);
  });

  it('scans in the page without any request in in-page mode', async () => {
    const { client, requests } = await inPageClient();
    const r = await client.scanFile('eicar.com', new TextEncoder().encode('nothing'));
    expect(r.verdict).toBe('CLEAN');
    expect(requests).toHaveLength(1);
  });

  it.each([
    {
      title: 'a list, each normalised',
      reply: jsonReply(200, [{ id: 'a' }]),
      want: [normalizeScanResult({ id: 'a' })],
    },
    { title: 'not a list', reply: jsonReply(200, { files: [] }), want: [] },
    { title: 'an error status', reply: jsonReply(500, { error: 'x' }), want: null },
    { title: 'a network failure', reply: 'network-error' as const, want: null },
  ])('scan Downloads answered with $title', async ({ reply, want }) => {
    const { client } = await hostClient({ 'POST /api/local/scan-downloads': reply });
    expect(await client.scanDownloads()).toEqual(want);
  });

  it('scan Downloads gives none in in-page mode', async () => {
    const { client } = await inPageClient();
    expect(await client.scanDownloads()).toBeNull();
  });

  it.each([
    { title: 'error text from the host', reply: jsonReply(400, { error: 'path refused' }), message: 'path refused' },
    { title: 'error status without text', reply: jsonReply(500, {}), message: PATH_SCAN_FAILED },
    { title: 'network failure', reply: 'network-error' as const, message: 'Failed to fetch' },
  ])('scan path fails with the $title', async ({ reply, message }) => {
    const { client } = await hostClient({ 'POST /api/local/scan-path': reply });
    await expect(client.scanPath('~/Downloads')).rejects.toThrow(message);
  });

  it('scan path returns the normalised list and needs a host', async () => {
    const { client, requests } = await hostClient({ 'POST /api/local/scan-path': jsonReply(200, [RESULT]) });
    expect(await client.scanPath('/tmp')).toEqual([RESULT]);
    expect(requests.at(-1)!.body).toEqual({ path: '/tmp' });
    const offline = await inPageClient();
    await expect(offline.client.scanPath('/tmp')).rejects.toThrow(PATH_SCAN_NEEDS_HOST);
  });

  it('sends a dismissal only in host mode', async () => {
    const host = await hostClient({ 'POST /api/local/scan-dismiss': 'network-error' });
    await host.client.dismissFinding('aa', 'Known internal office document');
    expect(host.requests.at(-1)!.body).toEqual({ sha256: 'aa', reason: 'Known internal office document' });
    const offline = await inPageClient();
    await offline.client.dismissFinding('aa', 'r');
    expect(offline.requests).toHaveLength(1);
  });
});

describe('audit', () => {
  it('replaces lists that are not lists', async () => {
    const { client } = await hostClient({
      'GET /api/local/system-audit': jsonReply(200, {
        hostname: 'box',
        customHosts: null,
        startupItems: [{ name: 'a', target: 'b' }],
        // The newer lists: dropped when not lists, so the view falls back to the older keys.
        connections: 'none',
        startupSources: null,
        hostsCustomLines: ['10.0.0.2 nas'],
      }),
    });
    expect(await client.runAudit()).toEqual({
      hostname: 'box',
      customHosts: [],
      startupItems: [{ name: 'a', target: 'b' }],
      netConnections: [],
      hostsCustomLines: ['10.0.0.2 nas'],
    });
  });

  it.each([
    { title: 'an error status', reply: jsonReply(500, {}) },
    { title: 'a network failure', reply: 'network-error' as const },
  ])('gives none on $title', async ({ reply }) => {
    const { client } = await hostClient({ 'GET /api/local/system-audit': reply });
    expect(await client.runAudit()).toBeNull();
  });
});

describe('quarantine vault', () => {
  it('sends the result fields without content and returns the host list', async () => {
    const vault = [{ id: 'q-1' }];
    const { client, requests } = await hostClient({ 'POST /api/local/quarantine': jsonReply(200, vault) });
    expect(await client.quarantineResult(RESULT)).toEqual(vault);
    expect(requests.at(-1)!.body).toEqual({
      filename: 'invoice.pdf.exe',
      local_path: '',
      sha256: RESULT.sha256,
      md5: RESULT.md5,
      risk_score: 75,
      verdict: 'MALICIOUS',
      matched_rule: 'CV_YARA_DOUBLE_EXT_OR_RTLO_TRAP',
      size_bytes: 42,
    });
    // A path whose bytes are not UTF-8 goes back byte for byte beside its repaired text.
    const raw = { ...RESULT, local_path: '/home/zoe/Downloads/caf\ufffd.exe', local_path_base64: 'L2hvbWUv6Q==' };
    await client.quarantineResult(raw);
    expect(requests.at(-1)!.body).toMatchObject({ local_path: raw.local_path, local_path_base64: 'L2hvbWUv6Q==' });
  });

  it('rejects with the host reason when the host refuses, and records nothing in the page', async () => {
    const reason = 'not quarantined: /srv/x.exe lies outside Downloads, Desktop and the folders you chose to scan';
    const { client } = await hostClient({
      'POST /api/local/quarantine': jsonReply(400, { error: reason }),
      'GET /api/local/quarantine': 'network-error',
    });
    await expect(client.quarantineResult({ ...RESULT, local_path: '/srv/x.exe' })).rejects.toThrow(reason);
    expect(await client.listQuarantine()).toEqual([]);
  });

  it('makes an in-page record, with no made-up path, when the host does not answer', async () => {
    const { client, requests } = await hostClient({ 'POST /api/local/quarantine': 'network-error' });
    const list = await client.quarantineResult({ ...RESULT, yara_hits: [] });
    expect(requests.at(-1)!.body).toMatchObject({ matched_rule: 'CV_STATIC_SUSPICIOUS' });
    expect(list).toEqual([
      {
        id: `q-${NOW.getTime()}`,
        original_filename: 'invoice.pdf.exe',
        original_path: '',
        sha256: RESULT.sha256,
        md5: RESULT.md5,
        risk_score: 75,
        verdict: 'MALICIOUS',
        matched_rule: 'CV_STATIC_SUSPICIOUS',
        encrypted_container: `q-${NOW.getTime()}.cvq (AES-256-GCM)`,
        size_bytes: 42,
        quarantined_at: '2026-11-17T10:00:00.000Z',
        status: 'ISOLATED',
        intake: 'recorded',
        outcome: 'recorded',
      },
    ]);
  });

  it('keeps the local path of an in-page entry, puts new entries first and records each file once', async () => {
    const { client } = await inPageClient();
    await client.quarantineResult({ ...RESULT, filename: 'first.exe' });
    const list = await client.quarantineResult({ ...RESULT, filename: 'second.exe', local_path: '/data/second.exe' });
    expect(list.map((e) => [e.original_filename, e.original_path, e.outcome])).toEqual([
      ['second.exe', '/data/second.exe', 'recorded'],
      ['first.exe', '', undefined],
    ]);
    const again = await client.quarantineResult({ ...RESULT, filename: 'first.exe' });
    expect(again.map((e) => [e.original_filename, e.outcome])).toEqual([
      ['second.exe', undefined],
      ['first.exe', 'already in the vault'],
    ]);
    expect((await client.listQuarantine()).map((e) => e.outcome)).toEqual([undefined, undefined]);
  });

  it('lists the host vault, or the in-page copy when the host fails', async () => {
    const ok = await hostClient({ 'GET /api/local/quarantine': jsonReply(200, { not: 'a list' }) });
    expect(await ok.client.listQuarantine()).toEqual([]);
    const failing = await hostClient({ 'GET /api/local/quarantine': 'network-error' });
    expect(await failing.client.listQuarantine()).toEqual([]);
  });

  it.each(['restoreEntry', 'shredEntry'] as const)('%s: an error status drops the in-page entry', async (op) => {
    const path = op === 'restoreEntry' ? '/api/local/quarantine/restore' : '/api/local/quarantine/delete';
    const { client, requests } = await hostClient({
      'POST /api/local/quarantine': 'network-error',
      [`POST ${path}`]: jsonReply(404, { error: 'no such entry' }),
    });
    const [entry] = await client.quarantineResult(RESULT);
    expect(await client[op](entry!.id)).toEqual([]);
    expect(requests.at(-1)).toMatchObject({ url: path, body: { id: entry!.id } });
  });

  it.each(['restoreEntry', 'shredEntry'] as const)('%s: a network failure rejects and keeps the entry', async (op) => {
    const path = op === 'restoreEntry' ? '/api/local/quarantine/restore' : '/api/local/quarantine/delete';
    const { client } = await hostClient({
      'POST /api/local/quarantine': 'network-error',
      'GET /api/local/quarantine': 'network-error',
      [`POST ${path}`]: 'network-error',
    });
    const [entry] = await client.quarantineResult(RESULT);
    await expect(client[op](entry!.id)).rejects.toThrow('Failed to fetch');
    // The outcome belongs to the intake's answer only; the list keeps the entry itself.
    expect(await client.listQuarantine()).toEqual([{ ...entry, outcome: undefined }]);
  });

  it('restore in host mode returns the host list', async () => {
    const { client } = await hostClient({ 'POST /api/local/quarantine/restore': jsonReply(200, [{ id: 'q-2' }]) });
    expect(await client.restoreEntry('q-1')).toEqual([{ id: 'q-2' }]);
  });

  it('exports the host report re-indented by two spaces', async () => {
    const { client } = await hostClient({
      'GET /api/local/quarantine/export': jsonReply(200, { appVersion: '1.0.0', quarantineItems: [] }),
    });
    expect(await client.exportReport()).toBe('{\n  "appVersion": "1.0.0",\n  "quarantineItems": []\n}');
  });

  it('exports the in-page report on an error status, holding only in-page entries', async () => {
    const { client } = await hostClient({
      'GET /api/local/quarantine/export': jsonReply(500, {}),
      'POST /api/local/quarantine': jsonReply(200, [{ id: 'host-entry' }]),
    });
    await client.quarantineResult(RESULT);
    const report = await client.exportReport();
    expect(report).toBe(
      '{\n  "exportedAt": "2026-11-17T10:00:00.000Z",\n  "appVersion": "1.0.0",\n' +
        '  "rulePackVersion": "2026.11.17.1",\n  "quarantineItems": []\n}',
    );
  });

  it('export rejects on a network failure', async () => {
    const { client } = await hostClient({ 'GET /api/local/quarantine/export': 'network-error' });
    await expect(client.exportReport()).rejects.toThrow();
  });
});

describe('guards, updates and erase', () => {
  it('reads the vardel member of the state, or none when it is missing', async () => {
    const vardel = { downloads_watcher_active: false, total_rules_loaded: 24 };
    const { client } = await hostClient({ 'GET /api/local/state': jsonReply(200, { vardel, scanHistory: [] }) });
    expect(await client.readGuardStatus()).toEqual(vardel);
    const bare = await hostClient({ 'GET /api/local/state': jsonReply(200, {}) });
    expect(await bare.client.readGuardStatus()).toBeNull();
  });

  it('reads the in-page default guard status without a host', async () => {
    const { client } = await inPageClient();
    expect(await client.readGuardStatus()).toEqual({
      downloads_watcher_active: true,
      clipboard_url_guard_active: true,
      office_macro_shield_active: true,
      double_ext_blocker_active: true,
      start_at_login: false,
      update_channel: 'stable',
      watched_directories: ['~/Downloads', '~/Desktop'],
      signature_version: '2026.11.17.1',
      total_rules_loaded: 24,
      clean_cache_entries: 0,
    });
  });

  it.each([
    { key: 'downloads', field: 'downloads_watcher_active', before: true },
    { key: 'clipboard', field: 'clipboard_url_guard_active', before: true },
    { key: 'macro', field: 'office_macro_shield_active', before: true },
    { key: 'double_ext', field: 'double_ext_blocker_active', before: true },
    { key: 'start_at_login', field: 'start_at_login', before: false },
  ])('in-page toggle "$key" flips $field', async ({ key, field, before }) => {
    const { client } = await inPageClient();
    const after = await client.toggleGuard(key);
    expect(after[field as keyof typeof after]).toBe(!before);
    const again = await client.toggleGuard(key);
    expect(again[field as keyof typeof again]).toBe(before);
  });

  it('an unknown toggle key changes nothing', async () => {
    const { client } = await inPageClient();
    const before = await client.readGuardStatus();
    expect(await client.toggleGuard('channel')).toEqual(before);
  });

  it('toggle: host answer, in-page flip on error status, rejection on network failure', async () => {
    const host = await hostClient({
      'POST /api/local/vardel/toggle': jsonReply(200, { downloads_watcher_active: false }),
    });
    expect(await host.client.toggleGuard('downloads')).toEqual({ downloads_watcher_active: false });
    expect(host.requests.at(-1)!.body).toEqual({ key: 'downloads' });

    const refused = await hostClient({ 'POST /api/local/vardel/toggle': jsonReply(500, {}) });
    expect((await refused.client.toggleGuard('macro')).office_macro_shield_active).toBe(false);

    const gone = await hostClient({ 'POST /api/local/vardel/toggle': 'network-error' });
    await expect(gone.client.toggleGuard('macro')).rejects.toThrow();
  });

  it('check updates: host answer, in-page answer on error status, rejection on network failure', async () => {
    const host = await hostClient({ 'GET /api/local/updater/check': jsonReply(200, { message: 'Offline mode: x' }) });
    expect((await host.client.checkUpdates()).message).toBe('Offline mode: x');

    const refused = await hostClient({ 'GET /api/local/updater/check': jsonReply(502, {}) });
    expect(await refused.client.checkUpdates()).toEqual({
      message: 'Verified latest release v1.0.0 and signed rule pack v2026.11.17.1 (24 rules).',
      rulePackVersion: '2026.11.17.1',
      ruleCount: 24,
    });

    const gone = await hostClient({ 'GET /api/local/updater/check': 'network-error' });
    await expect(gone.client.checkUpdates()).rejects.toThrow();
  });

  it('erase empties the in-page vault and cache count even when the host call fails', async () => {
    const { client, requests } = await hostClient({
      'POST /api/local/quarantine': 'network-error',
      'POST /api/local/erase-data': 'network-error',
      'GET /api/local/quarantine': 'network-error',
    });
    await client.quarantineResult(RESULT);
    await client.eraseData();
    expect(requests.find((r) => r.url === '/api/local/erase-data')).toMatchObject({ method: 'POST', body: undefined });
    expect(await client.listQuarantine()).toEqual([]);
  });
});

describe('links and folders', () => {
  it('pre-checks the text as typed on the host, in the page when the host fails', async () => {
    const hostVerdict = { raw_url: 'x', normalized_host: 'x', risk_score: 0, verdict: 'CLEAN', findings: ['host'] };
    const host = await hostClient({ 'POST /api/local/url-precheck': jsonReply(200, hostVerdict) });
    expect(await host.client.precheckLink(' http://a ')).toEqual(hostVerdict);
    expect(host.requests.at(-1)!.body).toEqual({ url: ' http://a ' });

    const failing = await hostClient({ 'POST /api/local/url-precheck': jsonReply(500, {}) });
    expect((await failing.client.precheckLink('http://a')).risk_score).toBe(25);
  });

  it('opens external links through the host, or in a new window without a host, and says how it went', async () => {
    const host = await hostClient({ 'POST /api/local/open-external': jsonReply(200, { opened: true }) });
    expect(await host.client.openExternal('https://cloud.example/community')).toEqual({ ok: true });
    expect(host.requests.at(-1)!.body).toEqual({ url: 'https://cloud.example/community' });
    expect(host.opened).toEqual([]);

    const offline = await inPageClient();
    expect(await offline.client.openExternal('https://cloud.example/community')).toEqual({ ok: true });
    expect(offline.opened).toEqual(['https://cloud.example/community']);
    expect(offline.requests).toHaveLength(1);
  });

  it.each([
    {
      title: 'a refusal',
      reply: jsonReply(400, { error: 'no browser' }),
      want: { ok: false, why: 'refused', reason: 'no browser' },
    },
    { title: 'no answer', reply: 'network-error' as const, want: { ok: false, why: 'unreachable' } },
  ])('a hand-over to the browser reports $title', async ({ reply, want }) => {
    const host = await hostClient({ 'POST /api/local/open-external': reply });
    expect(await host.client.openExternal('https://cloud.example/')).toEqual(want);
  });

  it('open folder names the folder the host handed over; it needs a host', async () => {
    const host = await hostClient({ 'POST /api/local/open-folder': jsonReply(200, { opened: '/home/u/vault' }) });
    expect(await host.client.openFolder('quarantine')).toEqual({ ok: true, folder: '/home/u/vault' });
    expect(host.requests.at(-1)!.body).toEqual({ target: 'quarantine' });
    const gone = await hostClient({ 'POST /api/local/open-folder': 'network-error' });
    expect(await gone.client.openFolder('downloads')).toEqual({ ok: false, why: 'unreachable' });
    const offline = await inPageClient();
    expect(await offline.client.openFolder('downloads')).toEqual({ ok: false, why: 'needsHost' });
    expect(offline.requests).toHaveLength(1);
  });
});

const job = (state: string, patch: Record<string, unknown> = {}) => ({
  id: 'j1',
  state,
  paths: ['/data'],
  recursive: true,
  fullRescan: false,
  filesFound: 4,
  filesDone: 2,
  bytesDone: 10,
  currentPath: '/data/a',
  startedAt: '2026-11-17T10:00:00Z',
  elapsedMs: 1200,
  skipped: { excluded: 1, notRegular: 0, tooLarge: 0, unreadable: 0, unchanged: 0, allowed: 0 },
  errorCount: 0,
  findingCount: 0,
  errors: [],
  findings: [],
  ...patch,
});

describe('folder scans', () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  /** A host whose job route answers with `replies` in turn, the last one for good. */
  async function jobHost(replies: (Response | 'network-error')[]) {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    let n = 0;
    const c = await hostClient({ 'GET /api/local/scan-jobs/j1': () => replies[Math.min(n++, replies.length - 1)]! });
    const polls = () => c.requests.filter((r) => r.url === '/api/local/scan-jobs/j1').length;
    return { ...c, polls };
  }

  it.each(['done', 'cancelled', 'failed'])('polls a running job until it is %s, then stops', async (end) => {
    const { client, polls } = await jobHost([
      jsonReply(200, job('running')),
      jsonReply(200, job('running', { filesDone: 3 })),
      jsonReply(200, job(end, { filesDone: 4, findingCount: 1, findings: [{ ...RESULT, local_path: '/data/x' }] })),
    ]);
    const seen: [string, number][] = [];
    const watched = client.watchScanJob('j1', (j) => seen.push([j.state, j.filesDone]), new AbortController().signal);
    await vi.advanceTimersByTimeAsync(10_000);
    const last = await watched;
    expect(seen).toEqual([
      ['running', 2],
      ['running', 3],
      [end, 4],
    ]);
    expect(last!.findings.map((f) => f.local_path)).toEqual(['/data/x']);
    expect(polls()).toBe(3);
  });

  it('stops polling when the watcher is aborted', async () => {
    const { client, polls } = await jobHost([jsonReply(200, job('running'))]);
    const stop = new AbortController();
    const watched = client.watchScanJob('j1', () => stop.abort(), stop.signal);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(await watched).toBeNull();
    expect(polls()).toBe(1);
  });

  it.each([
    { title: 'an unknown job at once', replies: [jsonReply(404, { error: 'no scan job with id j1' })], polls: 1 },
    { title: 'after three missed polls in a row', replies: ['network-error' as const], polls: 3 },
  ])('rejects on $title', async ({ replies, polls: want }) => {
    const { client, polls } = await jobHost([jsonReply(200, job('running')), ...replies]);
    const watched = client.watchScanJob('j1', () => {}, new AbortController().signal).catch((e: unknown) => e);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(await watched).toMatchObject({ name: 'HostFailure' });
    expect(polls()).toBe(want + 1);
  });

  it('rides out one missed poll', async () => {
    const { client } = await jobHost(['network-error', jsonReply(200, job('done'))]);
    const watched = client.watchScanJob('j1', () => {}, new AbortController().signal);
    await vi.advanceTimersByTimeAsync(10_000);
    expect((await watched)!.state).toBe('done');
  });

  it.each([
    {
      title: 'start',
      call: (c: LocalApiClient) => c.startScanJob({ paths: ['/data'], recursive: false, fullRescan: true }),
      method: 'POST',
      url: '/api/local/scan-jobs',
      body: { paths: ['/data'], recursive: false, fullRescan: true },
      answer: { id: 'j1' },
      want: 'j1',
    },
    {
      title: 'cancel',
      call: (c: LocalApiClient) => c.cancelScanJob('a/b').then((j) => j.state),
      method: 'POST',
      url: '/api/local/scan-jobs/a%2Fb/cancel',
      body: undefined,
      answer: job('cancelled'),
      want: 'cancelled',
    },
    {
      title: 'list',
      call: (c: LocalApiClient) => c.listScanJobs().then((l) => l.map((j) => [j.id, j.findings])),
      method: 'GET',
      url: '/api/local/scan-jobs',
      body: undefined,
      answer: { jobs: [job('done', { errors: undefined, findings: undefined }), { state: 'done' }] },
      want: [['j1', []]],
    },
    {
      title: 'add an excluded extension',
      call: (c: LocalApiClient) => c.changeExclusion('add', { extension: '.iso' }),
      method: 'POST',
      url: '/api/local/exclusions',
      body: { op: 'add', extension: '.iso' },
      answer: { folders: ['/mnt'], extensions: ['.iso'] },
      want: { folders: ['/mnt'], extensions: ['.iso'] },
    },
    {
      title: 'remove an allowed file',
      call: (c: LocalApiClient) => c.changeAllowList('remove', 'ab'.repeat(32)),
      method: 'POST',
      url: '/api/local/allowlist',
      body: { op: 'remove', sha256: 'ab'.repeat(32), filename: '' },
      answer: { entries: [{ sha256: 'cd', filename: 'a.exe', addedAt: 't', how: 'restored by the user' }, 7] },
      want: [{ sha256: 'cd', filename: 'a.exe', addedAt: 't', how: 'restored by the user' }],
    },
  ])('$title sends the request and reads the answer', async ({ call, method, url, body, answer, want }) => {
    const { client, requests } = await hostClient({ [`${method} ${url}`]: jsonReply(200, answer) });
    expect(await call(client)).toEqual(want);
    expect(requests.at(-1)).toMatchObject({ method, url, body, headers: { 'x-vardel-token': TOKEN } });
  });

  it('asks nothing of a host that is not there', async () => {
    const { client, requests } = await inPageClient();
    for (const call of [
      () => client.startScanJob({ paths: ['/'], recursive: true, fullRescan: false }),
      () => client.exclusions(),
      () => client.allowList(),
    ]) {
      await expect(call()).rejects.toMatchObject({ name: 'HostFailure', kind: 'network' });
    }
    expect(requests).toHaveLength(1);
  });
});
