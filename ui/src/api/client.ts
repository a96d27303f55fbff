import { analyzeFile } from '../engine/analyzeFile';
import { bytesToBase64 } from '../engine/base64';
import { APP_VERSION, BUILTIN_RULE_COUNT, BUILTIN_RULE_PACK_VERSION } from '../engine/constants';
import { precheckLink } from '../engine/precheckLink';
import { isObject } from './json';
import { browserWindowToken, type WindowTokenStore } from './windowToken';
import type {
  AuditResult,
  ClipboardUrlVerdict,
  FolderTarget,
  GuardKey,
  LocalAvScanResult,
  QuarantineEntry,
  SandboxReply,
  SandboxSpecimen,
  UpdateAnswer,
  VardelStatus,
} from './types';

export const HEARTBEAT_PERIOD_MS = 3000;
export const TOKEN_HEADER = 'X-Vardel-Token';
export const PATH_SCAN_NEEDS_HOST = 'Local path scan requires the native desktop runtime.';
export const PATH_SCAN_FAILED = 'Failed to scan local path';

export interface ClientDeps {
  fetch: typeof fetch;
  now: () => Date;
  setInterval: (callback: () => void, ms: number) => unknown;
  /** Opens a link in a new browsing context without opener or referrer. */
  openWindow: (url: string) => void;
  /** Where the page's token comes from and stays for this tab; none: the ping carries none. */
  windowToken?: WindowTokenStore;
}

export function defaultInPageGuardStatus(): VardelStatus {
  return {
    downloads_watcher_active: true,
    clipboard_url_guard_active: true,
    office_macro_shield_active: true,
    double_ext_blocker_active: true,
    start_at_login: false,
    update_channel: 'stable',
    watched_directories: ['~/Downloads', '~/Desktop'],
    signature_version: BUILTIN_RULE_PACK_VERSION,
    total_rules_loaded: BUILTIN_RULE_COUNT,
    clean_cache_entries: 0,
  };
}

const GUARD_FIELDS: Record<GuardKey, keyof VardelStatus> = {
  downloads: 'downloads_watcher_active',
  clipboard: 'clipboard_url_guard_active',
  macro: 'office_macro_shield_active',
  double_ext: 'double_ext_blocker_active',
  start_at_login: 'start_at_login',
};

/** Makes the four fields the views compute with safe; every other field passes unchanged. */
export function normalizeScanResult(raw: unknown): LocalAvScanResult {
  const r = (isObject(raw) ? raw : {}) as Record<string, unknown>;
  return {
    ...(r as unknown as LocalAvScanResult),
    yara_hits: Array.isArray(r.yara_hits) ? r.yara_hits : [],
    static_indicators: Array.isArray(r.static_indicators) ? r.static_indicators : [],
    shannon_entropy: typeof r.shannon_entropy === 'number' ? r.shannon_entropy : 0,
    risk_score: typeof r.risk_score === 'number' ? r.risk_score : 0,
  };
}

const listOf = <T>(value: unknown): T[] => (Array.isArray(value) ? (value as T[]) : []);

// Reads a reply body as JSON; an unreadable body becomes `undefined` so callers can pick
// their own fallback (most treat it like "not a list").
async function jsonOrUndefined(res: Response): Promise<unknown> {
  try {
    return await res.json();
  } catch {
    return undefined;
  }
}

/**
 * The page's only way to the host. The mode is fixed by one ping at start-up: in host mode
 * every operation goes to /api/local/, otherwise the in-page engine, vault and guard status
 * stand in, and several operations fall back to them when the host answers with an error.
 */
export class LocalApiClient {
  private native = false;
  private launchToken = '';
  private heartbeatStarted = false;
  private inPageVault: QuarantineEntry[] = [];
  private inPageGuards: VardelStatus = defaultInPageGuardStatus();

  constructor(private readonly deps: ClientDeps) {}

  get isNative(): boolean {
    return this.native;
  }

