import { mkdirSync } from 'node:fs';
import type { Server } from 'node:http';
import { fileURLToPath } from 'node:url';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openSession, type Session } from './browser';
import { startHost, type RunningHost } from './host';
import { startStaticServer } from './staticServer';

// Every view at the small window sizes people actually run the workbench in, in both
// languages: nothing may stick out sideways, and the frame speaks one language at a time.

const DIST = fileURLToPath(new URL('../dist/', import.meta.url));
const ARTIFACTS = fileURLToPath(new URL('../test-results/layout/', import.meta.url));
const CLOUD_ORIGIN = new URL(process.env.VITE_CLOUD_BASE_URL || 'https://cloud.corvane-vardel.example').origin;

const VIEW_IDS = ['HOME', 'TOOLS', 'SERVICES', 'COURSES', 'COMMONS', 'ABOUT'] as const;
const SIZES = [
  { width: 900, height: 640 },
  { width: 800, height: 600 },
];
const CJK = /[\u3000-\u303f\u3400-\u9fff\uff00-\uffef]/;
const CHINESE_VERDICTS = /^(恶意|可疑|安全|高风险假冒账号|低风险)/;

const nav = (page: Page) => page.getByRole('navigation', { name: 'Desktop Navigation' }).getByRole('button');
const languageButton = (page: Page) => page.getByTestId('language-toggle');

async function setLanguage(page: Page, lang: 'zh' | 'en') {
  const wanted = lang === 'zh' ? '病毒查杀与文件拆解' : 'Antivirus & File Scan';
  if ((await nav(page).first().innerText()) !== wanted) await languageButton(page).click();
  await expect.poll(() => nav(page).first().innerText()).toBe(wanted);
}

/**
 * What sticks out sideways: the document itself, each frame area, and any element whose content
 * spills past its own box or past its area. Boxes meant to scroll sideways (code, wide tables)
 * and text cut with an ellipsis that keeps the full text in its title are by design.
 */
function overflowReport(page: Page): Promise<string[]> {
  return page.evaluate(() => {
    const found: string[] = [];
    const root = document.scrollingElement!;
    if (root.scrollWidth > root.clientWidth) found.push(`document ${root.scrollWidth} > ${root.clientWidth}`);
    const describe = (el: Element) =>
      `${el.tagName.toLowerCase()}.${[...el.classList].join('.')} "${(el.textContent ?? '').trim().slice(0, 40)}"`;
    const scrollsSideways = (el: Element) => {
      for (let e: Element | null = el; e; e = e.parentElement) {
        const x = getComputedStyle(e).overflowX;
        if (x === 'auto' || x === 'scroll') return true;
      }
      return false;
    };
    for (const selector of ['.sidebar', '.header-bar', 'main.workspace', '.status-bar']) {
      const area = document.querySelector(selector);
      if (!area) continue;
      const box = area.getBoundingClientRect();
      if (area.scrollWidth > area.clientWidth + 1) found.push(`${selector} ${area.scrollWidth} > ${area.clientWidth}`);
      if (box.right > window.innerWidth + 1) found.push(`${selector} ends at ${box.right | 0}, past the window`);
      for (const el of area.querySelectorAll('*')) {
        const r = el.getBoundingClientRect();
        if (r.width === 0 || r.height === 0 || scrollsSideways(el)) continue;
        const style = getComputedStyle(el);
        if (style.visibility === 'hidden' || el.closest('.visually-hidden')) continue;
        if (r.right > box.right + 1 || r.left < box.left - 1) {
          found.push(`${selector}: ${describe(el)} outside [${r.left | 0}, ${r.right | 0}]`);
          continue;
        }
        const cutWithTitle = style.textOverflow === 'ellipsis' && el.getAttribute('title');
        if (style.display !== 'inline' && el.scrollWidth > el.clientWidth + 1 && !cutWithTitle) {
          found.push(`${selector}: ${describe(el)} content ${el.scrollWidth} > box ${el.clientWidth}`);
        }
      }
    }
    return found;
  });
}

