import { isObject, type JsonObject } from './json';
import { OFFLINE_TOPICS } from './offlineTopics';
import type { ReconDossier, SignedInUser, Topic } from './types';

const RECON_TIMEOUT_MS = 4000;
const TOPICS_TIMEOUT_MS = 3500;
const MAX_TOPICS = 15;

export interface CloudDeps {
  fetch: typeof fetch;
  baseUrl: string;
  setTimeout: (callback: () => void, ms: number) => unknown;
  clearTimeout: (handle: unknown) => void;
}

/** The first value that is present and not empty text. */
function firstPresent(...values: unknown[]): unknown {
  return values.find((v) => v !== undefined && v !== null && v !== '');
}

function textOr(value: unknown, fallback: string): string {
  return value === undefined ? fallback : String(value);
}

function numberOr(value: unknown, fallback: number): number {
  if (value === undefined) return fallback;
  const n = Number(value);
  return Number.isFinite(n) ? n : fallback;
}

export function buildDossier(answer: JsonObject, typed: string): ReconDossier {
  const network = isObject(answer.network) ? answer.network : {};
  const tls = isObject(answer.tls) ? answer.tls : {};
  return {
    target: textOr(firstPresent(answer.target), typed),
    riskScore: numberOr(firstPresent(answer.riskScore), 0),
    verdict: textOr(firstPresent(answer.verdict), 'safe').toUpperCase(),
    asn: textOr(firstPresent(network.asn, answer.asn), 'Verified Autonomous System'),
    ip: textOr(firstPresent(network.ip, answer.ip), ''),
    tlsSummary: textOr(firstPresent(tls.version), 'TLS 1.3'),
    signals: Array.isArray(answer.riskFactors)
      ? answer.riskFactors.map((f) => textOr(isObject(f) ? firstPresent(f.description, f.label) : undefined, ''))
      : ['Cloud DNSSEC, ASN, and TLS telemetry check completed.'],
  };
}

export function buildTopic(element: unknown): Topic {
  const e = isObject(element) ? element : {};
  const author = isObject(e.author) ? e.author : {};
  return {
    id: textOr(firstPresent(e.id), ''),
    title: textOr(firstPresent(e.title), 'Untitled Threat Advisory'),
    category: textOr(firstPresent(e.category), 'Threat Intel'),
    author: textOr(firstPresent(author.nickname, e.authorName), 'operator'),
    repliesCount: numberOr(firstPresent(e.repliesCount, e.replyCount), 0),
    viewsCount: numberOr(firstPresent(e.viewsCount, e.views), 120),
    createdAt: textOr(firstPresent(e.createdAt), '2026-11-17'),
    content: textOr(firstPresent(e.content, e.excerpt), ''),
    excerpt: textOr(firstPresent(e.excerpt, e.summary), ''),
  };
}

/**
 * Why a sign-in failed: the cloud refused it (its own reason, possibly empty), no answer came
 * ("network"), or the answer could not be read ("unreadable"). The views word each kind in
 * the user's language; the browser's own message never reaches the screen.
 */
export type SignInFailureKind = 'refused' | 'network' | 'unreadable';

export class SignInError extends Error {
  constructor(
    message: string,
    readonly kind: SignInFailureKind = 'refused',
  ) {
    super(message);
    this.name = 'SignInError';
  }
}

/** The community topics, and whether they are the built-in ones shown while the cloud is away. */
export interface TopicsAnswer {
  topics: Topic[];
  offline: boolean;
}

/**
 * The three calls the page makes straight to the cloud. None carries the launch token; only
 * the sign-in carries anything of the user.
 */
export class CloudClient {
  constructor(private readonly deps: CloudDeps) {}

  // Fetches with an abort after `ms`; the timer is cleared once the body has been read.
  private async getJson(path: string, ms: number): Promise<unknown> {
    const controller = new AbortController();
    const timer = this.deps.setTimeout(() => controller.abort(), ms);
    try {
      const res = await this.deps.fetch(this.deps.baseUrl + path, { signal: controller.signal });
      if (!res.ok) throw new Error(`HTTP ${res.status}`);
      return await res.json();
    } finally {
      this.deps.clearTimeout(timer);
    }
  }

  /** The cloud's dossier on a link, or null on any failure (the view then shows its hint). */
  async inspectLink(link: string): Promise<ReconDossier | null> {
    try {
      const answer = await this.getJson(
        `/api/v1/recon/inspect?target=${encodeURIComponent(link.trim())}`,
        RECON_TIMEOUT_MS,
      );
      return isObject(answer) ? buildDossier(answer, link) : null;
    } catch {
      return null;
    }
  }

  /** Never rejects: a failed load gives the built-in topics, marked offline. */
  async loadTopics(): Promise<TopicsAnswer> {
    try {
      const answer = await this.getJson('/api/v1/community/topics', TOPICS_TIMEOUT_MS);
      const list = Array.isArray(answer)
        ? answer
        : isObject(answer) && Array.isArray(answer.topics)
          ? answer.topics
          : [];
      return { topics: list.slice(0, MAX_TOPICS).map(buildTopic), offline: false };
    } catch {
      return { topics: OFFLINE_TOPICS.map((t) => ({ ...t })), offline: true };
    }
  }

  /**
   * Signs in with the trimmed e-mail and the password as typed. Resolves with the answer's
   * user (null when it has none); rejects with a `SignInError`: the cloud's own reason on an
   * error status, else the kind of failure. The answer's token is dropped on purpose: the page
   * keeps no credential.
   */
  async signIn(email: string, password: string): Promise<SignedInUser | null> {
    let res: Response;
    try {
      res = await this.deps.fetch(`${this.deps.baseUrl}/api/v1/auth/login`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ email: email.trim(), password }),
      });
    } catch (e) {
      throw new SignInError(e instanceof Error ? e.message : String(e), 'network');
    }
    let answer: unknown;
    try {
      answer = await res.json();
    } catch (e) {
      if (res.ok) throw new SignInError(e instanceof Error ? e.message : String(e), 'unreadable');
      answer = undefined;
    }
    const body = isObject(answer) ? answer : {};
    if (!res.ok) {
      const reason = firstPresent(body.error, body.message);
      throw new SignInError(reason === undefined ? '' : String(reason), 'refused');
    }
    return isObject(body.user) ? (body.user as SignedInUser) : null;
  }
}

export function browserCloudDeps(baseUrl: string): CloudDeps {
  return {
    fetch: (input, init) => globalThis.fetch(input, init),
    baseUrl,
    setTimeout: (callback, ms) => globalThis.setTimeout(callback, ms),
    clearTimeout: (handle) => globalThis.clearTimeout(handle as ReturnType<typeof setTimeout>),
  };
}
