import { describe, expect, it } from 'vitest';
import { LocalApiClient } from '../../api/client';
import { connectedClient, jsonReply, type fakeFetch } from '../../api/testing';
import type { LocalAvScanResult } from '../../api/types';
import { appReducer, createInitialState, type Action, type AppState } from '../../app/appReducer';
import { FORMAT_GENERIC, FORMAT_PDF, FORMAT_PE } from '../../engine/analyzeFile';
import { bytesToBase64 } from '../../engine/base64';
import { SPECIMENS } from '../../engine/specimens';
import type { Lang } from '../../i18n/labels';
import { formatEntropy } from './labels';
import { hasSandboxSource } from './sandboxSources';
import {
  allowCurrent,
  detonateInCloud,
  dismissCurrent,
  locateAndQuarantine,
  pathScan,
  quarantineCurrent,
  quickScan,
  scanSpecimen,
} from './scanActions';
import { scanFiles } from './scanFiles';

const NOW = new Date('2026-11-17T09:30:00.000Z');
const utf8 = (s: string) => new TextEncoder().encode(s);

/** A client in host mode (after a ping with `native` true) or in in-page mode. */
const client = (routes: Parameters<typeof fakeFetch>[0], native: boolean) => connectedClient(routes, native, NOW);

/** Applies every dispatched action to the real reducer, as the frame does. */
function workbench(api: LocalApiClient, lang: Lang = 'zh') {
  let state: AppState = { ...createInitialState(NOW), language: lang };
  const actions: Action[] = [];
  const deps = {
    api,
    dispatch: (a: Action) => {
      actions.push(a);
      state = appReducer(state, a);
    },
    language: () => state.language,
  };
  return { deps, actions, state: () => state };
}

function hostResult(filename: string, extra: Partial<LocalAvScanResult> = {}): LocalAvScanResult {
  return {
    id: `scan-${filename}`,
    filename,
    size_bytes: 3,
    sha256: 'ab'.repeat(32),
    md5: 'cd'.repeat(16),
    file_format: FORMAT_GENERIC,
    shannon_entropy: 1.5,
    risk_score: 0,
    verdict: 'CLEAN',
    yara_hits: [],
    static_indicators: [],
    scanned_at: NOW.toISOString(),
    engine_mode: 'host',
    ...extra,
  };
}

// What each specimen must give in the page; the payload is written to trigger exactly these rules.
const SPECIMEN_TABLE = [
  {
    name: 'Q4_Bonus_Schedule_2026.pdf.exe',
    format: FORMAT_PE,
    rules: ['CV_YARA_DOUBLE_EXT_OR_RTLO_TRAP', 'CV_YARA_PROCESS_INJECTION_IMPORTS', 'CV_YARA_LOTL_POWERSHELL_STAGE'],
    score: 100,
    tag: 'MALICIOUS',
  },
  {
    name: 'Vendor_Invoice_Remittance.docm',
    format: FORMAT_GENERIC,
    rules: ['CV_YARA_OFFICE_AUTOOPEN_MACRO', 'CV_YARA_OFFICE_WSCRIPT_SHELL', 'CV_YARA_LOTL_POWERSHELL_STAGE'],
    score: 100,
    tag: 'MALICIOUS',
  },
  {
    name: 'Disguised_Contract_HeaderSpoof.pdf',
    format: FORMAT_PE,
    rules: ['CV_YARA_MAGIC_EXT_MISMATCH_PE'],
    score: 85,
    tag: 'MALICIOUS',
  },
  {
    name: 'Board_Resolution_Wire_Transfer.pdf',
    format: FORMAT_PDF,
    rules: ['CV_YARA_PDF_ACTIVE_SCRIPT'],
    score: 60,
    tag: 'MALICIOUS',
  },
  {
    name: 'eicar_com_verify.com',
    format: FORMAT_GENERIC,
    rules: ['CV_YARA_EICAR_TEST_SIGNATURE'],
    score: 100,
    tag: 'MALICIOUS',
  },
  { name: 'Annual_Compliance_Policy_2026.pdf', format: FORMAT_PDF, rules: [], score: 0, tag: 'CLEAN' },
];

