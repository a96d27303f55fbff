import { describe, expect, it } from 'vitest';
import { guardStatusOf, normalizeScanResult } from './normalize';
import type { LocalAvScanResult } from './types';

describe('normalizeScanResult', () => {
  it('makes the four computed fields safe and passes everything else unchanged', () => {
    const r = normalizeScanResult({
      id: 'scan-x',
      yara_hits: null,
      static_indicators: 'none',
      shannon_entropy: '7.9',
      risk_score: null,
      local_path: '/home/u/Downloads/a.exe',
      extra: 1,
    });
    expect(r).toEqual({
      id: 'scan-x',
      yara_hits: [],
      static_indicators: [],
      shannon_entropy: 0,
      risk_score: 0,
      local_path: '/home/u/Downloads/a.exe',
      extra: 1,
    });
  });

  it('keeps well-formed values', () => {
    const result: LocalAvScanResult = {
      id: 'scan-0123456789ab',
      filename: 'invoice.pdf.exe',
      size_bytes: 42,
      sha256: '01'.repeat(32),
      md5: '02'.repeat(16),
      file_format: 'Windows PE Executable (MZ/PE32+)',
      shannon_entropy: 3.1,
      risk_score: 75,
      verdict: 'MALICIOUS',
      yara_hits: [{ rule_id: 'R', severity: 'CRITICAL', category: 'c', description: 'd', matched_offset: 0 }],
      static_indicators: [],
      scanned_at: '2026-11-17T09:00:00Z',
      engine_mode: 'host',
    };
    expect(normalizeScanResult(result)).toEqual(result);
  });
});

describe('guardStatusOf', () => {
  it.each([
    { answer: { vardel: { start_at_login: true }, scanHistory: [] }, want: { start_at_login: true } },
    { answer: { vardel: 'on' }, want: null },
    { answer: null, want: null },
  ])('reads $answer as $want', ({ answer, want }) => {
    expect(guardStatusOf(answer)).toEqual(want);
  });
});
