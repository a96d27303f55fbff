import { isHostFailure } from '../../api/request';
import type { ScanJobSkipped } from '../../api/types';
import type { Lang } from '../../i18n/labels';

export const FOLDER_LABELS = {
  zh: {
    heading: '扫描文件夹（含全部子文件夹）',
    line: '逐个检查所选文件夹下的每个文件；自上次扫描后未改动的文件会跳过，除非选择完整重扫。',
    path: '文件夹路径',
    recursive: '包含子文件夹',
    fullRescan: '完整重扫（不跳过未改动的文件）',
    start: '开始扫描文件夹',
    cancel: '取消扫描',
    needsHost: '扫描文件夹需要 Corvane Vardel 桌面程序；当前为离线分析模式，无法读取任何文件夹。',
    progressLabel: '文件夹扫描进度',
    files: (done: number, found: number) => `${done} / ${found} 个文件`,
    bytes: '已读取',
    current: '当前文件',
    elapsed: '已用时间',
    remaining: '预计剩余',
    remainingUnknown: '估算中…',
    state: { running: '正在扫描…', done: '扫描完成', cancelled: '已取消', failed: '扫描失败' } as Record<
      string,
      string
    >,
    summaryHeading: '扫描小结',
    scanned: '已检查',
    skippedHeading: '跳过的文件',
    skipped: {
      excluded: '已排除',
      notRegular: '非常规文件',
      tooLarge: '超过 32 MB 上限',
      unreadable: '无法读取',
      unchanged: '未改动（已扫描过）',
      allowed: '您已放行',
    } satisfies Record<keyof ScanJobSkipped, string>,
    errorsHeading: (n: number) => `错误 (${n})`,
    findingsHeading: (n: number) => `发现的威胁 (${n})`,
    noFindings: '目前没有发现威胁。',
    show: '查看报告',
    quarantine: '隔离',
    announce: (state: string, findings: number) => `${state}，发现 ${findings} 个威胁。`,
    moreFindings: (shown: number, total: number) => `仅列出前 ${shown} 个，共 ${total} 个。`,
  },
  en: {
    heading: 'Scan a Folder (with All Sub-folders)',
    line: 'Checks every file under the folder; files unchanged since their last scan are skipped unless you ask for a full rescan.',
    path: 'Folder path',
    recursive: 'Include sub-folders',
    fullRescan: 'Full rescan (do not skip unchanged files)',
    start: 'Scan Folder',
    cancel: 'Cancel Scan',
    needsHost: 'Folder scans need the Corvane Vardel desktop app; in offline analysis mode no folder can be read.',
    progressLabel: 'Folder scan progress',
    files: (done: number, found: number) => `${done} / ${found} files`,
    bytes: 'Read',
    current: 'Current file',
    elapsed: 'Elapsed',
    remaining: 'Estimated time left',
    remainingUnknown: 'estimating…',
    state: { running: 'Scanning…', done: 'Finished', cancelled: 'Cancelled', failed: 'Failed' } as Record<
      string,
      string
    >,
    summaryHeading: 'Summary',
    scanned: 'Scanned',
    skippedHeading: 'Skipped',
    skipped: {
      excluded: 'Excluded',
      notRegular: 'Not a regular file',
      tooLarge: 'Over the 32 MB cap',
      unreadable: 'Unreadable',
      unchanged: 'Unchanged since last scan',
      allowed: 'Allowed by you',
    } satisfies Record<keyof ScanJobSkipped, string>,
    errorsHeading: (n: number) => `Errors (${n})`,
    findingsHeading: (n: number) => `Findings (${n})`,
    noFindings: 'No findings so far.',
    show: 'Show Report',
    quarantine: 'Quarantine',
    announce: (state: string, findings: number) => `${state} ${findings} finding(s).`,
    moreFindings: (shown: number, total: number) => `Showing the first ${shown} of ${total}.`,
  },
} as const;

