import { ENGINE_MODE_TEXT } from '../engine/constants';
import type { LocalAvScanResult } from '../engine/records';

export const DEMONSTRATION_ID = 'scan-initial';

/**
 * What the scan workbench shows before any scan and again after local data is erased; marked
 * as a sample, since no file of the user's was scanned.
 */
export function demonstrationResult(loadedAt: Date): LocalAvScanResult {
  return {
    id: DEMONSTRATION_ID,
    filename: 'Q4_Bonus_Schedule_2026.pdf.exe',
    size_bytes: 98,
    sha256: '8f434346648f6b96df89dda901c5176b10a6d83961dd3c1ac88b59b2dc327aa4',
    md5: '5d41402abc4b2a76b9719d911017c592',
    file_format: 'Windows PE Executable (MZ/PE32+)',
    shannon_entropy: 4.52,
    risk_score: 100,
    verdict: 'MALICIOUS',
    yara_hits: [
      {
        rule_id: 'CV_YARA_DOUBLE_EXT_OR_RTLO_TRAP',
        severity: 'CRITICAL',
        category: 'Office Phishing Spoof',
        description: 'Disguised double file extension (.pdf.exe) or Unicode Right-to-Left Override (U+202E).',
        matched_offset: 0,
      },
      {
        rule_id: 'CV_YARA_PROCESS_INJECTION_IMPORTS',
        severity: 'CRITICAL',
        category: 'Memory Injection',
        description:
          'Binary imports remote process memory injection APIs (VirtualAllocEx, WriteProcessMemory, CreateRemoteThread).',
        matched_offset: 0,
      },
    ],
    static_indicators: [],
    scanned_at: loadedAt.toISOString(),
    engine_mode: ENGINE_MODE_TEXT,
    sample: true,
  };
}

/** A Punycode lookalike of a software maker's host under ".top", with a reset-lure path. */
export const DEMONSTRATION_LINK = 'https://xn--micrsoft-4ya.top/office365-reset';

export const SAMPLE_HANDLE = '@support_desk_verify_official';

/** The summary is composed at draw time from the words that matched, in the language on show. */
export interface HandleVerdict {
  score: number;
  verdict: string;
  matched: readonly string[];
}

export const SAMPLE_HANDLE_VERDICT: HandleVerdict = {
  score: 84,
  verdict: 'HIGH_RISK_IMPERSONATOR',
  matched: ['support', 'verify'],
};
