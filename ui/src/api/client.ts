import { analyzeFile } from '../engine/analyzeFile';
import { bytesToBase64 } from '../engine/base64';
import { precheckLink } from '../engine/precheckLink';
import { InPageSubstitutes } from './inPage';
import { isObject } from './json';
import { sessionLaunchTokenStore, type LaunchTokenStore } from './launchToken';
import {
  allowListOf,
  auditOf,
  exclusionsOf,
  guardActivityOf,
  guardStatusOf,
  listOf,
  normalizeScanResult,
  scanJobOf,
  scanResultsOf,
  startupNoticeOf,
} from './normalize';
import { HostFailure, HostTransport, isBlob, isHostFailure, type FailureKind, type HostRoute } from './request';
import type {
  AllowEntry,
  AuditResult,
  Exclusions,
  ClipboardUrlVerdict,
  FolderTarget,
  GuardActivity,
  LocalAvScanResult,
  QuarantineEntry,
  SandboxReply,
  SandboxSpecimen,
  ScanJob,
  ScanJobRequest,
  UpdateAnswer,
  VardelStatus,
} from './types';

export const HEARTBEAT_PERIOD_MS = 3000;
export const PATH_SCAN_NEEDS_HOST = 'Local path scan requires the native desktop runtime.';
export const PATH_SCAN_FAILED = 'Failed to scan local path';
export const NEEDS_HOST = 'This needs the native desktop runtime.';
/** How often a running folder scan is asked how far it got. */
export const JOB_POLL_MS = 750;
/** Polls that may fail in a row (a busy host) before watching a folder scan gives up. */
const JOB_POLL_MISSES = 3;

const SECOND = 1000;

// Time-outs by what the host does for the call. Quick answers from memory or one small file
// get half a minute; work on files of up to 32 MiB (sealing, restoring, shredding, the two
// console tools of the audit) two minutes; an upload of such a file and the cloud relay's
// own 20 s five minutes; a folder sweep of up to 20 such files ten.
const QUICK = 30 * SECOND;
const FILE_WORK = 120 * SECOND;
const UPLOAD = 300 * SECOND;
const FOLDER_SWEEP = 600 * SECOND;

/** Every host route the page calls. */
export const HOST_ROUTES = {
  ping: { method: 'GET', path: '/api/local/ping', timeoutMs: 15 * SECOND, bare: true },
  heartbeat: { method: 'POST', path: '/api/local/heartbeat', timeoutMs: 10 * SECOND },
  scanUpload: { method: 'POST', path: '/api/local/scan-upload', timeoutMs: UPLOAD },
  // A job only starts or stops here; the work runs on the host after the answer.
  scanJobs: { method: 'POST', path: '/api/local/scan-jobs', timeoutMs: QUICK },
  listScanJobs: { method: 'GET', path: '/api/local/scan-jobs', timeoutMs: QUICK },
  scanJob: { method: 'GET', path: '/api/local/scan-jobs/', timeoutMs: QUICK },
  cancelScanJob: { method: 'POST', path: '/api/local/scan-jobs/', timeoutMs: QUICK },
  exclusions: { method: 'GET', path: '/api/local/exclusions', timeoutMs: QUICK },
  changeExclusions: { method: 'POST', path: '/api/local/exclusions', timeoutMs: QUICK },
  allowList: { method: 'GET', path: '/api/local/allowlist', timeoutMs: QUICK },
  changeAllowList: { method: 'POST', path: '/api/local/allowlist', timeoutMs: QUICK },
  scanDismiss: { method: 'POST', path: '/api/local/scan-dismiss', timeoutMs: QUICK },
  scanDownloads: { method: 'POST', path: '/api/local/scan-downloads', timeoutMs: FOLDER_SWEEP },
  scanPath: { method: 'POST', path: '/api/local/scan-path', timeoutMs: FOLDER_SWEEP },
  systemAudit: { method: 'GET', path: '/api/local/system-audit', timeoutMs: FILE_WORK },
  openFolder: { method: 'POST', path: '/api/local/open-folder', timeoutMs: QUICK },
  listQuarantine: { method: 'GET', path: '/api/local/quarantine', timeoutMs: QUICK },
  quarantine: { method: 'POST', path: '/api/local/quarantine', timeoutMs: FILE_WORK },
  restore: { method: 'POST', path: '/api/local/quarantine/restore', timeoutMs: FILE_WORK },
  shred: { method: 'POST', path: '/api/local/quarantine/delete', timeoutMs: FILE_WORK },
  exportReport: { method: 'GET', path: '/api/local/quarantine/export', timeoutMs: QUICK },
  state: { method: 'GET', path: '/api/local/state', timeoutMs: QUICK },
  toggleGuard: { method: 'POST', path: '/api/local/vardel/toggle', timeoutMs: QUICK },
  // The host's own update query may take 8 s.
  updaterCheck: { method: 'GET', path: '/api/local/updater/check', timeoutMs: QUICK },
  // Shreds every container of the vault.
  eraseData: { method: 'POST', path: '/api/local/erase-data', timeoutMs: FILE_WORK },
  openExternal: { method: 'POST', path: '/api/local/open-external', timeoutMs: QUICK },
  urlPrecheck: { method: 'POST', path: '/api/local/url-precheck', timeoutMs: QUICK },
  cloudDetonate: { method: 'POST', path: '/api/local/cloud-detonate', timeoutMs: UPLOAD },
  events: { method: 'GET', path: '/api/local/events', timeoutMs: QUICK },
} as const satisfies Record<string, HostRoute>;

