// Test helpers: a scripted stand-in for fetch that records every request it receives, and client
// dependencies around it.
import { LocalApiClient, type ClientDeps } from './client';
import { memoryLaunchTokenStore } from './launchToken';
import type { LocalAvScanResult } from './types';

export interface RecordedRequest {
  method: string;
  url: string;
  headers: Record<string, string>;
  body: unknown;
  signal?: AbortSignal;
}

/** 'hang' never answers; like a real fetch it gives up when its signal aborts. */
type Reply = Response | 'network-error' | 'hang' | ((req: RecordedRequest) => Response | 'network-error' | 'hang');

export function jsonReply(status: number, body: unknown): Response {
  return new Response(JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json' } });
}

function hang(signal: AbortSignal | null | undefined): Promise<Response> {
  return new Promise((_, reject) => {
    signal?.addEventListener('abort', () => reject(new DOMException('The operation was aborted.', 'AbortError')));
  });
}

export function fakeFetch(routes: Record<string, Reply>) {
  const requests: RecordedRequest[] = [];
  const fetch = async (input: RequestInfo | URL, init: RequestInit = {}): Promise<Response> => {
    const url = String(input);
    const headers = Object.fromEntries(new Headers(init.headers).entries());
    const body = typeof init.body === 'string' ? JSON.parse(init.body) : init.body;
    const req: RecordedRequest = { method: init.method ?? 'GET', url, headers, body };
    if (init.signal) req.signal = init.signal;
    requests.push(req);
    const path = url.split('?')[0]!;
    let reply = routes[`${req.method} ${path}`] ?? routes[path];
    if (typeof reply === 'function') reply = reply(req);
    if (reply === undefined) return new Response('404 page not found', { status: 404 });
    if (reply === 'network-error') throw new TypeError('Failed to fetch');
    if (reply === 'hang') return hang(init.signal);
    return reply.clone();
  };
  return { fetch: fetch as typeof globalThis.fetch, requests };
}

/**
 * Client dependencies for tests: the given fetch, a fixed clock, real time-outs (fake timers
 * take them over where a test installs them), no heartbeat timer and a token kept in memory.
 */
export function testClientDeps(fetch: typeof globalThis.fetch, overrides: Partial<ClientDeps> = {}): ClientDeps {
  return {
    fetch,
    now: () => new Date('2026-11-17T10:00:00.000Z'),
    setInterval: () => 0,
    setTimeout: (callback, ms) => setTimeout(callback, ms),
    clearTimeout: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
    openWindow: () => {},
    launchToken: memoryLaunchTokenStore(),
    ...overrides,
  };
}

/**
 * A client whose ping answered with `native` as given (host mode when true) and the launch
 * token "tok", over a fake fetch serving `routes`.
 */
export async function connectedClient(routes: Record<string, Reply>, native: boolean, now: Date) {
  const fake = fakeFetch({ '/api/local/ping': jsonReply(200, { native, launchToken: 'tok' }), ...routes });
  const api = new LocalApiClient(testClientDeps(fake.fetch, { now: () => now }));
  await api.connect();
  return { api, requests: fake.requests };
}

/** A well-formed scan result as the host sends it, with one rule hit. */
export const HOST_RESULT: LocalAvScanResult = {
  id: 'scan-0123456789ab',
  filename: 'invoice.pdf.exe',
  size_bytes: 42,
  sha256: '01'.repeat(32),
  md5: '02'.repeat(16),
  file_format: 'Windows PE Executable (MZ/PE32+)',
  shannon_entropy: 3.1,
  risk_score: 75,
  verdict: 'MALICIOUS',
  yara_hits: [
    {
      rule_id: 'CV_YARA_DOUBLE_EXT_OR_RTLO_TRAP',
      severity: 'CRITICAL',
      category: 'c',
      description: 'd',
      matched_offset: 0,
    },
  ],
  static_indicators: [],
  scanned_at: '2026-11-17T09:00:00Z',
  engine_mode: 'host',
};
