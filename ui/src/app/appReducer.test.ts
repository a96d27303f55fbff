import { describe, expect, it } from 'vitest';
import { analyzeFile } from '../engine/analyzeFile';
import type { LocalAvScanResult } from '../engine/records';
import { hasSandboxSource } from '../views/scan/sandboxSources';
import { addToHistory, appReducer, createInitialState } from './appReducer';

const LOADED = new Date('2026-11-17T08:00:00.000Z');
const result = (filename: string, extra: Partial<LocalAvScanResult> = {}): LocalAvScanResult => ({
  ...createInitialState(LOADED).currentResult,
  id: `scan-${filename}`,
  filename,
  ...extra,
});

describe('addToHistory', () => {
  it('moves a rescanned name to the top without a duplicate', () => {
    const history = [result('a'), result('b'), result('c')];
    const rescanned = result('b', { risk_score: 3 });
    expect(addToHistory(history, rescanned)).toEqual([rescanned, result('a'), result('c')]);
  });

  it('keeps twenty entries: a 21st name pushes out the oldest', () => {
    const history = Array.from({ length: 20 }, (_, i) => result(`f${i}`));
    const next = addToHistory(history, result('new'));
    expect(next).toHaveLength(20);
    expect(next[0]!.filename).toBe('new');
    expect(next.map((r) => r.filename)).not.toContain('f19');
  });
});