export interface ClientDeps {
  fetch: typeof fetch;
  now: () => Date;
  setInterval: (callback: () => void, ms: number) => unknown;
  setTimeout: (callback: () => void, ms: number) => unknown;
  clearTimeout: (handle: unknown) => void;
  /** Opens a link in a new browsing context without opener or referrer. */
  openWindow: (url: string) => void;
  launchToken: LaunchTokenStore;
}

/**
 * What became of a hand-over to the system browser or file manager: done, impossible without
 * the desktop host, refused by the host (with its reason), or no answer from the host at all.
 */
export type HandOver =
  | { ok: true; folder?: string }
  | { ok: false; why: 'needsHost' | 'unreachable' }
  | { ok: false; why: 'refused'; reason: string };

function handOverFailure(e: unknown): HandOver {
  if (isHostFailure(e, 'status')) return { ok: false, why: 'refused', reason: e.reason };
  return { ok: false, why: 'unreachable' };
}

const ANY_FAILURE: readonly FailureKind[] = ['network', 'status', 'unreadable'];

/** A success whose body is not JSON reads as no answer, for the calls that treat it so. */
async function answerOrNothing(call: Promise<unknown>): Promise<unknown> {
  try {
    return await call;
  } catch (e) {
    if (isHostFailure(e, 'unreadable')) return undefined;
    throw e;
  }
}

function objectAnswer(answer: unknown): Record<string, unknown> {
  if (!isObject(answer)) throw new HostFailure('unreadable', 'The answer is not a JSON object.');
  return answer;
}

/** The rule the vault entry names: the first hit's, else the generic static one. */
const matchedRuleOf = (result: LocalAvScanResult): string => result.yara_hits[0]?.rule_id ?? 'CV_STATIC_SUSPICIOUS';

/**
 * The page's only way to the host. The mode is fixed by one ping at start-up: in host mode
 * every operation goes to /api/local/, otherwise the in-page substitutes answer, and several
 * operations fall back to them when the host fails in the ways the operation names.
 */
export class LocalApiClient {
  private native = false;
  private heartbeatStarted = false;
  private readonly livenessListeners: ((answering: boolean) => void)[] = [];
  private readonly transport: HostTransport;
  private readonly inPage = new InPageSubstitutes();

  constructor(private readonly deps: ClientDeps) {
    this.transport = new HostTransport(deps);
  }

  get isNative(): boolean {
    return this.native;
  }

