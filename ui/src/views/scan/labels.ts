import { ENGINE_LABEL } from '../../engine/constants';
import type { Lang } from '../../i18n/labels';

export const SCAN_LABELS = {
  zh: {
    title: '本地病毒查杀与办公附件静态拆解工作台',
    subLine:
      '支持扫描本地下载目录、桌面、任意磁盘文件夹或拖拽单个办公附件（评分标准：0–24 安全，25–59 可疑，60+ 恶意木马）。',
    quickScan: '闪电查杀 (下载目录与桌面)',
    selectFiles: '选择本地文件查杀',
    openDownloads: '打开下载目录',
    pathLabel: '指定电脑磁盘路径查杀:',
    scanPath: '扫描该路径',
    dropHeading: '将可疑办公附件、合同 PDF、Word/Excel 或安装包拖入此处查杀',
    dropLine: '100% 本地离线解析 SHA-256 / MD5、文件头伪装、信息熵、VBA 自动宏、PDF 恶意脚本与 24 条 CV_YARA 规则',
    progressBusy: '正在本地拆解文件字节流...',
    progressIdle: '本地查杀引擎就绪 · 原始文件绝不自动上传云端',
    specimenEyebrow: '内置威胁样本演练库 (点击一键实测)',
    specimenScan: '立即检测',
    reportEyebrow: '本地深度取证报告',
    magicHeader: '真实文件头格式 (Magic Header)',
    entropy: '香农信息熵 (加壳/加密检测)',
    dismissedPrefix: '已标记忽略 — 原因: ',
    rulesEyebrow: (n: number) => `命中的 CV_YARA 规则特征 (${n})`,
    noHits: '未发现恶意宏、双扩展名伪装或木马特征，文件通过 24 项本地规则校验。',
    quarantine: '移入加密隔离区 (.cvq)',
    detonate: '送入云端 Parlune 沙盒引爆',
    dismissReason: '忽略原因',
    dismiss: '标记忽略',
    historyHeading: (n: number) => `本地扫描历史记录 (${n} 条 — 仅保存哈希与判定，不保存原文件)`,
    colFilename: '文件名',
    colFormat: '文件格式',
    colVerdict: '判定结果',
    colScore: '风险分',
    sandboxHeading: '确认上传样本至云端 Parlune 沙盒？',
    sandboxText: (file: string, domain: string) =>
      `本地扫描不会上传任何文件。点击确认后，系统将上传 ${file} 至 ${domain} 云端隔离沙盒进行动态行为引爆。`,
    sandboxCancel: '取消（仅保留本地）',
    sandboxConfirm: '确认上传引爆',
    sandboxNoBytes: '演示结果没有可上传的文件内容，请先扫描一个文件。',
  },
  en: {
    title: 'Local Antivirus & Office Attachment Static Dissector',
    subLine:
      'Scan ~/Downloads, ~/Desktop, custom disk paths, or drop office attachments (0–24 CLEAN, 25–59 SUSPICIOUS, 60+ MALICIOUS).',
    quickScan: 'Quick Scan (Downloads & Desktop)',
    selectFiles: 'Select Local File(s)',
    openDownloads: 'Open Downloads',
    pathLabel: 'Scan Local Disk Path:',
    scanPath: 'Scan Path',
    dropHeading: 'Drop Any Office Attachment, PDF, Macro Document, or Installer Here',
    dropLine:
      '100% local offline SHA-256/MD5, header spoofing check, entropy, VBA macros, PDF scripts & 24 CV_YARA rules',
    progressBusy: 'Scanning file streams locally...',
    progressIdle: 'Local engine ready · Zero automatic cloud upload',
    specimenEyebrow: 'BUILT-IN THREAT SPECIMEN TESTBENCH',
    specimenScan: 'Scan',
    reportEyebrow: 'LOCAL FORENSIC REPORT',
    magicHeader: 'DETECTED MAGIC HEADER',
    entropy: 'SHANNON ENTROPY',
    dismissedPrefix: 'Dismissed: ',
    rulesEyebrow: (n: number) => `MATCHED CV_YARA RULES (${n})`,
    noHits: '0 malicious indicators matched across 24 CV_YARA rules.',
    quarantine: 'Quarantine (AES-256-GCM .cvq)',
    detonate: 'Detonate in Cloud Sandbox',
    dismissReason: 'Dismissal reason',
    dismiss: 'Dismiss',
    historyHeading: (n: number) => `Local Scan History (${n})`,
    colFilename: 'Filename',
    colFormat: 'Format',
    colVerdict: 'Verdict',
    colScore: 'Score',
    sandboxHeading: 'Detonate in Cloud Parlune Sandbox?',
    sandboxText: (file: string, domain: string) => `Proceeding will upload ${file} to ${domain} Cloud Sandbox.`,
    sandboxCancel: 'Cancel',
    sandboxConfirm: 'Confirm Upload',
    sandboxNoBytes: 'The demonstration result holds no file bytes to upload. Scan a file first.',
  },
} as const;

