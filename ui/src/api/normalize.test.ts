import { describe, expect, it } from 'vitest';
import { guardStatusOf, normalizeScanResult } from './normalize';
import { HOST_RESULT } from './testing';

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
    expect(normalizeScanResult(HOST_RESULT)).toEqual(HOST_RESULT);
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