describe('quick scan', () => {
  // Nothing but the user's own folders is ever shown as found: the report and history stay,
  // the message says why there is nothing and what to do, in the language of that moment.
  it.each<{ title: string; routes: Parameters<typeof client>[0]; native: boolean; lang: Lang; message: RegExp }>([
    {
      title: 'without a host',
      routes: {},
      native: false,
      lang: 'zh',
      message: /^闪电查杀需要 Corvane Vardel 桌面程序/,
    },
    {
      title: 'with a host whose sweep finds nothing',
      routes: { 'POST /api/local/scan-downloads': jsonReply(200, []) },
      native: true,
      lang: 'en',
      message: /^No files in Downloads or Desktop\. /,
    },
    {
      title: 'with a host whose sweep fails',
      routes: { 'POST /api/local/scan-downloads': jsonReply(500, { error: 'boom' }) },
      native: true,
      lang: 'zh',
      message: /^本地服务未能完成下载目录与桌面扫描/,
    },
  ])('$title shows no results and says so', async ({ routes, native, lang, message }) => {
    const { api, requests } = await client(routes, native);
    const w = workbench(api, lang);
    const before = w.state();
    await quickScan(w.deps);
    const s = w.state();
    expect(s.busy).toBe(false);
    expect(s.currentResult).toBe(before.currentResult);
    expect(s.scanHistory).toBe(before.scanHistory);
    expect(s.quickScanMessage).toMatch(message);
    expect(s.statusText).toBe(s.quickScanMessage);
    expect(requests.filter((r) => r.url.startsWith('/api/local/scan-upload'))).toEqual([]);
  });

  it('a later scan clears the message', async () => {
    const { api } = await client({ 'POST /api/local/scan-downloads': jsonReply(200, []) }, true);
    const w = workbench(api);
    await quickScan(w.deps);
    expect(w.state().quickScanMessage).not.toBe('');
    w.deps.dispatch({ type: 'listScanStarted' });
    expect(w.state().quickScanMessage).toBe('');
  });

  it('with a sweep result replaces the whole history (no limit of twenty), re-reads the guards and reports the count', async () => {
    const swept = Array.from({ length: 25 }, (_, i) =>
      hostResult(`f${i}.txt`, { local_path: `/home/u/Downloads/f${i}.txt` }),
    );
    const { api } = await client(
      {
        'POST /api/local/scan-downloads': jsonReply(200, swept),
        'GET /api/local/state': jsonReply(200, { vardel: { clean_cache_entries: 25 } }),
      },
      true,
    );
    const w = workbench(api);
    await quickScan(w.deps);
    const s = w.state();
    expect(s.scanHistory).toHaveLength(25);
    expect(s.currentResult.filename).toBe('f0.txt');
    expect(s.guardStatus?.clean_cache_entries).toBe(25);
    expect(s.statusText).toBe('已完成本地下载目录与桌面扫描：共检测 25 个本地文件。');
    expect(s.coverageNote).toBe(
      '闪电查杀检查了 25 个文件：只看下载目录与桌面顶层最新的文件（最多 12 个，不含子文件夹）。要检查每一个文件，请使用“扫描文件夹”。',
    );
    expect(s.busy).toBe(false);
  });

  it('clears the path message when it starts', async () => {
    const { api } = await client({}, false);
    const w = workbench(api);
    w.deps.dispatch({ type: 'listScanEnded', results: [], pathMessage: 'old' });
    await quickScan(w.deps);
    expect(w.state().pathMessage).toBe('');
  });
});

