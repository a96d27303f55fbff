import SparkMD5 from 'spark-md5';
import { ENGINE_MODE_TEXT } from './constants';
import type { LocalAvScanResult, YaraRuleHit } from './records';
import { scoreToVerdict } from './verdict';

const TEXT_WINDOW_BYTES = 65536;

/** Used as the digest when the page runs somewhere without Web Crypto (a non-secure origin). */
export const PLACEHOLDER_SHA256 = '8f434346648f6b96df89dda901c5176b10a6d83961dd3c1ac88b59b2dc327aa4';

export const FORMAT_PE = 'Windows PE Executable (MZ/PE32+)';
export const FORMAT_ELF = 'Linux ELF Binary';
export const FORMAT_PDF = 'Adobe PDF Document';
export const FORMAT_OOXML = 'Microsoft Office OOXML Container';
export const FORMAT_ZIP = 'ZIP / Compressed Archive';
export const FORMAT_GENERIC = 'Generic Stream / Text / Script Payload';

const EICAR = 'X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*'.toLowerCase();

export type Digest = (bytes: Uint8Array) => Promise<ArrayBuffer>;

export function browserDigest(): Digest | null {
  const subtle = globalThis.crypto?.subtle;
  if (!subtle) return null;
  return (bytes) => subtle.digest('SHA-256', bytes as Uint8Array<ArrayBuffer>);
}

export function toHex(buffer: ArrayBuffer): string {
  return Array.from(new Uint8Array(buffer), (b) => b.toString(16).padStart(2, '0')).join('');
}

/** Shannon entropy in bits per byte, rounded to two decimals with halves going up. */
export function shannonEntropy(bytes: Uint8Array): number {
  if (bytes.length === 0) return 0;
  const counts = new Array<number>(256).fill(0);
  for (const b of bytes) counts[b] = (counts[b] ?? 0) + 1;
  let h = 0;
  for (const c of counts) {
    if (c === 0) continue;
    const p = c / bytes.length;
    h -= p * Math.log2(p);
  }
  return Math.floor(h * 100 + 0.5) / 100;
}

function startsWith(bytes: Uint8Array, prefix: number[]): boolean {
  return prefix.every((b, i) => bytes[i] === b);
}

export function detectFormat(bytes: Uint8Array, lowerName: string): string {
  const n = bytes.length;
  if (n >= 2 && startsWith(bytes, [0x4d, 0x5a])) return FORMAT_PE;
  if (n >= 4 && startsWith(bytes, [0x7f, 0x45, 0x4c, 0x46])) return FORMAT_ELF;
  // Five bytes are required although only four are compared: a bare "%PDF" is not a document.
  if (n >= 5 && startsWith(bytes, [0x25, 0x50, 0x44, 0x46])) return FORMAT_PDF;
  if (n >= 4 && startsWith(bytes, [0x50, 0x4b, 0x03, 0x04])) {
    const office = ['.docx', '.docm', '.xlsx', '.xlsm'].some((s) => lowerName.endsWith(s));
    return office ? FORMAT_OOXML : FORMAT_ZIP;
  }
  return FORMAT_GENERIC;
}

interface FileRule {
  id: string;
  severity: 'CRITICAL' | 'HIGH';
  category: string;
  description: string;
  /** Points added; null means the rule sets the score outright. */
  add: number | null;
  matches: (f: { name: string; lowerName: string; text: string; format: string }) => boolean;
}

const holdsAny = (text: string, needles: string[]) => needles.some((n) => text.includes(n));
const endsWithAny = (text: string, suffixes: string[]) => suffixes.some((s) => text.endsWith(s));

