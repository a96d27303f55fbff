// @vitest-environment jsdom
import { renderToStaticMarkup } from 'react-dom/server';
import { beforeAll, describe, expect, it } from 'vitest';
import { LocalApiClient } from '../../api/client';
import { connectedClient, jsonReply, type fakeFetch } from '../../api/testing';
import type { AuditResult, QuarantineEntry, VardelStatus } from '../../api/types';
import { appReducer, createInitialState, type Action, type AppState } from '../../app/appReducer';
import type { Lang } from '../../i18n/labels';
import {
  leaveVault,
  pollActivity,
  reportFileName,
  runAudit,
  saveReport,
  toggleGuard,
  type Downloader,
} from './auditActions';
import { AuditView, leaveVaultTexts } from './AuditView';
import { GuardPanel } from './GuardPanel';
import { byText, click, renderView, settle, stubModalDialogs } from '../testing';
import { act } from 'react';
import { createRoot } from 'react-dom/client';

const NOW = new Date('2026-11-17T08:00:00.000Z');

const client = (routes: Parameters<typeof fakeFetch>[0], native = true) => connectedClient(routes, native, NOW);

function tools(api: LocalApiClient, patch: Partial<AppState> = {}) {
  let state: AppState = { ...createInitialState(NOW), ...patch };
  const seen: AppState[] = [];
  const dispatch = (a: Action) => {
    state = appReducer(state, a);
    seen.push(state);
  };
  return { deps: { api, dispatch, language: () => state.language }, state: () => state, seen };
}

const entry = (id: string, name = `${id}.exe`): QuarantineEntry => ({
  id,
  original_filename: name,
  original_path: `/home/u/Downloads/${name}`,
  sha256: 'ab'.repeat(32),
  md5: 'cd'.repeat(16),
  risk_score: 100,
  verdict: 'MALICIOUS',
  matched_rule: 'CV_YARA_EICAR_TEST_SIGNATURE',
  encrypted_container: `${id}.cvq (AES-256-GCM)`,
  size_bytes: 68,
  quarantined_at: NOW.toISOString(),
  status: 'ISOLATED',
});

const guards = (patch: Partial<VardelStatus> = {}): VardelStatus => ({
  downloads_watcher_active: true,
  clipboard_url_guard_active: true,
  office_macro_shield_active: false,
  double_ext_blocker_active: true,
  update_channel: 'stable',
  watched_directories: [],
  signature_version: '2026.11.17.1',
  total_rules_loaded: 24,
  clean_cache_entries: 0,
  ...patch,
});

function audit(startup: number, connections: number): AuditResult {
  return {
    hostname: 'ws-17',
    os: 'linux',
    arch: 'amd64',
    hostsPath: '/etc/hosts',
    customHosts: ['10.0.0.2 intranet'],
    customHostsCount: 1,
    establishedCount: 4,
    listeningCount: 7,
    startupItems: Array.from({ length: startup }, (_, i) => ({ name: `item${i}`, target: `/usr/bin/item${i}` })),
    netConnections: Array.from({ length: connections }, (_, i) => ({
      local: `:${5000 + i}`,
      remote: `1.2.3.${i}:443`,
      state: 'ESTABLISHED',
    })),
  };
}

function render(patch: Partial<AppState>) {
  const host = document.createElement('div');
  host.innerHTML = renderToStaticMarkup(
    <AuditView state={{ ...createInitialState(NOW), ...patch }} dispatch={() => {}} chooseFiles={() => {}} />,
  );
  return host;
}

const texts = (host: HTMLElement, selector: string) => [...host.querySelectorAll(selector)].map((e) => e.textContent);

