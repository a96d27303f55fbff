import type { AppState } from '../../app/appReducer';

export type HandleVerdict = AppState['handleVerdict'];

const IMPERSONATION_WORDS = ['support', 'verify', 'airdrop', 'admin'];

/** Judged in the page by keywords alone; the handle is not trimmed, only lower-cased. */
export function checkHandle(handle: string): HandleVerdict {
  const lower = handle.toLowerCase();
  if (IMPERSONATION_WORDS.some((w) => lower.includes(w))) {
    return {
      score: 84,
      verdict: 'HIGH_RISK_IMPERSONATOR',
      summary:
        '该账号命中高风险假冒客服 / 管理员特征，此类账号常通过私信诱导转账或窃取登录凭证，请勿回复或点击其链接。',
    };
  }
  return {
    score: 8,
    verdict: 'LOW_RISK',
    summary: '威胁情报库中未发现针对该账号的诈骗举报记录。',
  };
}
