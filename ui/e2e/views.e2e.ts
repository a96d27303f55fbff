import { mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import type { Server } from 'node:http';
import { request as httpsRequest } from 'node:https';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import type { Page, Route } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { LocalApiClient } from '../src/api/client';
import { testClientDeps } from '../src/api/testing';
import { SPECIMENS } from '../src/engine/specimens';
import { verdictLabel } from '../src/i18n/results';
import { openSession, type Session } from './browser';
import { startHost, type RunningHost } from './host';
import { startStaticServer } from './staticServer';

// The inspector, academy, community and account views in Chromium, with the cloud calls
// answered by the stand-in cloud service. The page's cloud requests are carried to the
// stand-in from here (Node checks its test certificate), so the browser needs no trust store.
//
// The host run needs a host whose cloud origin is the stand-in, so that its update check
// reaches it too:
//   node -e "import('../tools/cloud-standin/standin.mjs').then((m) => m.makeCertificates('../build/standin/certs'))"
//   cmake -S .. -B ../build/standin -DCV_BUILD_TESTS=OFF -DCV_CLOUD_BASE_URL=https://127.0.0.1 \
//         -DCV_CLOUD_CA_FILE=$PWD/../build/standin/certs/ca.pem && cmake --build ../build/standin --target corvane-vardel
//   CV_STANDIN_HOST_BIN=../build/standin/desktop/host/corvane-vardel CV_STANDIN_CERT_DIR=../build/standin/certs npm run e2e
// The stand-in then listens on port 443: the host's content policy names the cloud origin
// without its port, so a stand-in on any other port would be refused by the page.

const DIST = fileURLToPath(new URL('../dist/', import.meta.url));
const ARTIFACTS = fileURLToPath(new URL('../test-results/', import.meta.url));
const STANDIN_MODULE = pathToFileURL(
  fileURLToPath(new URL('../../tools/cloud-standin/standin.mjs', import.meta.url)),
).href;
// The dist/ page was built with this origin; a host built for the stand-in names its own.
const DIST_CLOUD_ORIGIN = new URL(process.env.VITE_CLOUD_BASE_URL || 'https://cloud.corvane-vardel.example').origin;

interface Standin {
  server: Server;
  origin: string;
  caFile: string;
}
interface StandinModule {
  startStandin: (options: { port?: number; certDir?: string }) => Promise<Standin>;
  reconDossier: (target: string) => {
    asn: string;
    riskScore: number;
    verdict: string;
    riskFactors: { description: string }[];
  };
  topics: { title: string; category: string }[];
  defaults: {
    demoEmail: string;
    demoPassword: string;
    demoNickname: string;
    latestVersion: string;
    latestRulePack: string;
  };
}

const utf8 = (s: string) => new TextEncoder().encode(s);
const specimen = (name: string) => SPECIMENS.find((s) => s.filename === name)!;

/** Carries one intercepted page request to the stand-in and its answer back; no stand-in, no answer. */
function forwardTo(standin: () => Standin | null, ca: () => string) {
  return async (route: Route) => {
    const running = standin();
    if (!running) return route.abort('connectionrefused');
    const req = route.request();
    const url = new URL(req.url());
    const target = new URL(url.pathname + url.search, running.origin);
    const body = req.postDataBuffer();
    try {
      const answer = await new Promise<{ status: number; headers: Record<string, string>; body: Buffer }>(
        (resolve, reject) => {
          const out = httpsRequest(
            target,
            { method: req.method(), headers: { ...req.headers(), host: target.host }, ca: ca() },
            (res) => {
              const chunks: Buffer[] = [];
              res.on('data', (c: Buffer) => chunks.push(c));
              res.on('end', () => {
                const headers: Record<string, string> = {};
                for (const [k, v] of Object.entries(res.headers))
                  if (v !== undefined) headers[k] = Array.isArray(v) ? v.join(', ') : v;
                resolve({ status: res.statusCode ?? 502, headers, body: Buffer.concat(chunks) });
              });
            },
          );
          out.on('error', reject);
          if (body) out.write(body);
          out.end();
        },
      );
      await route.fulfill(answer);
    } catch {
      await route.abort('connectionrefused');
    }
  };
}

async function goTo(page: Page, label: string) {
  await page.getByRole('navigation', { name: 'Desktop Navigation' }).getByRole('button', { name: label }).click();
}

async function screenshots(page: Page, name: string) {
  mkdirSync(ARTIFACTS, { recursive: true });
  await page.screenshot({ path: `${ARTIFACTS}${name}-zh-dark.png`, fullPage: true });
  await page.getByRole('button', { name: 'EN / 中文' }).click();
  await page.getByRole('button', { name: 'DAY' }).click();
  await page.screenshot({ path: `${ARTIFACTS}${name}-en-light.png`, fullPage: true });
  await page.getByRole('button', { name: 'NIGHT' }).click();
  await page.getByRole('button', { name: '中文 / EN' }).click();
}

const text = (page: Page, testId: string) => page.getByTestId(testId).innerText();

const modes = [
  // Needs the stand-in host build described above; without it this run is skipped.
  { mode: 'host', enabled: process.env.CV_E2E_ONLY !== 'no-host' && !!process.env.CV_STANDIN_HOST_BIN },
  { mode: 'no-host', enabled: true },
] as const;

for (const { mode, enabled } of modes) {
  describe.runIf(enabled)(`inspector, academy, community and account views (${mode})`, () => {
    let mod: StandinModule;
    let standin: Standin | null = null;
    let certDir = '';
    let caFile = '';
    let host: RunningHost | undefined;
    let server: Server | undefined;
    let session: Session;
    let page: Page;
    let client: LocalApiClient | undefined;
    let cloudOrigin = DIST_CLOUD_ORIGIN;
    let standinPort = 0;

    const startCloud = async () => {
      standin = await mod.startStandin({ port: standinPort, certDir });
      caFile = standin.caFile;
    };
    const stopCloud = async () => {
      const s = standin;
      standin = null;
      if (!s) return;
      // Kept-alive sockets would otherwise go on answering after the close.
      const closed = new Promise((r) => s.server.close(r));
      s.server.closeAllConnections();
      await closed;
    };

    beforeAll(async () => {
      mod = (await import(STANDIN_MODULE)) as StandinModule;
      if (mode === 'host') {
        // The host's cloud origin and trusted authority were fixed when it was built.
        cloudOrigin = new URL(process.env.CV_STANDIN_ORIGIN || 'https://127.0.0.1').origin;
        standinPort = Number(new URL(cloudOrigin).port || 443);
        certDir = process.env.CV_STANDIN_CERT_DIR!;
      } else {
        certDir = mkdtempSync(join(tmpdir(), 'cv-e2e-certs-'));
      }
      await startCloud();
      session = await openSession();
      page = session.page;
      await page.route(
        (url) => url.origin === cloudOrigin,
        forwardTo(
          () => standin,
          () => readFileSync(caFile, 'utf8'),
        ),
      );
      if (mode === 'host') {
        host = await startHost(process.env.CV_STANDIN_HOST_BIN!);
        client = new LocalApiClient(
          testClientDeps((input, init) => fetch(new URL(String(input), host!.baseUrl), init), {
            now: () => new Date(),
            launchToken: { load: () => host!.freshTicket(), save: () => {} },
          }),
        );
        await client.connect();
        // Something in the vault and the clean cache for the erase to clear.
        const bad = await client.scanFile('eicar_com_verify.com', utf8(specimen('eicar_com_verify.com').payload));
        await client.quarantineResult(bad);
        await client.scanFile(
          'Annual_Compliance_Policy_2026.pdf',
          utf8(specimen('Annual_Compliance_Policy_2026.pdf').payload),
        );
        await page.goto(host.windowUrl);
      } else {
        const started = await startStaticServer(DIST, cloudOrigin);
        server = started.server;
        await page.goto(started.url);
      }
      await page.getByTestId('engine-line').waitFor();
    });

    afterAll(async () => {
      await session?.close();
      await host?.stop();
      if (server) {
        const closed = new Promise((r) => server!.close(r));
        server.closeAllConnections();
        await closed;
      }
      await stopCloud();
      if (mode === 'no-host' && certDir) rmSync(certDir, { recursive: true, force: true });
    });

    it('SERVICES: the start-up pre-check shows with the hint, then inspecting adds the stand-in dossier', async () => {
      await goTo(page, '网址与社交反诈核验');
      const link = await page.getByRole('textbox', { name: '可疑网址与钓鱼链接深度核验' }).inputValue();
      expect(link).toMatch(/^https:\/\/xn--[a-z0-9-]+\.top\/office365-reset$/);
      await expect.poll(() => text(page, 'local-precheck')).toContain(link);
      if (mode === 'no-host') expect(await text(page, 'local-precheck')).toContain('恶意 · 100/100');
      expect(await text(page, 'cloud-dossier')).toContain(`同步调取 ${new URL(cloudOrigin).host} 云端`);

      await page.getByRole('button', { name: '立即检测网址' }).click();
      const want = mod.reconDossier(link);
      await expect
        .poll(() => text(page, 'cloud-dossier'))
        .toContain(`ASN: ${want.asn} · Verdict: ${verdictLabel('zh', want.verdict)} (${want.riskScore}/100)`);
      const signals = await page.getByTestId('cloud-dossier').locator('li').allInnerTexts();
      expect(signals).toEqual(want.riskFactors.slice(0, 4).map((f) => f.description));
    });

    it('SERVICES: an answer without fields shows the defaults; the handle check ignores case', async () => {
      await page.route(
        `${cloudOrigin}/api/v1/recon/inspect?**`,
        (r) => r.fulfill({ json: {}, headers: { 'access-control-allow-origin': '*' } }),
        { times: 1 },
      );
      await page.getByRole('button', { name: '立即检测网址' }).click();
      await expect
        .poll(() => text(page, 'cloud-dossier'))
        .toContain('ASN: Verified Autonomous System · Verdict: 安全 (0/100)');
      expect(await page.getByTestId('cloud-dossier').locator('li').allInnerTexts()).toEqual([
        'Cloud DNSSEC, ASN, and TLS telemetry check completed.',
      ]);

      const handle = page.getByRole('textbox', { name: '社交账号与假冒客服风险核验' });
      await handle.fill('@Admin_Desk');
      await page.getByRole('button', { name: '核验账号' }).click();
      expect(await text(page, 'handle-verdict')).toMatch(/^高风险假冒账号 \(84\/100\):/);
      await handle.fill('');
      await page.getByRole('button', { name: '核验账号' }).click();
      expect(await text(page, 'handle-verdict')).toMatch(/^低风险 \(8\/100\):/);
      await screenshots(page, `view-services-${mode}`);
    });

    it('the overlay checks a link from another view; the inspector shows it on return', async () => {
      await goTo(page, '威胁解剖与防钓实训');
      await page.keyboard.press('Control+k');
      const field = page.getByRole('textbox', { name: '粘贴可疑链接立即检测...' });
      await field.fill('   ');
      await page.getByRole('button', { name: '检测链接' }).click();
      await field.fill('http://203.0.113.5/wallet-claim');
      await page.getByRole('button', { name: '检测链接' }).click();
      const want = mod.reconDossier('http://203.0.113.5/wallet-claim');
      // The overlay shows the verdict line of the link it just checked.
      await expect.poll(() => page.getByTestId('overlay-verdict').innerText()).toMatch(/^(恶意|可疑|安全) · \d+\/100/);
      await page.waitForTimeout(500);
      expect(await page.getByRole('dialog').count()).toBe(1);
      await page.keyboard.press('Escape');
      await goTo(page, '网址与社交反诈核验');
      await expect.poll(() => text(page, 'local-precheck')).toContain('http://203.0.113.5/wallet-claim');
      await expect
        .poll(() => text(page, 'cloud-dossier'))
        .toContain(`Verdict: ${verdictLabel('zh', want.verdict)} (${want.riskScore}/100)`);
    });

    it('COURSES: drills and lessons respond and survive a change of view', async () => {
      await goTo(page, '威胁解剖与防钓实训');
      await page.getByRole('button', { name: /^04 · / }).click();
      const drill = page.getByTestId('drill-1');
      await drill.getByRole('button', { name: '判定为正常邮件' }).click();
      expect(await drill.locator('.academy-answer').innerText()).toMatch(/^✗ 回答错误：/);
      await drill.getByRole('button', { name: '判定为钓鱼邮件' }).click();
      expect(await drill.locator('.academy-answer').innerText()).toMatch(/^✓ 回答正确：/);
      await goTo(page, '安全社区实时情报');
      await goTo(page, '威胁解剖与防钓实训');
      expect(await page.getByTestId('lesson').locator('h2').innerText()).toBe(
        'Stage 04: 财务汇款双通道带外核验 (Out-of-Band Verification)',
      );
      expect(await page.getByTestId('drill-1').locator('.academy-answer').innerText()).toMatch(/^✓ 回答正确：/);
      await screenshots(page, `view-courses-${mode}`);
    });

    it('COMMONS: the stand-in topics load, filter and open', async () => {
      await goTo(page, '安全社区实时情报');
      const titles = () => page.locator('tbody .community-topic-title').allInnerTexts();
      await expect.poll(titles).toEqual(mod.topics.map((t) => t.title));
      await page.getByRole('searchbox', { name: '搜索安全话题或分类...' }).fill('qr');
      expect(await titles()).toEqual(['Punycode lookalikes in QR codes']);
      await page.getByRole('button', { name: '查看详情' }).click();
      expect(await page.getByTestId('topic-reader').locator('h2').innerText()).toBe('Punycode lookalikes in QR codes');
      await page.getByRole('searchbox', { name: '搜索安全话题或分类...' }).fill('');
      await screenshots(page, `view-commons-${mode}`);
    });

    it('ABOUT: a wrong password shows the cloud text; the demo account signs in and out', async () => {
      await goTo(page, '账号同步与规则更新');
      await page.getByRole('button', { name: `登录 ${new URL(cloudOrigin).host} 账号` }).click();
      const email = page.getByRole('textbox', { name: /^Email \(operator@/ });
      await email.fill(mod.defaults.demoEmail);
      await page.getByLabel('Password').fill('wrong');
      await page.getByRole('button', { name: '登录', exact: true }).click();
      await expect.poll(() => page.getByRole('alert').innerText()).toBe('登录失败：Invalid email or password.');
      expect(await email.inputValue()).toBe(mod.defaults.demoEmail);
      await page.screenshot({ path: `${ARTIFACTS}view-sign-in-${mode}.png` });
      await page.getByLabel('Password').fill(mod.defaults.demoPassword);
      await page.getByRole('button', { name: '登录', exact: true }).click();
      await expect.poll(() => page.locator('.header-bar .badge.ok').innerText()).toBe(mod.defaults.demoNickname);
      expect(await page.getByRole('dialog').count()).toBe(0);
      await screenshots(page, `view-about-${mode}`);
      await page.getByRole('button', { name: '退出登录' }).click();
      expect(await page.getByRole('button', { name: '登录同步账号' }).count()).toBe(1);
    });

    it('ABOUT: check for updates, then erase the local data', async () => {
      await page.getByRole('button', { name: '检查规则库更新' }).click();
      const inPage = 'Verified latest release v1.0.0 and signed rule pack v2026.11.17.1 (24 rules).';
      const fromCloud = `Verified latest release v${mod.defaults.latestVersion} and rule pack v${mod.defaults.latestRulePack}`;
      await expect.poll(() => text(page, 'update-message')).toBe(mode === 'host' ? fromCloud : inPage);

      if (mode === 'host') {
        await expect.poll(() => page.getByTestId('quarantine-line').innerText()).toBe('隔离文件: 1 (.cvq)');
        expect(await page.getByTestId('cache-line').innerText()).not.toBe('安全缓存: 0 SHA-256');
      }
      await page.getByRole('button', { name: '清空本地缓存与历史' }).click();
      const confirm = page.getByRole('dialog', { name: '清空本地缓存与历史？' });
      expect(await confirm.innerText()).toMatch(/彻底粉碎隔离区中的 \d+ 个加密文件（无法恢复）/);
      await confirm.getByRole('button', { name: '确认清空' }).click();
      await expect.poll(() => page.getByTestId('cache-line').innerText()).toBe('安全缓存: 0 SHA-256');
      expect(await page.getByTestId('quarantine-line').innerText()).toBe('隔离文件: 0 (.cvq)');
      if (client) expect(await client.listQuarantine()).toEqual([]);
    });

    it('with the stand-in stopped: offline topics, the hint again, and the offline update text', async () => {
      await stopCloud();
      if (mode === 'host') {
        await page.getByRole('button', { name: '检查规则库更新' }).click();
        await expect
          .poll(() => text(page, 'update-message'))
          .toBe('Offline mode: running verified embedded rule pack v2026.12.15.1');
      }
      await goTo(page, '安全社区实时情报');
      await page.getByRole('button', { name: '刷新帖子' }).click();
      await expect
        .poll(() => page.locator('tbody .badge').allInnerTexts())
        .toEqual(['Geek Lounge', 'Malware Analysis', 'Web3 Security']);
      expect(await page.getByTestId('topics-offline').innerText()).toMatch(/^离线/);
      expect(await page.getByTestId('frame-notice').innerText()).toMatch(/^刷新失败：/);
      await goTo(page, '网址与社交反诈核验');
      await page.getByRole('button', { name: '立即检测网址' }).click();
      await expect.poll(() => text(page, 'cloud-dossier')).toContain('同步调取');
      expect(
        session.consoleErrors.filter(
          (e) =>
            !e.includes('/api/local/ping') &&
            !e.includes('ERR_CONNECTION_REFUSED') &&
            !e.includes('Failed to load resource'),
        ),
      ).toEqual([]);
    });
  });
}
