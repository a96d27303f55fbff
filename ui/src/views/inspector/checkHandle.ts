import type { AppState } from '../../app/appReducer';
import type { Lang } from '../../i18n/labels';

export type HandleVerdict = AppState['handleVerdict'];

/** The words the check looks for; they are named in the answer, whatever it finds. */
export const IMPERSONATION_WORDS = ['support', 'verify', 'airdrop', 'admin'] as const;

/**
 * Judged in the page by keywords alone; the handle is not trimmed, only lower-cased. No list of
 * reported accounts is consulted, and the summary says so.
 */
export function checkHandle(handle: string): HandleVerdict {
  const lower = handle.toLowerCase();
  const matched = IMPERSONATION_WORDS.filter((w) => lower.includes(w));
  return matched.length > 0
    ? { score: 84, verdict: 'HIGH_RISK_IMPERSONATOR', matched }
    : { score: 8, verdict: 'LOW_RISK', matched: [] };
}

const quoted = (lang: Lang, words: readonly string[]) =>
  words.map((w) => (lang === 'zh' ? `“${w}”` : `"${w}"`)).join(lang === 'zh' ? '、' : ', ');

/** What the check looked at and what it found, in the language on show. */
export function handleSummary(lang: Lang, verdict: HandleVerdict): string {
  const all = quoted(lang, IMPERSONATION_WORDS);
  if (verdict.matched.length > 0) {
    const hit = quoted(lang, verdict.matched);
    return lang === 'zh'
      ? `本地关键词检查：账号名含有 ${hit}，符合假冒客服 / 管理员账号的常见特征。此类账号常通过私信诱导转账或窃取登录凭证，请勿回复或点击其链接。`
      : `Local keyword check: the handle contains ${hit}, a common trait of fake support or admin accounts, which lure transfers or steal sign-ins through private messages. Do not reply or open their links.`;
  }
  return lang === 'zh'
    ? `本地关键词检查：账号名不含 ${all} 中的任何一个。这只是关键词比对，没有查询任何举报记录；请通过官方渠道核实对方身份。`
    : `Local keyword check: the handle contains none of ${all}. Only these words were compared; no report records were consulted, so confirm who it is through official channels.`;
}