describe('audit panels', () => {
  it('list every startup item and connection under one summary line per panel (older host)', () => {
    const host = render({ auditResult: audit(10, 9), language: 'zh' });
    expect(texts(host, '.eyebrow')).toContain('本机开机自启项体检 (10 项)');
    expect(texts(host, '.eyebrow')).toContain('本机活跃 TCP 外联网络 (4 活跃 / 7 监听) & HOSTS 校验');
    const [startup, network] = [...host.querySelectorAll('.grid-2 table tbody')];
    expect(startup!.querySelectorAll('tr')).toHaveLength(10);
    expect(network!.querySelectorAll('tr')).toHaveLength(9);
    expect(texts(host, '.audit-summary')).toEqual([
      '共 10 项',
      '4 个活跃 · 7 个监听 · 0 个监听对网络开放 · 本程序自身的连接 0 个',
      '1 条有效条目',
    ]);
    // Without the host's judgement every active hosts line is listed.
    expect(texts(host, '.audit-hosts li')).toEqual(['10.0.0.2 intranet']);
    expect(host.textContent).toContain('Hosts: /etc/hosts');
  });

  it('show only the established count in the English network eyebrow, and the empty startup line', () => {
    const host = render({ auditResult: audit(0, 1), language: 'en' });
    expect(texts(host, '.eyebrow')).toContain('ACTIVE TCP CONNECTIONS (4) & HOSTS INTEGRITY');
    expect(texts(host, '.eyebrow')).toContain('OS STARTUP & RUN REGISTRY ITEMS (0)');
    expect(host.textContent).toContain('No third-party Run registry persistence entries detected.');
  });

  it.each<{ lang: Lang; kind: string; eyebrow: string; line: string; none: string; summary: string }>([
    {
      lang: 'en',
      kind: 'xdgAutostart',
      eyebrow: 'LOGIN AUTOSTART ITEMS (0)',
      line: 'XDG autostart folders read on this computer:',
      none: 'No autostart entries in these folders.',
      summary: '0 entries from 1 of 2 locations read',
    },
    {
      lang: 'zh',
      kind: 'xdgAutostart',
      eyebrow: '本机登录自启动项体检 (0 项)',
      line: '本机读取的 XDG 自启动文件夹：',
      none: '这些文件夹中没有自启动项。',
      summary: '共 0 项，已读取 2 个位置中的 1 个',
    },
    {
      lang: 'en',
      kind: 'runKey',
      eyebrow: 'OS STARTUP & RUN REGISTRY ITEMS (0)',
      line: 'Registry Run keys read on this computer:',
      none: 'No entries under these Run keys.',
      summary: '0 entries from 1 of 2 locations read',
    },
    {
      lang: 'zh',
      kind: 'runKey',
      eyebrow: '本机开机自启项体检 (0 项)',
      line: '本机读取的注册表 Run 键：',
      none: '这些 Run 键下没有启动项。',
      summary: '共 0 项，已读取 2 个位置中的 1 个',
    },
  ])('name the startup places the host read ($kind, $lang)', ({ lang, kind, eyebrow, line, none, summary }) => {
    const startupSources = [
      { kind, location: 'first-place', found: true },
      { kind, location: 'second-place', found: false },
    ];
    const host = render({ auditResult: { ...audit(0, 0), startupSources }, language: lang });
    expect(texts(host, '.eyebrow')).toContain(eyebrow);
    expect(host.textContent).toContain(line);
    expect(host.textContent).toContain(none);
    expect(texts(host, '.audit-summary')[0]).toBe(summary);
    expect(texts(host, '.audit-sources li')).toEqual([
      'first-place',
      `second-place (${lang === 'en' ? 'not present' : '不存在'})`,
    ]);
    // Neither platform's panel names the other's mechanism.
    expect(host.textContent).not.toContain(kind === 'runKey' ? 'XDG' : 'Registry');
    expect(host.textContent).not.toContain('LaunchAgents');
  });

  const newerHost = (): AuditResult => ({
    ...audit(0, 0),
    establishedCount: 3,
    listeningCount: 3,
    connections: [
      { local: '127.0.0.1:8123', remote: '0.0.0.0:0', state: 'LISTEN', own: true },
      { local: '127.0.0.1:8123', remote: '127.0.0.1:50100', state: 'ESTABLISHED', own: true },
      { local: '0.0.0.0:22', remote: '0.0.0.0:0', state: 'LISTEN', own: false },
      { local: '[::1]:631', remote: '[::]:0', state: 'LISTEN', own: false },
      { local: '10.0.0.2:50300', remote: '93.184.216.34:443', state: 'ESTABLISHED', own: false },
      { local: '127.0.0.1:50200', remote: '127.0.0.1:631', state: 'ESTABLISHED', own: false },
    ],
    netConnections: [{ local: '127.0.0.1:8123', remote: '127.0.0.1:50100', state: 'ESTABLISHED' }],
    customHosts: ['127.0.0.1 localhost', '::1 localhost', '10.1.2.3 nas.home'],
    hostsCustomLines: ['10.1.2.3 nas.home'],
    hostsStandardCount: 2,
  });

  it("hide the app's own connections behind a count and colour the rest by what they mean", async () => {
    const view = renderView(AuditView, { auditResult: newerHost(), language: 'en' });
    const rows = () => [...view.host.querySelectorAll('.grid-2 section:nth-child(2) tbody tr')];
    const toneOf = (row: Element) => row.querySelector('.badge')!.className;
    expect(texts(view.host, '.audit-summary')[1]).toBe(
      "3 established · 3 listening · 1 listening beyond this computer · 2 of this app's own",
    );
    expect(rows().map((r) => r.firstElementChild!.textContent)).toEqual([
      '0.0.0.0:22',
      '[::1]:631',
      '10.0.0.2:50300',
      '127.0.0.1:50200',
    ]);
    // Open to other computers: worth a look; out to the internet: ordinary; loopback: calm.
    expect(rows().map(toneOf)).toEqual(['badge tone-warn', 'badge tone-calm', 'badge tone-neutral', 'badge tone-calm']);
    expect(rows()[0]!.textContent).toContain('open to the network, worth a look');
    expect(view.host.querySelector('.badge.ok')).toBeNull();

    await click(byText(view.host, "Show this app's own connections (2)"));
    expect(rows()).toHaveLength(6);
    expect(view.host.querySelectorAll('tr.audit-own .audit-own-badge')).toHaveLength(2);
    await click(byText(view.host, "Hide this app's own connections"));
    expect(rows()).toHaveLength(4);
    view.unmount();
  });

  it.each<{ lang: Lang; summary: string }>([
    { lang: 'en', summary: '1 custom line · 2 standard lines not listed' },
    { lang: 'zh', summary: '1 条自定义条目 · 2 条系统默认条目未列出' },
  ])('list the custom hosts lines and leave the standard ones out ($lang)', ({ lang, summary }) => {
    const host = render({ auditResult: newerHost(), language: lang });
    expect(texts(host, '.audit-summary')[2]).toBe(summary);
    expect(texts(host, '.audit-hosts li')).toEqual(['10.1.2.3 nas.home']);
    const onlyStandard = render({ auditResult: { ...newerHost(), hostsCustomLines: [] }, language: lang });
    expect(onlyStandard.querySelector('.audit-hosts')).toBeNull();
    expect(onlyStandard.textContent).toContain(
      lang === 'en' ? 'Only the standard lines: no name is redirected.' : '只有系统默认条目，没有域名被改写。',
    );
  });

  it('stay hidden without an audit result, as do the guards without a status', () => {
    const host = render({ auditResult: null, guardStatus: null });
    expect(host.querySelector('.grid-2')).toBeNull();
    expect(host.querySelector('.guard-grid')).toBeNull();
    expect(host.textContent).toContain(
      '当前隔离区为空。在查杀结果中点击“移入加密隔离区”即可将风险文件用 AES-256-GCM 加密封存。',
    );
  });
});

