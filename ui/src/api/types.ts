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
}

/** What real-time protection does right now: the folders it watches and its last event. */
export interface GuardRuntime {
  running: boolean;
  folders: { path: string; watching: boolean; error?: string }[];
  lastEvent: GuardEvent | null;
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
