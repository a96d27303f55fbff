import { mkdirSync } from 'node:fs';
import type { Server } from 'node:http';
import { fileURLToPath } from 'node:url';
import type { Page, Request } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { cspViolations, openSession, type Session } from './browser';
import { startHost, type RunningHost } from './host';
import { startStaticServer } from './staticServer';

const DIST = fileURLToPath(new URL('../dist/', import.meta.url));
const ARTIFACTS = fileURLToPath(new URL('../test-results/', import.meta.url));
// The page under test was built with this origin; the stand-in CSP must name the same one.
const CLOUD_ORIGIN = new URL(process.env.VITE_CLOUD_BASE_URL || 'https://cloud.corvane-vardel.example').origin;

const NAV_ZH = [
  '病毒查杀与文件拆解',
  '系统体检与隔离区',
  '网址与社交反诈核验',
  '威胁解剖与防钓实训',
  '安全社区实时情报',
  '账号同步与规则更新',
];
const NAV_EN = [
  'Antivirus & File Scan',
  'PC Audit & Quarantine',
  'URL & Social Recon',
  'Threat Academy',
  'Commons Intel',
  'Account & Updater',
];

const wait = (ms: number) => new Promise((r) => setTimeout(r, ms));

async function navLabels(page: Page): Promise<string[]> {
  return page.getByRole('navigation', { name: 'Desktop Navigation' }).getByRole('button').allInnerTexts();
}

async function rootState(page: Page) {
  return page.evaluate(() => ({
    classes: [...document.documentElement.classList].sort(),
    lang: document.documentElement.lang,
    graphite: getComputedStyle(document.documentElement).getPropertyValue('--graphite').trim(),
  }));
}

async function screenshotBothThemes(page: Page, prefix: string) {
  mkdirSync(ARTIFACTS, { recursive: true });
  await page.screenshot({ path: `${ARTIFACTS}${prefix}-dark.png` });
  await page.getByRole('button', { name: '浅色' }).click();
  await expect.poll(async () => (await rootState(page)).classes).toEqual(['light', 'notranslate']);
  await page.screenshot({ path: `${ARTIFACTS}${prefix}-light.png` });
  await page.getByRole('button', { name: '深色' }).click();
  await expect.poll(async () => (await rootState(page)).classes).toEqual(['dark', 'notranslate']);
}

const runHost = process.env.CV_E2E_ONLY !== 'no-host';

