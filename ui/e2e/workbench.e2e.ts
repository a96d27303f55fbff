import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, truncateSync, writeFileSync } from 'node:fs';
import type { Server } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openSession, type Session } from './browser';
import { startHost, type RunningHost } from './host';
import { startStaticServer } from './staticServer';

// The scan workbench (HOME) and the audit, vault and guards view (TOOLS) driven the way a
// user clicks, against the real host with an isolated home, and once more without a host.

const DIST = fileURLToPath(new URL('../dist/', import.meta.url));
const ARTIFACTS = fileURLToPath(new URL('../test-results/', import.meta.url));
const CLOUD_ORIGIN = new URL(process.env.VITE_CLOUD_BASE_URL || 'https://cloud.corvane-vardel.example').origin;

const EICAR = 'X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*';
const CAP = 33554432;
const AMBER_DARK = 'rgb(245, 158, 11)';

const runHost = process.env.CV_E2E_ONLY !== 'no-host';

async function goTo(page: Page, label: string) {
  await page.getByRole('navigation', { name: 'Desktop Navigation' }).getByRole('button', { name: label }).click();
}

/** The history table as [file name, verdict, score] rows. */
async function historyRows(page: Page): Promise<string[][]> {
  // Only the history's rows: the allowed-files table below it shares the table style.
  return page.locator('.scan-table tbody tr:has(.history-name)').evaluateAll((rows) =>
    rows.map((r) => {
      const cells = [...r.querySelectorAll('td')].map((c) => c.textContent ?? '');
      return [r.querySelector('.history-name')?.textContent ?? '', cells[3]!, cells[4]!];
    }),
  );
}

/** The file names of the history rows that carry the sample badge. */
async function sampleRows(page: Page): Promise<string[]> {
  return page
    .locator('.scan-table tbody tr', { has: page.getByTestId('sample-badge') })
    .evaluateAll((rows) => rows.map((r) => r.querySelector('.history-name')?.textContent ?? ''));
}

async function dropFiles(page: Page, files: { name: string; text: string }[]) {
  const transfer = await page.evaluateHandle((list) => {
    const dt = new DataTransfer();
    for (const f of list) dt.items.add(new File([f.text], f.name));
    return dt;
  }, files);
  const zone = page.locator('.drop-zone');
  await zone.dispatchEvent('dragenter', { dataTransfer: transfer });
  await zone.dispatchEvent('dragover', { dataTransfer: transfer });
  expect(await zone.getAttribute('class')).toContain('drag-over');
  await zone.dispatchEvent('drop', { dataTransfer: transfer });
}

async function download(page: Page, buttonName: string) {
  const [file] = await Promise.all([
    page.waitForEvent('download'),
    page.getByRole('button', { name: buttonName }).click(),
  ]);
  const path = await file.path();
  return { name: file.suggestedFilename(), body: JSON.parse(readFileSync(path, 'utf8')) as Record<string, unknown> };
}

/** The workspace scrolls on its own, so each view is kept as its top and its bottom. */
async function shoot(page: Page, name: string) {
  const workspace = page.locator('.workspace');
  await workspace.evaluate((e) => e.scrollTo(0, 0));
  await page.screenshot({ path: `${ARTIFACTS}${name}.png` });
  await workspace.evaluate((e) => e.scrollTo(0, e.scrollHeight));
  await page.screenshot({ path: `${ARTIFACTS}${name}-bottom.png` });
  await workspace.evaluate((e) => e.scrollTo(0, 0));
}

async function screenshots(page: Page, view: string, label: string, mode: string) {
  mkdirSync(ARTIFACTS, { recursive: true });
  await goTo(page, label);
  await shoot(page, `${view}-${mode}-zh-dark`);
  await page.getByRole('button', { name: 'EN / 中文' }).click();
  await page.getByRole('button', { name: 'DAY' }).click();
  await shoot(page, `${view}-${mode}-en-light`);
  await page.getByRole('button', { name: '中文 / EN' }).click();
  await page.getByRole('button', { name: '深色' }).click();
}