describe('guard switches', () => {
  it.each<{ lang: Lang; want: string[] }>([
    { lang: 'zh', want: ['已开启', '已开启', '已关闭', '已关闭'] },
    { lang: 'en', want: ['ON', 'ON', 'OFF', 'OFF'] },
  ])('show the four switches in order; a missing login switch is off ($lang)', ({ lang, want }) => {
    const host = render({ guardStatus: guards(), language: lang });
    expect(texts(host, '.guard-panel button')).toEqual(want);
    expect(texts(host, '.guard-panel strong')[0]).toBe(
      lang === 'zh' ? '下载目录实时监控 (~/Downloads)' : 'Downloads Folder Watcher',
    );
    expect(host.querySelectorAll('.guard-panel .btn.primary')).toHaveLength(2);
  });

  it('follow the host answer rather than flipping on their own', async () => {
    // The host refuses to change anything: the switch must stay as the host says.
    const { api, requests } = await client({ 'POST /api/local/vardel/toggle': jsonReply(200, guards()) });
    const t = tools(api, { guardStatus: guards() });
    await toggleGuard('downloads', t.deps);
    expect(requests.at(-1)?.body).toEqual({ key: 'downloads' });
    expect(t.state().guardStatus?.downloads_watcher_active).toBe(true);
  });

  it('keep their state when the host cannot be reached, and flip in the page without one', async () => {
    const gone = await client({ 'POST /api/local/vardel/toggle': 'network-error' });
    const t1 = tools(gone.api, { guardStatus: guards() });
    await toggleGuard('macro', t1.deps);
    expect(t1.state().guardStatus).toEqual(guards());
    expect(t1.state().notice).toEqual({
      text: '本地服务没有应答。请确认 Corvane Vardel 仍在运行，然后重试。',
      failed: true,
    });

    const inPage = await client({}, false);
    const t2 = tools(inPage.api, { guardStatus: guards() });
    await toggleGuard('start_at_login', t2.deps);
    expect(t2.state().guardStatus?.start_at_login).toBe(true);
  });

  it('say why start at login was not changed instead of claiming it', async () => {
    const { api } = await client({
      'POST /api/local/vardel/toggle': jsonReply(200, {
        ...guards({ start_at_login: false }),
        start_at_login_error: 'cannot write /home/u/.config/autostart/corvane-vardel.desktop',
      }),
    });
    const t = tools(api, { guardStatus: guards(), language: 'en' });
    await toggleGuard('start_at_login', t.deps);
    expect(t.state().guardStatus?.start_at_login).toBe(false);
    expect(t.state().notice).toEqual({
      text: 'Start at login was not changed: cannot write /home/u/.config/autostart/corvane-vardel.desktop',
      failed: true,
    });
  });
});

