import { describe, expect, it } from 'vitest';
import { analyzeFile } from './analyzeFile';
import type { LocalAvScanResult } from './records';
import { markSamples, sampleDigests } from './samples';
import { SPECIMENS } from './specimens';

describe('recognising built-in sample results in a kept history', () => {
  it('marks a sample by its name and content, and nothing else', async () => {
    const digests = await sampleDigests();
    expect(digests.size).toBe(SPECIMENS.length);
    const eicar = SPECIMENS.find((s) => s.filename === 'eicar_com_verify.com')!;
    const bytes = new TextEncoder().encode(eicar.payload);
    const sample = await analyzeFile(eicar.filename, bytes);
    const renamed = await analyzeFile('eicar.com', bytes);
    const sameName = await analyzeFile(eicar.filename, new TextEncoder().encode('other'));
    const onDisk: LocalAvScanResult = { ...sample, local_path: '/home/u/Downloads/eicar_com_verify.com' };
    const marked = markSamples([sample, renamed, sameName, onDisk], digests);
    expect(marked.map((r) => r.sample === true)).toEqual([true, false, false, false]);
  });

  it('recognises nothing without a digest', async () => {
    const digests = await sampleDigests(null);
    const s = SPECIMENS[0]!;
    const r = await analyzeFile(s.filename, new TextEncoder().encode(s.payload), { digest: null });
    expect(markSamples([r], digests)[0]!.sample).toBeUndefined();
  });
});
