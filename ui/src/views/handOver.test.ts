import { describe, expect, it } from 'vitest';
import type { HandOver } from '../api/client';
import { handOverNotice, type HandOverTarget } from './handOver';

const LINK: HandOverTarget = { browser: 'https://cloud.example/community' };

describe('what a hand-over says', () => {
  it.each<{ result: HandOver; target: HandOverTarget; lang: 'zh' | 'en'; text: string; failed: boolean }>([
    { result: { ok: true }, target: LINK, lang: 'zh', text: '已在你的浏览器中打开。', failed: false },
    { result: { ok: true }, target: LINK, lang: 'en', text: 'Opened in your browser.', failed: false },
    {
      result: { ok: true, folder: '/home/u/Downloads' },
      target: 'folder',
      lang: 'en',
      text: 'Handed to the file manager: /home/u/Downloads',
      failed: false,
    },
    {
      result: { ok: false, why: 'refused', reason: 'no browser found' },
      target: LINK,
      lang: 'en',
      text: 'The browser could not be opened (no browser found). Copy the address and open it yourself: https://cloud.example/community',
      failed: true,
    },
    {
      result: { ok: false, why: 'refused', reason: '' },
      target: 'folder',
      lang: 'zh',
      text: '文件夹未能打开。',
      failed: true,
    },
    {
      result: { ok: false, why: 'unreachable' },
      target: 'folder',
      lang: 'zh',
      text: '本地服务没有应答。请确认 Corvane Vardel 仍在运行，然后重试。',
      failed: true,
    },
    {
      result: { ok: false, why: 'needsHost' },
      target: 'folder',
      lang: 'en',
      text: 'Opening a folder needs the Corvane Vardel desktop app; the page runs in offline analysis mode.',
      failed: true,
    },
  ])('$lang: $result.why $target', ({ result, target, lang, text, failed }) => {
    expect(handOverNotice(result, target, lang)).toEqual({ text, failed });
  });
});
