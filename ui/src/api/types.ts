import type { LocalAvScanResult } from '../engine/records';

export type {
  ClipboardUrlVerdict,
  LocalAvScanResult,
  QuarantineEntry,
  StaticIndicator,
  VardelStatus,
  YaraRuleHit,
} from '../engine/records';

export interface StartupItem {
  name: string;
  source?: string;
  status?: string;
  target: string;
}

export interface NetConnection {
  local: string;
  proto?: string;
  remote: string;
  state: string;
  /** The host's own socket, or the page's end of a connection to it (newer hosts only). */
  own?: boolean;
}

/** A place the host looked for startup entries: an XDG autostart folder or a registry Run key. */
export interface StartupSource {
  kind: string;
  location: string;
  found: boolean;
}

/** The host's machine audit; only the keys the interface reads are typed strictly. */
export interface AuditResult {
  arch?: string;
  os?: string;
  hostname?: string;
  hostsPath?: string;
  customHosts: string[];
  customHostsCount?: number;
  establishedCount?: number;
  listeningCount?: number;
  startupItems: StartupItem[];
  netConnections: NetConnection[];
  /** Every established and listening connection; absent from older hosts and the in-page audit. */
  connections?: NetConnection[];
  startupSources?: StartupSource[];
  /** The active hosts lines a stock system does not ship, and how many standard ones there are. */
  hostsCustomLines?: string[];
  hostsStandardCount?: number;
  [key: string]: unknown;
}

export interface UpdateAnswer {
  message?: string;
  rulePackVersion?: string;
  ruleCount?: number;
  [key: string]: unknown;
}

/** One automatic action or alert of real-time protection, as the events route sends it. */
export interface GuardEvent {
  seq: number;
  at: string;
  action: 'quarantined' | 'alert' | 'skipped' | 'failed' | string;
  path: string;
  fileName: string;
  guard?: string;
  verdict?: string;
  riskScore?: number;
  vaultId?: string;
  error?: string;
  /** A link the clipboard guard rated; such events name no file. */
  url?: string;
}

/** What real-time protection does right now: the folders it watches and its last event. */
export interface GuardRuntime {
  running: boolean;
  folders: { path: string; watching: boolean; error?: string }[];
  lastEvent: GuardEvent | null;
  /** The clipboard link guard: whether this system has a clipboard to watch, and why not. */
  clipboard: { available: boolean; running: boolean; reason?: string };
  /** The start-at-login entry as it is on disk or in the registry now; absent without a host. */
  startAtLogin?: { present: boolean; where: string };
}

/** One answer of the events route: the events after the number asked for, oldest first. */
export interface GuardActivity {
  events: GuardEvent[];
  lastSeq: number;
  guard: GuardRuntime;
}

export type GuardKey = 'downloads' | 'clipboard' | 'macro' | 'double_ext' | 'start_at_login';

export type FolderTarget = 'downloads' | 'quarantine';

export interface ReconDossier {
  target: string;
  riskScore: number;
  verdict: string;
  asn: string;
  ip: string;
  tlsSummary: string;
  signals: string[];
}

export interface Topic {
  id: string;
  title: string;
  category: string;
  author: string;
  repliesCount: number;
  viewsCount: number;
  createdAt: string;
  content: string;
  excerpt: string;
}

export interface SignedInUser {
  nickname?: string;
  email?: string;
  [key: string]: unknown;
}

/** One specimen for the cloud sandbox relay: the bytes, a file the host reads, or a text. */
export type SandboxSpecimen =
  | { filename: string; bytes: Uint8Array }
  | { filename: string; localPath: string }
  | { filename: string; content: string };

/** Where the bytes of a result can still be found when the user asks for a cloud run. */
export type SandboxSource = { kind: 'file'; read: () => Promise<ArrayBuffer> } | { kind: 'text'; content: string };

/** The relay's reply as it came: the cloud's status (or the relay's own) and its JSON body. */
export interface SandboxReply {
  ok: boolean;
  status: number;
  answer: unknown;
}

export type ScanJobState = 'running' | 'done' | 'cancelled' | 'failed';

/** Files a folder scan passed over, by reason. */
export interface ScanJobSkipped {
  excluded: number;
  notRegular: number;
  tooLarge: number;
  unreadable: number;
  unchanged: number;
  /** Content on the allow-list (newer hosts). */
  allowed: number;
}

/** One folder scan as the host reports it; the two lists are absent from the job list. */
export interface ScanJob {
  id: string;
  state: ScanJobState | string;
  paths: string[];
  recursive: boolean;
  fullRescan: boolean;
  filesFound: number;
  filesDone: number;
  bytesDone: number;
  currentPath: string;
  startedAt: string;
  elapsedMs: number;
  skipped: ScanJobSkipped;
  errorCount: number;
  findingCount: number;
  errors: { path: string; error: string }[];
  findings: LocalAvScanResult[];
}

export interface ScanJobRequest {
  paths: string[];
  recursive: boolean;
  fullRescan: boolean;
}

/** Folders (path prefixes) and file extensions every scan passes over. */
export interface Exclusions {
  folders: string[];
  extensions: string[];
}

/** Content the user chose to keep: scans report it as allowed, never as a finding. */
export interface AllowEntry {
  sha256: string;
  filename: string;
  addedAt: string;
  /** "restored by the user" or "allowed from a result". */
  how: string;
}
