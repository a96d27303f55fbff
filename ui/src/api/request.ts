import { isObject } from './json';

export const TOKEN_HEADER = 'X-Vardel-Token';

/** One host route as the client calls it. */
export interface HostRoute {
  method: 'GET' | 'POST';
  path: string;
  /**
   * How long the whole exchange, the answer's body included, may take. A call that runs past it
   * is aborted and fails like a call that never reached the host.
   */
  timeoutMs: number;
  /** Sent without the JSON content type: the ping goes out with no header but the token. */
  bare?: boolean;
}

/**
 * A request body: an object sent as JSON, or bytes sent as they are (application/octet-stream),
 * from memory or from a file the user picked.
 */
export type HostBody = object | Uint8Array | Blob;

/** A file or other blob: the browser sends it from where it lives, without a copy in the page. */
export const isBlob = (value: unknown): value is Blob => typeof Blob !== 'undefined' && value instanceof Blob;

// Bytes made in another realm (a worker, a test's environment) fail `instanceof`.
const isBytes = (body: HostBody): body is Uint8Array | Blob => ArrayBuffer.isView(body) || isBlob(body);

/**
 * Why a host call gave no usable answer: no answer at all ("network", a time-out included), an
 * error status ("status"), or a success whose body is not JSON ("unreadable").
 */
export type FailureKind = 'network' | 'status' | 'unreadable';

export class HostFailure extends Error {
  constructor(
    readonly kind: FailureKind,
    message: string,
    /** The reply's status; 0 when no reply came. */
    readonly status = 0,
    /** The body of an error reply when it was JSON. */
    readonly answer?: unknown,
    /** The error reply's own `error` text, empty when it has none. */
    readonly reason = '',
  ) {
    super(message);
    this.name = 'HostFailure';
  }
}

export const isHostFailure = (e: unknown, ...kinds: FailureKind[]): e is HostFailure =>
  e instanceof HostFailure && (kinds.length === 0 || kinds.includes(e.kind));

export interface HostReply {
  status: number;
  answer: unknown;
}

export interface TransportDeps {
  fetch: typeof fetch;
  setTimeout: (callback: () => void, ms: number) => unknown;
  clearTimeout: (handle: unknown) => void;
}

const messageOf = (e: unknown): string => (e instanceof Error ? e.message : String(e));

export function timeoutMessage(ms: number): string {
  return `The local service did not answer within ${ms / 1000} s.`;
}

/** The page's one way onto the wire to the host: same-origin paths, the token, the time-outs. */
export class HostTransport {
  /** Sent in `X-Vardel-Token` once known; empty means no header. */
  launchToken = '';

  constructor(private readonly deps: TransportDeps) {}

  /**
   * Sends one request and resolves with the answer parsed as JSON. Rejects with a
   * `HostFailure` for every other outcome; the body of an error reply is read too, since it
   * carries the host's reason.
   */
  async request(route: HostRoute, body?: HostBody): Promise<unknown> {
    return (await this.reply(route, body)).answer;
  }

  /** As `request`, with the success status beside the answer. */
  async reply(route: HostRoute, body?: HostBody): Promise<HostReply> {
    const controller = new AbortController();
    let timer: unknown;
    // Racing the exchange keeps the promise to settle even where an abort is not honoured
    // while the body is being read.
    const deadline = new Promise<never>((_, reject) => {
      timer = this.deps.setTimeout(() => {
        reject(new HostFailure('network', timeoutMessage(route.timeoutMs)));
        controller.abort();
      }, route.timeoutMs);
    });
    try {
      return await Promise.race([this.exchange(route, body, controller.signal), deadline]);
    } finally {
      this.deps.clearTimeout(timer);
    }
  }

  private headers(route: HostRoute, bytes: boolean): Record<string, string> {
    // GETs carry the JSON content type too; the host ignores it, but it keeps requests uniform.
    const headers: Record<string, string> = route.bare
      ? {}
      : { 'Content-Type': bytes ? 'application/octet-stream' : 'application/json' };
    if (this.launchToken) headers[TOKEN_HEADER] = this.launchToken;
    return headers;
  }

  private async exchange(route: HostRoute, body: HostBody | undefined, signal: AbortSignal): Promise<HostReply> {
    const bytes = body !== undefined && isBytes(body);
    const init: RequestInit = { method: route.method, headers: this.headers(route, bytes), signal };
    if (body !== undefined) init.body = isBytes(body) ? (body as Uint8Array<ArrayBuffer> | Blob) : JSON.stringify(body);
    let res: Response;
    try {
      res = await this.deps.fetch(route.path, init);
    } catch (e) {
      throw new HostFailure('network', messageOf(e));
    }
    let answer: unknown;
    try {
      answer = await res.json();
    } catch (e) {
      if (res.ok) throw new HostFailure('unreadable', messageOf(e), res.status);
    }
    if (!res.ok) {
      const reason = isObject(answer) && typeof answer.error === 'string' ? answer.error : '';
      throw new HostFailure('status', reason || `HTTP ${res.status}`, res.status, answer, reason);
    }
    return { status: res.status, answer };
  }
}