describe('real-time activity', () => {
  const event = (seq: number, action: string, fileName: string) => ({
    seq,
    at: `2026-11-17T08:00:0${seq}Z`,
    action,
    path: `/home/u/Downloads/${fileName}`,
    fileName,
    verdict: action === 'alert' ? 'SUSPICIOUS' : 'MALICIOUS',
  });
  const runtime = {
    running: true,
    folders: [
      { path: '/home/u/Downloads', watching: true },
      { path: '/home/u/Desktop', watching: false, error: 'watch /home/u/Desktop: no such file or directory' },
    ],
    lastEvent: null,
  };

  it('lists new events newest first and reads the vault again when one took a file', async () => {
    let after = '';
    const { api, requests } = await client({
      'GET /api/local/events': (req) => {
        after = new URL(req.url, 'http://h').searchParams.get('after') ?? '';
        return after === '0'
          ? jsonReply(200, {
              events: [event(1, 'alert', 'a.js'), event(2, 'alert', 'b.js')],
              lastSeq: 2,
              guard: runtime,
            })
          : jsonReply(200, { events: [event(3, 'quarantined', 'c.exe')], lastSeq: 3, guard: runtime });
      },
      'GET /api/local/quarantine': jsonReply(200, [entry('q-3', 'c.exe')]),
    });
    const t = tools(api);
    const first = await pollActivity(0, [], t.deps);
    expect(first?.events.map((e) => e.seq)).toEqual([2, 1]);
    expect(first?.runtime.folders).toHaveLength(2);
    // The first look shows what happened before the page opened; the vault list is fresh then.
    expect(requests.some((r) => r.url.includes('/api/local/quarantine'))).toBe(false);

    const second = await pollActivity(first!.lastSeq, first!.events, t.deps);
    expect(after).toBe('2');
    expect(second?.events.map((e) => e.seq)).toEqual([3, 2, 1]);
    expect(t.state().quarantine.map((e) => e.id)).toEqual(['q-3']);
  });

  it('gives nothing without a host or an answer, so the panel keeps what it shows', async () => {
    const inPage = await client({}, false);
    expect(await pollActivity(0, [], tools(inPage.api).deps)).toBeNull();
    const broken = await client({ 'GET /api/local/events': jsonReply(500, {}) });
    expect(await pollActivity(0, [], tools(broken.api).deps)).toBeNull();
  });

  it('never claim protection for the switches the host only stores', () => {
    const host = render({ guardStatus: guards({ downloads_watcher_active: false }), language: 'en' });
    const lines = [...host.querySelectorAll('.guard-panel')].map((p) => p.querySelector('.guard-runtime')?.textContent);
    expect(lines).toEqual([
      'Not running: switched off.',
      'Needs the desktop host: in the page alone no folder is watched.',
      'Not running: switched off.',
      'Needs the desktop host: in the page alone nothing starts at login.',
    ]);
  });

  it.each([
    {
      present: true,
      login: 'Starts in the background at login: /home/u/.config/autostart/corvane-vardel.desktop',
    },
    // Removed by hand while the state still said on: the host's look wins.
    { present: false, login: 'No start-at-login entry: Corvane Vardel runs only while it is open.' },
  ])('show the start-at-login entry as the host found it (present: $present)', async (c) => {
    const where = '/home/u/.config/autostart/corvane-vardel.desktop';
    const { api } = await client({});
    const t = tools(api, { language: 'en' });
    const host = document.createElement('div');
    const root = createRoot(host);
    act(() =>
      root.render(
        <GuardPanel
          status={guards({ start_at_login: true })}
          lang="en"
          deps={t.deps}
          native={true}
          activity={[]}
          activityLastSeq={0}
          runtime={{
            ...runtime,
            clipboard: { available: true, running: false },
            startAtLogin: { present: c.present, where },
          }}
          vault={[]}
          onRestore={() => {}}
        />,
      ),
    );
    await settle();
    const panels = [...host.querySelectorAll('.guard-panel')];
    expect(texts(panels[0] as HTMLElement, '.guard-runtime').at(-1)).toBe(
      'Protection is active while Corvane Vardel runs; turn on Start at login to keep it running in the background.',
    );
    const login = panels.at(-1)!;
    expect(texts(login as HTMLElement, '.guard-runtime')).toEqual([c.login]);
    expect(login.querySelector('button')?.getAttribute('aria-pressed')).toBe(String(c.present));
    act(() => root.unmount());
  });
});

