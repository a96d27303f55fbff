import { describe, expect, it } from 'vitest';
import { bytesToBase64 } from './base64';

describe('bytesToBase64', () => {
  // RFC 4648 section 10 test vectors.
  it.each([
    ['', ''],
    ['f', 'Zg=='],
    ['fo', 'Zm8='],
    ['foo', 'Zm9v'],
    ['foobar', 'Zm9vYmFy'],
  ])('encodes %j as %j', (input, want) => {
    expect(bytesToBase64(new TextEncoder().encode(input))).toBe(want);
  });

  it('matches Node for every byte value across several slices', () => {
    const bytes = new Uint8Array(3 * 32768 + 7);
    for (let i = 0; i < bytes.length; i++) bytes[i] = (i * 31 + (i >> 8)) & 0xff;
    expect(bytesToBase64(bytes)).toBe(Buffer.from(bytes).toString('base64'));
  });

  // Heavy: a few seconds on a quiet machine, several times that on a loaded one.
  it('converts 32 MiB without exhausting the argument limit', () => {
    const bytes = new Uint8Array(32 * 1024 * 1024).fill(0xab);
    const out = bytesToBase64(bytes);
    expect(out.length).toBe(Math.ceil(bytes.length / 3) * 4);
    expect(out.slice(0, 8)).toBe('q6urq6ur');
  }, 120_000);
});