describe.runIf(runHost)('workbench frame against the real host', () => {
  let host: RunningHost;
  let session: Session;
  let page: Page;
  const beats: { at: number; request: Request }[] = [];
  let launchToken = '';

  beforeAll(async () => {
    host = await startHost(process.env.CV_HOST_BIN!);
    session = await openSession();
    page = session.page;
    page.on('request', (r) => {
      if (r.url().endsWith('/api/local/heartbeat')) beats.push({ at: Date.now(), request: r });
    });
    page.on('response', async (r) => {
      if (r.url().endsWith('/api/local/ping') && r.ok()) launchToken = (await r.json()).launchToken;
    });
    await page.goto(host.windowUrl);
  });

  afterAll(async () => {
    await session?.close();
    await host?.stop();
  });

  it('loads in host mode without console errors or CSP violations', async () => {
    await expect.poll(() => page.getByTestId('engine-line').innerText()).toBe('● 本地防护引擎运行中');
    expect(await page.title()).toBe('Corvane Vardel — PC Endpoint Security & Antivirus Workbench');
    expect(await rootState(page)).toMatchObject({
      classes: ['dark', 'notranslate'],
      lang: 'zh-CN',
      graphite: '#0d0e12',
    });
    await wait(500);
    expect(session.consoleErrors).toEqual([]);
    expect(await cspViolations(page)).toEqual([]);
  });

  it('sends a heartbeat every 3 s carrying the launch token', async () => {
    await expect.poll(() => beats.length, { timeout: 30_000, interval: 250 }).toBeGreaterThanOrEqual(4);
    expect(launchToken).toMatch(/^[0-9a-f]{48}$/);
    for (const beat of beats) {
      expect(beat.request.method()).toBe('POST');
      expect(await beat.request.headerValue('x-vardel-token')).toBe(launchToken);
    }
    // Single gaps stretch and shrink when a loaded machine delays one timer; the mean over
    // several beats still tells a 3 s period from a wrong one.
    const mean = (beats.at(-1)!.at - beats[0]!.at) / (beats.length - 1);
    expect(mean).toBeGreaterThan(2500);
    expect(mean).toBeLessThan(4500);
  });

  it('shows the host guard status and vault count in the sidebar', async () => {
    const headers = { 'X-Vardel-Token': launchToken, 'Content-Type': 'application/json' };
    const stateReply = await fetch(`${host.baseUrl}api/local/state`, { headers });
    const vaultReply = await fetch(`${host.baseUrl}api/local/quarantine`, { headers });
    expect(stateReply.status, 'GET /api/local/state').toBe(200);
    expect(vaultReply.status, 'GET /api/local/quarantine').toBe(200);
    const v = (await stateReply.json()).vardel;
    const vault = await vaultReply.json();
    await expect
      .poll(() => page.getByTestId('rules-line').innerText())
      .toBe(`规则版本: v${v.signature_version || '2026.11.17.1'} (${v.total_rules_loaded || 24})`);
    expect(await page.getByTestId('cache-line').innerText()).toBe(`安全缓存: ${v.clean_cache_entries ?? 0} SHA-256`);
    expect(await page.getByTestId('quarantine-line').innerText()).toBe(
      `隔离文件: ${Array.isArray(vault) ? vault.length : 0} (.cvq)`,
    );
  });

  it('switches every frame label and the page language between Chinese and English', async () => {
    expect(await navLabels(page)).toEqual(NAV_ZH);
    await page.getByRole('button', { name: 'EN / 中文' }).click();
    expect(await navLabels(page)).toEqual(NAV_EN);
    for (const text of [
      'Zero-Upload Local File Dissection · Confidential Docs Stay on PC',
      'Quick Inspect (Alt+Space)',
      'ENDPOINT PROTECTION',
      'DAY',
      'Sign In',
    ]) {
      await expect.poll(() => page.getByText(text, { exact: true }).count(), { message: text }).toBe(1);
    }
    expect(await page.getByTestId('quarantine-line').innerText()).toMatch(/^Quarantined: \d+ \(\.cvq\)$/);
    expect(await page.getByTestId('engine-line').innerText()).toBe('● Local protection engine running');
    expect((await rootState(page)).lang).toBe('en');
    await page.getByRole('button', { name: '中文 / EN' }).click();
    expect(await navLabels(page)).toEqual(NAV_ZH);
    expect((await rootState(page)).lang).toBe('zh-CN');
  });

  it('switches the theme tokens and root class', async () => {
    await page.getByRole('button', { name: '浅色' }).click();
    expect(await rootState(page)).toMatchObject({ classes: ['light', 'notranslate'], graphite: '#f1f5f9' });
    await page.getByRole('button', { name: '深色' }).click();
    expect(await rootState(page)).toMatchObject({ classes: ['dark', 'notranslate'], graphite: '#0d0e12' });
  });

  it('marks the active view and moves it with the sidebar', async () => {
    const nav = page.getByRole('navigation', { name: 'Desktop Navigation' });
    expect(await nav.locator('[aria-current="page"]').innerText()).toBe(NAV_ZH[0]);
    await nav.getByRole('button', { name: NAV_ZH[3] }).click();
    expect(await nav.locator('[aria-current="page"]').innerText()).toBe(NAV_ZH[3]);
    await nav.getByRole('button', { name: NAV_ZH[0] }).click();
  });

  it.each([
    { keys: 'Control+k', title: 'Ctrl+K' },
    { keys: 'Control+Shift+K', title: 'Ctrl+Shift+K' },
    { keys: 'Alt+Space', title: 'Alt+Space' },
  ])('$title opens the Quick-Inspect overlay and Escape closes it', async ({ keys }) => {
    const overlay = page.getByRole('dialog', { name: '快捷安全速查 (Alt+Space)' });
    expect(await overlay.isVisible()).toBe(false);
    await page.keyboard.press(keys);
    await overlay.waitFor({ state: 'visible' });
    await page.keyboard.press('Escape');
    await overlay.waitFor({ state: 'hidden' });
  });

  it('keeps the overlay open on a repeated shortcut and closes it on a click outside', async () => {
    const overlay = page.getByRole('dialog', { name: '快捷安全速查 (Alt+Space)' });
    await page.getByRole('button', { name: '快捷速查 (Alt+Space)' }).click();
    await overlay.waitFor({ state: 'visible' });
    await page.keyboard.press('Control+k');
    expect(await overlay.isVisible()).toBe(true);
    await overlay.getByRole('textbox').click();
    expect(await overlay.isVisible()).toBe(true);
    await page.mouse.click(8, 8);
    await overlay.waitFor({ state: 'hidden' });
  });

  it('keeps screenshots of the frame in both themes', async () => {
    await screenshotBothThemes(page, 'frame-host');
    expect(session.consoleErrors).toEqual([]);
    expect(await cspViolations(page)).toEqual([]);
  });

  it('takes a token handed over in the address, clears the address bar and keeps it across a reload', async () => {
    const pingTokens: (string | undefined)[] = [];
    const onRequest = (r: Request) => {
      if (r.url().endsWith('/api/local/ping')) pingTokens.push(r.headers()['x-vardel-token']);
    };
    page.on('request', onRequest);
    try {
      // A fresh document: a fragment change alone would not start the page again.
      await page.goto('about:blank');
      await page.goto(`${host.baseUrl}#token=${launchToken}`);
      await expect.poll(() => page.getByTestId('engine-line').innerText()).toBe('● 本地防护引擎运行中');
      expect(new URL(page.url()).hash).toBe('');
      expect(await page.evaluate(() => sessionStorage.getItem('cv-launch-token'))).toBe(launchToken);
      await page.reload();
      await expect.poll(() => pingTokens.length).toBe(2);
      expect(pingTokens).toEqual([launchToken, launchToken]);
      await expect.poll(() => page.getByTestId('engine-line').innerText()).toBe('● 本地防护引擎运行中');
    } finally {
      page.off('request', onRequest);
    }
  });
});