  /**
   * Pings the host once, with the launch token when one is known. Any failure leaves the page in
   * in-page mode for good; a reply with `native` false still hands over its token and starts
   * the heartbeat. A `launchToken` in the reply replaces the known one.
   */
  async connect(): Promise<boolean> {
    this.transport.launchToken = this.deps.launchToken.load();
    let answer: unknown;
    try {
      answer = await this.transport.request(HOST_ROUTES.ping);
    } catch {
      return this.native;
    }
    const ping = isObject(answer) ? answer : {};
    this.native = ping.native === true;
    if (typeof ping.launchToken === 'string') {
      this.transport.launchToken = ping.launchToken;
      this.deps.launchToken.save(ping.launchToken);
    }
    if (!this.heartbeatStarted) {
      this.heartbeatStarted = true;
      // Beats go out in in-page mode too: a host that answered the ping still wants to know.
      this.deps.setInterval(() => void this.beat(), HEARTBEAT_PERIOD_MS);
    }
    return this.native;
  }

  /** Hears after every beat whether the host answered it. */
  onLiveness(listener: (answering: boolean) => void): void {
    this.livenessListeners.push(listener);
  }

  private async beat(): Promise<void> {
    let answering = true;
    try {
      await this.transport.request(HOST_ROUTES.heartbeat);
    } catch (e) {
      // An error status is still an answer: the host is there, only the beat was refused.
      answering = isHostFailure(e, 'status', 'unreadable');
    }
    for (const listener of this.livenessListeners) listener(answering);
  }

  /**
   * In host mode asks the host; the in-page substitute answers in in-page mode and for the
   * failures named in `inPageOn`. Other failures reject.
   */
  private async hostOrInPage<T>(
    host: () => Promise<T>,
    inPage: () => T | Promise<T>,
    inPageOn: readonly FailureKind[] = ANY_FAILURE,
  ): Promise<T> {
    if (!this.native) return inPage();
    try {
      return await host();
    } catch (e) {
      if (isHostFailure(e) && inPageOn.includes(e.kind)) return inPage();
      throw e;
    }
  }

  /** A call whose answer nobody reads: sent in host mode only, its failures ignored. */
  private async tell(route: HostRoute, body?: object): Promise<void> {
    if (this.native) await this.send(route, body);
  }

  private async send(route: HostRoute, body?: object): Promise<void> {
    try {
      await this.transport.request(route, body);
    } catch {
      // Nothing to show: a missed beat is followed by the next, the other calls are advisory.
    }
  }

  private request(route: HostRoute, body?: object): Promise<unknown> {
    return this.transport.request(route, body);
  }

  /**
   * Without a host result the in-page engine answers; it rejects only when a picked file cannot
   * be read for that. The host takes the file as the raw body, named in the query: a picked file
   * goes as it is, so the browser streams it from disk instead of copying it through the page.
   */
  scanFile(name: string, content: Uint8Array | Blob): Promise<LocalAvScanResult> {
    const route = {
      ...HOST_ROUTES.scanUpload,
      path: `${HOST_ROUTES.scanUpload.path}?name=${encodeURIComponent(name)}`,
    };
    return this.hostOrInPage(
      async () => normalizeScanResult(objectAnswer(await this.request(route, content))),
      async () =>
        analyzeFile(name, isBlob(content) ? new Uint8Array(await content.arrayBuffer()) : content, {
          now: this.deps.now,
        }),
    );
  }

  private requireHost(): void {
    if (!this.native) throw new HostFailure('network', NEEDS_HOST);
  }

  private jobRoute(route: HostRoute, id: string, suffix = ''): HostRoute {
    return { ...route, path: `${route.path}${encodeURIComponent(id)}${suffix}` };
  }

  private async jobAnswer(call: Promise<unknown>): Promise<ScanJob> {
    const job = scanJobOf(await call);
    if (!job) throw new HostFailure('unreadable', 'The answer is not a scan job.');
    return job;
  }

  /**
   * Starts a folder scan on the host and gives its id. Like every call below, it rejects with
   * a `HostFailure`: in in-page mode at once, since only the host reads folders.
   */
  async startScanJob(request: ScanJobRequest): Promise<string> {
    this.requireHost();
    const answer = objectAnswer(await this.request(HOST_ROUTES.scanJobs, request));
    if (typeof answer.id !== 'string') throw new HostFailure('unreadable', 'The answer names no scan job.');
    return answer.id;
  }