describe('run audit', () => {
  it('shows the running label while it works and keeps the old result when none comes', async () => {
    const old = audit(1, 1);
    const { api } = await client({ 'GET /api/local/system-audit': jsonReply(500, {}) });
    const t = tools(api, { auditResult: old });
    await runAudit(t.deps);
    expect(t.seen.map((s) => s.auditRunning)).toEqual([true, false]);
    expect(t.state().auditResult).toBe(old);
    expect(render({ auditRunning: true }).querySelector('.btn.primary')?.textContent).toBe('正在体检...');
  });

  it('replaces the panels with a new answer', async () => {
    const { api } = await client({ 'GET /api/local/system-audit': jsonReply(200, audit(3, 2)) });
    const t = tools(api);
    await runAudit(t.deps);
    expect(t.state().auditResult?.startupItems).toHaveLength(3);
  });
});

describe('vault rows', () => {
  it.each([
    { how: 'restore' as const, route: 'POST /api/local/quarantine/restore' },
    { how: 'shred' as const, route: 'POST /api/local/quarantine/delete' },
  ])('$how replaces the list with the host answer', async ({ how, route }) => {
    const { api, requests } = await client({ [route]: jsonReply(200, [entry('q-2')]) });
    const t = tools(api, { quarantine: [entry('q-1'), entry('q-2')] });
    await leaveVault(how, 'q-1', t.deps);
    expect(requests.at(-1)?.body).toEqual({ id: 'q-1' });
    expect(t.state().quarantine.map((e) => e.id)).toEqual(['q-2']);
  });

  it('changes nothing when the host cannot be reached, and says what to do', async () => {
    const { api } = await client({ 'POST /api/local/quarantine/delete': 'network-error' });
    const t = tools(api, { quarantine: [entry('q-1')], language: 'en' });
    await leaveVault('shred', 'q-1', t.deps);
    expect(t.state().quarantine.map((e) => e.id)).toEqual(['q-1']);
    expect(t.state().notice).toEqual({
      text: 'The local service did not answer. Make sure Corvane Vardel is still running, then try again.',
      failed: true,
    });
  });

  it('in the page drops the entry, and the last one leaves the empty-vault text', async () => {
    const { api } = await client({}, false);
    const demo = createInitialState(NOW).currentResult;
    const t = tools(api);
    t.deps.dispatch({ type: 'quarantineChanged', list: await api.quarantineResult(demo) });
    const id = t.state().quarantine[0]!.id;
    await leaveVault('restore', id, t.deps);
    expect(t.state().quarantine).toEqual([]);
    expect(render({ quarantine: t.state().quarantine, language: 'en' }).textContent).toContain(
      'Isolated Files (0)Quarantine vault is currently empty.',
    );
  });

  it('show name, path, rule and container with both actions', () => {
    const host = render({ quarantine: [entry('q-7', 'eicar.com')], language: 'en' });
    const row = host.querySelector('tbody tr')!;
    expect(row.querySelector('strong')?.textContent).toBe('eicar.com');
    expect(row.textContent).toContain('/home/u/Downloads/eicar.com');
    expect(row.querySelector('.badge.verdict-malicious')?.textContent).toBe('CV_YARA_EICAR_TEST_SIGNATURE');
    expect(row.textContent).toContain('q-7.cvq (AES-256-GCM)');
    expect(texts(row as HTMLElement, 'button')).toEqual(['Restore', 'Shred']);
  });

  it.each([
    { intake: 'recorded', lang: 'en', note: 'Uploaded copy only; the original was not touched' },
    { intake: 'recorded', lang: 'zh', note: '仅记录了上传副本，原文件未被触动' },
    { intake: 'copied', lang: 'en', note: 'A sealed copy; the original stays in place' },
    { intake: 'moved', lang: 'en', note: null },
  ] as const)('say when the original was not moved ($intake, $lang)', ({ intake, lang, note }) => {
    const e = { ...entry('q-8', 'picked.exe'), original_path: intake === 'recorded' ? '' : '/d/picked.exe', intake };
    const row = render({ quarantine: [e], language: lang }).querySelector('tbody tr')!;
    expect(row.querySelector('[data-testid="vault-intake"]')?.textContent ?? null).toBe(note);
    expect(row.querySelectorAll('.audit-faint').length).toBe((note ? 1 : 0) + (e.original_path ? 1 : 0));
    // Restoring an uploaded copy writes no file, and the confirmation names no place for it.
    const text = leaveVaultTexts('restore', e, 'en', true).text;
    if (intake === 'recorded')
      expect(text).toMatch(/^The vault holds only an uploaded copy; .*Restoring writes no file/);
    else expect(text).toContain('/d/picked.exe');
  });
});

