import { describe, expect, it } from 'vitest';
import { precheckLink } from './precheckLink';

const F = {
  puny: "IDN Punycode homograph prefix ('xn--') detected — lookalike domain spoofing.",
  http: 'Unencrypted HTTP transport (missing TLS cryptographic protection).',
  at: "Embedded userinfo '@' authority confusion trick in URI.",
  tld: 'High-abuse or file-extension lookalike TLD (.zip / .mov / .top / .icu).',
  lure: 'Credential-harvesting lure keyword in URL.',
  clean: 'No local Punycode homograph or credential-lure patterns detected.',
};

describe('precheckLink', () => {
  it.each([
    {
      input: 'https://xn--mcrosoft-7cb.top/office365-reset',
      score: 100,
      verdict: 'MALICIOUS',
      findings: [F.puny, F.tld, F.lure],
    },
    { input: 'http://user@example.com/', score: 85, verdict: 'MALICIOUS', findings: [F.http, F.at] },
    { input: 'https://user@example.com/', score: 60, verdict: 'MALICIOUS', findings: [F.at] },
    { input: 'mailto:someone@example.com', score: 0, verdict: 'CLEAN', findings: [F.clean] },
    { input: 'http://example.com', score: 25, verdict: 'SUSPICIOUS', findings: [F.http] },
    { input: 'HTTP://EXAMPLE.COM', score: 25, verdict: 'SUSPICIOUS', findings: [F.http] },
    { input: 'example.xyz/payroll-update', score: 85, verdict: 'MALICIOUS', findings: [F.tld, F.lure] },
    { input: 'https://example.com/a.tkz', score: 35, verdict: 'SUSPICIOUS', findings: [F.tld] },
    { input: 'https://example.com/', score: 0, verdict: 'CLEAN', findings: [F.clean] },
    { input: '', score: 0, verdict: 'CLEAN', findings: [F.clean] },
  ])('$input → $score $verdict', ({ input, score, verdict, findings }) => {
    const v = precheckLink(input);
    expect(v.risk_score).toBe(score);
    expect(v.verdict).toBe(verdict);
    expect(v.findings).toEqual(findings);
  });

  it('trims the input but keeps its case, and extracts no host', () => {
    const v = precheckLink('  HTTPS://Example.COM/Path  ');
    expect(v.raw_url).toBe('HTTPS://Example.COM/Path');
    expect(v.normalized_host).toBe('HTTPS://Example.COM/Path');
  });

  it('starts the scheme tests only at the trimmed start', () => {
    expect(precheckLink('  http://a.example  ').findings).toEqual([F.http]);
    expect(precheckLink('see http://a.example').findings).toEqual([F.clean]);
  });
});
