import type { Lang } from '../../i18n/labels';

export const INSPECTOR_LABELS = {
  zh: {
    linkTitle: '可疑网址与钓鱼链接深度核验',
    inspectUrl: '立即检测网址',
    localPanel: '1. 本地离线预检结果',
    cloudPanel: '2. 云端 ASN / DNSSEC 情报档案',
    handleTitle: '社交账号与假冒客服风险核验',
    checkHandle: '核验账号',
    overlayTitle: '快捷安全速查 (Alt+Space)',
    overlayPlaceholder: '粘贴可疑链接立即检测...',
    overlayCheck: '检测链接',
    overlayChooseFiles: '选择本地文件进行离线查杀',
  },
  en: {
    linkTitle: 'Suspicious URL & Phishing Link Inspector',
    inspectUrl: 'Inspect URL',
    localPanel: '1. LOCAL OFFLINE PRE-CHECK',
    cloudPanel: '2. CLOUD RECON DOSSIER',
    handleTitle: 'Social Handle Risk Inspector',
    checkHandle: 'Check Handle',
    overlayTitle: 'Quick-Inspect Overlay',
    overlayPlaceholder: 'Paste URL...',
    overlayCheck: 'Check',
    overlayChooseFiles: 'Select Local File to Scan',
  },
} as const satisfies Record<Lang, Record<string, string>>;

export const LINK_PLACEHOLDER = 'https://...';
export const CLOSE_KEY = 'Esc';
/** The dossier line reads the same in both languages. */
export const DOSSIER_ASN = 'ASN: ';
export const DOSSIER_VERDICT = ' · Verdict: ';

export const LINK_EYEBROW = 'MODULE 01 · URL THREAT INSPECTOR (OFFLINE PRE-CHECK + CLOUD DOSSIER)';
export const HANDLE_EYEBROW = 'MODULE 02 · SOCIAL ACCOUNT RISK INSPECTOR';

/** The dossier panel's text until the cloud has answered for the link on show. */
export function dossierHint(lang: Lang, cloudDomain: string): string {
  return lang === 'zh'
    ? `点击“立即检测网址”同步调取 ${cloudDomain} 云端 DNSSEC、TLS 证书链与 ASN 归属情报。`
    : 'Click Inspect URL to query cloud DNSSEC, TLS & ASN records.';
}