/** The frame's own texts, without the language switch, whose label names both languages. */
async function frameTexts(page: Page): Promise<string> {
  return page.evaluate(() =>
    ['.sidebar', '.header-bar', '.status-bar']
      .map((s) => {
        const copy = document.querySelector(s)!.cloneNode(true) as HTMLElement;
        copy.querySelector('[data-testid="language-toggle"]')?.remove();
        return `${copy.innerText} ${[...copy.querySelectorAll('[title]')].map((e) => e.getAttribute('title')).join(' ')}`;
      })
      .join('\n'),
  );
}

function layoutChecks(name: string, open: () => Promise<{ page: Page; done: () => Promise<void> }>) {
  describe(`layout at small sizes (${name})`, () => {
    let page: Page;
    let done: () => Promise<void>;

    beforeAll(async () => {
      ({ page, done } = await open());
      await nav(page).first().waitFor();
    });

    afterAll(async () => {
      await done?.();
    });

    it('every view fits sideways in both languages, with a screenshot of each', async () => {
      mkdirSync(ARTIFACTS, { recursive: true });
      const problems: string[] = [];
      for (const size of SIZES) {
        await page.setViewportSize(size);
        for (const lang of ['zh', 'en'] as const) {
          await setLanguage(page, lang);
          for (const [i, id] of VIEW_IDS.entries()) {
            await nav(page).nth(i).click();
            await expect.poll(() => nav(page).nth(i).getAttribute('aria-current')).toBe('page');
            for (const p of await overflowReport(page))
              problems.push(`${size.width}x${size.height} ${lang} ${id}: ${p}`);
            await page.screenshot({ path: `${ARTIFACTS}${name}-${size.width}x${size.height}-${lang}-${id}.png` });
          }
        }
      }
      expect(problems).toEqual([]);
    });

    it('keeps the tag line readable, the status bar whole and the device badge inside its box', async () => {
      await page.setViewportSize(SIZES[1]!);
      for (const lang of ['zh', 'en'] as const) {
        await setLanguage(page, lang);
        const tag = await page.locator('.tag-line').evaluate((e) => ({
          width: e.getBoundingClientRect().width,
          full: e.scrollWidth <= e.clientWidth + 1 || e.getAttribute('title') === e.textContent,
        }));
        expect(tag.width).toBeGreaterThan(120);
        expect(tag.full).toBe(true);
        const status = await page
          .locator('.status-bar > *')
          .evaluateAll((els) =>
            els.map((e) => e.scrollWidth <= e.clientWidth + 1 || e.getAttribute('title') === e.textContent),
          );
        expect(status).toEqual(status.map(() => true));
        const badge = await page.getByTestId('device-badge').evaluate((e) => e.scrollWidth <= e.clientWidth + 1);
        expect(badge).toBe(true);
      }
    });

    it('scrolls a new result into view and announces it', async () => {
      await page.setViewportSize(SIZES[0]!);
      await setLanguage(page, 'en');
      await nav(page).first().click();
      const scan = page.getByRole('button', { name: 'Scan eicar_com_verify.com' });
      await scan.scrollIntoViewIfNeeded();
      await scan.click();
      await expect.poll(() => page.getByRole('status').innerText()).toMatch(/^eicar_com_verify\.com: /);
      const heading = page.locator('#report-heading');
      await expect.poll(() => heading.innerText()).toBe('eicar_com_verify.com');
      await expect
        .poll(() =>
          heading.evaluate((e) => {
            const r = e.getBoundingClientRect();
            const main = document.querySelector('main.workspace')!.getBoundingClientRect();
            return r.top >= main.top && r.bottom <= main.bottom;
          }),
        )
        .toBe(true);
    });

    it('keeps the vault file name on few lines', async () => {
      await page.setViewportSize(SIZES[1]!);
      const file = 'Q4_Bonus_Schedule_2026.pdf.exe';
      await page.getByRole('button', { name: `Scan ${file}` }).click();
      await expect.poll(() => page.locator('#report-heading').innerText()).toBe(file);
      await page.getByRole('button', { name: /^Quarantine/ }).click();
      await nav(page).nth(1).click();
      const cell = page.locator('.audit-table strong', { hasText: file }).first();
      await cell.waitFor();
      await cell.scrollIntoViewIfNeeded();
      await page.screenshot({ path: `${ARTIFACTS}${name}-800x600-en-vault.png` });
      const lines = await cell.evaluate((e) => {
        const lineHeight = parseFloat(getComputedStyle(e).lineHeight) || 16;
        return Math.round(e.getBoundingClientRect().height / lineHeight);
      });
      expect(lines).toBeLessThanOrEqual(2);

      // Both sizes, both languages: the row's actions are on screen without scrolling sideways.
      for (const size of SIZES) {
        await page.setViewportSize(size);
        for (const lang of ['en', 'zh'] as const) {
          await setLanguage(page, lang);
          await nav(page).nth(1).click();
          const row = page.locator('.audit-table tbody tr', { hasText: file }).first();
          await row.scrollIntoViewIfNeeded();
          const reach = await row.evaluate((tr) => {
            const wrap = tr.closest('.audit-table-wrap')!;
            const edge = Math.min(window.innerWidth, wrap.getBoundingClientRect().right);
            return {
              wrapScrolls: wrap.scrollWidth > wrap.clientWidth + 1,
              buttons: [...tr.querySelectorAll('button')].map((b) => {
                const r = b.getBoundingClientRect();
                return { label: b.getAttribute('aria-label'), inside: r.left >= 0 && r.right <= edge + 1 };
              }),
            };
          });
          expect(reach.wrapScrolls, `${size.width}x${size.height} ${lang}`).toBe(false);
          expect(reach.buttons.length).toBe(2);
          for (const b of reach.buttons) expect(b.inside, `${size.width}x${size.height} ${lang} ${b.label}`).toBe(true);
        }
      }
      await setLanguage(page, 'en');
    });

    it('speaks one language at a time', async () => {
      await page.setViewportSize(SIZES[0]!);
      await setLanguage(page, 'en');
      await nav(page).first().click();
      expect(await frameTexts(page)).not.toMatch(CJK);
      expect(await page.getByTestId('report-verdict').innerText()).toMatch(/^(MALICIOUS|SUSPICIOUS|CLEAN) · /);

      await nav(page).nth(2).click();
      await page.getByRole('button', { name: 'Check Handle' }).click();
      expect(await page.getByTestId('handle-verdict').innerText()).not.toMatch(CJK);

      await nav(page).nth(3).click();
      const drill = page.getByTestId('drill-1');
      await drill.getByTestId('drill-judge-clean').click();
      const answer = drill.locator('.academy-answer');
      expect(await answer.innerText()).not.toMatch(CJK);
      expect(await answer.getAttribute('class')).toContain('wrong');

      await setLanguage(page, 'zh');
      expect(await answer.innerText()).toMatch(/^✗ 回答错误：/);
      await nav(page).nth(2).click();
      expect(await page.getByTestId('handle-verdict').innerText()).toMatch(CHINESE_VERDICTS);
      await nav(page).first().click();
      expect(await page.getByTestId('report-verdict').innerText()).toMatch(CHINESE_VERDICTS);
      const historyVerdicts = await page.locator('.scan-table .badge[class*="verdict-"]').allInnerTexts();
      expect(historyVerdicts.length).toBeGreaterThan(0);
      for (const v of historyVerdicts) expect(v).toMatch(CHINESE_VERDICTS);
      // The report shows the sample quarantined above, whose rules all have Chinese texts.
      const descriptions = await page.locator('.hit-box p').allInnerTexts();
      expect(descriptions.length).toBeGreaterThan(0);
      for (const d of descriptions) expect(d).toMatch(CJK);
    });
  });
}

layoutChecks('no-host', async () => {
  const started = await startStaticServer(DIST, CLOUD_ORIGIN);
  const session: Session = await openSession();
  await session.page.goto(started.url);
  return {
    page: session.page,
    done: async () => {
      await session.close();
      await new Promise((r) => (started.server as Server).close(r));
    },
  };
});

if (process.env.CV_E2E_ONLY !== 'no-host') {
  layoutChecks('host', async () => {
    const host: RunningHost = await startHost(process.env.CV_HOST_BIN!);
    let session: Session | undefined;
    const done = async () => {
      await session?.close();
      await host.stop();
    };
    try {
      session = await openSession();
      await session.page.goto(host.windowUrl);
      // The device badge shows the host's own name, the longest it gets, once the audit has answered.
      await session.page.getByTestId('device-badge').filter({ hasText: '(' }).waitFor({ timeout: 20_000 });
    } catch (e) {
      await done();
      throw e;
    }
    return { page: session.page, done };
  });
}