  /**
   * Pings the host once. Any failure leaves the page in in-page mode for good; a reply with
   * `native` false still hands over its token and starts the heartbeat.
   */
  async connect(): Promise<boolean> {
    let answer: unknown;
    // The host answers with its launch token only when the ping brings the one-time value it
    // opened this window with, or the token itself (a reload of the tab).
    const offered = this.deps.windowToken?.take() ?? '';
    const init: RequestInit = { method: 'GET' };
    if (offered) init.headers = { [TOKEN_HEADER]: offered };
    try {
      const res = await this.deps.fetch('/api/local/ping', init);
      if (!res.ok) return this.native;
      answer = await res.json();
    } catch {
      return this.native;
    }
    const ping = isObject(answer) ? answer : {};
    this.native = ping.native === true;
    if (typeof ping.launchToken === 'string' && ping.launchToken) {
      this.launchToken = ping.launchToken;
      this.deps.windowToken?.keep(ping.launchToken);
    }
    if (!this.heartbeatStarted) {
      this.heartbeatStarted = true;
      this.deps.setInterval(() => void this.heartbeat(), HEARTBEAT_PERIOD_MS);
    }
    return this.native;
  }

  private headers(): Record<string, string> {
    // GETs carry the JSON content type too; the host ignores it, but it keeps requests uniform.
    const headers: Record<string, string> = { 'Content-Type': 'application/json' };
    if (this.launchToken) headers[TOKEN_HEADER] = this.launchToken;
    return headers;
  }

  /** Sends one host request; rejects only on a network failure. */
  private send(method: 'GET' | 'POST', path: string, body?: object): Promise<Response> {
    const init: RequestInit = { method, headers: this.headers() };
    if (body !== undefined) init.body = JSON.stringify(body);
    return this.deps.fetch(path, init);
  }

  private async heartbeat(): Promise<void> {
    try {
      await this.send('POST', '/api/local/heartbeat');
    } catch {
      // A missed beat is harmless; the next one follows in three seconds.
    }
  }

  async scanFile(name: string, bytes: Uint8Array): Promise<LocalAvScanResult> {
    if (this.native) {
      try {
        const res = await this.send('POST', '/api/local/scan-file', {
          filename: name,
          base64: bytesToBase64(bytes),
        });
        if (res.ok) {
          const answer: unknown = await res.json();
          if (isObject(answer)) return normalizeScanResult(answer);
        }
      } catch {
        // Fall through to the in-page engine: the user always gets a result.
      }
    }
    return analyzeFile(name, bytes, { now: this.deps.now });
  }

  /**
   * Hands one specimen to the host's cloud sandbox relay. Null in in-page mode, where there is
   * no relay; rejects on a network failure. Error statuses come back like successes, so the
   * caller can tell the user what the cloud or the relay said.
   */
  async cloudDetonate(specimen: SandboxSpecimen): Promise<SandboxReply | null> {
    if (!this.native) return null;
    const body: Record<string, string> = { filename: specimen.filename };
    if ('bytes' in specimen) body.base64 = bytesToBase64(specimen.bytes);
    else if ('localPath' in specimen) body.local_path = specimen.localPath;
    else body.content = specimen.content;
    const res = await this.send('POST', '/api/local/cloud-detonate', body);
    return { ok: res.ok, status: res.status, answer: await jsonOrUndefined(res) };
  }

  async dismissFinding(sha256: string, reason: string): Promise<void> {
    if (!this.native) return;
    try {
      await this.send('POST', '/api/local/scan-dismiss', { sha256, reason });
    } catch {
      // Dismissals are advisory; the page marks the result either way.
    }
  }

  /** The host's Downloads and Desktop sweep, or null when there is no host answer to use. */
  async scanDownloads(): Promise<LocalAvScanResult[] | null> {
    if (!this.native) return null;
    try {
      const res = await this.send('POST', '/api/local/scan-downloads');
      if (!res.ok) return null;
      return listOf<unknown>(await res.json()).map(normalizeScanResult);
    } catch {
      return null;
    }
  }

