// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { LocalAvScanResult } from '../../api/types';
import { byText, click, renderView, submit, typeInto, type Rendered } from '../testing';
import { ScanView } from './ScanView';

let view: Rendered | undefined;
afterEach(() => {
  view?.unmount();
  view = undefined;
});

const render = (...args: Parameters<typeof renderView> extends [unknown, ...infer R] ? R : never) => {
  view = renderView(ScanView, ...args);
  return view;
};

/**
 * Waits until the in-page engine's digest, which runs on a worker thread in real time, has
 * landed in the state; a count of turns would depend on the machine's speed.
 */
async function settle(until: () => boolean) {
  const deadline = Date.now() + 15_000;
  while (!until()) {
    if (Date.now() > deadline) throw new Error('the scan did not land in the state within 15 s');
    await act(async () => {
      await new Promise((r) => setTimeout(r, 5));
    });
  }
}

function fire(el: Element, type: string, files: File[] = []) {
  const event = new Event(type, { bubbles: true, cancelable: true });
  Object.defineProperty(event, 'dataTransfer', { value: { files, types: ['Files'] } });
  act(() => {
    el.dispatchEvent(event);
  });
  return event;
}

const result = (patch: Partial<LocalAvScanResult>): LocalAvScanResult => ({
  id: 'scan-x',
  filename: 'x.bin',
  size_bytes: 1,
  sha256: 'f'.repeat(64),
  md5: 'e'.repeat(32),
  file_format: 'Generic Stream / Text / Script Payload',
  shannon_entropy: 4.5,
  risk_score: 0,
  verdict: 'CLEAN',
  yara_hits: [],
  static_indicators: [],
  scanned_at: '2026-11-17T08:00:00.000Z',
  engine_mode: 'ENGINE',
  ...patch,
});

describe('drop zone', () => {
  it('takes the drop from the browser and scans the dropped files in order', async () => {
    const v = render();
    const zone = v.host.querySelector('.drop-zone')!;
    expect(fire(zone, 'dragover').defaultPrevented).toBe(true);
    expect(v.state().dragOver).toBe(true);
    fire(zone, 'dragleave');
    expect(v.state().dragOver).toBe(false);
    fire(zone, 'dragover');
    const drop = fire(zone, 'drop', [
      new File(['plain text'], 'notes.txt'),
      new File(['%PDF-1.7\n/OpenAction'], 'form.pdf'),
    ]);
    expect(drop.defaultPrevented).toBe(true);
    expect(v.state().dragOver).toBe(false);
    await settle(() => v.state().scanHistory.length === 3);
    expect(v.state().scanHistory.map((r) => [r.filename, r.verdict])).toEqual([
      ['form.pdf', 'MALICIOUS'],
      ['notes.txt', 'CLEAN'],
      ['Q4_Bonus_Schedule_2026.pdf.exe', 'MALICIOUS'],
    ]);
  });

  it('draws an indeterminate bar while busy and the progress value otherwise', () => {
    const v = render({ busy: true });
    const bar = v.host.querySelector('[role="progressbar"]')!;
    expect(bar.hasAttribute('aria-valuenow')).toBe(false);
    expect(v.host.querySelector('.scan-progress-label')?.textContent).toBe('正在本地拆解文件字节流...');
    v.dispatch({ type: 'fileScanned', result: result({}) });
    expect(bar.getAttribute('aria-valuenow')).toBe('100');
    expect(v.host.querySelector('.scan-progress-label')?.textContent).toBe(
      '本地查杀引擎就绪 · 原始文件绝不自动上传云端',
    );
  });
});

