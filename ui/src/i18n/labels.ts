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
    languageButton: 'EN / 中文',
    engineLineHost: '● 本地防护引擎运行中',
    engineLineInPage: '● 离线分析核心已就绪',
    themeToLight: '浅色',
    themeToDark: '深色',
    signIn: '登录同步账号',
    signOut: '退出登录',
    sampleBadge: '示例',
    sampleTitle: '内置示例的结果，不是你电脑上的文件',
    engineStoppedLine: '● 本地引擎已停止',
    engineStopped: '本地引擎已停止 — 结果现在来自页面内精简引擎（规则更少，无法隔离、扫描路径或上传）。',
    engineStoppedNext: '请重新启动 Corvane Vardel；它恢复应答后此提示会自动消失。',
    dismissNotice: '关闭提示',
    hostNoticeHeading: '启动时的数据修复:',
    hostNoticeClose: '知道了',
    skipToContent: '跳到主要内容',
  },
  en: {
    protectionHeading: 'ENDPOINT PROTECTION',
    rules: 'Rules:',
    quarantined: 'Quarantined:',
    cleanCache: 'Clean Cache:',
    tagLine: 'Zero-Upload Local File Dissection · Confidential Docs Stay on PC',
    quickInspect: 'Quick Inspect (Alt+Space)',
    languageButton: '中文 / EN',
    engineLineHost: '● Local protection engine running',
    engineLineInPage: '● Offline analysis core ready',
    themeToLight: 'DAY',
    themeToDark: 'NIGHT',
    signIn: 'Sign In',
    signOut: 'Sign Out',
    sampleBadge: 'SAMPLE',
    sampleTitle: 'Result of a built-in sample, not a file on this PC',
    engineStoppedLine: '● Engine stopped',
    engineStopped:
      'Engine stopped — results now come from the reduced in-page engine (fewer rules; no quarantine, path scans or uploads).',
    engineStoppedNext: 'Restart Corvane Vardel; this notice goes away as soon as it answers again.',
    dismissNotice: 'Dismiss notice',
    hostNoticeHeading: 'Repaired at start-up:',
    hostNoticeClose: 'Got it',
    skipToContent: 'Skip to main content',
  },
} as const satisfies Record<Lang, Record<string, string>>;

export type FrameLabels = (typeof FRAME_LABELS)[Lang];

/** The live region's first words, in the language the page starts in. */
/** The header's count of real-time protection events the user has not looked at yet. */
export const UNREAD_ACTIVITY: Record<Lang, (n: number) => string> = {
  zh: (n) => `${n} 条新的实时防护动态`,
  en: (n) => `${n} new real-time protection ${n === 1 ? 'event' : 'events'}`,
};

export const READY_STATUS: Record<Lang, (engine: string) => string> = {
  zh: (engine) => `Corvane Vardel 本地 ${engine} 查杀引擎已就绪。`,
  en: (engine) => `Corvane Vardel local ${engine} scan engine ready.`,
};

/** Frame texts that read the same in both languages. */
export const FRAME_TEXTS = {
  brandBadge: 'CV',
  brandName: 'CORVANE VARDEL',
  navigation: 'Desktop Navigation',
  deviceBadgeDefault: (appVersion: string) => `Windows / macOS Desktop Client v${appVersion}`,
  recoveredHeading: 'Corvane Vardel UI Recovered',
  recoveredFallback: 'Unexpected UI render error',
  reloadButton: '重新加载界面 / Reload Workbench',
} as const;

/** The status bar's two texts. */
export const STATUS_TEXTS = {
  zh: {
    left: (appVersion: string, engine: string) =>
      `Corvane Vardel v${appVersion} · ${engine} Native Core · 0-Log 隐私保护模式`,
    right: (address: string) => `快捷键: Alt+Space (快捷检测) · 本地服务端口: ${address}`,
  },
  en: {
    left: (appVersion: string, engine: string) =>
      `Corvane Vardel v${appVersion} · ${engine} Native Core · 0-Log Privacy Mode`,
    right: (address: string) => `Shortcut: Alt+Space (Quick Inspect) · Local service port: ${address}`,
  },
} as const;

/** What became of a hand-over to the system browser or file manager, with what to do next. */
export const HAND_OVER_TEXTS = {
  zh: {
    openedInBrowser: '已在你的浏览器中打开。',
    folderOpened: (folder: string) => `已交给文件管理器打开：${folder}`,
    folderNeedsHost: '打开文件夹需要 Corvane Vardel 桌面程序；当前为离线分析模式。',
    browserRefused: (reason: string) => `浏览器未能打开${reason ? `（${reason}）` : ''}。请复制地址后手动打开：`,
    folderRefused: (reason: string) => `文件夹未能打开${reason ? `（${reason}）` : ''}。`,
    unreachable: '本地服务没有应答。请确认 Corvane Vardel 仍在运行，然后重试。',
  },
  en: {
    openedInBrowser: 'Opened in your browser.',
    folderOpened: (folder: string) => `Handed to the file manager: ${folder}`,
    folderNeedsHost: 'Opening a folder needs the Corvane Vardel desktop app; the page runs in offline analysis mode.',
    browserRefused: (reason: string) =>
      `The browser could not be opened${reason ? ` (${reason})` : ''}. Copy the address and open it yourself: `,
    folderRefused: (reason: string) => `The folder could not be opened${reason ? ` (${reason})` : ''}.`,
    unreachable: 'The local service did not answer. Make sure Corvane Vardel is still running, then try again.',
  },
} as const;