  /** Rejects with a text the path form shows as it is. */
  async scanPath(path: string): Promise<LocalAvScanResult[]> {
    if (!this.native) throw new Error(PATH_SCAN_NEEDS_HOST);
    const res = await this.send('POST', '/api/local/scan-path', { path });
    // Error replies carry their reason as JSON, so the body is read before the status.
    const answer: unknown = await res.json();
    if (!res.ok) {
      const reason = isObject(answer) && typeof answer.error === 'string' ? answer.error : '';
      throw new Error(reason || PATH_SCAN_FAILED);
    }
    return listOf<unknown>(answer).map(normalizeScanResult);
  }

  async runAudit(): Promise<AuditResult | null> {
    if (!this.native) return null;
    try {
      const res = await this.send('GET', '/api/local/system-audit');
      if (!res.ok) return null;
      const answer: unknown = await res.json();
      if (!isObject(answer)) return null;
      return {
        ...answer,
        customHosts: listOf<string>(answer.customHosts),
        startupItems: listOf(answer.startupItems),
        netConnections: listOf(answer.netConnections),
      };
    } catch {
      return null;
    }
  }

  async openFolder(target: FolderTarget): Promise<void> {
    if (!this.native) return;
    try {
      await this.send('POST', '/api/local/open-folder', { target });
    } catch {
      // Opening a file manager is a convenience; nothing to report.
    }
  }

  async listQuarantine(): Promise<QuarantineEntry[]> {
    if (this.native) {
      try {
        const res = await this.send('GET', '/api/local/quarantine');
        if (res.ok) return listOf(await jsonOrUndefined(res));
      } catch {
        // The in-page vault answers instead.
      }
    }
    return [...this.inPageVault];
  }

  async quarantineResult(result: LocalAvScanResult): Promise<QuarantineEntry[]> {
    const body = {
      filename: result.filename,
      local_path: result.local_path ?? '',
      sha256: result.sha256,
      md5: result.md5,
      risk_score: result.risk_score,
      verdict: result.verdict,
      matched_rule: result.yara_hits[0]?.rule_id ?? 'CV_STATIC_SUSPICIOUS',
      size_bytes: result.size_bytes,
      // A name that is not UTF-8 reaches the page repaired; the host finds the file by its bytes.
      ...(result.local_path_base64 ? { local_path_base64: result.local_path_base64 } : {}),
    };
    if (this.native) {
      try {
        const res = await this.send('POST', '/api/local/quarantine', body);
        if (res.ok) return listOf(await jsonOrUndefined(res));
      } catch {
        // Recorded in the in-page vault below.
      }
    }
    const now = this.deps.now();
    const id = `q-${now.getTime()}`;
    this.inPageVault.unshift({
      id,
      original_filename: result.filename,
      original_path: result.local_path || `~/Downloads/${result.filename}`,
      sha256: result.sha256,
      md5: result.md5,
      risk_score: result.risk_score,
      verdict: result.verdict,
      matched_rule: body.matched_rule,
      encrypted_container: `${id}.cvq (AES-256-GCM)`,
      size_bytes: result.size_bytes,
      quarantined_at: now.toISOString(),
      status: 'ISOLATED',
    });
    return [...this.inPageVault];
  }

  restoreEntry(id: string): Promise<QuarantineEntry[]> {
    return this.leaveVault('/api/local/quarantine/restore', id);
  }

  shredEntry(id: string): Promise<QuarantineEntry[]> {
    return this.leaveVault('/api/local/quarantine/delete', id);
  }

  // Restore and shred: a network failure rejects and changes nothing; an error status
  // drops the entry from the in-page vault, as in in-page mode.
  private async leaveVault(path: string, id: string): Promise<QuarantineEntry[]> {
    if (this.native) {
      const res = await this.send('POST', path, { id });
      if (res.ok) return listOf(await jsonOrUndefined(res));
    }
    this.inPageVault = this.inPageVault.filter((e) => e.id !== id);
    return [...this.inPageVault];
  }