describe('report card', () => {
  it('shows the path prefix, verdict badge, entropy, hits and the notice', () => {
    const v = render({
      currentResult: result({
        local_path: '/home/u/Downloads/x.bin',
        risk_score: 65,
        verdict: 'MALICIOUS',
        yara_hits: [
          {
            rule_id: 'CV_YARA_OFFICE_AUTOOPEN_MACRO',
            severity: 'HIGH',
            category: 'c',
            description: 'Macro.',
            matched_offset: 0,
          },
        ],
      }),
      scanNotice: 'big.iso exceeds the 32 MB local scan cap. Use Cloud Parlune Sandbox.',
      language: 'en',
    });
    const card = v.host.querySelector('.report-card')!;
    expect(card.querySelector('.scan-faint')?.textContent).toBe('路径: /home/u/Downloads/x.bin · ENGINE');
    expect(card.querySelector('.report-head .badge')?.textContent).toBe('MALICIOUS · 65/100');
    expect(card.textContent).toContain('4.50 / 8.00 bits/byte');
    expect(card.textContent).toContain('MATCHED CV_YARA RULES (1)');
    expect(card.querySelector('.hit-box')?.textContent).toBe('CV_YARA_OFFICE_AUTOOPEN_MACROHIGHMacro.');
    expect(card.querySelector('.scan-notice')?.textContent).toBe(
      'big.iso exceeds the 32 MB local scan cap. Use Cloud Parlune Sandbox.',
    );
  });

  it('without a path shows only the engine, and the clean line when nothing matched', () => {
    const v = render({ currentResult: result({}) });
    expect(v.host.querySelector('.scan-faint')?.textContent).toBe('ENGINE');
    expect(v.host.querySelector('.no-hits')?.textContent).toBe(
      '未发现恶意宏、双扩展名伪装或木马特征，文件通过 24 项本地规则校验。',
    );
    expect(v.host.querySelector('.scan-notice')).toBeNull();
  });

  it('shows the amber dismissal line on the report copy only, and a history click shows the entry', async () => {
    const v = render();
    const select = v.host.querySelector('select')!;
    act(() => {
      select.value = 'False positive — report to Corvane';
      select.dispatchEvent(new Event('change', { bubbles: true }));
    });
    await click(byText(v.host, '标记忽略'));
    expect(v.host.querySelector('.dismissed-line')?.textContent).toBe(
      '已标记忽略 — 原因: False positive — report to Corvane',
    );
    await click(v.host.querySelector('.scan-table tbody tr')!);
    expect(v.host.querySelector('.dismissed-line')).toBeNull();
  });
});

describe('history table', () => {
  it('counts entries in the heading and shortens the digest', () => {
    const v = render({
      scanHistory: [result({ filename: 'a' }), result({ filename: 'b', sha256: '0123456789abcdef' + '0'.repeat(48) })],
      language: 'en',
    });
    expect(v.host.querySelector('#history-heading')?.textContent).toBe('Local Scan History (2)');
    const cells = [...v.host.querySelectorAll('.scan-table tbody tr')[1]!.querySelectorAll('td')].map(
      (c) => c.textContent,
    );
    expect(cells).toEqual(['b', 'Generic Stream / Text / Script Payload', '0123456789abcdef...', 'CLEAN', '0/100']);
    v.dispatch({ type: 'languageToggled' });
    expect(v.host.querySelector('#history-heading')?.textContent).toBe(
      '本地扫描历史记录 (2 条 — 仅保存哈希与判定，不保存原文件)',
    );
  });
});

describe('allowed content', () => {
  it.each([
    {
      lang: 'en' as const,
      badge: 'Allowed by you',
      line: 'You allowed this content (restored by the user, 2026-11-16); it is not counted as a threat.',
    },
    { lang: 'zh' as const, badge: '您已放行', line: '此文件内容已被您放行（从隔离区恢复，2026-11-16），不计为威胁。' },
  ])('is shown as allowed by the user, never as clean with no indicators ($lang)', ({ lang, badge, line }) => {
    const allowed = result({
      filename: 'tool.exe',
      allowed_by_user: { how: 'restored by the user', allowed_at: '2026-11-16T10:00:00Z' },
    });
    const v = render({ language: lang, currentResult: allowed, scanHistory: [allowed] });
    expect(v.host.querySelector('[data-testid="report-verdict"]')?.textContent).toBe(badge);
    expect(v.host.querySelector('[data-testid="allowed-line"]')?.textContent).toBe(line);
    expect(v.host.querySelector('.no-hits')).toBeNull();
    expect(v.host.querySelector('.scan-table tbody tr')?.textContent).toContain(badge);
  });
});