describe('built-in specimens', () => {
  it.each(SPECIMEN_TABLE)(
    '$name scanned in the page gives $score $tag',
    async ({ name, format, rules, score, tag }) => {
      const specimen = SPECIMENS.find((s) => s.filename === name)!;
      expect(specimen.tag).toBe(tag);
      const { api } = await client({}, false);
      const w = workbench(api);
      await scanSpecimen(specimen, w.deps);
      const r = w.state().currentResult;
      expect([r.file_format, r.yara_hits.map((h) => h.rule_id), r.risk_score, r.verdict]).toEqual([
        format,
        rules,
        score,
        tag,
      ]);
      expect(w.state().statusText).toBe(`${name}: ${tag} (${score}/100)`);
    },
  );

  it('hold what their descriptions promise', () => {
    const byName = Object.fromEntries(SPECIMENS.map((s) => [s.filename, s.payload.toLowerCase()]));
    expect(byName['Q4_Bonus_Schedule_2026.pdf.exe']!.startsWith('mz\0\0\0\0')).toBe(true);
    expect(byName['Vendor_Invoice_Remittance.docm']!.startsWith('pk ')).toBe(true);
    expect(byName['Vendor_Invoice_Remittance.docm']).toContain('powershell downloadstring(');
    expect(byName['Disguised_Contract_HeaderSpoof.pdf']).toContain('this program cannot be run in dos mode');
    expect(byName['Board_Resolution_Wire_Transfer.pdf']).toMatch(
      /^%pdf-1\.7\n[\s\S]*app\.launchurl\('http:\/\/xn--[^']*\.top\/login-verify/,
    );
    expect(byName['Annual_Compliance_Policy_2026.pdf']!.startsWith('%pdf-1.7\n')).toBe(true);
  });
});

describe('path scan', () => {
  it('does nothing for a field of spaces', async () => {
    const { api } = await client({}, false);
    const w = workbench(api);
    await pathScan('   ', w.deps);
    expect(w.actions).toEqual([]);
  });

  it.each([
    {
      title: 'in-page mode',
      native: false,
      reply: undefined,
      want: 'Local path scan requires the native desktop runtime.',
    },
    {
      title: 'an error with its reason',
      native: true,
      reply: jsonReply(404, { error: 'path not found: /nope' }),
      want: 'path not found: /nope',
    },
    { title: 'an error without a reason', native: true, reply: jsonReply(500, {}), want: 'Failed to scan local path' },
    { title: 'a network failure', native: true, reply: 'network-error' as const, want: 'Failed to fetch' },
  ])('shows the failure text for $title', async ({ native, reply, want }) => {
    const { api } = await client(reply ? { 'POST /api/local/scan-path': reply } : {}, native);
    const w = workbench(api);
    const before = w.state().scanHistory;
    await pathScan(' /nope ', w.deps);
    expect(w.state()).toMatchObject({ pathMessage: want, busy: false, scanHistory: before });
  });

  it('falls back to its own text when the failure carries none', async () => {
    const { api } = await client({}, true);
    api.scanPath = async () => {
      throw new Error('');
    };
    const w = workbench(api);
    await pathScan('~/x', w.deps);
    expect(w.state().pathMessage).toBe('扫描指定路径失败');
  });

  it.each([
    { lang: 'zh' as const, want: '该目录下未找到可扫描的常规文件（或目录为空）。' },
    { lang: 'en' as const, want: 'No scannable files found in path.' },
  ])('reports an empty folder in the language of the moment ($lang)', async ({ lang, want }) => {
    const flip = { to: (): void => {} };
    const { api, requests } = await client(
      {
        'POST /api/local/scan-path': () => {
          // The language flips while the host works; the message follows the later one.
          flip.to();
          return jsonReply(200, []);
        },
      },
      true,
    );
    const w = workbench(api, lang === 'zh' ? 'en' : 'zh');
    flip.to = () => w.deps.dispatch({ type: 'languageToggled' });
    await pathScan('  ~/Downloads ', w.deps);
    expect(requests.at(-1)?.body).toEqual({ path: '~/Downloads' });
    expect(w.state().pathMessage).toBe(want);
  });

  it('replaces the history with a found list', async () => {
    const found = [hostResult('a.pdf', { local_path: '/d/a.pdf' }), hostResult('b.pdf', { local_path: '/d/b.pdf' })];
    const { api } = await client({ 'POST /api/local/scan-path': jsonReply(200, found) }, true);
    const w = workbench(api);
    await pathScan('/d', w.deps);
    expect(w.state().scanHistory.map((r) => r.filename)).toEqual(['a.pdf', 'b.pdf']);
    expect(w.state().currentResult.local_path).toBe('/d/a.pdf');
    expect(w.state().pathMessage).toBe('');
    expect(w.state().coverageNote).toBe(
      '路径扫描检查了 2 个文件：按文件名顺序最多 20 个，不含子文件夹。要检查每一个文件，请使用“扫描文件夹”。',
    );
  });

  it.each([
    { path: '/d/a.pdf', found: ['a.pdf'], note: false },
    { path: 'C:\\d\\a.pdf', found: ['a.pdf'], note: false },
    { path: '/d/', found: ['a.pdf'], note: true },
    { path: '/d', found: [], note: true },
  ])('tells the coverage of a path scan of $path unless it named one file', async ({ path, found, note }) => {
    const results = found.map((f) => hostResult(f, { local_path: `/d/${f}` }));
    const { api } = await client({ 'POST /api/local/scan-path': jsonReply(200, results) }, true);
    const w = workbench(api, 'en');
    await pathScan(path, w.deps);
    expect(w.state().coverageNote).toBe(
      note
        ? `Path scan checked ${found.length} files: at most 20 in name order, no sub-folders. To check every file, use Scan a Folder.`
        : '',
    );
  });
});

