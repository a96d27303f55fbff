import { readFileSync } from 'node:fs';
import type { Server } from 'node:http';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { CLOUD_DOMAIN } from '../src/api/config';
import { VIEWS } from '../src/app/views';
import { FRAME_LABELS, FRAME_TEXTS, type Lang } from '../src/i18n/labels';
import { emailPlaceholder } from '../src/views/account/labels';
import { INSPECTOR_LABELS } from '../src/views/inspector/labels';
import { openSession, type Session } from './browser';
import { startHost, type RunningHost } from './host';
import { startStaticServer } from './staticServer';

// axe-core on every view and both dialogs, in both themes and both languages. Serious and
// critical findings fail the run; lesser ones are printed so they are seen, not hidden.

const DIST = fileURLToPath(new URL('../dist/', import.meta.url));
const CLOUD_ORIGIN = new URL(process.env.VITE_CLOUD_BASE_URL || 'https://cloud.corvane-vardel.example').origin;
const AXE_SOURCE = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
const VIEW_COUNT = 6;

interface Finding {
  id: string;
  impact: string | null;
  help: string;
  nodes: { target: string[]; summary: string }[];
}

type Theme = 'dark' | 'light';

/**
 * Runs axe on the whole document. The page's policy forbids inline scripts, so axe is put in
 * through the debugging protocol, which the policy does not govern.
 */
async function axeFindings(page: Page): Promise<Finding[]> {
  if (!(await page.evaluate(() => 'axe' in window))) await page.evaluate(AXE_SOURCE);
  return page.evaluate(async () => {
    const axe = (window as unknown as { axe: { run: (ctx: Document, opts: object) => Promise<AxeResults> } }).axe;
    interface AxeResults {
      violations: {
        id: string;
        impact: string | null;
        help: string;
        nodes: { target: unknown[]; failureSummary?: string }[];
      }[];
    }
    const results = await axe.run(document, { resultTypes: ['violations'] });
    return results.violations.map((v) => ({
      id: v.id,
      impact: v.impact,
      help: v.help,
      nodes: v.nodes.map((n) => ({ target: n.target.map(String), summary: n.failureSummary ?? '' })),
    }));
  });
}

function describeFindings(where: string, findings: Finding[]): string[] {
  return findings.flatMap((f) =>
    f.nodes.map(
      (n) =>
        `${where}: [${f.impact}] ${f.id} — ${f.help}\n    at ${n.target.join(' ')}\n    ${n.summary.replace(/\n/g, '\n    ')}`,
    ),
  );
}

const serious = (f: Finding) => f.impact === 'serious' || f.impact === 'critical';

async function rootState(page: Page) {
  return page.evaluate(() => ({
    theme: document.documentElement.classList.contains('light') ? 'light' : 'dark',
    lang: document.documentElement.lang,
  }));
}

/** Switches with the header's own buttons, so the state is the one a user gets. */
async function choose(page: Page, lang: Lang, theme: Theme) {
  const navFirst = page.getByRole('navigation', { name: FRAME_TEXTS.navigation }).getByRole('button').first();
  const current: Lang = (await navFirst.innerText()).trim() === VIEWS[0]!.zh ? 'zh' : 'en';
  if (current !== lang) await page.getByRole('button', { name: FRAME_LABELS[current].languageButton }).click();
  if ((await rootState(page)).theme !== theme) {
    const L = FRAME_LABELS[lang];
    await page.getByRole('button', { name: theme === 'light' ? L.themeToLight : L.themeToDark }).click();
  }
  await expect.poll(() => rootState(page)).toEqual({ theme, lang: lang === 'zh' ? 'zh-CN' : 'en' });
}

const modes = [
  { mode: 'host', enabled: process.env.CV_E2E_ONLY !== 'no-host' },
  { mode: 'no-host', enabled: true },
] as const;