describe('allowing a flagged result', () => {
  it('asks first, can be cancelled, and without the host changes nothing and says so', async () => {
    const flagged = result({ filename: 'tool.exe', verdict: 'SUSPICIOUS', risk_score: 40 });
    const v = render({ language: 'en', currentResult: flagged, scanHistory: [flagged] });
    await click(byText(v.host, 'Allow this file'));
    expect(v.host.querySelector('.allow-confirm p')?.textContent).toContain('Allow tool.exe?');
    await click(byText(v.host, 'Cancel'));
    expect(v.host.querySelector('.allow-confirm')).toBeNull();
    await click(byText(v.host, 'Allow this file'));
    await click(byText(v.host, 'Yes, allow it'));
    await settle(() => v.state().scanNotice !== '');
    expect(v.state().scanNotice).toBe('Allowing a file needs the desktop app. Offline analysis changed nothing.');
    expect(v.state().currentResult.allowed_by_user).toBeUndefined();
  });

  it.each([
    { name: 'a clean result', patch: { verdict: 'CLEAN' as const } },
    { name: 'a demonstration sample', patch: { verdict: 'MALICIOUS' as const, sample: true } },
    {
      name: 'an allowed result',
      patch: {
        verdict: 'CLEAN' as const,
        allowed_by_user: { how: 'allowed from a result', allowed_at: '2026-11-16T10:00:00Z' },
      },
    },
  ])('is not offered for $name', ({ patch }) => {
    const r = result({ filename: 'x.exe', ...patch });
    const v = render({ language: 'en', currentResult: r, scanHistory: [r] });
    expect([...v.host.querySelectorAll('button')].some((b) => b.textContent === 'Allow this file')).toBe(false);
  });
});

describe('path form', () => {
  it('ignores a field of spaces and, without a host, says the path scan needs it', async () => {
    const v = render();
    const input = v.host.querySelector<HTMLInputElement>('#scan-path-field')!;
    typeInto(input, '   ');
    await submit(v.host.querySelector('form')!);
    expect(v.actions.map((a) => a.type)).toEqual(['pathFieldChanged']);
    typeInto(input, '~/Downloads');
    await submit(v.host.querySelector('form')!);
    await settle(() => v.state().pathMessage !== '');
    expect(v.host.querySelector('.path-message')?.textContent).toBe(
      'Local path scan requires the native desktop runtime.',
    );
  });
});

describe('sandbox confirmation', () => {
  beforeEach(() => {
    // jsdom has no modal dialogs of its own.
    HTMLDialogElement.prototype.showModal = function (this: HTMLDialogElement) {
      this.open = true;
    };
    HTMLDialogElement.prototype.close = function (this: HTMLDialogElement) {
      this.open = false;
    };
  });

  it('cannot send the demonstration result, and says why', async () => {
    const v = render({ openDialog: 'sandbox', language: 'en' });
    const dialog = v.host.querySelector('dialog')!;
    expect(dialog.textContent).toContain('Proceeding will upload Q4_Bonus_Schedule_2026.pdf.exe to ');
    expect(byText(dialog, 'Confirm Upload').hasAttribute('disabled')).toBe(true);
    expect(dialog.textContent).toContain('The demonstration result holds no file bytes to upload. Scan a file first.');
  });

  it('can send a scanned specimen', async () => {
    const v = render({ language: 'en' });
    await click(v.host.querySelector('[aria-label="Scan eicar_com_verify.com"]')!);
    await settle(() => v.state().currentResult.filename === 'eicar_com_verify.com');
    await click(byText(v.host, 'Detonate in Cloud Sandbox'));
    const dialog = v.host.querySelector('dialog')!;
    expect(byText(dialog, 'Confirm Upload').hasAttribute('disabled')).toBe(false);
    await click(byText(dialog, 'Confirm Upload'));
    await settle(() => v.state().scanNotice !== '');
    expect(v.state().openDialog).toBeNull();
    expect(v.state().scanNotice).toBe(
      'Cloud sandbox upload requires the native desktop runtime. Nothing was uploaded.',
    );
  });
});