describe('report download', () => {
  function recorder() {
    const events: string[] = [];
    let blob: Blob | undefined;
    const downloader: Downloader = {
      createObjectURL: (b) => {
        blob = b;
        events.push('create');
        return 'blob:report';
      },
      start: (url, name) => events.push(`start ${url} ${name}`),
      revokeObjectURL: (url) => events.push(`revoke ${url}`),
    };
    return { downloader, events, blob: () => blob };
  }

  it.each([
    { at: '2026-11-17T23:59:59.000Z', want: 'corvane-vardel-report-2026-11-17.json' },
    { at: '2026-11-18T00:00:00.000Z', want: 'corvane-vardel-report-2026-11-18.json' },
  ])('is named by the UTC date ($at)', ({ at, want }) => {
    expect(reportFileName(new Date(at))).toBe(want);
  });

  it('saves the host report as JSON and releases the address right after the download starts', async () => {
    const report = { exportedAt: NOW.toISOString(), quarantineItems: [] };
    const { api } = await client({ 'GET /api/local/quarantine/export': jsonReply(200, report) });
    const r = recorder();
    await saveReport(api, () => new Date('2026-11-17T12:00:00Z'), r.downloader);
    expect(r.events).toEqual([
      'create',
      'start blob:report corvane-vardel-report-2026-11-17.json',
      'revoke blob:report',
    ]);
    expect(r.blob()?.type).toBe('application/json');
    expect(await r.blob()?.text()).toBe(JSON.stringify(report, null, 2));
  });

  it('saves nothing when the host cannot be reached', async () => {
    const { api } = await client({ 'GET /api/local/quarantine/export': 'network-error' });
    const r = recorder();
    await saveReport(api, () => NOW, r.downloader);
    expect(r.events).toEqual([]);
  });
});