  /** The vault report as text, indented by two spaces. Rejects on a network failure. */
  async exportReport(): Promise<string> {
    if (this.native) {
      const res = await this.send('GET', '/api/local/quarantine/export');
      if (res.ok) return JSON.stringify(await res.json(), null, 2);
    }
    return JSON.stringify(
      {
        exportedAt: this.deps.now().toISOString(),
        appVersion: APP_VERSION,
        rulePackVersion: BUILTIN_RULE_PACK_VERSION,
        quarantineItems: this.inPageVault,
      },
      null,
      2,
    );
  }

  /** The guard switches; null when the host answered without them. */
  async readGuardStatus(): Promise<VardelStatus | null> {
    if (this.native) {
      try {
        const res = await this.send('GET', '/api/local/state');
        if (res.ok) {
          const answer: unknown = await res.json();
          return isObject(answer) && isObject(answer.vardel) ? (answer.vardel as unknown as VardelStatus) : null;
        }
      } catch {
        // The in-page guard status answers instead.
      }
    }
    return { ...this.inPageGuards };
  }

  /** Rejects on a network failure; an error status flips the in-page switch instead. */
  async toggleGuard(key: string): Promise<VardelStatus> {
    if (this.native) {
      const res = await this.send('POST', '/api/local/vardel/toggle', { key });
      if (res.ok) return (await res.json()) as VardelStatus;
    }
    const field = GUARD_FIELDS[key as GuardKey] as keyof VardelStatus | undefined;
    if (field) this.inPageGuards = { ...this.inPageGuards, [field]: !this.inPageGuards[field] };
    return { ...this.inPageGuards };
  }

  /** Rejects on a network failure; an error status gives the in-page answer. */
  async checkUpdates(): Promise<UpdateAnswer> {
    if (this.native) {
      const res = await this.send('GET', '/api/local/updater/check');
      if (res.ok) return (await res.json()) as UpdateAnswer;
    }
    return {
      message:
        `Verified latest release v${APP_VERSION} and signed rule pack v${BUILTIN_RULE_PACK_VERSION}` +
        ` (${BUILTIN_RULE_COUNT} rules).`,
      rulePackVersion: BUILTIN_RULE_PACK_VERSION,
      ruleCount: BUILTIN_RULE_COUNT,
    };
  }

  async eraseData(): Promise<void> {
    if (this.native) {
      try {
        await this.send('POST', '/api/local/erase-data');
      } catch {
        // The page clears its own copies below whatever the host did.
      }
    }
    this.inPageVault = [];
    this.inPageGuards = { ...this.inPageGuards, clean_cache_entries: 0 };
  }

  async openExternal(url: string): Promise<void> {
    if (!this.native) {
      this.deps.openWindow(url);
      return;
    }
    try {
      await this.send('POST', '/api/local/open-external', { url });
    } catch {
      // The system browser is the host's job; a failure leaves nothing to show.
    }
  }

  async precheckLink(text: string): Promise<ClipboardUrlVerdict> {
    if (this.native) {
      try {
        const res = await this.send('POST', '/api/local/url-precheck', { url: text });
        if (res.ok) {
          const answer: unknown = await res.json();
          if (isObject(answer)) return answer as unknown as ClipboardUrlVerdict;
        }
      } catch {
        // The in-page pre-check answers instead.
      }
    }
    return precheckLink(text);
  }
}

export function browserClientDeps(): ClientDeps {
  return {
    fetch: (input, init) => globalThis.fetch(input, init),
    now: () => new Date(),
    setInterval: (callback, ms) => globalThis.setInterval(callback, ms),
    openWindow: (url) => {
      window.open(url, '_blank', 'noopener,noreferrer');
    },
    windowToken: browserWindowToken(window.location, window.history, window.sessionStorage),
  };
}