describe('workbench frame without a host', () => {
  let server: Server;
  let session: Session;
  let page: Page;
  const apiRequests: string[] = [];

  beforeAll(async () => {
    const started = await startStaticServer(DIST, CLOUD_ORIGIN);
    server = started.server;
    session = await openSession();
    page = session.page;
    page.on('request', (r) => {
      if (r.url().includes('/api/local/')) apiRequests.push(new URL(r.url()).pathname);
    });
    await page.goto(started.url);
  });

  afterAll(async () => {
    await session?.close();
    await new Promise((r) => server?.close(r));
  });

  it('runs on the in-page engine after a failed ping and sends no heartbeat', async () => {
    await page.getByTestId('engine-line').waitFor();
    expect(await page.getByTestId('engine-line').innerText()).toBe('● 离线分析核心已就绪');
    await wait(4000);
    expect(apiRequests).toEqual(['/api/local/ping']);
    expect(await page.getByTestId('engine-line').innerText()).toBe('● 离线分析核心已就绪');
  });

  it('shows the in-page vault and guard status in the sidebar', async () => {
    expect(await page.getByTestId('rules-line').innerText()).toBe('规则版本: v2026.11.17.1 (24)');
    expect(await page.getByTestId('quarantine-line').innerText()).toBe('隔离文件: 0 (.cvq)');
    expect(await page.getByTestId('cache-line').innerText()).toBe('安全缓存: 0 SHA-256');
    expect(await page.getByTestId('device-badge').innerText()).toBe('Windows / macOS Desktop Client v1.0.0');
  });

  it('has no errors but the failed ping, and no CSP violations', async () => {
    const others = session.consoleErrors.filter((e) => !e.includes('/api/local/ping'));
    expect(others).toEqual([]);
    expect(await cspViolations(page)).toEqual([]);
  });

  it('reopens the overlay at once after each close', async () => {
    // A close event left over from the previous close once shut the freshly reopened overlay.
    const overlay = page.getByRole('dialog', { name: '快捷安全速查 (Alt+Space)' });
    for (let round = 0; round < 15; round++) {
      await page.keyboard.press(['Control+k', 'Alt+Space', 'Meta+K'][round % 3]!);
      await overlay.waitFor({ state: 'visible' });
      await page.keyboard.press('Escape');
      await overlay.waitFor({ state: 'hidden' });
    }
  });

  it('scans files chosen from the overlay on the in-page engine and announces the verdict', async () => {
    await page.keyboard.press('Control+k');
    const chooser = page.waitForEvent('filechooser');
    await page.getByRole('button', { name: '选择本地文件进行离线查杀' }).click();
    await (
      await chooser
    ).setFiles([
      { name: 'clean.txt', mimeType: 'text/plain', buffer: Buffer.from('nothing to see') },
      { name: 'invoice.pdf', mimeType: 'application/pdf', buffer: Buffer.from('MZ\0\0 stub') },
    ]);
    // The batch runs in order, so the live region ends on the second file.
    await expect.poll(() => page.getByRole('status').innerText()).toBe('invoice.pdf: MALICIOUS (85/100)');
    expect(await page.getByRole('dialog').count()).toBe(0);
    expect(apiRequests).toEqual(['/api/local/ping']);
  });

  it('keeps screenshots of the frame in both themes', async () => {
    await screenshotBothThemes(page, 'frame-no-host');
  });
});
