import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openSession, type Session } from './browser';
import { startHost, type RunningHost } from './host';

// The folder scan card and the exclusions panel of the scan view, driven as a user would,
// against the real host. The trees live in a temporary folder outside the isolated home, where
// real-time protection (which watches Downloads) never looks.

const EICAR = 'X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*';
const runHost = process.env.CV_E2E_ONLY !== 'no-host';

const testId = (page: Page, id: string) => page.locator(`[data-testid="${id}"]`);

describe.runIf(runHost)('folder scans and exclusions against the real host', () => {
  let host: RunningHost;
  let session: Session;
  let page: Page;
  let scratch: string;
  let token = '';

  const hostGet = async (path: string) => {
    const res = await fetch(`${host.baseUrl}api/local/${path}`, { headers: { 'X-Vardel-Token': token } });
    return (await res.json()) as Record<string, unknown>;
  };

  async function startFolderScan(folder: string) {
    await page.locator('#folder-scan-path').fill(folder);
    await page.getByRole('button', { name: '开始扫描文件夹' }).click();
  }

  beforeAll(async () => {
    host = await startHost(process.env.CV_HOST_BIN!);
    scratch = mkdtempSync(join(tmpdir(), 'cv-e2e-folder-'));
    session = await openSession();
    page = session.page;
    page.on('response', async (r) => {
      if (r.url().endsWith('/api/local/ping') && r.ok()) token = (await r.json()).launchToken;
    });
    await page.goto(host.windowUrl);
    await page.getByText('● 本地防护引擎运行中').waitFor();
    for (let waited = 0; !token && waited < 30_000; waited += 100) await new Promise((r) => setTimeout(r, 100));
    expect(token).not.toBe('');
  });

  afterAll(async () => {
    await session?.close();
    await host?.stop();
    if (scratch) rmSync(scratch, { recursive: true, force: true });
  });

  it('scans a nested tree and lists the EICAR file found deep down, with a summary', async () => {
    const tree = join(scratch, 'nested');
    const deep = join(tree, 'a', 'b', 'c', 'd');
    mkdirSync(deep, { recursive: true });
    for (let i = 0; i < 30; i++) writeFileSync(join(tree, `note-${i}.txt`), `plain words ${i}`);
    writeFileSync(join(tree, 'a', 'b', 'readme.md'), 'nothing to see');
    writeFileSync(join(deep, 'eicar.com'), EICAR);

    await startFolderScan(tree);
    await expect.poll(() => testId(page, 'folder-state').innerText(), { timeout: 120_000 }).toBe('扫描完成');
    expect(await testId(page, 'folder-files').innerText()).toBe('32 / 32 个文件');
    const findings = testId(page, 'folder-findings');
    expect(await findings.locator('li').count()).toBe(1);
    expect(await findings.innerText()).toContain(join(deep, 'eicar.com'));
    expect(await findings.innerText()).toContain('恶意');
    expect(await testId(page, 'folder-summary').innerText()).toMatch(/已检查\s*32/);
    expect(await page.getByRole('progressbar', { name: '文件夹扫描进度' }).count()).toBe(1);

    // The finding opens in the report like any other result.
    await findings.getByRole('button', { name: '查看报告' }).click();
    expect(await page.locator('#report-heading').innerText()).toBe('eicar.com');
  });

  // Heavy: enough files that the job is still running when the page first shows it.
  it('shows a larger job running with its current file, and cancels it', async () => {
    const tree = join(scratch, 'large');
    for (let d = 0; d < 40; d++) {
      const dir = join(tree, `dir-${d}`);
      mkdirSync(dir, { recursive: true });
      for (let f = 0; f < 500; f++) writeFileSync(join(dir, `f-${f}.txt`), `file ${d}/${f} `.repeat(200));
    }
    await startFolderScan(tree);
    const cancel = page.getByRole('button', { name: '取消扫描' });
    await cancel.waitFor({ timeout: 60_000 });
    expect(await testId(page, 'folder-state').innerText()).toBe('正在扫描…');
    expect(await testId(page, 'folder-current').innerText()).toContain(tree);
    await cancel.click();
    await expect.poll(() => testId(page, 'folder-state').innerText(), { timeout: 60_000 }).toBe('已取消');
    const [done, found] = (await testId(page, 'folder-files').innerText()).split(/\D+/).map(Number);
    expect(done).toBeLessThan(20_000);
    expect(found).toBeGreaterThanOrEqual(done!);
    expect(await testId(page, 'folder-summary').count()).toBe(1);
    const jobs = (await hostGet('scan-jobs')).jobs as { state: string; paths: string[] }[];
    expect(jobs.find((j) => j.paths[0] === tree)?.state).toBe('cancelled');
  }, 240_000);

  it('adds and removes an excluded folder', async () => {
    const folder = join(scratch, 'skip-me');
    await page.getByRole('textbox', { name: '要排除的文件夹（绝对路径）' }).fill(folder);
    await page.locator('.settings-add').first().getByRole('button', { name: '添加' }).click();
    await expect.poll(() => testId(page, 'excluded-folders').innerText()).toContain(folder);
    expect((await hostGet('exclusions')).folders).toEqual([folder]);

    await page.getByRole('button', { name: `移除 ${folder}` }).click();
    await expect.poll(() => testId(page, 'excluded-folders').count()).toBe(0);
    expect((await hostGet('exclusions')).folders).toEqual([]);
    expect(session.consoleErrors).toEqual([]);
  });
});