  /** The job as it stands, with its findings and errors. */
  async scanJob(id: string): Promise<ScanJob> {
    this.requireHost();
    return this.jobAnswer(this.request(this.jobRoute(HOST_ROUTES.scanJob, id)));
  }

  /** Stops the job; what it found so far stays in the answer. */
  async cancelScanJob(id: string): Promise<ScanJob> {
    this.requireHost();
    return this.jobAnswer(this.request(this.jobRoute(HOST_ROUTES.cancelScanJob, id, '/cancel')));
  }

  /** The host's recent jobs, without their lists. */
  async listScanJobs(): Promise<ScanJob[]> {
    this.requireHost();
    const answer = await this.request(HOST_ROUTES.listScanJobs);
    return listOf(isObject(answer) ? answer.jobs : undefined)
      .map(scanJobOf)
      .filter((j): j is ScanJob => j !== null);
  }

  /**
   * Asks for the job every `JOB_POLL_MS` and hands each answer to `onUpdate` until the job
   * ends (resolving with its last state) or `signal` aborts (resolving with null). A missing
   * job rejects at once; other failures only after several polls in a row failed.
   */
  async watchScanJob(id: string, onUpdate: (job: ScanJob) => void, signal: AbortSignal): Promise<ScanJob | null> {
    let misses = 0;
    while (!signal.aborted) {
      let job: ScanJob;
      try {
        job = await this.scanJob(id);
        misses = 0;
      } catch (e) {
        if (!isHostFailure(e) || e.status === 404 || ++misses >= JOB_POLL_MISSES) throw e;
        await this.pause(JOB_POLL_MS, signal);
        continue;
      }
      if (signal.aborted) return null;
      onUpdate(job);
      if (job.state !== 'running') return job;
      await this.pause(JOB_POLL_MS, signal);
    }
    return null;
  }

  private pause(ms: number, signal: AbortSignal): Promise<void> {
    return new Promise((resolve) => {
      if (signal.aborted) return resolve();
      const stop = () => {
        this.deps.clearTimeout(timer);
        resolve();
      };
      const timer = this.deps.setTimeout(() => {
        signal.removeEventListener('abort', stop);
        resolve();
      }, ms);
      signal.addEventListener('abort', stop, { once: true });
    });
  }

  async exclusions(): Promise<Exclusions> {
    this.requireHost();
    return exclusionsOf(await this.request(HOST_ROUTES.exclusions));
  }

  /** Adds or removes one folder or extension; the host answers with the whole list. */
  async changeExclusion(op: 'add' | 'remove', item: { folder: string } | { extension: string }): Promise<Exclusions> {
    this.requireHost();
    return exclusionsOf(await this.request(HOST_ROUTES.changeExclusions, { op, ...item }));
  }

  async allowList(): Promise<AllowEntry[]> {
    this.requireHost();
    return allowListOf(await this.request(HOST_ROUTES.allowList));
  }

  /** Adds or removes one content hash; the host answers with the whole list. */
  async changeAllowList(op: 'add' | 'remove', sha256: string, filename = ''): Promise<AllowEntry[]> {
    this.requireHost();
    return allowListOf(await this.request(HOST_ROUTES.changeAllowList, { op, sha256, filename }));
  }

  /**
   * Hands one specimen to the host's cloud sandbox relay. Null in in-page mode, where there is
   * no relay; rejects when the host does not answer. Error statuses come back like successes,
   * so the caller can tell the user what the cloud or the relay said.
   */
  async cloudDetonate(specimen: SandboxSpecimen): Promise<SandboxReply | null> {
    if (!this.native) return null;
    const body: Record<string, string> = { filename: specimen.filename };
    if ('bytes' in specimen) body.base64 = bytesToBase64(specimen.bytes);
    else if ('localPath' in specimen) body.local_path = specimen.localPath;
    else body.content = specimen.content;
    try {
      return { ok: true, ...(await this.transport.reply(HOST_ROUTES.cloudDetonate, body)) };
    } catch (e) {
      if (isHostFailure(e, 'status')) return { ok: false, status: e.status, answer: e.answer };
      if (isHostFailure(e, 'unreadable')) return { ok: true, status: e.status, answer: undefined };
      throw e;
    }
  }