export type ScanLabels = (typeof SCAN_LABELS)[Lang];

/** The eyebrow names the engine in capitals on one line. */
export const HEADER_EYEBROW = `LOCAL ${ENGINE_LABEL.toUpperCase()} + CV_YARA ANTIVIRUS ENGINE`;

export const PATH_PLACEHOLDER = '例如: ~/Downloads 或 C:\\Users\\Public';

/** Before a disk result's path in the report; Chinese in both languages. */
export const LOCAL_PATH_PREFIX = '路径: ';

export const DIGEST_LABELS = { sha256: 'SHA-256', md5: 'MD5' } as const;

export function formatEntropy(entropy: number): string {
  return `${entropy.toFixed(2)} / 8.00 bits/byte`;
}

/** The value is what is sent and shown; the label is what the drop-down offers. */
export const DISMISSAL_REASONS = [
  {
    value: 'Known internal office document',
    zh: '忽略原因：确认是公司内部正常文档',
    en: 'Reason: Known internal office document',
  },
  {
    value: 'Trusted developer or IT utility',
    zh: '忽略原因：受信任的开发或运维工具',
    en: 'Reason: Trusted developer or IT utility',
  },
  {
    value: 'False positive — report to Corvane',
    zh: '忽略原因：疑似误报（上报样本哈希）',
    en: 'Reason: False positive — report to Corvane',
  },
] as const;

// Messages below are composed by handlers in the language of their moment and kept as text.

export function quickScanStatus(lang: Lang, count: number): string {
  return lang === 'zh'
    ? `已完成本地下载目录与桌面扫描：共检测 ${count} 个本地文件。`
    : `Scan of Downloads and Desktop finished: ${count} local files checked.`;
}

export function quickScanEmptyMessage(lang: Lang): string {
  return lang === 'zh'
    ? '下载目录和桌面中没有文件。想试试查杀引擎，可以点击下方内置示例的“立即检测”。'
    : 'No files in Downloads or Desktop. To try the scanner, use Scan on one of the built-in samples below.';
}

export function quickScanNeedsHostMessage(lang: Lang): string {
  return lang === 'zh'
    ? '闪电查杀需要 Corvane Vardel 桌面程序才能读取下载目录和桌面；当前为离线分析模式，未扫描任何文件。可以选择本地文件查杀，或试用下方内置示例。'
    : 'Quick Scan needs the Corvane Vardel desktop app to read Downloads and Desktop; in offline analysis mode nothing was scanned. Select files to scan, or try the built-in samples below.';
}

export function quickScanFailedMessage(lang: Lang): string {
  return lang === 'zh'
    ? '本地服务未能完成下载目录与桌面扫描，没有结果可显示。请确认 Corvane Vardel 仍在运行，然后重试。'
    : 'The local service could not finish the Downloads and Desktop scan; there are no results to show. Make sure Corvane Vardel is still running, then try again.';
}

export function quarantineStatus(lang: Lang, filename: string): string {
  return lang === 'zh'
    ? `已将 ${filename} 加密移入 AES-256-GCM 隔离区 (.cvq)。`
    : `Moved ${filename} into the AES-256-GCM encrypted vault (.cvq).`;
}

/** What the host said it did with the file; the words of its reply's `outcome`. */
export type QuarantineOutcome = 'moved' | 'recorded' | 'copied' | 'already in the vault';

/** `canLocate`: a host is there to find and move the original of an uploaded copy. */
export function quarantineOutcomeMessage(
  lang: Lang,
  outcome: QuarantineOutcome,
  filename: string,
  canLocate = true,
): string {
  switch (outcome) {
    case 'moved':
      return quarantineStatus(lang, filename);
    case 'recorded':
      if (!canLocate) {
        return lang === 'zh'
          ? `已在本页记录 ${filename} 的上传副本，但电脑上的原文件未被触动。离线分析模式无法移动文件；请启动 Corvane Vardel 桌面程序后扫描原文件所在文件夹再隔离。`
          : `Recorded the uploaded copy of ${filename} in this page, but the original file was not touched. Offline analysis cannot move files; start the Corvane Vardel desktop app, scan the original's folder, then quarantine it.`;
      }
      return lang === 'zh'
        ? `已在隔离区记录 ${filename} 的上传副本，但电脑上的原文件未被触动。要隔离原文件，请在下方填写它的路径或所在文件夹进行定位。`
        : `Recorded the uploaded copy of ${filename} in the vault, but the original file was not touched. To isolate the original, locate it below by its path or folder.`;
    case 'copied':
      return lang === 'zh'
        ? `已将 ${filename} 的副本加密存入隔离区，原文件仍留在原处。`
        : `Sealed a copy of ${filename} in the vault; the original stays where it is.`;
    case 'already in the vault':
      return lang === 'zh' ? `${filename} 已在隔离区中，未重复添加。` : `${filename} is already in the vault.`;
  }
}