for (const { mode, enabled } of modes) {
  describe.runIf(enabled)(`accessibility of every view (${mode})`, () => {
    let host: RunningHost | undefined;
    let server: Server | undefined;
    let session: Session;
    let page: Page;
    const lesser: string[] = [];

    beforeAll(async () => {
      session = await openSession();
      page = session.page;
      if (mode === 'host') {
        host = await startHost(process.env.CV_HOST_BIN!);
        await page.goto(host.windowUrl);
      } else {
        server = (await startStaticServer(DIST, CLOUD_ORIGIN)).server;
        await page.goto(`http://127.0.0.1:${(server.address() as { port: number }).port}/`);
      }
      await page.getByTestId('engine-line').waitFor();
    });

    afterAll(async () => {
      if (lesser.length > 0) console.log(`axe, below serious (${mode}):\n${[...new Set(lesser)].join('\n')}`);
      await session?.close();
      await host?.stop();
      if (server) {
        const closed = new Promise((r) => server!.close(r));
        server.closeAllConnections();
        await closed;
      }
    });

    for (const lang of ['zh', 'en'] as const) {
      for (const theme of ['dark', 'light'] as const) {
        it(`${lang}, ${theme}: no serious or critical violation on any view or dialog`, async () => {
          await choose(page, lang, theme);
          const failures: string[] = [];
          const check = async (where: string) => {
            const findings = await axeFindings(page);
            failures.push(...describeFindings(`${where} ${lang}/${theme}`, findings.filter(serious)));
            lesser.push(
              ...describeFindings(
                where,
                findings.filter((f) => !serious(f)),
              ).map((l) => l.split('\n')[0]!),
            );
          };
          const nav = page.getByRole('navigation', { name: FRAME_TEXTS.navigation }).getByRole('button');
          expect(await nav.count()).toBe(VIEW_COUNT);
          for (let i = 0; i < VIEW_COUNT; i++) {
            const button = nav.nth(i);
            await button.click();
            await expect.poll(() => button.getAttribute('aria-current')).toBe('page');
            await check(`view ${(await button.innerText()).trim()}`);
          }

          await page.keyboard.press('Control+k');
          await page.getByRole('dialog').waitFor();
          await check('quick inspect dialog');
          await page.keyboard.press('Escape');
          await expect.poll(() => page.getByRole('dialog').count()).toBe(0);

          await page.getByRole('button', { name: FRAME_LABELS[lang].signIn, exact: true }).first().click();
          await page.getByRole('dialog').waitFor();
          await check('sign-in dialog');
          await page.keyboard.press('Escape');
          await expect.poll(() => page.getByRole('dialog').count()).toBe(0);

          expect(failures.length, `serious or critical findings:\n${failures.join('\n\n')}`).toBe(0);
        });
      }
    }

    it('keyboard: the first Tab reaches the skip link, which moves focus past the sidebar; dialogs start at their field', async () => {
      await choose(page, 'en', 'dark');
      await page.getByRole('navigation', { name: FRAME_TEXTS.navigation }).getByRole('button').first().click();
      // As after a fresh load: the next Tab starts from the top of the document.
      await page.evaluate(() => {
        document.body.tabIndex = -1;
        document.body.focus();
        document.body.removeAttribute('tabindex');
      });
      await page.keyboard.press('Tab');
      const skip = page.getByRole('link', { name: FRAME_LABELS.en.skipToContent });
      await expect.poll(() => skip.evaluate((e) => e === document.activeElement)).toBe(true);
      const before = page.url();
      await page.keyboard.press('Enter');
      await expect.poll(() => page.evaluate(() => document.activeElement?.id)).toBe('main-content');
      expect(page.url()).toBe(before);

      const focused = () =>
        page.evaluate(() => {
          const e = document.activeElement;
          return e instanceof HTMLInputElement ? e.getAttribute('aria-label') : (e?.textContent ?? null);
        });
      await page.keyboard.press('Control+k');
      await expect.poll(focused).toBe(INSPECTOR_LABELS.en.overlayPlaceholder);
      await page.keyboard.press('Escape');
      await page.getByRole('button', { name: FRAME_LABELS.en.signIn, exact: true }).first().click();
      await expect.poll(focused).toBe(emailPlaceholder(CLOUD_DOMAIN));
      await page.keyboard.press('Escape');
      await expect.poll(() => page.getByRole('dialog').count()).toBe(0);
    });
  });
}
