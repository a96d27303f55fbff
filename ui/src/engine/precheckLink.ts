import type { ClipboardUrlVerdict } from './records';
import { scoreToVerdict } from './verdict';

const CLEAN_FINDING = 'No local Punycode homograph or credential-lure patterns detected.';

const LINK_TESTS: { score: number; finding: string; fires: (lower: string) => boolean }[] = [
  {
    score: 65,
    finding: "IDN Punycode homograph prefix ('xn--') detected — lookalike domain spoofing.",
    fires: (s) => s.includes('xn--'),
  },
  {
    score: 25,
    finding: 'Unencrypted HTTP transport (missing TLS cryptographic protection).',
    fires: (s) => s.startsWith('http://'),
  },
  {
    score: 60,
    finding: "Embedded userinfo '@' authority confusion trick in URI.",
    fires: (s) => s.includes('@') && (s.startsWith('http://') || s.startsWith('https://')),
  },
  {
    score: 35,
    finding: 'High-abuse or file-extension lookalike TLD (.zip / .mov / .top / .icu).',
    fires: (s) => ['.zip', '.mov', '.top', '.xyz', '.icu', '.tk'].some((t) => s.includes(t)),
  },
  {
    score: 50,
    finding: 'Credential-harvesting lure keyword in URL.',
    fires: (s) =>
      ['login-verify', 'microsoft-auth', 'office365-reset', 'payroll-update', 'signin-verify'].some((k) =>
        s.includes(k),
      ),
  },
];

/** Rates link text by five fixed pattern tests; no host is extracted, nothing is fetched. */
export function precheckLink(text: string): ClipboardUrlVerdict {
  const trimmed = text.trim();
  const lower = trimmed.toLowerCase();
  let raw = 0;
  const findings: string[] = [];
  for (const test of LINK_TESTS) {
    if (!test.fires(lower)) continue;
    raw += test.score;
    findings.push(test.finding);
  }
  const { score, verdict } = scoreToVerdict(raw);
  return {
    raw_url: trimmed,
    normalized_host: trimmed,
    risk_score: score,
    verdict,
    findings: findings.length > 0 ? findings : [CLEAN_FINDING],
  };
}