/** The host refused the intake; its reason is shown after a line in the page's language. */
export function quarantineRefusedMessage(lang: Lang, filename: string, reason: string): string {
  if (reason.includes('outside Downloads, Desktop and the folders you chose to scan')) {
    return lang === 'zh'
      ? `未隔离 ${filename}：它位于下载目录、桌面和您选择扫描的文件夹之外，无法移入隔离区。请先用“扫描该路径”扫描它所在的文件夹，再从结果中隔离。`
      : `${filename} was not quarantined: it lies outside Downloads, Desktop and the folders you chose to scan, so it cannot be moved into the vault. Scan its folder with Scan Path first, then quarantine it from the results.`;
  }
  return lang === 'zh' ? `未隔离 ${filename}：${reason}` : `${filename} was not quarantined: ${reason}`;
}

export function locateNotFoundMessage(lang: Lang, filename: string): string {
  return lang === 'zh'
    ? `在该路径下没有找到内容相同的 ${filename}，原文件未被触动。`
    : `No file with the content of ${filename} was found there; nothing was moved.`;
}

export const LOCATE_LABELS = {
  zh: { field: '原文件或其所在文件夹的路径', button: '定位并隔离原文件' },
  en: { field: 'Path of the original file or its folder', button: 'Locate and quarantine the original' },
} as const;

export function emptyPathMessage(lang: Lang): string {
  return lang === 'zh' ? '该目录下未找到可扫描的常规文件（或目录为空）。' : 'No scannable files found in path.';
}

export const PATH_SCAN_FALLBACK_MESSAGE = '扫描指定路径失败';

export function oversizeNotice(lang: Lang, filename: string): string {
  return lang === 'zh'
    ? `${filename} 超过本地 32 MB 扫描上限，请点击右侧“送入云端 Parlune 沙盒”进行分析。`
    : `${filename} exceeds the 32 MB local scan cap. Use Cloud Parlune Sandbox.`;
}

export function unreadableNotice(lang: Lang, filename: string): string {
  return lang === 'zh' ? `${filename} 无法读取，已跳过。` : `${filename} could not be read and was skipped.`;
}

export function sandboxUploadedNotice(
  lang: Lang,
  r: { filename: string; sha256: string; risk_score: number; verdict: string },
): string {
  return lang === 'zh'
    ? `已将 ${r.filename} (SHA-256: ${r.sha256.slice(0, 16)}...) 提交至云端 Parlune 沙盒队列，综合风险评分：${r.risk_score}/100 (${r.verdict})。`
    : `Uploaded ${r.filename} to Cloud Parlune queue. Verdict: ${r.verdict} (${r.risk_score}/100).`;
}

export function sandboxFailedNotice(lang: Lang, reason: string): string {
  return lang === 'zh' ? `云端 Parlune 沙盒上传失败：${reason}` : `Cloud Parlune Sandbox upload failed: ${reason}`;
}

export function sandboxNeedsHostNotice(lang: Lang): string {
  return lang === 'zh'
    ? '云端沙盒上传需要本地桌面客户端（Native Host），当前为离线分析模式，未上传任何内容。'
    : 'Cloud sandbox upload requires the native desktop runtime. Nothing was uploaded.';
}

/** Allowing a flagged result's content from its report: a confirmation first, then what the host did. */
export const ALLOW_RESULT_LABELS = {
  zh: {
    button: '放行此文件',
    question: (file: string) =>
      `确定放行 ${file} 吗？今后所有扫描都会把相同内容报告为“您已放行”，不再计为威胁。可在下方“已放行的文件”中撤销。`,
    confirm: '确认放行',
    cancel: '取消',
    done: (file: string) => `已放行 ${file}：今后扫描相同内容时会报告为您已放行。`,
    failed: (file: string, reason: string) => `未能放行 ${file}：${reason}`,
    needsHost: '放行文件需要本地桌面客户端（Native Host），当前为离线分析模式，未作任何更改。',
  },
  en: {
    button: 'Allow this file',
    question: (file: string) =>
      `Allow ${file}? Every later scan will report the same content as allowed by you, not as a threat. You can undo this under "Allowed files" below.`,
    confirm: 'Yes, allow it',
    cancel: 'Cancel',
    done: (file: string) => `Allowed ${file}: later scans of the same content report it as allowed by you.`,
    failed: (file: string, reason: string) => `${file} was not allowed: ${reason}`,
    needsHost: 'Allowing a file needs the desktop app. Offline analysis changed nothing.',
  },
} as const;