export const SETTINGS_LABELS = {
  zh: {
    heading: '扫描排除项与放行文件',
    needsHost: '排除项与放行列表保存在 Corvane Vardel 桌面程序中；当前为离线分析模式。',
    foldersHeading: '排除的文件夹',
    extensionsHeading: '排除的扩展名',
    allowedHeading: '您放行的文件',
    folderField: '要排除的文件夹（绝对路径）',
    extensionField: '要排除的扩展名（如 .iso）',
    hashField: '要放行文件的 SHA-256',
    add: '添加',
    remove: (what: string) => `移除 ${what}`,
    removeShort: '移除',
    none: '无',
    colName: '文件名',
    colDate: '日期',
    colHow: '方式',
    how: { 'restored by the user': '由您从隔离区恢复', 'allowed from a result': '由您从扫描结果放行' } as Record<
      string,
      string
    >,
  },
  en: {
    heading: 'Scan Exclusions & Allowed Files',
    needsHost:
      'Exclusions and allowed files are kept by the Corvane Vardel desktop app; this is offline analysis mode.',
    foldersHeading: 'Excluded folders',
    extensionsHeading: 'Excluded extensions',
    allowedHeading: 'Files you allowed',
    folderField: 'Folder to exclude (absolute path)',
    extensionField: 'Extension to exclude (e.g. .iso)',
    hashField: 'SHA-256 of a file to allow',
    add: 'Add',
    remove: (what: string) => `Remove ${what}`,
    removeShort: 'Remove',
    none: 'None',
    colName: 'File name',
    colDate: 'Date',
    colHow: 'How',
    how: {
      'restored by the user': 'Restored from the vault by you',
      'allowed from a result': 'Allowed from a result by you',
    } as Record<string, string>,
  },
} as const;

/** A host call's failure, told in the user's language; the host's own reason is kept as sent. */
export function hostProblem(lang: Lang, e: unknown): string {
  if (isHostFailure(e, 'status')) {
    const reason = e.reason || `HTTP ${e.status}`;
    return lang === 'zh' ? `本地服务拒绝了该请求：${reason}` : `The local service refused: ${reason}`;
  }
  if (isHostFailure(e, 'unreadable')) {
    return lang === 'zh' ? '本地服务的应答无法读取。' : 'The local service gave an answer that cannot be read.';
  }
  return lang === 'zh'
    ? '本地服务没有应答，请确认 Corvane Vardel 仍在运行后重试。'
    : 'The local service did not answer. Make sure Corvane Vardel is still running, then try again.';
}

export function formatBytes(n: number): string {
  if (n < 1024) return `${n} B`;
  const units = ['KiB', 'MiB', 'GiB', 'TiB'];
  let v = n / 1024;
  let i = 0;
  while (v >= 1024 && i < units.length - 1) {
    v /= 1024;
    i++;
  }
  return `${v.toFixed(1)} ${units[i]}`;
}

/** Minutes and seconds, hours when it takes that long. */
export function formatDuration(ms: number): string {
  const total = Math.max(0, Math.round(ms / 1000));
  const h = Math.floor(total / 3600);
  const m = Math.floor((total % 3600) / 60);
  const s = String(total % 60).padStart(2, '0');
  return h > 0 ? `${h}:${String(m).padStart(2, '0')}:${s}` : `${m}:${s}`;
}

/**
 * Time left at the rate so far; null while nothing is done yet or the walk has found nothing
 * beyond what is done (files found keep growing while the walk runs, so this is a floor).
 */
export function remainingMs(job: { filesDone: number; filesFound: number; elapsedMs: number }): number | null {
  if (job.filesDone <= 0 || job.filesFound <= job.filesDone) return null;
  return (job.elapsedMs / job.filesDone) * (job.filesFound - job.filesDone);
}

export function quickScanCoverage(lang: Lang, count: number): string {
  return lang === 'zh'
    ? `闪电查杀检查了 ${count} 个文件：只看下载目录与桌面顶层最新的文件（最多 12 个，不含子文件夹）。要检查每一个文件，请使用“扫描文件夹”。`
    : `Quick Scan checked ${count} files: only the newest at the top of Downloads and Desktop (at most 12, no sub-folders). To check every file, use Scan a Folder.`;
}

export function pathScanCoverage(lang: Lang, count: number): string {
  return lang === 'zh'
    ? `路径扫描检查了 ${count} 个文件：按文件名顺序最多 20 个，不含子文件夹。要检查每一个文件，请使用“扫描文件夹”。`
    : `Path scan checked ${count} files: at most 20 in name order, no sub-folders. To check every file, use Scan a Folder.`;
}

export const COVERAGE_ACTION = { zh: '改用扫描文件夹', en: 'Use Scan a Folder' } as const;
