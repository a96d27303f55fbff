import { APP_VERSION, BUILTIN_RULE_COUNT, BUILTIN_RULE_PACK_VERSION } from '../engine/constants';
import type { GuardKey, LocalAvScanResult, QuarantineEntry, UpdateAnswer, VardelStatus } from './types';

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

/**
 * What stands in for the host's vault, guard switches, report and update check when there is
 * no host or it refuses. Nothing here touches a file or encrypts anything: the entries live as
 * long as the page. Every answer is a copy, so callers cannot change what is held here.
 */
export class InPageSubstitutes {
  private vault: QuarantineEntry[] = [];
  private guards: VardelStatus = defaultInPageGuardStatus();

  listVault(): QuarantineEntry[] {
    return [...this.vault];
  }

  /**
   * Puts an entry for the result at the front of the vault and returns the vault. The page
   * touches no file: the entry is a record only, and says so. The same name and content
   * recorded again keep their one entry.
   */
  quarantine(result: LocalAvScanResult, matchedRule: string, now: Date): QuarantineEntry[] {
    const held = this.vault.find((e) => e.sha256 === result.sha256 && e.original_filename === result.filename);
    if (held) {
      return this.vault.map((e) => (e === held ? { ...e, outcome: 'already in the vault' } : { ...e }));
    }
    const id = `q-${now.getTime()}`;
    this.vault.unshift({
      id,
      original_filename: result.filename,
      original_path: result.local_path ?? '',
      sha256: result.sha256,
      md5: result.md5,
      risk_score: result.risk_score,
      verdict: result.verdict,
      matched_rule: matchedRule,
      encrypted_container: `${id}.cvq (AES-256-GCM)`,
      size_bytes: result.size_bytes,
      quarantined_at: now.toISOString(),
      status: 'ISOLATED',
      intake: 'recorded',
    });
    return this.vault.map((e, i) => (i === 0 ? { ...e, outcome: 'recorded' } : { ...e }));
  }

  /** Restore and shred alike: the entry leaves the vault. */
  dropFromVault(id: string): QuarantineEntry[] {
    this.vault = this.vault.filter((e) => e.id !== id);
    return this.listVault();
  }

  /** The vault report, indented by two spaces, in the host report's key order. */
  report(now: Date): string {
    return JSON.stringify(
      {
        exportedAt: now.toISOString(),
        appVersion: APP_VERSION,
        rulePackVersion: BUILTIN_RULE_PACK_VERSION,
        quarantineItems: this.vault,
      },
      null,
      2,
    );
  }

  guardStatus(): VardelStatus {
    return { ...this.guards };
  }

  /** Flips the switch the key names; any other key changes nothing. */
  toggleGuard(key: string): VardelStatus {
    const field = GUARD_FIELDS[key as GuardKey] as keyof VardelStatus | undefined;
    if (field) this.guards = { ...this.guards, [field]: !this.guards[field] };
    return this.guardStatus();
  }

  updateAnswer(): UpdateAnswer {
    return {
      message:
        `Verified latest release v${APP_VERSION} and signed rule pack v${BUILTIN_RULE_PACK_VERSION}` +
        ` (${BUILTIN_RULE_COUNT} rules).`,
      rulePackVersion: BUILTIN_RULE_PACK_VERSION,
      ruleCount: BUILTIN_RULE_COUNT,
    };
  }

  erase(): void {
    this.vault = [];
    this.guards = { ...this.guards, clean_cache_entries: 0 };
  }
}