describe('appReducer', () => {
  const initial = createInitialState(LOADED);

  it('starts from the demonstration result stamped with the load time', async () => {
    expect(initial.scanHistory).toEqual([initial.currentResult]);
    expect(initial.currentResult.scanned_at).toBe('2026-11-17T08:00:00.000Z');
    // The demonstration result claims the in-page engine, so it must carry the same text.
    expect(initial.currentResult.engine_mode).toBe((await analyzeFile('x', new Uint8Array())).engine_mode);
    expect(initial.statusText).toBe('Corvane Vardel 本地 Vardel C++20 Engine 1.0.0 查杀引擎已就绪。');
    expect(initial.currentResult.sample).toBe(true);
    expect([initial.language, initial.theme]).toEqual(['zh', 'dark']);
    expect(createInitialState(LOADED, { language: 'en', theme: 'light' })).toMatchObject({
      language: 'en',
      theme: 'light',
    });
  });

  it('keeps the live region in the page language: English from the start, nothing left over after a switch', () => {
    expect(createInitialState(LOADED, { language: 'en', theme: 'dark' }).statusText).toBe(
      'Corvane Vardel local Vardel C++20 Engine 1.0.0 scan engine ready.',
    );
    const scanned = appReducer(initial, {
      type: 'statusTextSet',
      text: '已将 a.exe 加密移入 AES-256-GCM 隔离区 (.cvq)。',
    });
    expect(appReducer(scanned, { type: 'languageToggled' })).toMatchObject({ language: 'en', statusText: '' });
  });

  describe("the host's kept history at start-up", () => {
    const kept = [result('new.txt', { sample: undefined }), result('old.txt', { sample: undefined })];
    const loaded = (state: typeof initial, savedHistory: LocalAvScanResult[]) =>
      appReducer(state, {
        type: 'startupLoaded',
        quarantine: [],
        guardStatus: null,
        linkVerdict: { raw_url: '', normalized_host: '', risk_score: 0, verdict: 'CLEAN', findings: [] },
        audit: null,
        hostNotice: '',
        savedHistory,
      });

    it('replaces the demonstration, its newest entry becoming the report', () => {
      const s = loaded(initial, kept);
      expect(s.scanHistory).toBe(kept);
      expect(s.currentResult).toBe(kept[0]);
    });

    it('an empty one keeps the demonstration', () => {
      expect(loaded(initial, [])).toMatchObject({
        scanHistory: initial.scanHistory,
        currentResult: initial.currentResult,
      });
    });

    it('does not overwrite a scan made before it arrived', () => {
      const scanned = appReducer(initial, { type: 'fileScanned', result: result('mine.txt') });
      const s = loaded(scanned, kept);
      expect(s.scanHistory).toBe(scanned.scanHistory);
      expect(s.currentResult.filename).toBe('mine.txt');
    });
  });

  it('the engine-stopped state follows the heartbeat both ways', () => {
    const stopped = appReducer(initial, { type: 'hostAnswering', answering: false });
    expect(stopped.engineStopped).toBe(true);
    expect(appReducer(stopped, { type: 'hostAnswering', answering: false })).toBe(stopped);
    expect(appReducer(stopped, { type: 'hostAnswering', answering: true }).engineStopped).toBe(false);
  });

  it('applies a finished scan to result, history and status text', () => {
    const busy = appReducer({ ...initial, scanNotice: 'old' }, { type: 'scanStarted' });
    expect(busy).toMatchObject({ busy: true, scanNotice: '' });
    expect(appReducer(busy, { type: 'scanAborted', notice: 'n' })).toMatchObject({ busy: false, scanNotice: 'n' });
    const scanned = result('x.pdf', { verdict: 'SUSPICIOUS', risk_score: 40 });
    const done = appReducer({ ...busy, progress: 30 }, { type: 'fileScanned', result: scanned });
    expect(done).toMatchObject({
      busy: false,
      progress: 100,
      currentResult: scanned,
      statusText: 'x.pdf: SUSPICIOUS (40/100)',
    });
    expect(done.scanHistory.map((r) => r.filename)).toEqual(['x.pdf', 'Q4_Bonus_Schedule_2026.pdf.exe']);
  });

  it('takes the start-up loads, making a vault that is not a list empty', () => {
    const verdict = { raw_url: 'u', normalized_host: 'u', risk_score: 0, verdict: 'CLEAN', findings: [] };
    const next = appReducer(
      { ...initial, quarantine: [{ id: 'stale' } as never] },
      {
        type: 'startupLoaded',
        quarantine: null,
        guardStatus: null,
        linkVerdict: verdict,
        audit: null,
        hostNotice: 'The stored state could not be read.',
      },
    );
    expect(next.quarantine).toEqual([]);
    expect(next.linkVerdict).toBe(verdict);
    // The host's repair report stays until the user closes it.
    expect(next.hostNotice).toBe('The stored state could not be read.');
    expect(appReducer(next, { type: 'hostNoticeDismissed' }).hostNotice).toBe('');
  });

  it('keeps an earlier audit result when the start-up gives none', () => {
    const audit = { hostname: 'box', customHosts: [], startupItems: [], netConnections: [] };
    const verdict = { raw_url: 'u', normalized_host: 'u', risk_score: 0, verdict: 'CLEAN', findings: [] };
    const withAudit = { ...initial, auditResult: audit };
    expect(
      appReducer(withAudit, {
        type: 'startupLoaded',
        quarantine: [],
        guardStatus: null,
        linkVerdict: verdict,
        audit: null,
        hostNotice: '',
      }).auditResult,
    ).toBe(audit);
  });

  it.each([
    { topics: [{ id: 't' }], want: [{ id: 't' }] },
    { topics: { topics: [] }, want: [] },
  ])('sets topics $topics as $want', ({ topics, want }) => {
    expect(appReducer(initial, { type: 'topicsLoaded', topics }).topics).toEqual(want);
  });

  it('leaves the state untouched when the open dialog is requested again', () => {
    const open = appReducer(initial, { type: 'dialogOpened', dialog: 'quickInspect' });
    expect(open.openDialog).toBe('quickInspect');
    expect(appReducer(open, { type: 'dialogOpened', dialog: 'quickInspect' })).toBe(open);
    expect(appReducer(open, { type: 'dialogOpened', dialog: 'signIn' }).openDialog).toBe('signIn');
  });

  it('holds the sandbox sources of the results the workbench can still show, and no others', () => {
    const text = (content: string) => ({ kind: 'text' as const, content });
    let s = initial;
    for (let i = 0; i <= 20; i++) {
      s = appReducer(s, { type: 'fileScanned', result: result(`f${i}`), source: text(`c${i}`) });
    }
    // The 21st name pushed the first out of the history, and its source with it.
    expect(Object.keys(s.sandboxSources)).toHaveLength(20);
    expect(hasSandboxSource(result('f0'), s.sandboxSources)).toBe(false);
    expect(hasSandboxSource(result('f1'), s.sandboxSources)).toBe(true);

    // The report keeps showing the current result after an erase, so its source stays.
    s = appReducer(s, { type: 'localDataErased', guardStatus: null });
    expect(Object.values(s.sandboxSources)).toEqual([text('c20')]);

    s = appReducer(s, { type: 'listScanEnded', results: [result('a'), result('b')], sources: [text('ca')] });
    expect(Object.values(s.sandboxSources)).toEqual([text('ca')]);
    expect(hasSandboxSource(result('b'), s.sandboxSources)).toBe(false);
  });

  it('keeps view state across navigation', () => {
    const edited = appReducer(initial, { type: 'linkFieldChanged', value: 'https://a.example' });
    const away = appReducer(appReducer(edited, { type: 'navigate', view: 'COURSES' }), {
      type: 'navigate',
      view: 'SERVICES',
    });
    expect(away).toMatchObject({ activeView: 'SERVICES', linkField: 'https://a.example' });
  });
});
