import { describe, expect, it } from 'vitest';
import type { Action } from '../../app/appReducer';
import type { Lang } from '../../i18n/labels';
import { MAX_SCAN_BYTES, scanFiles, type ScannableFile } from './scanFiles';

function file(name: string, size: number, read: string[]): ScannableFile {
  return {
    name,
    size,
    arrayBuffer: async () => {
      read.push(name);
      return new ArrayBuffer(0);
    },
  };
}

function run(files: (read: string[]) => ScannableFile[], lang: Lang = 'zh', cannotScan = '') {
  const actions: Action[] = [];
  const read: string[] = [];
  const scanned: string[] = [];
  const handed: unknown[] = [];
  let inFlight = 0;
  const done = scanFiles(files(read), {
    dispatch: (a) => actions.push(a),
    language: () => lang,
    scanFile: async (name, content) => {
      // Files of one batch must never overlap.
      expect(inFlight).toBe(0);
      inFlight++;
      await new Promise((r) => setTimeout(r, 1));
      inFlight--;
      if (name === cannotScan) throw new DOMException('NotReadableError');
      scanned.push(name);
      handed.push(content);
      return { filename: name } as never;
    },
  });
  return { done, actions, read, scanned, handed };
}

describe('scanFiles', () => {
  it('scans a file of exactly the cap and skips one byte more, with a notice', async () => {
    const r = run((read) => [file('edge.bin', MAX_SCAN_BYTES, read), file('big.iso', MAX_SCAN_BYTES + 1, read)]);
    await r.done;
    expect(r.read).toEqual(['edge.bin']);
    expect(r.scanned).toEqual(['edge.bin']);
    expect(r.actions.at(-1)).toEqual({
      type: 'scanNoticeSet',
      notice: 'big.iso 超过本地 32 MB 扫描上限，请点击右侧“送入云端 Parlune 沙盒”进行分析。',
    });
  });

  it('writes the notice in the language of the moment', async () => {
    const r = run((read) => [file('big.iso', MAX_SCAN_BYTES + 1, read)], 'en');
    await r.done;
    expect(r.actions).toEqual([
      { type: 'scanNoticeSet', notice: 'big.iso exceeds the 32 MB local scan cap. Use Cloud Parlune Sandbox.' },
    ]);
  });

  it('scans a batch strictly in order, one at a time', async () => {
    const r = run((read) => ['a', 'b', 'c'].map((n) => file(n, 10, read)));
    await r.done;
    expect(r.scanned).toEqual(['a', 'b', 'c']);
    expect(r.actions.map((a) => a.type)).toEqual([
      'scanStarted',
      'fileScanned',
      'scanStarted',
      'fileScanned',
      'scanStarted',
      'fileScanned',
    ]);
  });

  it('skips a file that cannot be read, clears the busy flag and goes on', async () => {
    const r = run(
      (read) => [
        { name: 'gone.pdf', size: 10, arrayBuffer: () => Promise.reject(new DOMException('NotReadableError')) },
        file('next.txt', 10, read),
      ],
      'en',
    );
    await r.done;
    expect(r.scanned).toEqual(['next.txt']);
    expect(r.actions.slice(0, 2)).toEqual([
      { type: 'scanStarted' },
      { type: 'scanAborted', notice: 'gone.pdf could not be read and was skipped.' },
    ]);
  });

  it('hands a picked file on unread, and skips it with a notice when it cannot be scanned at all', async () => {
    const picked = new File(['MZ'], 'tool.exe');
    const r = run(() => [picked, new File(['x'], 'gone.pdf')], 'en', 'gone.pdf');
    await r.done;
    expect(r.handed).toHaveLength(1);
    expect(r.handed[0]).toBe(picked);
    expect(r.actions.map((a) => a.type)).toEqual(['scanStarted', 'fileScanned', 'scanStarted', 'scanAborted']);
    expect(r.actions.at(-1)).toEqual({ type: 'scanAborted', notice: 'gone.pdf could not be read and was skipped.' });
  });

  it('does nothing for an empty selection', async () => {
    const r = run(() => []);
    await r.done;
    expect(r.actions).toEqual([]);
  });
});
