import { browserDigest, toHex, type Digest } from './analyzeFile';
import type { LocalAvScanResult } from './records';
import { SPECIMENS } from './specimens';

/** Each built-in sample's file name with the SHA-256 of its payload. */
export type SampleDigests = ReadonlyMap<string, string>;

/** Empty where the page has no digest (a non-secure origin): then nothing is recognised. */
export async function sampleDigests(digest: Digest | null = browserDigest()): Promise<SampleDigests> {
  const map = new Map<string, string>();
  if (!digest) return map;
  const utf8 = new TextEncoder();
  for (const s of SPECIMENS) map.set(s.filename, toHex(await digest(utf8.encode(s.payload))));
  return map;
}

/**
 * Marks the results of the built-in samples in a list the host kept. A sample is known by its
 * name and its content together, and it never comes from disk, so a user's own file that only
 * shares a name (or only the content) stays the user's.
 */
export function markSamples(results: readonly LocalAvScanResult[], digests: SampleDigests): LocalAvScanResult[] {
  return results.map((r) => (!r.local_path && digests.get(r.filename) === r.sha256 ? { ...r, sample: true } : r));
}
