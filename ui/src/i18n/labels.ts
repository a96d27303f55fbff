export type Lang = 'zh' | 'en';

/** Chooses the text of the current language; every fixed label is picked at draw time. */
export const pick = (lang: Lang, zh: string, en: string): string => (lang === 'zh' ? zh : en);

export const FRAME_LABELS = {
  zh: {
    protectionHeading: '端点实时防护状态',
    rules: '规则版本:',
    quarantined: '隔离文件:',
    cleanCache: '安全缓存:',
    tagLine: '零上传本地静态拆解 · 机密办公文档不离机',
    quickInspect: '快捷速查 (Alt+Space)',
    languageButton: '🌐 EN / 中文',
    themeToLight: '浅色',
    themeToDark: '深色',
    signIn: '登录同步账号',
    signOut: '退出登录',
    hostNoticeHeading: '启动时的数据修复:',
    hostNoticeClose: '知道了',
  },
  en: {
    protectionHeading: 'ENDPOINT PROTECTION',
    rules: 'Rules:',
    quarantined: 'Quarantined:',
    cleanCache: 'Clean Cache:',
    tagLine: 'Zero-Upload Local File Dissection · Confidential Docs Stay on PC',
    quickInspect: 'Quick Inspect (Alt+Space)',
    languageButton: '🌐 中文 / EN',
    themeToLight: 'DAY',
    themeToDark: 'NIGHT',
    signIn: 'Sign In',
    signOut: 'Sign Out',
    hostNoticeHeading: 'Repaired at start-up:',
    hostNoticeClose: 'Got it',
  },
} as const satisfies Record<Lang, Record<string, string>>;

export type FrameLabels = (typeof FRAME_LABELS)[Lang];

/** Frame texts that read the same in both languages. */
export const FRAME_TEXTS = {
  brandBadge: 'CV',
  brandName: 'CORVANE VARDEL',
  navigation: 'Desktop Navigation',
  engineLineHost: '● 本地防护引擎运行中',
  engineLineInPage: '● 离线分析核心已就绪',
  deviceBadgeDefault: (appVersion: string) => `Windows / macOS Desktop Client v${appVersion}`,
  statusLeft: (appVersion: string, engine: string) =>
    `Corvane Vardel v${appVersion} · ${engine} Native Core · 0-Log 隐私保护模式`,
  statusRight: (address: string) => `快捷键: Alt+Space (快捷检测) · 本地服务端口: ${address}`,
  recoveredHeading: 'Corvane Vardel UI Recovered',
  recoveredFallback: 'Unexpected UI render error',
  reloadButton: '重新加载界面 / Reload Workbench',
} as const;