  dismissFinding(sha256: string, reason: string): Promise<void> {
    return this.tell(HOST_ROUTES.scanDismiss, { sha256, reason });
  }

  /** The host's Downloads and Desktop sweep, or null when there is no host answer to use. */
  scanDownloads(): Promise<LocalAvScanResult[] | null> {
    return this.hostOrInPage(
      async () => scanResultsOf(await this.request(HOST_ROUTES.scanDownloads)),
      () => null,
    );
  }

  /** Rejects with a text the path form shows as it is. */
  async scanPath(path: string): Promise<LocalAvScanResult[]> {
    if (!this.native) throw new Error(PATH_SCAN_NEEDS_HOST);
    try {
      return scanResultsOf(await this.request(HOST_ROUTES.scanPath, { path }));
    } catch (e) {
      if (isHostFailure(e, 'status')) throw new Error(e.reason || PATH_SCAN_FAILED);
      throw e;
    }
  }

  runAudit(): Promise<AuditResult | null> {
    return this.hostOrInPage(
      async () => auditOf(await this.request(HOST_ROUTES.systemAudit)),
      () => null,
    );
  }

  /** Only the host can open a folder; the answer names the folder it handed over. */
  async openFolder(target: FolderTarget): Promise<HandOver> {
    if (!this.native) return { ok: false, why: 'needsHost' };
    try {
      const answer = await answerOrNothing(this.request(HOST_ROUTES.openFolder, { target }));
      const folder = isObject(answer) && typeof answer.opened === 'string' ? answer.opened : undefined;
      return folder === undefined ? { ok: true } : { ok: true, folder };
    } catch (e) {
      return handOverFailure(e);
    }
  }

  listQuarantine(): Promise<QuarantineEntry[]> {
    return this.hostOrInPage(
      async () => listOf(await answerOrNothing(this.request(HOST_ROUTES.listQuarantine))),
      () => this.inPage.listVault(),
    );
  }

  /**
   * The vault after the intake: the host's whole list, or the in-page one when the host does
   * not answer. A refusal of the host (a file outside the places it may move files from, say)
   * rejects with the host's reason: nothing is recorded in the page as if it had been moved.
   */
  quarantineResult(result: LocalAvScanResult): Promise<QuarantineEntry[]> {
    const matchedRule = matchedRuleOf(result);
    const body = {
      filename: result.filename,
      local_path: result.local_path ?? '',
      sha256: result.sha256,
      md5: result.md5,
      risk_score: result.risk_score,
      verdict: result.verdict,
      matched_rule: matchedRule,
      size_bytes: result.size_bytes,
      // A name that is not UTF-8 reaches the page repaired; the host finds the file by its bytes.
      ...(result.local_path_base64 ? { local_path_base64: result.local_path_base64 } : {}),
    };
    return this.hostOrInPage(
      async () => listOf(await answerOrNothing(this.request(HOST_ROUTES.quarantine, body))),
      () => this.inPage.quarantine(result, matchedRule, this.deps.now()),
      ['network', 'unreadable'],
    );
  }

  /** Rejects when the host does not answer; an error status drops the in-page entry instead. */
  restoreEntry(id: string): Promise<QuarantineEntry[]> {
    return this.leaveVault(HOST_ROUTES.restore, id);
  }

  /** As restore. */
  shredEntry(id: string): Promise<QuarantineEntry[]> {
    return this.leaveVault(HOST_ROUTES.shred, id);
  }

  private leaveVault(route: HostRoute, id: string): Promise<QuarantineEntry[]> {
    return this.hostOrInPage(
      async () => listOf(await answerOrNothing(this.request(route, { id }))),
      () => this.inPage.dropFromVault(id),
      ['status'],
    );
  }

