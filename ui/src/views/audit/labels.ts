import type { GuardKey, VardelStatus } from '../../api/types';

export const AUDIT_LABELS = {
  zh: {
    title: '电脑系统安全体检（开机启动项 / 外联网络 / Hosts）与加密隔离区',
    runAudit: '重新扫描本机系统状态',
    openVault: '在资源管理器打开隔离区',
    exportReport: '导出 JSON 报告',
    startupEyebrow: (n: number) => `本机开机自启项体检 (${n} 项)`,
    startupLine: '实时读取 Windows 注册表 Run 键 / macOS LaunchAgents 自启程序：',
    startupNone: '未发现异常第三方注册表自启项。',
    startupEyebrowXdg: (n: number) => `本机登录自启动项体检 (${n} 项)`,
    startupLineXdg: '本机读取的 XDG 自启动文件夹：',
    startupLineRun: '本机读取的注册表 Run 键：',
    startupLineHost: '主机报告的开机自启项：',
    sourceMissing: '不存在',
    startupTable: '开机自启项列表',
    startupNoneXdg: '这些文件夹中没有自启动项。',
    startupNoneRun: '这些 Run 键下没有启动项。',
    startupSummary: (n: number, read: number, total: number) => `共 ${n} 项，已读取 ${total} 个位置中的 ${read} 个`,
    startupSummaryPlain: (n: number) => `共 ${n} 项`,
    colName: '启动项名称',
    colTarget: '命令路径',
    networkEyebrow: (established: number, listening: number) =>
      `本机活跃 TCP 外联网络 (${established} 活跃 / ${listening} 监听) & HOSTS 校验`,
    networkSummary: (established: number, listening: number, exposed: number, own: number) =>
      `${established} 个活跃 · ${listening} 个监听 · ${exposed} 个监听对网络开放 · 本程序自身的连接 ${own} 个`,
    networkNone: '没有活跃或监听中的连接。',
    networkTable: '连接列表',
    showOwn: (n: number) => `显示本程序自身的连接 (${n})`,
    hideOwn: '隐藏本程序自身的连接',
    ownBadge: '本程序',
    toneWarn: '对网络开放，值得查看',
    toneCalm: '仅限本机',
    hostsEyebrow: 'HOSTS 文件校验',
    hostsSummary: (custom: number, standard: number) => `${custom} 条自定义条目 · ${standard} 条系统默认条目未列出`,
    hostsSummaryPlain: (n: number) => `${n} 条有效条目`,
    hostsNone: '只有系统默认条目，没有域名被改写。',
    colLocal: '本地端口',
    colRemote: '远程外联地址',
    colState: '状态',
    vaultHeading: (n: number) => `已加密隔离的威胁文件 (${n})`,
    vaultEmpty: '当前隔离区为空。在查杀结果中点击“移入加密隔离区”即可将风险文件用 AES-256-GCM 加密封存。',
    colFile: '原始文件名',
    colRule: '命中规则',
    colContainer: '加密容器',
    colActions: '操作',
    restore: '解密恢复',
    shred: '彻底粉碎',
    intakeRecorded: '仅记录了上传副本，原文件未被触动',
    intakeCopied: '封存的是副本，原文件仍在原处',
    guardsHeading: '实时防护开关',
    watchingNow: (folders: string) => `正在监控：${folders}`,
    notRunning: '未运行：开关已关闭。',
    notWatched: (path: string, why: string) => `${path} 未被监控（将自动重试）：${why}`,
    lastEvent: (text: string) => `最近事件：${text}`,
    needsHost: '需要桌面主程序：仅在页面中不会监控任何文件夹。',
    whileRunning: '仅在 Corvane Vardel 运行期间生效；开启“开机自动启动防护”可让它在后台持续运行。',
    loginPresent: (where: string) => `登录时在后台启动：${where}`,
    loginAbsent: '未设置开机启动：只有打开 Corvane Vardel 时才会运行。',
    loginNeedsHost: '需要桌面主程序：仅在页面中不会设置开机启动。',
    loginFailed: (why: string) => `开机自动启动未能更改：${why}`,
    storedOnly: '仅保存您的选择；当前版本尚未执行此项防护。',
    activityHeading: '实时防护动态',
    activityEmpty: '暂无自动处置或告警。',
    unavailable: '此系统上不可用：没有图形显示服务器，无法读取剪贴板。',
    clipboardWatching: '正在监控剪贴板中的链接。',
    clipboardStarting: '正在启动剪贴板监控…',
    linkAlert: '可疑链接告警',
    actions: {
      quarantined: '已移入隔离区',
      alert: '可疑：原文件保留',
      skipped: '已跳过（超过 32 MB）',
      failed: '处置失败',
    } as Record<string, string>,
    on: '已开启',
    off: '已关闭',
    cancel: '取消',
  },
  en: {
    title: 'PC System Security Audit (Startup / Network / Hosts) & Quarantine Vault',
    runAudit: 'Run PC System Audit',
    openVault: 'Open Vault in Explorer',
    exportReport: 'Export Report',
    startupEyebrow: (n: number) => `OS STARTUP & RUN REGISTRY ITEMS (${n})`,
    startupLine: 'Live inspection of Windows Registry Run keys / macOS LaunchAgents:',
    startupNone: 'No third-party Run registry persistence entries detected.',
    startupEyebrowXdg: (n: number) => `LOGIN AUTOSTART ITEMS (${n})`,
    startupLineXdg: 'XDG autostart folders read on this computer:',
    startupLineRun: 'Registry Run keys read on this computer:',
    startupLineHost: 'Startup entries as the host reported them:',
    sourceMissing: 'not present',
    startupTable: 'Startup entries',
    startupNoneXdg: 'No autostart entries in these folders.',
    startupNoneRun: 'No entries under these Run keys.',
    startupSummary: (n: number, read: number, total: number) =>
      `${n} ${n === 1 ? 'entry' : 'entries'} from ${read} of ${total} locations read`,
    startupSummaryPlain: (n: number) => `${n} ${n === 1 ? 'entry' : 'entries'}`,
    colName: 'Name',
    colTarget: 'Target',
    // Only the established count shows in English.
    networkEyebrow: (established: number) => `ACTIVE TCP CONNECTIONS (${established}) & HOSTS INTEGRITY`,
    networkSummary: (established: number, listening: number, exposed: number, own: number) =>
      `${established} established · ${listening} listening · ${exposed} listening beyond this computer · ${own} of this app's own`,
    networkNone: 'No established or listening connections.',
    networkTable: 'Connections',
    showOwn: (n: number) => `Show this app's own connections (${n})`,
    hideOwn: "Hide this app's own connections",
    ownBadge: 'this app',
    toneWarn: 'open to the network, worth a look',
    toneCalm: 'this computer only',
    hostsEyebrow: 'HOSTS FILE',
    hostsSummary: (custom: number, standard: number) =>
      `${custom} custom ${custom === 1 ? 'line' : 'lines'} · ${standard} standard ${standard === 1 ? 'line' : 'lines'} not listed`,
    hostsSummaryPlain: (n: number) => `${n} active ${n === 1 ? 'line' : 'lines'}`,
    hostsNone: 'Only the standard lines: no name is redirected.',
    colLocal: 'Local',
    colRemote: 'Remote Endpoint',
    colState: 'State',
    vaultHeading: (n: number) => `Isolated Files (${n})`,
    vaultEmpty: 'Quarantine vault is currently empty.',
    colFile: 'Original File',
    colRule: 'Matched Rule',
    colContainer: 'Container',
    colActions: 'Actions',
    restore: 'Restore',
    shred: 'Shred',
    intakeRecorded: 'Uploaded copy only; the original was not touched',
    intakeCopied: 'A sealed copy; the original stays in place',
    guardsHeading: 'REAL-TIME PROTECTION GUARDS',
    watchingNow: (folders: string) => `Watching now: ${folders}`,
    notRunning: 'Not running: switched off.',
    notWatched: (path: string, why: string) => `${path} is not watched (retrying): ${why}`,
    lastEvent: (text: string) => `Last event: ${text}`,
    needsHost: 'Needs the desktop host: in the page alone no folder is watched.',
    whileRunning:
      'Protection is active while Corvane Vardel runs; turn on Start at login to keep it running in the background.',
    loginPresent: (where: string) => `Starts in the background at login: ${where}`,
    loginAbsent: 'No start-at-login entry: Corvane Vardel runs only while it is open.',
    loginNeedsHost: 'Needs the desktop host: in the page alone nothing starts at login.',
    loginFailed: (why: string) => `Start at login was not changed: ${why}`,
    storedOnly: 'Your choice is stored; this version does not act on it yet.',
    activityHeading: 'Real-time activity',
    activityEmpty: 'No automatic actions or alerts yet.',
    unavailable: 'Unavailable on this system: without a display server there is no clipboard to read.',
    clipboardWatching: 'Watching copied links now.',
    clipboardStarting: 'Starting to watch the clipboard…',
    linkAlert: 'Risky link alert',
    actions: {
      quarantined: 'Moved to the vault',
      alert: 'Suspicious: left in place',
      skipped: 'Skipped (over 32 MB)',
      failed: 'Action failed',
    } as Record<string, string>,
    on: 'ON',
    off: 'OFF',
    cancel: 'Cancel',
  },
} as const;