const todayUtc = () => new Date().toISOString().slice(0, 10);

describe.runIf(runHost)('scan workbench and tools view against the real host', () => {
  let host: RunningHost;
  let session: Session;
  let page: Page;
  let scratch: string;
  let token = '';
  let downloads: string;
  let desktop: string;

  const hostState = async () => {
    const res = await fetch(`${host.baseUrl}api/local/state`, { headers: { 'X-Vardel-Token': token } });
    return (await res.json()) as { vardel: Record<string, unknown> };
  };

  beforeAll(async () => {
    host = await startHost(process.env.CV_HOST_BIN!);
    downloads = join(host.home, 'Downloads');
    desktop = join(host.home, 'Desktop');
    mkdirSync(downloads, { recursive: true });
    mkdirSync(desktop, { recursive: true });
    scratch = mkdtempSync(join(tmpdir(), 'cv-e2e-files-'));
    session = await openSession();
    page = session.page;
    page.on('response', async (r) => {
      if (r.url().endsWith('/api/local/ping') && r.ok()) token = (await r.json()).launchToken;
    });
    await page.goto(host.windowUrl);
    await page.getByText('● 本地防护引擎运行中').waitFor();
    // These tests put files into Downloads and act on them themselves; the watcher, on by
    // default, would take the test file into the vault first once it settles.
    for (let waited = 0; !token && waited < 30_000; waited += 100) await new Promise((r) => setTimeout(r, 100));
    if ((await hostState()).vardel.downloads_watcher_active === true) {
      const res = await fetch(`${host.baseUrl}api/local/vardel/toggle`, {
        method: 'POST',
        headers: { 'X-Vardel-Token': token, 'Content-Type': 'application/json' },
        body: JSON.stringify({ key: 'downloads' }),
      });
      expect(res.status).toBe(200);
    }
    expect((await hostState()).vardel.downloads_watcher_active).toBe(false);
  });

  afterAll(async () => {
    await session?.close();
    await host?.stop();
    if (scratch) rmSync(scratch, { recursive: true, force: true });
  });

  it('with empty Downloads and Desktop the quick scan finds nothing and says so; the demonstration is a sample', async () => {
    expect(await sampleRows(page)).toEqual(['Q4_Bonus_Schedule_2026.pdf.exe']);
    expect(await page.locator('.report-card').getByTestId('sample-badge').innerText()).toBe('示例');
    await page.getByRole('button', { name: '闪电查杀 (下载目录与桌面)' }).click();
    await expect
      .poll(() => page.getByTestId('quick-scan-message').innerText())
      .toBe('下载目录和桌面中没有文件。想试试查杀引擎，可以点击下方内置示例的“立即检测”。');
    expect(await historyRows(page)).toEqual([['Q4_Bonus_Schedule_2026.pdf.exe', '恶意', '100/100']]);
  });

  it('scans two dropped files, a clean one and the EICAR file, into the history with their badges', async () => {
    await dropFiles(page, [
      { name: 'meeting-notes.txt', text: 'Agenda: budget review at ten.' },
      { name: 'eicar-drop.com', text: EICAR },
    ]);
    await expect
      .poll(() => historyRows(page))
      .toEqual([
        ['eicar-drop.com', '恶意', '100/100'],
        ['meeting-notes.txt', '安全', '0/100'],
        ['Q4_Bonus_Schedule_2026.pdf.exe', '恶意', '100/100'],
      ]);
    expect(await page.locator('.drop-zone').getAttribute('class')).not.toContain('drag-over');
    expect(await page.locator('#report-heading').innerText()).toBe('eicar-drop.com');
    expect(await page.getByRole('status').innerText()).toBe('eicar-drop.com: MALICIOUS (100/100)');
  });

  // Heavy: the page uploads 32 MiB as the raw body and the host analyses it, all on a machine
  // that may be loaded.
  it('scans a file of exactly 32 MiB and gives the size notice for one byte more', async () => {
    const exact = join(scratch, 'exact-32mib.bin');
    const over = join(scratch, 'over-32mib.bin');
    for (const [file, size] of [
      [exact, CAP],
      [over, CAP + 1],
    ] as const) {
      writeFileSync(file, '');
      truncateSync(file, size);
    }
    await page.locator('input[type="file"]').setInputFiles([exact, over]);
    await expect
      .poll(() => page.locator('.scan-notice').innerText(), { timeout: 150_000 })
      .toBe('over-32mib.bin 超过本地 32 MB 扫描上限，请点击右侧“送入云端 Parlune 沙盒”进行分析。');
    const rows = await historyRows(page);
    expect(rows[0]).toEqual(['exact-32mib.bin', '安全', '0/100']);
    expect(rows.map((r) => r[0])).not.toContain('over-32mib.bin');
    expect(await page.locator('.report-panel').innerText()).toContain('0.00 / 8.00 bits/byte');
  }, 180_000);

  it('quick-scans the isolated Downloads and Desktop', async () => {
    writeFileSync(join(downloads, 'eicar.com'), EICAR);
    writeFileSync(join(downloads, 'readme.txt'), 'plain words only');
    writeFileSync(join(desktop, 'todo.txt'), 'buy milk');
    await page.getByRole('button', { name: '闪电查杀 (下载目录与桌面)' }).click();
    await expect
      .poll(() => page.getByRole('status').innerText())
      .toBe('已完成本地下载目录与桌面扫描：共检测 3 个本地文件。');
    const rows = await historyRows(page);
    expect(rows.map((r) => r[0]).sort()).toEqual(['eicar.com', 'readme.txt', 'todo.txt']);
    expect(rows.find((r) => r[0] === 'eicar.com')?.[1]).toBe('恶意');
    expect(await sampleRows(page)).toEqual([]);
    expect(await page.getByTestId('quick-scan-message').count()).toBe(0);
    expect(await page.locator('#history-heading').innerText()).toBe(
      '本地扫描历史记录 (3 条 — 仅保存哈希与判定，不保存原文件)',
    );
  });

  it('scans the path ~/Downloads, and shows a missing path in amber', async () => {
    await page.locator('#scan-path-field').fill('~/Downloads');
    await page.getByRole('button', { name: '扫描该路径' }).click();
    await expect
      .poll(async () => (await historyRows(page)).map((r) => r[0]).sort())
      .toEqual(['eicar.com', 'readme.txt']);
    expect(await page.locator('.scan-faint').innerText()).toMatch(/^路径: .*Downloads.* · /);

    await page.locator('#scan-path-field').fill('~/no-such-folder-here');
    await page.getByRole('button', { name: '扫描该路径' }).click();
    const message = page.locator('.path-message');
    await expect.poll(() => message.count()).toBe(1);
    expect((await message.innerText()).length).toBeGreaterThan(0);
    expect(await message.evaluate((e) => getComputedStyle(e).color)).toBe(AMBER_DARK);
    expect((await historyRows(page)).length).toBe(2);
  });

  it('quarantines the EICAR disk result, then restores it byte for byte', async () => {
    const source = join(downloads, 'eicar.com');
    await page.locator('.scan-table tbody tr', { hasText: 'eicar.com' }).click();
    expect(await page.locator('#report-heading').innerText()).toBe('eicar.com');
    await page.getByRole('button', { name: '移入加密隔离区 (.cvq)' }).click();
    await expect.poll(() => page.getByTestId('quarantine-line').innerText()).toBe('隔离文件: 1 (.cvq)');
    expect(await page.getByRole('status').innerText()).toBe('已将 eicar.com 加密移入 AES-256-GCM 隔离区 (.cvq)。');
    await expect.poll(() => existsSync(source)).toBe(false);

    await goTo(page, '系统体检与隔离区');
    expect(await page.locator('#vault-heading').innerText()).toBe('已加密隔离的威胁文件 (1)');
    const row = page.locator('.audit-table tbody tr', { hasText: 'eicar.com' });
    expect(await row.locator('.badge').innerText()).toBe('CV_YARA_EICAR_TEST_SIGNATURE');
    expect(await row.innerText()).toMatch(/\.cvq/);
    await page.getByRole('button', { name: '解密恢复 eicar.com' }).click();
    const confirm = page.getByRole('dialog', { name: '恢复 eicar.com？' });
    expect(await confirm.innerText()).toContain('它的 SHA-256 会加入允许列表');
    expect(await confirm.innerText()).toContain(source);
    await confirm.getByRole('button', { name: '恢复并加入允许列表' }).click();
    await expect.poll(() => page.locator('#vault-heading').innerText()).toBe('已加密隔离的威胁文件 (0)');
    expect(await page.getByText('当前隔离区为空。', { exact: false }).count()).toBe(1);
    expect(readFileSync(source, 'utf8')).toBe(EICAR);
    expect(await page.getByTestId('quarantine-line').innerText()).toBe('隔离文件: 0 (.cvq)');
  });

  it('shreds another quarantined file', async () => {
    await goTo(page, '病毒查杀与文件拆解');
    await page.locator('.scan-table tbody tr', { hasText: 'readme.txt' }).click();
    await page.getByRole('button', { name: '移入加密隔离区 (.cvq)' }).click();
    await expect.poll(() => page.getByTestId('quarantine-line').innerText()).toBe('隔离文件: 1 (.cvq)');
    await goTo(page, '系统体检与隔离区');
    const confirm = page.getByRole('dialog', { name: '彻底粉碎 readme.txt？' });
    await page.getByRole('button', { name: '彻底粉碎 readme.txt' }).click();
    expect(await confirm.innerText()).toMatch(
      /加密容器 \S+\.cvq \(AES-256-GCM\) 将被覆写并删除，这个文件再也无法恢复。/,
    );
    await confirm.getByRole('button', { name: '取消' }).click();
    expect(await confirm.count()).toBe(0);
    expect(await page.getByTestId('quarantine-line').innerText()).toBe('隔离文件: 1 (.cvq)');
    await page.getByRole('button', { name: '彻底粉碎 readme.txt' }).click();
    await confirm.getByRole('button', { name: '彻底粉碎', exact: true }).click();
    await expect.poll(() => page.getByTestId('quarantine-line').innerText()).toBe('隔离文件: 0 (.cvq)');
    expect(existsSync(join(downloads, 'readme.txt'))).toBe(false);
  });

  it('moves a finding of a folder the user scanned once, records a dropped file without touching its original, then locates it', async () => {
    const projects = join(host.home, 'Projects');
    const elsewhere = join(host.home, 'Elsewhere');
    mkdirSync(projects, { recursive: true });
    mkdirSync(elsewhere, { recursive: true });
    const chosen = join(projects, 'outside.com');
    writeFileSync(chosen, EICAR);
    const picked = `picked original ${Date.now()}`;
    writeFileSync(join(elsewhere, 'picked.txt'), picked);
    const status = () => page.getByRole('status').innerText();
    const notice = () => page.getByTestId('scan-notice').innerText();

    await goTo(page, '病毒查杀与文件拆解');
    await page.locator('#scan-path-field').fill('~/Projects');
    await page.getByRole('button', { name: '扫描该路径' }).click();
    await expect.poll(async () => (await historyRows(page)).map((r) => r[0])).toEqual(['outside.com']);
    const quarantine = page.getByRole('button', { name: '移入加密隔离区 (.cvq)' });
    await quarantine.click();
    await expect.poll(status).toBe('已将 outside.com 加密移入 AES-256-GCM 隔离区 (.cvq)。');
    await expect.poll(() => existsSync(chosen)).toBe(false);
    await quarantine.click();
    await expect.poll(status).toBe('outside.com 已在隔离区中，未重复添加。');
    expect(await notice()).toBe('outside.com 已在隔离区中，未重复添加。');
    expect(await page.getByTestId('quarantine-line').innerText()).toBe('隔离文件: 1 (.cvq)');

    await dropFiles(page, [{ name: 'picked.txt', text: picked }]);
    await expect.poll(() => page.locator('#report-heading').innerText()).toBe('picked.txt');
    await quarantine.click();
    await expect.poll(notice).toContain('已在隔离区记录 picked.txt 的上传副本，但电脑上的原文件未被触动。');
    expect(await page.getByTestId('quarantine-line').innerText()).toBe('隔离文件: 2 (.cvq)');
    expect(existsSync(join(elsewhere, 'picked.txt'))).toBe(true);
    await goTo(page, '系统体检与隔离区');
    const row = page.locator('.audit-table tbody tr', { hasText: 'picked.txt' });
    expect(await row.getByTestId('vault-intake').innerText()).toBe('仅记录了上传副本，原文件未被触动');
    expect(await row.innerText()).not.toContain('~/Downloads');

    await goTo(page, '病毒查杀与文件拆解');
    await page.getByRole('textbox', { name: '原文件或其所在文件夹的路径' }).fill('~/Elsewhere');
    await page.getByRole('button', { name: '定位并隔离原文件' }).click();
    await expect.poll(status).toBe('已将 picked.txt 加密移入 AES-256-GCM 隔离区 (.cvq)。');
    await expect.poll(() => existsSync(join(elsewhere, 'picked.txt'))).toBe(false);
    expect(await page.getByTestId('quarantine-line').innerText()).toBe('隔离文件: 3 (.cvq)');
    await goTo(page, '系统体检与隔离区'); // where the next cases start
  });

  it('saves the report under the UTC date with the host report keys', async () => {
    const { name, body } = await download(page, '导出 JSON 报告');
    expect(name).toBe(`corvane-vardel-report-${todayUtc()}.json`);
    expect(Object.keys(body).sort()).toEqual([
      'appVersion',
      'exportedAt',
      'quarantineItems',
      'rulePackVersion',
      'scanHistory',
    ]);
  });

  it('flips a guard to the state the host reports', async () => {
    const before = (await hostState()).vardel.downloads_watcher_active === true;
    const panel = page.locator('.guard-panel', { hasText: '下载目录实时监控 (~/Downloads)' });
    expect(await panel.getByRole('button').innerText()).toBe(before ? '已开启' : '已关闭');
    await panel.getByRole('button').click();
    await expect.poll(() => panel.getByRole('button').innerText()).toBe(before ? '已关闭' : '已开启');
    expect((await hostState()).vardel.downloads_watcher_active).toBe(!before);
  });

  it('writes the start-at-login entry and reads off once it is removed by hand', async () => {
    const entry = join(host.home, '.config', 'autostart', 'corvane-vardel.desktop');
    const panel = page.locator('.guard-panel', { hasText: '开机自动启动防护 (可选)' });
    expect(await panel.getByRole('button').innerText()).toBe('已关闭');
    await panel.getByRole('button').click();
    await expect.poll(() => panel.getByRole('button').innerText(), { timeout: 10_000 }).toBe('已开启');
    expect(readFileSync(entry, 'utf8')).toContain('" --background\n');
    await expect
      .poll(() => panel.locator('.guard-runtime').innerText(), { timeout: 10_000 })
      .toBe(`登录时在后台启动：${entry}`);
    rmSync(entry);
    // The panel looks at the host every few seconds.
    await expect.poll(() => panel.getByRole('button').innerText(), { timeout: 15_000 }).toBe('已关闭');
    expect(await panel.locator('.guard-runtime').innerText()).toBe(
      '未设置开机启动：只有打开 Corvane Vardel 时才会运行。',
    );
    expect((await hostState()).vardel.start_at_login).toBe(false);
  });

  it('shows the start-up audit in the panels and the header badge, and runs it again', async () => {
    const eyebrows = () => page.locator('.audit-view .grid-2 .eyebrow').allInnerTexts();
    await expect.poll(async () => (await eyebrows()).length).toBe(2);
    const [startup, network] = await eyebrows();
    // The host here runs on Linux, where the places read are the XDG autostart folders.
    expect(startup).toMatch(/^本机登录自启动项体检 \(\d+ 项\)$/);
    expect(network).toMatch(/^本机活跃 TCP 外联网络 \(\d+ 活跃 \/ \d+ 监听\) & HOSTS 校验$/);
    expect(await page.locator('.header-bar').innerText()).toMatch(/\S+ \(\S+\/\S+\)/);
    await page.getByRole('button', { name: '重新扫描本机系统状态' }).click();
    await expect.poll(() => page.getByRole('button', { name: '重新扫描本机系统状态' }).count()).toBe(1);
    expect((await eyebrows()).length).toBe(2);
  });

  it('tells the truth about the cloud sandbox hand-off', async () => {
    await goTo(page, '病毒查杀与文件拆解');
    await page.getByRole('button', { name: '立即检测 eicar_com_verify.com' }).click();
    await expect.poll(() => page.locator('#report-heading').innerText()).toBe('eicar_com_verify.com');
    await page.getByRole('button', { name: '送入云端 Parlune 沙盒引爆' }).click();
    const dialog = page.getByRole('dialog');
    expect(await dialog.innerText()).toContain(
      '本地扫描不会上传任何文件。点击确认后，系统将上传 eicar_com_verify.com 至 ',
    );
    const [reply] = await Promise.all([
      page.waitForResponse((r) => r.url().endsWith('/api/local/cloud-detonate'), { timeout: 90_000 }),
      dialog.getByRole('button', { name: '确认上传引爆' }).click(),
    ]);
    const answer = (await reply.json().catch(() => ({}))) as { error?: string };
    const notice = page.locator('.scan-notice');
    await expect.poll(() => notice.count()).toBe(1);
    if (reply.ok()) {
      expect(await notice.innerText()).toMatch(
        /^已将 eicar_com_verify\.com \(SHA-256: [0-9a-f]{16}\.\.\.\) 提交至云端 Parlune 沙盒队列/,
      );
    } else {
      expect(await notice.innerText()).toBe(`云端 Parlune 沙盒上传失败：${answer.error ?? `HTTP ${reply.status()}`}`);
    }
    expect(JSON.parse(reply.request().postData() ?? '{}')).toMatchObject({
      filename: 'eicar_com_verify.com',
      content: EICAR,
    });
  }, 120_000);

  // The host applies its full rule pack, so a specimen may collect more hits than in the page:
  // the board resolution's Punycode link adds the homograph rule and lifts it from 60 to 100.
  it.each([
    {
      name: 'Q4_Bonus_Schedule_2026.pdf.exe',
      score: '100/100',
      rules: ['CV_YARA_DOUBLE_EXT_OR_RTLO_TRAP', 'CV_YARA_PROCESS_INJECTION_IMPORTS', 'CV_YARA_LOTL_POWERSHELL_STAGE'],
    },
    {
      name: 'Vendor_Invoice_Remittance.docm',
      score: '100/100',
      rules: ['CV_YARA_OFFICE_AUTOOPEN_MACRO', 'CV_YARA_OFFICE_WSCRIPT_SHELL', 'CV_YARA_LOTL_POWERSHELL_STAGE'],
    },
    { name: 'Disguised_Contract_HeaderSpoof.pdf', score: '85/100', rules: ['CV_YARA_MAGIC_EXT_MISMATCH_PE'] },
    {
      name: 'Board_Resolution_Wire_Transfer.pdf',
      score: '100/100',
      rules: ['CV_YARA_PDF_ACTIVE_SCRIPT', 'CV_YARA_PUNYCODE_PHISHING_LURE'],
    },
    { name: 'eicar_com_verify.com', score: '100/100', rules: ['CV_YARA_EICAR_TEST_SIGNATURE'] },
    { name: 'Annual_Compliance_Policy_2026.pdf', score: '0/100', rules: [] },
  ])('scans the specimen $name on the host: $score', async ({ name, score, rules }) => {
    await goTo(page, '病毒查杀与文件拆解');
    await page.getByRole('button', { name: `立即检测 ${name}` }).click();
    // The EICAR content was restored from the vault above, which put it on the allow-list.
    const word = name === 'eicar_com_verify.com' ? '您已放行' : score === '0/100' ? '安全' : '恶意';
    await expect.poll(async () => (await historyRows(page))[0]).toEqual([name, word, score]);
    expect(await page.locator('#report-heading').innerText()).toBe(name);
    expect(await page.locator('.report-card').getByTestId('sample-badge').count()).toBe(1);
    expect(await sampleRows(page)).toContain(name);
    const hits = await page.locator('.hit-box .hit-head span:first-child').allInnerTexts();
    expect(hits).toEqual(rules);
  });

  it("loads the host's kept history at start, its samples marked", async () => {
    await page.reload();
    await page.getByText('● 本地防护引擎运行中').waitFor();
    await expect.poll(async () => (await historyRows(page)).length).toBeGreaterThan(6);
    const names = (await historyRows(page)).map((r) => r[0]);
    expect(names).toContain('eicar-drop.com');
    expect((await sampleRows(page)).sort()).toEqual(
      [
        'Q4_Bonus_Schedule_2026.pdf.exe',
        'Vendor_Invoice_Remittance.docm',
        'Disguised_Contract_HeaderSpoof.pdf',
        'Board_Resolution_Wire_Transfer.pdf',
        'eicar_com_verify.com',
        'Annual_Compliance_Policy_2026.pdf',
      ].sort(),
    );
    expect(await page.locator('#report-heading').innerText()).toBe(names[0]);
  });

  it('keeps screenshots of both views in both themes', async () => {
    await screenshots(page, 'scan', '病毒查杀与文件拆解', 'host');
    await screenshots(page, 'tools', '系统体检与隔离区', 'host');
    // Refusals this suite provokes on purpose: the missing folder and the unreachable cloud.
    const provoked = ['/api/local/scan-path', '/api/local/cloud-detonate'];
    expect(session.consoleErrors.filter((e) => !provoked.some((p) => e.endsWith(p)))).toEqual([]);
  });

  it('when the host stops, the frame says results now come from the in-page engine, and they do', async () => {
    await goTo(page, '病毒查杀与文件拆解');
    expect(await page.getByTestId('engine-stopped').count()).toBe(0);
    await host.stop();
    await expect
      .poll(() => page.getByTestId('engine-stopped').innerText())
      .toMatch(/^本地引擎已停止 — 结果现在来自页面内精简引擎/);
    expect(await page.getByTestId('engine-line').innerText()).toBe('● 本地引擎已停止');
    await dropFiles(page, [{ name: 'after-stop.com', text: EICAR }]);
    await expect.poll(async () => (await historyRows(page))[0]).toEqual(['after-stop.com', '恶意', '100/100']);
    // The page's own engine answered: its built-in rule pack, not the host's.
    expect(await page.locator('.scan-faint').innerText()).toBe(
      'Vardel C++20 Engine 1.0.0 Local Engine · Rule Pack v2026.11.17.1 (24 rules)',
    );
  });
});

