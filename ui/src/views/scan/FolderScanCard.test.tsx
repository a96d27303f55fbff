// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { HostFailure } from '../../api/request';
import { HOST_RESULT } from '../../api/testing';
import type { ScanJob, ScanJobRequest } from '../../api/types';
import type { Lang } from '../../i18n/labels';
import { byText, click, renderView, settle, submit, typeInto, type Rendered } from '../testing';
import type { ViewProps } from '../viewProps';
import { FolderScanCard, type FolderApi } from './FolderScanCard';
import type { ScanDeps } from './scanActions';

let view: Rendered | undefined;
afterEach(() => {
  view?.unmount();
  view = undefined;
});

const job = (patch: Partial<ScanJob>): ScanJob => ({
  id: 'j1',
  state: 'running',
  paths: ['/data'],
  recursive: true,
  fullRescan: false,
  filesFound: 5,
  filesDone: 2,
  bytesDone: 3 * 1024 * 1024,
  currentPath: '/data/deep/c.bin',
  startedAt: '2026-11-17T08:00:00Z',
  elapsedMs: 4000,
  skipped: { excluded: 0, notRegular: 0, tooLarge: 0, unreadable: 0, unchanged: 0, allowed: 0 },
  errorCount: 0,
  findingCount: 0,
  errors: [],
  findings: [],
  ...patch,
});

/** A host stand-in whose watcher hands over each pushed job state until it aborts. */
function fakeHost(start: (r: ScanJobRequest) => Promise<string> = async () => 'j1') {
  const calls: { started: ScanJobRequest[]; cancelled: string[] } = { started: [], cancelled: [] };
  let push: (j: ScanJob) => void = () => {};
  let signal: AbortSignal | undefined;
  const api: FolderApi = {
    startScanJob: (r) => {
      calls.started.push(r);
      return start(r);
    },
    watchScanJob: (_id, onUpdate, s) => {
      signal = s;
      push = onUpdate;
      return new Promise((resolve) => s.addEventListener('abort', () => resolve(null)));
    },
    cancelScanJob: async (id) => {
      calls.cancelled.push(id);
      return job({ state: 'cancelled' });
    },
    listScanJobs: async () => [],
  };
  const pushJob = (j: ScanJob) => act(() => push(j));
  return { api, calls, pushJob, signal: () => signal };
}

function renderCard(api: FolderApi, native: boolean, language: Lang = 'en') {
  const deps = { api: {}, dispatch: () => {}, language: () => language } as unknown as ScanDeps;
  const Card = (p: ViewProps) => <FolderScanCard state={p.state} dispatch={p.dispatch} api={api} deps={deps} />;
  view = renderView(Card, { native, language });
  return view;
}

const text = (v: Rendered, id: string) => v.host.querySelector(`[data-testid="${id}"]`)?.textContent;

describe('folder scan card', () => {
  it('starts a job with the switches, shows progress and findings live, cancels, and sums up', async () => {
    const host = fakeHost();
    const v = renderCard(host.api, true);
    typeInto(v.host.querySelector<HTMLInputElement>('#folder-scan-path')!, ' /data ');
    await click(v.host.querySelectorAll<HTMLInputElement>('input[type="checkbox"]')[1]!);
    await submit(v.host.querySelector('form')!);
    expect(host.calls.started).toEqual([{ paths: ['/data'], recursive: true, fullRescan: true }]);

    const eicar = { ...HOST_RESULT, filename: 'eicar.com', local_path: '/data/deep/eicar.com' };
    host.pushJob(job({ findingCount: 1, findings: [eicar] }));
    expect(text(v, 'folder-state')).toBe('Scanning…');
    expect(text(v, 'folder-files')).toBe('2 / 5 files');
    expect(text(v, 'folder-current')).toBe('/data/deep/c.bin');
    expect(v.host.querySelector('.folder-facts')?.textContent).toContain('3.0 MiB');
    // 4 s for 2 files, 3 to go.
    expect(v.host.querySelector('.folder-facts')?.textContent).toContain('0:06');
    expect(v.host.querySelector('[data-testid="folder-findings"]')?.textContent).toContain('/data/deep/eicar.com');
    expect(v.host.querySelector('[aria-live="polite"]')?.textContent).toBe('Scanning… 1 finding(s).');

    await click(byText(v.host, 'Cancel Scan'));
    expect(host.calls.cancelled).toEqual(['j1']);
    host.pushJob(
      job({
        state: 'cancelled',
        filesDone: 3,
        skipped: { excluded: 2, notRegular: 1, tooLarge: 0, unreadable: 1, unchanged: 0, allowed: 0 },
        errorCount: 1,
        errors: [{ path: '/data/locked', error: 'permission denied' }],
        findingCount: 1,
        findings: [eicar],
      }),
    );
    const summary = text(v, 'folder-summary')!;
    for (const part of [
      'Scanned3',
      'Skipped: Excluded2',
      'Skipped: Not a regular file1',
      'Skipped: Unreadable1',
      '/data/locked: permission denied',
    ]) {
      expect(summary).toContain(part);
    }
    expect(summary).not.toContain('Over the 32 MB cap');
    expect(v.host.querySelector('button.btn.danger')?.textContent).toBe('Quarantine');
  });

  it('stops watching when it leaves the page', async () => {
    const host = fakeHost();
    const v = renderCard(host.api, true);
    typeInto(v.host.querySelector<HTMLInputElement>('#folder-scan-path')!, '/data');
    await submit(v.host.querySelector('form')!);
    expect(host.signal()!.aborted).toBe(false);
    v.unmount();
    view = undefined;
    expect(host.signal()!.aborted).toBe(true);
  });

  it.each([
    {
      lang: 'zh' as const,
      failure: new HostFailure('status', 'x', 400, {}, 'path is required'),
      want: '本地服务拒绝了该请求：path is required',
    },
    {
      lang: 'en' as const,
      failure: new HostFailure('network', 'Failed to fetch'),
      want: 'The local service did not answer. Make sure Corvane Vardel is still running, then try again.',
    },
    { lang: 'zh' as const, failure: new HostFailure('unreadable', 'bad json', 200), want: '本地服务的应答无法读取。' },
  ])('tells a failed start in the user language ($lang, $failure.kind)', async ({ lang, failure, want }) => {
    const v = renderCard(fakeHost(() => Promise.reject(failure)).api, true, lang);
    typeInto(v.host.querySelector<HTMLInputElement>('#folder-scan-path')!, '/data');
    await submit(v.host.querySelector('form')!);
    await settle();
    expect(v.host.querySelector('[role="alert"]')?.textContent).toBe(want);
  });

  it('without the host says folder scans need it and offers no form', () => {
    const host = fakeHost();
    const v = renderCard(host.api, false, 'zh');
    expect(text(v, 'folder-needs-host')).toBe(
      '扫描文件夹需要 Corvane Vardel 桌面程序；当前为离线分析模式，无法读取任何文件夹。',
    );
    expect(v.host.querySelector('form')).toBeNull();
  });
});