export const HEADER_EYEBROW = 'NATIVE PC SECURITY AUDIT & QUARANTINE VAULT';
export const AUDIT_RUNNING = '正在体检...';
export const VAULT_EYEBROW = 'AES-256-GCM ENCRYPTED QUARANTINE VAULT (.CVQ)';
export const HOSTS_PREFIX = 'Hosts: ';

export interface GuardSwitch {
  key: Extract<GuardKey, 'downloads' | 'clipboard' | 'macro' | 'start_at_login'>;
  /** True when the host acts on the switch by watching folders; the others only store it. */
  watches: boolean;
  field: keyof VardelStatus;
  titleZh: string;
  titleEn: string;
  descZh: string;
  descEn: string;
}

/** The switches the view offers, in display order; the double-extension blocker is not one. */
export const GUARD_SWITCHES: readonly GuardSwitch[] = [
  {
    key: 'downloads',
    watches: true,
    field: 'downloads_watcher_active',
    titleZh: '下载目录实时监控 (~/Downloads)',
    titleEn: 'Downloads Folder Watcher',
    descZh: '新下载文件自动计算 SHA-256 并执行本地规则扫描',
    descEn: 'Auto-scans new downloads with SHA-256 caching',
  },
  {
    key: 'clipboard',
    watches: false,
    field: 'clipboard_url_guard_active',
    titleZh: '剪贴板钓鱼链接拦截',
    titleEn: 'Clipboard Link Guard',
    descZh: '自动识别复制链接中的 Punycode 同形异义字钓鱼域名',
    descEn: 'Pre-checks copied links for Punycode homographs',
  },
  {
    key: 'macro',
    watches: true,
    field: 'office_macro_shield_active',
    titleZh: 'Office 恶意宏与 PDF 脚本护盾',
    titleEn: 'Office VBA Macro & PDF Guard',
    descZh: '拦截 vbaProject.bin 自动宏与 PDF /OpenAction 脚本',
    descEn: 'Flags vbaProject.bin AutoOpen macros & PDF scripts',
  },
  {
    key: 'start_at_login',
    watches: false,
    field: 'start_at_login',
    titleZh: '开机自动启动防护 (可选)',
    titleEn: 'Start at OS Login (Opt-In)',
    descZh: '登录系统时自动在后台启动 Corvane Vardel',
    descEn: 'Launch quietly at OS login',
  },
];

