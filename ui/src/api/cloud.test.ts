import { afterEach, describe, expect, it, vi } from 'vitest';
import { buildDossier, buildTopic, CloudClient, SignInError } from './cloud';
import { fakeFetch, jsonReply } from './testing';
import { OFFLINE_TOPICS } from './offlineTopics';

const BASE = 'https://cloud.test.example';

function makeCloud(routes: Parameters<typeof fakeFetch>[0]) {
  const fake = fakeFetch(routes);
  const cloud = new CloudClient({
    fetch: fake.fetch,
    baseUrl: BASE,
    setTimeout: (cb, ms) => setTimeout(cb, ms),
    clearTimeout: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
  });
  return { cloud, requests: fake.requests };
}

// A fetch that answers only when aborted, to exercise the time-outs.
function hangingCloud() {
  const seen: AbortSignal[] = [];
  const cloud = new CloudClient({
    fetch: ((_input: RequestInfo | URL, init: RequestInit = {}) =>
      new Promise<Response>((_, reject) => {
        seen.push(init.signal!);
        init.signal!.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError')));
      })) as typeof fetch,
    baseUrl: BASE,
    setTimeout: (cb, ms) => setTimeout(cb, ms),
    clearTimeout: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
  });
  return { cloud, seen };
}

afterEach(() => {
  vi.useRealTimers();
});

describe('buildDossier', () => {
  it.each([
    {
      title: 'an empty answer gets every default',
      answer: {},
      want: {
        target: ' https://a.example ',
        riskScore: 0,
        verdict: 'SAFE',
        asn: 'Verified Autonomous System',
        ip: '',
        tlsSummary: 'TLS 1.3',
        signals: ['Cloud DNSSEC, ASN, and TLS telemetry check completed.'],
      },
    },
    {
      title: 'network members win over top-level keys',
      answer: {
        target: 't',
        riskScore: '71',
        verdict: 'malicious',
        network: { asn: 'AS1', ip: '192.0.2.1' },
        asn: 'AS2',
        ip: '192.0.2.2',
        tls: { version: 'TLS 1.2' },
        riskFactors: [{ description: 'd' }, { label: 'l' }, {}, 'x'],
      },
      want: {
        target: 't',
        riskScore: 71,
        verdict: 'MALICIOUS',
        asn: 'AS1',
        ip: '192.0.2.1',
        tlsSummary: 'TLS 1.2',
        signals: ['d', 'l', '', ''],
      },
    },
    {
      title: 'top-level asn and ip are used without a network member',
      answer: { asn: 'AS2', ip: '192.0.2.2', riskFactors: 'none' },
      want: { asn: 'AS2', ip: '192.0.2.2', signals: ['Cloud DNSSEC, ASN, and TLS telemetry check completed.'] },
    },
  ])('$title', ({ answer, want }) => {
    expect(buildDossier(answer, ' https://a.example ')).toMatchObject(want);
  });
});

describe('buildTopic', () => {
  it.each([
    {
      title: 'an empty element gets every default',
      element: {},
      want: {
        id: '',
        title: 'Untitled Threat Advisory',
        category: 'Threat Intel',
        author: 'operator',
        repliesCount: 0,
        viewsCount: 120,
        createdAt: '2026-11-17',
        content: '',
        excerpt: '',
      },
    },
    {
      title: 'alternate keys are read second',
      element: { id: 7, authorName: 'bob', replyCount: '3', views: 50, excerpt: 'e', summary: 's' },
      want: { id: '7', author: 'bob', repliesCount: 3, viewsCount: 50, content: 'e', excerpt: 'e' },
    },
    {
      title: 'primary keys win',
      element: {
        author: { nickname: 'ann' },
        authorName: 'bob',
        repliesCount: 1,
        replyCount: 2,
        viewsCount: 9,
        views: 50,
        content: 'c',
        summary: 's',
      },
      want: { author: 'ann', repliesCount: 1, viewsCount: 9, content: 'c', excerpt: 's' },
    },
    {
      title: 'empty text counts as absent',
      element: { title: '', category: '' },
      want: { title: 'Untitled Threat Advisory', category: 'Threat Intel' },
    },
  ])('$title', ({ element, want }) => {
    expect(buildTopic(element)).toMatchObject(want);
  });
});