const FILE_RULES: FileRule[] = [
  {
    id: 'CV_YARA_EICAR_TEST_SIGNATURE',
    severity: 'CRITICAL',
    category: 'AV Verification',
    description: 'Matched standard EICAR antivirus verification test signature.',
    add: null,
    matches: (f) => f.text.includes(EICAR),
  },
  {
    id: 'CV_YARA_MAGIC_EXT_MISMATCH_PE',
    severity: 'CRITICAL',
    category: 'Header Spoofing',
    description: 'File claims to be a document/image, but magic bytes are a Windows MZ/PE executable.',
    add: 85,
    matches: (f) =>
      f.format === FORMAT_PE && endsWithAny(f.lowerName, ['.pdf', '.doc', '.docx', '.xls', '.xlsx', '.jpg', '.png']),
  },
  {
    id: 'CV_YARA_DOUBLE_EXT_OR_RTLO_TRAP',
    severity: 'CRITICAL',
    category: 'Office Phishing Spoof',
    description: 'Disguised double file extension or Unicode Right-to-Left Override (U+202E) detected.',
    add: 75,
    matches: (f) =>
      endsWithAny(f.lowerName, [
        '.pdf.exe',
        '.pdf.scr',
        '.pdf.lnk',
        '.docx.exe',
        '.xlsx.exe',
        '.jpg.exe',
        '.doc.js',
        '.pdf.bat',
      ]) || f.name.includes('\u202e'),
  },
  {
    id: 'CV_YARA_OFFICE_AUTOOPEN_MACRO',
    severity: 'HIGH',
    category: 'Weaponized Office Macro',
    description: 'Embedded VBA macro stream with automatic execution trigger (AutoOpen / Document_Open).',
    add: 65,
    matches: (f) => holdsAny(f.text, ['vbaproject.bin', 'autoopen', 'document_open']),
  },
  {
    id: 'CV_YARA_OFFICE_WSCRIPT_SHELL',
    severity: 'HIGH',
    category: 'Office Macro Dropper',
    description: 'Macro or script invokes WScript.Shell command execution.',
    add: 70,
    matches: (f) => holdsAny(f.text, ['wscript.shell', 'shell.application']),
  },
  {
    id: 'CV_YARA_PDF_ACTIVE_SCRIPT',
    severity: 'HIGH',
    category: 'PDF Exploit / Phishing',
    description: 'PDF dictionary contains active /JavaScript or /OpenAction trigger.',
    add: 60,
    matches: (f) => f.format === FORMAT_PDF && holdsAny(f.text, ['/javascript', '/openaction']),
  },
  {
    id: 'CV_YARA_PROCESS_INJECTION_IMPORTS',
    severity: 'CRITICAL',
    category: 'Memory Injection',
    description: 'Binary imports remote process memory injection APIs.',
    add: 80,
    matches: (f) => holdsAny(f.text, ['virtualallocex', 'writeprocessmemory', 'createremotethread']),
  },
  {
    id: 'CV_YARA_LOTL_POWERSHELL_STAGE',
    severity: 'HIGH',
    category: 'Script Dropper',
    description: 'Obfuscated or hidden-window PowerShell download cradle.',
    add: 70,
    matches: (f) => f.text.includes('powershell') && holdsAny(f.text, ['-enc', 'downloadstring', '-w hidden']),
  },
];

export interface AnalyzeOptions {
  /** SHA-256 implementation; defaults to Web Crypto, null forces the placeholder digest. */
  digest?: Digest | null;
  now?: () => Date;
}

/**
 * Judges a file inside the page with the eight built-in rules. Hashes and entropy cover every
 * byte; the rules read only the first 64 KiB, so the cost stays bounded for large files.
 */
export async function analyzeFile(
  name: string,
  bytes: Uint8Array,
  options: AnalyzeOptions = {},
): Promise<LocalAvScanResult> {
  const digest = options.digest === undefined ? browserDigest() : options.digest;
  const now = options.now ?? (() => new Date());

  const sha256 = digest ? toHex(await digest(bytes)) : PLACEHOLDER_SHA256;
  const md5 = SparkMD5.ArrayBuffer.hash(
    bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength) as ArrayBuffer,
  );
  const lowerName = name.toLowerCase();
  const format = detectFormat(bytes, lowerName);
  const text = new TextDecoder('utf-8').decode(bytes.subarray(0, TEXT_WINDOW_BYTES)).toLowerCase();

  let raw = 0;
  const hits: YaraRuleHit[] = [];
  for (const rule of FILE_RULES) {
    if (!rule.matches({ name, lowerName, text, format })) continue;
    raw = rule.add === null ? 100 : raw + rule.add;
    hits.push({
      rule_id: rule.id,
      severity: rule.severity,
      category: rule.category,
      description: rule.description,
      matched_offset: 0,
    });
  }
  const { score, verdict } = scoreToVerdict(raw);

  return {
    id: `scan-${sha256.slice(0, 12)}`,
    filename: name,
    size_bytes: bytes.length,
    sha256,
    md5,
    file_format: format,
    shannon_entropy: shannonEntropy(bytes),
    risk_score: score,
    verdict,
    yara_hits: hits,
    static_indicators: [],
    scanned_at: now().toISOString(),
    engine_mode: ENGINE_MODE_TEXT,
  };
}
