import type { Lang } from '../../i18n/labels';

export const ACCOUNT_LABELS = {
  zh: {
    updaterTitle: '版本与 YARA 规则库在线更新',
    checkUpdates: '检查规则库更新',
    eraseData: '清空本地缓存与历史',
    accountTitle: 'Corvane 云端账号',
    accountText:
      '登录后可在页面中显示你的账号身份；账号信息只保存在当前窗口的内存中，不写入本机，也不会发送给本地服务。',
    signedInAs: '已登录：',
    dialogTitle: '登录 Corvane 账号',
    close: '关闭',
    submit: '登录',
  },
  en: {
    updaterTitle: 'App & Rule-Pack Updater',
    checkUpdates: 'Check for Updates',
    eraseData: 'Erase Local Data',
    accountTitle: 'Corvane Cloud Account',
    accountText:
      'Signing in shows your account in this window. It is kept in memory only: never written to this PC, never sent to the local service.',
    signedInAs: 'Signed in as ',
    dialogTitle: 'Sign In to Corvane Vardel',
    close: 'Close',
    submit: 'Sign In',
  },
} as const satisfies Record<Lang, Record<string, string>>;

/** The version line reads the same in both languages. */
export const VERSION_PREFIX = '版本: ';
export const RULES_PREFIX = ' · 规则库:';
export const UPDATER_EYEBROW = 'UPDATER & SIGNED RULE PACK';
export const OAUTH_BUTTON = 'Google / X OAuth';
export const PASSWORD_PLACEHOLDER = 'Password';
/** The sign-in button while the request runs. */
export const BUSY_MARK = '...';
/** Shown when a sign-in fails without a reason of its own; Chinese in both languages. */
export const SIGN_IN_FALLBACK_ERROR = '登录失败，请检查账号密码或网络连接。';

export function accountCardButton(lang: Lang, cloudDomain: string): string {
  return lang === 'zh' ? `登录 ${cloudDomain} 账号` : 'Sign In';
}

export function emailPlaceholder(cloudDomain: string): string {
  return `Email (operator@${cloudDomain})`;
}