describe('scan workbench and tools view without a host', () => {
  let server: Server;
  let session: Session;
  let page: Page;

  beforeAll(async () => {
    const started = await startStaticServer(DIST, CLOUD_ORIGIN);
    server = started.server;
    session = await openSession();
    page = session.page;
    await page.goto(started.url);
    await page.getByText('● 离线分析核心已就绪').waitFor();
  });

  afterAll(async () => {
    await session?.close();
    await new Promise((r) => server?.close(r));
  });

  it('the quick scan says it needs the desktop host and shows no made-up findings', async () => {
    await page.getByRole('button', { name: '闪电查杀 (下载目录与桌面)' }).click();
    await expect
      .poll(() => page.getByTestId('quick-scan-message').innerText())
      .toMatch(/^闪电查杀需要 Corvane Vardel 桌面程序才能读取下载目录和桌面；当前为离线分析模式，未扫描任何文件。/);
    expect(await historyRows(page)).toEqual([['Q4_Bonus_Schedule_2026.pdf.exe', '恶意', '100/100']]);
    expect(await sampleRows(page)).toEqual(['Q4_Bonus_Schedule_2026.pdf.exe']);
  });

  it('remembers the language and the theme across a reload', async () => {
    const root = () => page.evaluate(() => document.documentElement.className);
    expect(await root()).toContain('dark');
    await page.getByRole('button', { name: 'EN / 中文' }).click();
    await page.getByRole('button', { name: 'DAY' }).click();
    await page.reload();
    await page.getByRole('button', { name: 'Quick Scan (Downloads & Desktop)' }).waitFor();
    expect(await root()).toContain('light');
    expect(await page.getByRole('button', { name: 'NIGHT' }).count()).toBe(1);
    // Back to the first-start choices for the runs that follow.
    await page.getByRole('button', { name: '中文 / EN' }).click();
    await page.getByRole('button', { name: '深色' }).click();
    await page.reload();
    await page.getByRole('button', { name: '闪电查杀 (下载目录与桌面)' }).waitFor();
    expect(await root()).toContain('dark');
  });

  it('says a path scan and a cloud upload need the desktop host', async () => {
    await page.getByRole('button', { name: '扫描该路径' }).click();
    await expect
      .poll(() => page.locator('.path-message').innerText())
      .toBe('Local path scan requires the native desktop runtime.');
    // The demonstration holds no content to send; a sample scanned from the card does.
    await page.getByRole('button', { name: '立即检测 Q4_Bonus_Schedule_2026.pdf.exe' }).click();
    await expect.poll(() => page.locator('.report-card').getByTestId('sample-badge').count()).toBe(1);
    await page.getByRole('button', { name: '送入云端 Parlune 沙盒引爆' }).click();
    await page.getByRole('dialog').getByRole('button', { name: '确认上传引爆' }).click();
    await expect
      .poll(() => page.locator('.scan-notice').innerText())
      .toBe('云端沙盒上传需要本地桌面客户端（Native Host），当前为离线分析模式，未上传任何内容。');
  });

  it('quarantines into the in-page vault and saves the in-page report', async () => {
    await page.getByRole('button', { name: '移入加密隔离区 (.cvq)' }).click();
    await expect.poll(() => page.getByTestId('quarantine-line').innerText()).toBe('隔离文件: 1 (.cvq)');
    await goTo(page, '系统体检与隔离区');
    expect(await page.locator('.audit-view .grid-2').count()).toBe(0);
    const row = page.locator('.audit-table tbody tr');
    expect(await row.locator('strong').innerText()).toBe('Q4_Bonus_Schedule_2026.pdf.exe');
    // The page moves no file and makes up no place for it: the row says only a copy is recorded.
    expect(await row.innerText()).not.toContain('~/Downloads');
    expect(await row.getByTestId('vault-intake').innerText()).toBe('仅记录了上传副本，原文件未被触动');
    const { name, body } = await download(page, '导出 JSON 报告');
    expect(name).toBe(`corvane-vardel-report-${todayUtc()}.json`);
    expect(Object.keys(body)).toEqual(['exportedAt', 'appVersion', 'rulePackVersion', 'quarantineItems']);
    expect((body.quarantineItems as unknown[]).length).toBe(1);
    await page.getByRole('button', { name: '彻底粉碎 Q4_Bonus_Schedule_2026.pdf.exe' }).click();
    const confirm = page.getByRole('dialog', { name: '彻底粉碎 Q4_Bonus_Schedule_2026.pdf.exe？' });
    expect(await confirm.innerText()).toContain('这是页面内的记录，没有真实文件被隔离');
    await confirm.getByRole('button', { name: '彻底粉碎', exact: true }).click();
    await expect.poll(() => page.getByTestId('quarantine-line').innerText()).toBe('隔离文件: 0 (.cvq)');
  });

  it('flips the in-page guards', async () => {
    const button = page.locator('.guard-panel', { hasText: '开机自动启动防护 (可选)' }).getByRole('button');
    expect(await button.innerText()).toBe('已关闭');
    await button.click();
    await expect.poll(() => button.innerText()).toBe('已开启');
  });

  it('keeps screenshots of both views in both themes', async () => {
    await screenshots(page, 'scan', '病毒查杀与文件拆解', 'no-host');
    await screenshots(page, 'tools', '系统体检与隔离区', 'no-host');
  });
});