describe('report actions', () => {
  it.each([
    {
      lang: 'zh',
      status:
        '已在本页记录 Q4_Bonus_Schedule_2026.pdf.exe 的上传副本，但电脑上的原文件未被触动。离线分析模式无法移动文件；请启动 Corvane Vardel 桌面程序后扫描原文件所在文件夹再隔离。',
    },
    {
      lang: 'en',
      status:
        "Recorded the uploaded copy of Q4_Bonus_Schedule_2026.pdf.exe in this page, but the original file was not touched. Offline analysis cannot move files; start the Corvane Vardel desktop app, scan the original's folder, then quarantine it.",
    },
  ] as const)(
    'quarantine replaces the vault list and leaves report and history alone ($lang)',
    async ({ lang, status }) => {
      const { api } = await client({}, false);
      const w = workbench(api, lang);
      const { currentResult, scanHistory } = w.state();
      await quarantineCurrent(currentResult, w.deps);
      const s = w.state();
      expect(s.quarantine).toHaveLength(1);
      expect(s.quarantine[0]).toMatchObject({
        original_filename: currentResult.filename,
        matched_rule: 'CV_YARA_DOUBLE_EXT_OR_RTLO_TRAP',
      });
      expect(s.statusText).toBe(status);
      expect(s.currentResult).toBe(currentResult);
      expect(s.scanHistory).toBe(scanHistory);
    },
  );

  const REFUSAL = 'not quarantined: /srv/x.exe lies outside Downloads, Desktop and the folders you chose to scan';
  it.each([
    {
      reply: jsonReply(200, [{ id: 'q-1', outcome: 'recorded' }]),
      lang: 'en',
      notice:
        'Recorded the uploaded copy of picked.exe in the vault, but the original file was not touched. To isolate the original, locate it below by its path or folder.',
      locate: true,
    },
    {
      reply: jsonReply(200, [{ id: 'q-1', outcome: 'recorded' }]),
      lang: 'zh',
      notice:
        '已在隔离区记录 picked.exe 的上传副本，但电脑上的原文件未被触动。要隔离原文件，请在下方填写它的路径或所在文件夹进行定位。',
      locate: true,
    },
    {
      reply: jsonReply(200, [{ id: 'q-2' }, { id: 'q-1', outcome: 'already in the vault' }]),
      lang: 'en',
      notice: 'picked.exe is already in the vault.',
      locate: false,
    },
    {
      reply: jsonReply(200, [{ id: 'q-1', outcome: 'already in the vault' }]),
      lang: 'zh',
      notice: 'picked.exe 已在隔离区中，未重复添加。',
      locate: false,
    },
    {
      reply: jsonReply(400, { error: REFUSAL }),
      lang: 'en',
      notice:
        'picked.exe was not quarantined: it lies outside Downloads, Desktop and the folders you chose to scan, so it cannot be moved into the vault. Scan its folder with Scan Path first, then quarantine it from the results.',
      locate: false,
    },
    {
      reply: jsonReply(500, { error: 'cannot write /v/q-1.cvq' }),
      lang: 'zh',
      notice: '未隔离 picked.exe：cannot write /v/q-1.cvq',
      locate: false,
    },
  ] as const)('quarantine says what the host did: $notice', async ({ reply, lang, notice, locate }) => {
    const { api } = await client({ 'POST /api/local/quarantine': reply }, true);
    const w = workbench(api, lang);
    const result = hostResult('picked.exe');
    w.deps.dispatch({ type: 'resultShown', result });
    await quarantineCurrent(result, w.deps);
    expect(w.state().scanNotice).toBe(notice);
    expect(w.state().statusText).toBe(notice);
    expect(w.state().locateOriginal).toEqual(locate ? { filename: 'picked.exe', sha256: result.sha256 } : null);
    // A refusal leaves the vault as it was: nothing is listed as isolated.
    if (reply.status !== 200) expect(w.state().quarantine).toEqual([]);
  });

  it('locating the original scans the path and moves the file with the same content', async () => {
    const found = hostResult('picked.exe', { local_path: '/home/u/Projects/picked.exe' });
    const other = hostResult('other.exe', { local_path: '/home/u/Projects/other.exe', sha256: 'ef'.repeat(32) });
    const { api, requests } = await client(
      {
        'POST /api/local/scan-path': jsonReply(200, [other, found]),
        'POST /api/local/quarantine': jsonReply(200, [{ id: 'q-9', outcome: 'moved' }]),
      },
      true,
    );
    const w = workbench(api, 'en');
    w.deps.dispatch({ type: 'locateOffered', target: { filename: 'picked.exe', sha256: found.sha256 } });
    await locateAndQuarantine('/home/u/Projects', { filename: 'picked.exe', sha256: found.sha256 }, w.deps);
    expect(requests.at(-1)).toMatchObject({
      url: '/api/local/quarantine',
      body: { local_path: '/home/u/Projects/picked.exe' },
    });
    expect(w.state().scanNotice).toBe('Moved picked.exe into the AES-256-GCM encrypted vault (.cvq).');
    expect(w.state().locateOriginal).toBeNull();
    expect(w.state().currentResult).toEqual(found);

    const none = workbench((await client({ 'POST /api/local/scan-path': jsonReply(200, [other]) }, true)).api, 'en');
    await locateAndQuarantine('/home/u/Projects', { filename: 'picked.exe', sha256: found.sha256 }, none.deps);
    expect(none.state().scanNotice).toBe('No file with the content of picked.exe was found there; nothing was moved.');
  });

  it('dismissal marks only the report copy, so picking the history entry shows it unmarked', async () => {
    const { api, requests } = await client({ 'POST /api/local/scan-dismiss': jsonReply(200, {}) }, true);
    const w = workbench(api);
    const demo = w.state().currentResult;
    await dismissCurrent(demo, 'Trusted developer or IT utility', w.deps);
    expect(requests.at(-1)?.body).toEqual({ sha256: demo.sha256, reason: 'Trusted developer or IT utility' });
    expect(w.state().currentResult.dismissed_reason).toBe('Trusted developer or IT utility');
    expect(w.state().scanHistory[0]!.dismissed_reason).toBeUndefined();
    w.deps.dispatch({ type: 'resultShown', result: w.state().scanHistory[0]! });
    expect(w.state().currentResult.dismissed_reason).toBeUndefined();
  });

  it('allowing puts the content on the host allow-list and the report shows it as allowed', async () => {
    const flagged = hostResult('tool.exe', { verdict: 'SUSPICIOUS', risk_score: 40 });
    const entry = {
      sha256: flagged.sha256,
      filename: 'tool.exe',
      addedAt: '2026-11-17T09:31:00Z',
      how: 'allowed from a result',
    };
    const { api, requests } = await client({ 'POST /api/local/allowlist': jsonReply(200, { entries: [entry] }) }, true);
    const w = workbench(api, 'zh');
    w.deps.dispatch({ type: 'resultShown', result: flagged });
    expect(await allowCurrent(flagged, w.deps)).toBe(true);
    expect(requests.at(-1)).toMatchObject({
      url: '/api/local/allowlist',
      body: { op: 'add', sha256: flagged.sha256, filename: 'tool.exe' },
    });
    expect(w.state().currentResult.allowed_by_user).toEqual({
      how: 'allowed from a result',
      allowed_at: entry.addedAt,
    });
    expect(w.state().scanNotice).toBe('已放行 tool.exe：今后扫描相同内容时会报告为您已放行。');

    const refused = workbench(
      (
        await client(
          { 'POST /api/local/allowlist': jsonReply(400, { error: 'sha256 must be 64 hexadecimal digits' }) },
          true,
        )
      ).api,
      'en',
    );
    refused.deps.dispatch({ type: 'resultShown', result: flagged });
    expect(await allowCurrent(flagged, refused.deps)).toBe(false);
    expect(refused.state().scanNotice).toBe('tool.exe was not allowed: sha256 must be 64 hexadecimal digits');
    expect(refused.state().currentResult.allowed_by_user).toBeUndefined();
  });

  it('shows the entropy with two decimals', () => {
    expect(formatEntropy(4.5)).toBe('4.50 / 8.00 bits/byte');
    expect(formatEntropy(0)).toBe('0.00 / 8.00 bits/byte');
  });
});