  /** The vault report as text, indented by two spaces. Rejects when the host does not answer. */
  exportReport(): Promise<string> {
    return this.hostOrInPage(
      async () => JSON.stringify(await this.request(HOST_ROUTES.exportReport), null, 2),
      () => this.inPage.report(this.deps.now()),
      ['status'],
    );
  }

  /**
   * The guard switches, what the host repaired at start-up and the scan history it keeps
   * (newest first), from one state answer; the in-page engine has nothing to repair and no
   * kept history.
   */
  readStartupState(): Promise<{
    guardStatus: VardelStatus | null;
    notice: string;
    savedHistory: LocalAvScanResult[];
  }> {
    return this.hostOrInPage(
      async () => {
        const answer = await this.request(HOST_ROUTES.state);
        return {
          guardStatus: guardStatusOf(answer),
          notice: startupNoticeOf(answer),
          savedHistory: isObject(answer) ? scanResultsOf(answer.scanHistory) : [],
        };
      },
      () => ({ guardStatus: this.inPage.guardStatus(), notice: '', savedHistory: [] }),
    );
  }

  /** The guard switches; null when the host answered without them. */
  readGuardStatus(): Promise<VardelStatus | null> {
    return this.hostOrInPage(
      async () => guardStatusOf(await this.request(HOST_ROUTES.state)),
      () => this.inPage.guardStatus(),
    );
  }

  /** Rejects when the host does not answer; an error status flips the in-page switch instead. */
  toggleGuard(key: string): Promise<VardelStatus> {
    return this.hostOrInPage(
      async () => (await this.request(HOST_ROUTES.toggleGuard, { key })) as VardelStatus,
      () => this.inPage.toggleGuard(key),
      ['status'],
    );
  }

  /**
   * Real-time protection's events after `after` and what it watches now. Null in in-page mode,
   * where nothing watches any folder, and whenever the host gives no usable answer.
   */
  async guardActivity(after: number): Promise<GuardActivity | null> {
    if (!this.native) return null;
    try {
      const route = {
        ...HOST_ROUTES.events,
        path: `${HOST_ROUTES.events.path}?after=${Math.max(0, Math.floor(after))}`,
      };
      return guardActivityOf(await this.request(route));
    } catch {
      return null;
    }
  }

  /** Rejects when the host does not answer; an error status gives the in-page answer. */
  checkUpdates(): Promise<UpdateAnswer> {
    return this.hostOrInPage(
      async () => (await this.request(HOST_ROUTES.updaterCheck)) as UpdateAnswer,
      () => this.inPage.updateAnswer(),
      ['status'],
    );
  }

  /** The page clears its own copies whatever the host did. */
  async eraseData(): Promise<void> {
    await this.tell(HOST_ROUTES.eraseData);
    this.inPage.erase();
  }

  /** The host opens the system browser; without one the page opens a new tab itself. */
  async openExternal(url: string): Promise<HandOver> {
    if (!this.native) {
      this.deps.openWindow(url);
      return { ok: true };
    }
    try {
      await answerOrNothing(this.request(HOST_ROUTES.openExternal, { url }));
      return { ok: true };
    } catch (e) {
      return handOverFailure(e);
    }
  }

  /** Never rejects: without a host verdict the in-page pre-check answers. */
  precheckLink(text: string): Promise<ClipboardUrlVerdict> {
    return this.hostOrInPage(
      async () =>
        objectAnswer(await this.request(HOST_ROUTES.urlPrecheck, { url: text })) as unknown as ClipboardUrlVerdict,
      () => precheckLink(text),
    );
  }
}

export function browserClientDeps(): ClientDeps {
  return {
    fetch: (input, init) => globalThis.fetch(input, init),
    now: () => new Date(),
    setInterval: (callback, ms) => globalThis.setInterval(callback, ms),
    setTimeout: (callback, ms) => globalThis.setTimeout(callback, ms),
    clearTimeout: (handle) => globalThis.clearTimeout(handle as ReturnType<typeof setTimeout>),
    openWindow: (url) => {
      window.open(url, '_blank', 'noopener,noreferrer');
    },
    launchToken: sessionLaunchTokenStore(() => window),
  };
}