describe('CloudClient', () => {
  it('inspects the trimmed, encoded link without the launch token', async () => {
    const { cloud, requests } = makeCloud({
      [`${BASE}/api/v1/recon/inspect`]: jsonReply(200, { verdict: 'suspicious' }),
    });
    const dossier = await cloud.inspectLink(' https://a.example/?q=1&r=2 ');
    expect(requests[0]!.url).toBe(
      `${BASE}/api/v1/recon/inspect?target=${encodeURIComponent('https://a.example/?q=1&r=2')}`,
    );
    expect(requests[0]!.headers['x-vardel-token']).toBeUndefined();
    expect(dossier?.verdict).toBe('SUSPICIOUS');
  });

  it.each([
    { title: 'error status', reply: jsonReply(503, { verdict: 'x' }) },
    { title: 'network failure', reply: 'network-error' as const },
    { title: 'unreadable answer', reply: new Response('<html>', { status: 200 }) },
  ])('inspect gives no dossier on $title', async ({ reply }) => {
    const { cloud } = makeCloud({ [`${BASE}/api/v1/recon/inspect`]: reply });
    expect(await cloud.inspectLink('https://a.example')).toBeNull();
  });

  it.each([
    {
      title: 'a list of 20',
      reply: jsonReply(
        200,
        Array.from({ length: 20 }, (_, i) => ({ id: i })),
      ),
      count: 15,
    },
    { title: 'an object with topics', reply: jsonReply(200, { topics: [{ id: 1 }, { id: 2 }] }), count: 2 },
    { title: 'an object without topics', reply: jsonReply(200, { items: [{ id: 1 }] }), count: 0 },
  ])('loads topics from $title', async ({ reply, count }) => {
    const { cloud } = makeCloud({ [`${BASE}/api/v1/community/topics`]: reply });
    const answer = await cloud.loadTopics();
    expect(answer.topics).toHaveLength(count);
    expect(answer.offline).toBe(false);
  });

  it.each([
    { title: 'error status', reply: jsonReply(500, [{ id: 1 }]) },
    { title: 'network failure', reply: 'network-error' as const },
    { title: 'unreadable answer', reply: new Response('nope', { status: 200 }) },
  ])('gives the offline topics on $title', async ({ reply }) => {
    const { cloud } = makeCloud({ [`${BASE}/api/v1/community/topics`]: reply });
    const { topics, offline } = await cloud.loadTopics();
    expect(offline).toBe(true);
    expect(topics.map((t) => t.id)).toEqual(['topic-112', 'topic-108', 'topic-104']);
    expect(topics.every((t) => t.content.startsWith('Offline cached thread: '))).toBe(true);
    expect(topics).toEqual(OFFLINE_TOPICS);
  });

  it.each([
    { op: 'inspectLink' as const, ms: 4000, fallback: null },
    { op: 'loadTopics' as const, ms: 3500, fallback: { topics: OFFLINE_TOPICS, offline: true } },
  ])('$op is abandoned after $ms ms', async ({ op, ms, fallback }) => {
    vi.useFakeTimers();
    const { cloud, seen } = hangingCloud();
    const pending = op === 'inspectLink' ? cloud.inspectLink('https://a.example') : cloud.loadTopics();
    await vi.advanceTimersByTimeAsync(ms - 1);
    expect(seen[0]!.aborted).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(seen[0]!.aborted).toBe(true);
    expect(await pending).toEqual(fallback);
  });

  it('signs in with the trimmed e-mail and the password as typed, and drops the token', async () => {
    const { cloud, requests } = makeCloud({
      [`POST ${BASE}/api/v1/auth/login`]: jsonReply(200, { user: { nickname: 'ops' }, token: 'secret' }),
    });
    expect(await cloud.signIn('  ops@example.com ', ' pw ')).toEqual({ nickname: 'ops' });
    expect(requests[0]!.body).toEqual({ email: 'ops@example.com', password: ' pw ' });
    expect(requests[0]!.headers['content-type']).toBe('application/json');
  });

  it.each([
    { title: 'the error text', body: { error: 'Wrong password', message: 'm' }, message: 'Wrong password' },
    { title: 'the message', body: { message: 'Locked' }, message: 'Locked' },
    { title: 'no reason of its own', body: {}, message: '' },
  ])('a refused sign-in fails with $title', async ({ body, message }) => {
    const { cloud } = makeCloud({ [`POST ${BASE}/api/v1/auth/login`]: jsonReply(401, body) });
    const err = await cloud.signIn('a@example.com', 'x').catch((e: unknown) => e);
    expect(err).toBeInstanceOf(SignInError);
    expect((err as SignInError).kind).toBe('refused');
    expect((err as Error).message).toBe(message);
  });

  it.each([
    { title: 'no answer', reply: 'network-error' as const, kind: 'network' },
    { title: 'an unreadable success', reply: new Response('<html>', { status: 200 }), kind: 'unreadable' },
    { title: 'an unreadable refusal', reply: new Response('<html>', { status: 502 }), kind: 'refused' },
  ])('a sign-in with $title fails as $kind', async ({ reply, kind }) => {
    const { cloud } = makeCloud({ [`POST ${BASE}/api/v1/auth/login`]: reply });
    const err = await cloud.signIn('a@example.com', 'x').catch((e: unknown) => e);
    expect(err).toBeInstanceOf(SignInError);
    expect((err as SignInError).kind).toBe(kind);
  });

  it('a success without user leaves nobody signed in', async () => {
    const { cloud } = makeCloud({ [`POST ${BASE}/api/v1/auth/login`]: jsonReply(200, { token: 't' }) });
    expect(await cloud.signIn('a@example.com', 'x')).toBeNull();
  });
});