describe('cloud sandbox hand-off', () => {
  const picked = utf8('MZ\0\0picked bytes');

  async function scanPicked(w: ReturnType<typeof workbench>) {
    await scanFiles(
      [{ name: 'invoice.pdf.exe', size: picked.length, arrayBuffer: async () => picked.slice().buffer }],
      {
        scanFile: (n, b) => w.deps.api.scanFile(n, b),
        dispatch: w.deps.dispatch,
        language: w.deps.language,
      },
    );
    return w.state().currentResult;
  }

  it.each([
    {
      title: 'a picked file by its bytes',
      prepare: scanPicked,
      body: { filename: 'invoice.pdf.exe', base64: bytesToBase64(picked) },
    },
    {
      title: 'a specimen by its payload',
      prepare: async (w: ReturnType<typeof workbench>) => scanSpecimen(SPECIMENS[4]!, w.deps),
      body: { filename: 'eicar_com_verify.com', content: SPECIMENS[4]!.payload },
    },
    {
      title: 'a disk scan result by its path',
      prepare: async () => hostResult('a.docm', { local_path: '/home/u/Downloads/a.docm' }),
      body: { filename: 'a.docm', local_path: '/home/u/Downloads/a.docm' },
    },
  ])('sends $title and reports the upload only on a success status', async ({ prepare, body }) => {
    const { api, requests } = await client(
      {
        'POST /api/local/scan-upload': (req) => {
          const name = new URL(req.url, 'http://host').searchParams.get('name')!;
          return jsonReply(
            200,
            hostResult(name, { sha256: '0123456789abcdef'.repeat(4), risk_score: 75, verdict: 'MALICIOUS' }),
          );
        },
        'POST /api/local/cloud-detonate': jsonReply(200, { taskId: 't-1' }),
      },
      true,
    );
    const w = workbench(api);
    const result = await prepare(w);
    const sources = w.state().sandboxSources;
    expect(hasSandboxSource(result, sources)).toBe(true);
    await detonateInCloud(result, sources, w.deps);
    const sent = requests.filter((r) => r.url === '/api/local/cloud-detonate');
    expect(sent.map((r) => r.body)).toEqual([body]);
    expect(sent[0]!.headers['x-vardel-token']).toBe('tok');
    expect(w.state().scanNotice).toBe(
      `已将 ${result.filename} (SHA-256: ${result.sha256.slice(0, 16)}...) 提交至云端 Parlune 沙盒队列，综合风险评分：${result.risk_score}/100 (${result.verdict})。`,
    );
  });

  it.each([
    {
      title: 'the relay cannot reach the cloud',
      reply: jsonReply(502, { error: 'Failed to reach cloud.example cloud sandbox: timed out' }),
      want: 'Cloud Parlune Sandbox upload failed: Failed to reach cloud.example cloud sandbox: timed out',
    },
    {
      title: 'the cloud refuses with a message',
      reply: jsonReply(401, { message: 'token required' }),
      want: 'Cloud Parlune Sandbox upload failed: token required',
    },
    {
      title: 'the cloud refuses without a body',
      reply: new Response('', { status: 503 }),
      want: 'Cloud Parlune Sandbox upload failed: HTTP 503',
    },
    {
      title: 'the host is gone',
      reply: 'network-error' as const,
      want: 'Cloud Parlune Sandbox upload failed: Failed to fetch',
    },
  ])('names the failure when $title', async ({ reply, want }) => {
    const { api } = await client({ 'POST /api/local/cloud-detonate': reply }, true);
    const w = workbench(api, 'en');
    await detonateInCloud(hostResult('a.docm', { local_path: '/d/a.docm' }), {}, w.deps);
    expect(w.state().scanNotice).toBe(want);
  });

  it('writes the English upload notice when the language is English on completion', async () => {
    const flip = { to: (): void => {} };
    const { api } = await client(
      {
        'POST /api/local/cloud-detonate': () => {
          flip.to();
          return jsonReply(200, {});
        },
      },
      true,
    );
    const w = workbench(api, 'zh');
    flip.to = () => w.deps.dispatch({ type: 'languageToggled' });
    await detonateInCloud(
      hostResult('a.docm', { local_path: '/d/a.docm', risk_score: 65, verdict: 'MALICIOUS' }),
      {},
      w.deps,
    );
    expect(w.state().scanNotice).toBe('Uploaded a.docm to Cloud Parlune queue. Verdict: MALICIOUS (65/100).');
  });

  it('sends nothing in in-page mode and says the upload needs the desktop host', async () => {
    const { api, requests } = await client({}, false);
    const w = workbench(api, 'en');
    const result = await scanSpecimen(SPECIMENS[0]!, w.deps);
    await detonateInCloud(result, w.state().sandboxSources, w.deps);
    expect(requests.map((r) => r.url)).toEqual(['/api/local/ping']);
    expect(w.state().scanNotice).toBe(
      'Cloud sandbox upload requires the native desktop runtime. Nothing was uploaded.',
    );
  });

  it('has nothing to send for the demonstration result, even after it is dismissed', async () => {
    const { api } = await client({}, true);
    const w = workbench(api);
    expect(hasSandboxSource(w.state().currentResult, w.state().sandboxSources)).toBe(false);
    const specimen = await scanSpecimen(SPECIMENS[1]!, w.deps);
    await dismissCurrent(specimen, 'Known internal office document', w.deps);
    // The dismissed copy still finds the specimen it came from.
    expect(hasSandboxSource(w.state().currentResult, w.state().sandboxSources)).toBe(true);
  });
});