/** The confirmations before an entry leaves the vault: what the step will do, in plain words. */
export const LEAVE_VAULT_CONFIRM = {
  zh: {
    restoreHeading: (file: string) => `恢复 ${file}？`,
    restoreText: (path: string) =>
      `文件将解密并放回 ${path}。它的 SHA-256 会加入允许列表，之后的扫描不再把这个文件判为威胁。`,
    restoreInPageText: '这是页面内的记录，没有真实文件被隔离；恢复只会把它从列表中移除。',
    restoreRecordedText:
      '隔离区中只有上传的副本，原文件从未被移动；恢复不会写入任何文件，只会把它的 SHA-256 加入允许列表并移出隔离区。',
    restoreConfirm: '恢复并加入允许列表',
    shredHeading: (file: string) => `彻底粉碎 ${file}？`,
    shredText: (container: string) => `加密容器 ${container} 将被覆写并删除，这个文件再也无法恢复。`,
    shredInPageText: '这是页面内的记录，没有真实文件被隔离；粉碎只会把它从列表中移除。',
    shredConfirm: '彻底粉碎',
  },
  en: {
    restoreHeading: (file: string) => `Restore ${file}?`,
    restoreText: (path: string) =>
      `The file is decrypted and put back at ${path}. Its SHA-256 goes onto the allow-list, so later scans no longer flag this file.`,
    restoreInPageText: 'This is an in-page record; no real file was isolated. Restoring only removes it from the list.',
    restoreRecordedText:
      'The vault holds only an uploaded copy; the original was never moved. Restoring writes no file: its SHA-256 goes onto the allow-list and the entry leaves the vault.',
    restoreConfirm: 'Restore and allow',
    shredHeading: (file: string) => `Shred ${file}?`,
    shredText: (container: string) =>
      `The encrypted container ${container} is overwritten and deleted; this file can never be restored.`,
    shredInPageText: 'This is an in-page record; no real file was isolated. Shredding only removes it from the list.',
    shredConfirm: 'Shred',
  },
} as const;