describe('leaving the vault asks first', () => {
  beforeAll(stubModalDialogs);

  it.each([
    {
      button: '解密恢复 a.exe',
      native: true,
      heading: '恢复 a.exe？',
      text: '文件将解密并放回 /home/u/Downloads/a.exe。它的 SHA-256 会加入允许列表，之后的扫描不再把这个文件判为威胁。',
      confirm: '恢复并加入允许列表',
    },
    {
      button: '彻底粉碎 a.exe',
      native: true,
      heading: '彻底粉碎 a.exe？',
      text: '加密容器 a.cvq (AES-256-GCM) 将被覆写并删除，这个文件再也无法恢复。',
      confirm: '彻底粉碎',
    },
    {
      button: '彻底粉碎 a.exe',
      native: false,
      heading: '彻底粉碎 a.exe？',
      text: '这是页面内的记录，没有真实文件被隔离；粉碎只会把它从列表中移除。',
      confirm: '彻底粉碎',
    },
  ])('$button (host: $native) names what will happen; only the confirmation acts', async (c) => {
    const view = renderView(AuditView, { quarantine: [entry('a')], native: c.native });
    const dialog = () => view.host.querySelector('dialog')!;
    await click(view.host.querySelector(`button[aria-label="${c.button}"]`)!);
    expect(dialog().open).toBe(true);
    expect(dialog().querySelector('h2')!.textContent).toBe(c.heading);
    expect(dialog().querySelector('.confirm-text')!.textContent).toBe(c.text);
    await click(byText(dialog(), '取消'));
    await settle();
    expect(dialog().open).toBe(false);
    expect(view.actions).toEqual([]);

    await click(view.host.querySelector(`button[aria-label="${c.button}"]`)!);
    await click(byText(dialog(), c.confirm));
    await settle();
    expect(dialog().open).toBe(false);
    expect(view.actions.map((a) => a.type)).toEqual(['quarantineChanged']);
    view.unmount();
  });
});

describe('activity with a host', () => {
  beforeAll(stubModalDialogs);

  const taken = (seq: number, name: string, vaultId: string) => ({
    seq,
    at: `2026-11-17T08:00:0${seq}Z`,
    action: 'quarantined',
    path: `/home/u/Downloads/${name}`,
    fileName: name,
    verdict: 'MALICIOUS',
    vaultId,
  });
  const runtime = (clipboard: { available: boolean; running: boolean }) => ({
    running: true,
    folders: [{ path: '/home/u/Downloads', watching: true }],
    lastEvent: null,
    clipboard,
  });
  const activity = [
    taken(4, 'c.exe', 'q-3'),
    {
      seq: 3,
      at: '2026-11-17T08:00:03Z',
      action: 'alert',
      guard: 'clipboard_url_guard',
      path: '',
      fileName: '',
      url: 'http://paypal.com@evil.example/',
      verdict: 'MALICIOUS',
    },
    taken(2, 'gone.exe', 'q-1'), // restored or shredded since
  ];

  it('offers Restore only where the vault still holds the file, through the confirmation', async () => {
    const view = renderView(AuditView, {
      language: 'en',
      native: true,
      guardStatus: guards(),
      quarantine: [entry('q-3', 'c.exe')],
      activity,
      activityLastSeq: 4,
      guardRuntime: runtime({ available: true, running: true }),
    });
    const panel = view.host.querySelector('.guard-activity')!;
    expect(texts(panel as HTMLElement, 'li')).toEqual([
      '2026-11-17T08:00:04Z c.exe · MALICIOUS · Moved to the vault · Restore',
      '2026-11-17T08:00:03Z http://paypal.com@evil.example/ · MALICIOUS · Risky link alert',
      '2026-11-17T08:00:02Z gone.exe · MALICIOUS · Moved to the vault',
    ]);
    // Shown means seen: the header's count is cleared.
    expect(view.state().activitySeenSeq).toBe(4);

    await click(panel.querySelector('button[aria-label="Restore c.exe"]')!);
    const dialog = view.host.querySelector('dialog')!;
    expect(dialog.open).toBe(true);
    expect(dialog.querySelector('h2')!.textContent).toBe('Restore c.exe?');
    await click(byText(dialog, 'Cancel'));
    await settle();
    expect(view.actions.map((a) => a.type)).toEqual(['activitySeen']);
    view.unmount();
  });

  it.each([
    {
      clipboard: { available: false, running: false },
      line: 'Unavailable on this system: without a display server there is no clipboard to read.',
      disabled: true,
    },
    { clipboard: { available: true, running: true }, line: 'Watching copied links now.', disabled: false },
  ])('clipboard guard: $line', ({ clipboard, line, disabled }) => {
    const host = render({ language: 'en', native: true, guardStatus: guards(), guardRuntime: runtime(clipboard) });
    const panel = [...host.querySelectorAll('.guard-panel')][1]!;
    expect(panel.querySelector('.guard-runtime')?.textContent).toBe(line);
    expect(panel.querySelector('button')!.disabled).toBe(disabled);
  });
});
