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
/** Why a sign-in failed, in the user's language, with what to do next. */
export const SIGN_IN_FAILURES = {
  zh: {
    refusedWith: (reason: string) => `登录失败：${reason}`,
    refused: '云端拒绝了这次登录。请检查邮箱和密码后重试。',
    network: '无法连接 Corvane 云端账号服务。请检查网络连接后重试；本地查杀不受影响。',
    unreadable: '云端账号服务的答复无法识别。请稍后重试。',
    other: '登录失败，请检查账号密码或网络连接。',
  },
  en: {
    refusedWith: (reason: string) => `Sign-in failed: ${reason}`,
    refused: 'The account service refused the sign-in. Check your e-mail and password, then try again.',
    network:
      'Could not reach the Corvane account service. Check your internet connection and try again; local scanning is not affected.',
    unreadable: 'The account service gave an answer that could not be read. Try again later.',
    other: 'Sign-in failed. Check your e-mail, password and internet connection.',
  },
} as const;

export function accountCardButton(lang: Lang, cloudDomain: string): string {
  return lang === 'zh' ? `登录 ${cloudDomain} 账号` : 'Sign In';
}

export function emailPlaceholder(cloudDomain: string): string {
  return `Email (operator@${cloudDomain})`;
}

/** The erase confirmation: what goes, what stays, and the offer to save the vault report first. */
export const ERASE_CONFIRM = {
  zh: {
    heading: '清空本地缓存与历史？',
    text: (vaultCount: number) =>
      `这将彻底粉碎隔离区中的 ${vaultCount} 个加密文件（无法恢复），并清空扫描历史与安全缓存。此操作不可撤销。`,
    exportFirst: '先导出隔离区 JSON 报告',
    exported: '报告已保存到下载目录。',
    exportFailed: '报告未能导出：本地服务没有应答。',
    cancel: '取消',
    confirm: '确认清空',
  },
  en: {
    heading: 'Erase local data?',
    text: (vaultCount: number) =>
      `This shreds the ${vaultCount} encrypted file(s) in the quarantine vault (they cannot be restored) and clears the scan history and clean cache. It cannot be undone.`,
    exportFirst: 'Export the vault report first',
    exported: 'The report was saved to your downloads.',
    exportFailed: 'The report could not be exported: the local service did not answer.',
    cancel: 'Cancel',
    confirm: 'Erase',
  },
} as const;
