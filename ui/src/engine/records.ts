// Wire records shared by the host's replies and the in-page engine. Field names are the
// host's JSON keys, so a record passes between the two without renaming.

export type Verdict = 'CLEAN' | 'SUSPICIOUS' | 'MALICIOUS';

export interface YaraRuleHit {
  rule_id: string;
  severity: string;
  category: string;
  description: string;
  matched_offset: number;
}

export interface StaticIndicator {
  indicator_type: string;
  label: string;
  detail: string;
  risk_weight: number;
}

export interface LocalAvScanResult {
  id: string;
  filename: string;
  local_path?: string;
  /** The path's raw bytes in Base64 when they are not UTF-8; sent back as they came. */
  local_path_base64?: string;
  size_bytes: number;
  sha256: string;
  md5: string;
  file_format: string;
  shannon_entropy: number;
  risk_score: number;
  // Host results carry whatever text the host chose; only the three words are produced here.
  verdict: string;
  yara_hits: YaraRuleHit[];
  static_indicators: StaticIndicator[];
  scanned_at: string;
  engine_mode: string;
  dismissed_reason?: string;
  from_clean_cache?: boolean;
  /** Present when the user put this content on the allow-list; the verdict stays the engine's. */
  allowed_by_user?: { how: string; allowed_at: string };
  /** Set by the page on results of the built-in samples and the demonstration; never sent. */
  sample?: boolean;
}

export interface QuarantineEntry {
  id: string;
  original_filename: string;
  original_path: string;
  sha256: string;
  md5: string;
  risk_score: number;
  verdict: string;
  matched_rule: string;
  encrypted_container: string;
  size_bytes: number;
  quarantined_at: string;
  status: string;
  /** "watcher" when real-time protection took the file by itself (newer hosts). */
  taken_by?: string;
  /** What became of the original: "moved", "recorded" (uploaded copy only) or "copied". */
  intake?: string;
  /** On the entry an intake made or found, in that intake's reply only. */
  outcome?: string;
}

export interface VardelStatus {
  downloads_watcher_active: boolean;
  clipboard_url_guard_active: boolean;
  office_macro_shield_active: boolean;
  double_ext_blocker_active: boolean;
  start_at_login?: boolean;
  /** Why the last switch of start at login was not done; only in that switch's answer. */
  start_at_login_error?: string;
  update_channel: string;
  watched_directories: string[];
  signature_version: string;
  total_rules_loaded: number;
  clean_cache_entries: number;
}

export interface ClipboardUrlVerdict {
  raw_url: string;
  normalized_host: string;
  risk_score: number;
  verdict: string;
  findings: string[];
}
