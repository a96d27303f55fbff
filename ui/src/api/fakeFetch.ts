// Test helper: a scripted stand-in for fetch that records every request it receives.

export interface RecordedRequest {
  method: string;
  url: string;
  headers: Record<string, string>;
  body: unknown;
}

type Reply = Response | 'network-error' | ((req: RecordedRequest) => Response | 'network-error');

export function jsonReply(status: number, body: unknown): Response {
  return new Response(JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json' } });
}

export function fakeFetch(routes: Record<string, Reply>) {
  const requests: RecordedRequest[] = [];
  const fetch = async (input: RequestInfo | URL, init: RequestInit = {}): Promise<Response> => {
    const url = String(input);
    const headers = Object.fromEntries(new Headers(init.headers).entries());
    const body = typeof init.body === 'string' ? JSON.parse(init.body) : init.body;
    const req: RecordedRequest = { method: init.method ?? 'GET', url, headers, body };
    requests.push(req);
    const path = url.split('?')[0]!;
    let reply = routes[`${req.method} ${path}`] ?? routes[path];
    if (typeof reply === 'function') reply = reply(req);
    if (reply === undefined) return new Response('404 page not found', { status: 404 });
    if (reply === 'network-error') throw new TypeError('Failed to fetch');
    return reply.clone();
  };
  return { fetch: fetch as typeof globalThis.fetch, requests };
}
