import type { Lang } from './labels';

/**
 * Verdict words as the engines and the host send them are English keys; Chinese mode shows
 * them through this table. A word the table does not know is shown as sent, so a newer host's
 * verdict is never hidden.
 */
export const VERDICT_LABELS = {
  zh: {
    MALICIOUS: '恶意',
    SUSPICIOUS: '可疑',
    CLEAN: '安全',
    SAFE: '安全',
    HIGH_RISK_IMPERSONATOR: '高风险假冒账号',
    LOW_RISK: '低风险',
  },
  en: {},
} as const satisfies Record<Lang, Record<string, string>>;

export function verdictLabel(lang: Lang, verdict: string): string {
  const table: Record<string, string> = VERDICT_LABELS[lang];
  return Object.hasOwn(table, verdict) ? table[verdict]! : verdict;
}

/**
 * Chinese descriptions of the built-in rules, by rule id. The rule pack and the engines carry
 * English descriptions only; a rule this table does not know (a newer pack) keeps its English.
 */
export const RULE_DESCRIPTIONS_ZH: Record<string, string> = {
  CV_YARA_EICAR_TEST_SIGNATURE: '命中标准 EICAR 杀毒软件验证测试特征码。',
  CV_YARA_DOUBLE_EXT_OR_RTLO_TRAP:
    '伪装的双扩展名（如 .pdf.exe、.docx.exe、.xlsx.scr）或 Unicode 从右到左覆盖字符 (U+202E)。',
  CV_YARA_MAGIC_EXT_MISMATCH_PE:
    '文件自称文档或图片（.pdf/.docx/.xlsx/.jpg），实际文件头却是 Windows MZ/PE 可执行程序。',
  CV_YARA_OFFICE_AUTOOPEN_MACRO:
    '内嵌 VBA 宏 (vbaProject.bin) 并带有自动执行触发器（AutoOpen / Document_Open / Workbook_Open）。',
  CV_YARA_OFFICE_WSCRIPT_SHELL: 'Office 宏或脚本调用 WScript.Shell、Shell.Application 或 ActiveXObject 执行命令。',
  CV_YARA_OFFICE_EXTERNAL_TEMPLATE_INJECTION: 'OOXML 关系文件通过 HTTP/SMB 加载外部远程模板或 OLE 对象。',
  CV_YARA_OFFICE_DDE_FORMULA_EXEC: '文档内嵌动态数据交换（DDEAUTO / DDE）命令执行公式。',
  CV_YARA_PDF_ACTIVE_SCRIPT: 'PDF 字典含有主动脚本 /JavaScript、/JS 或 /OpenAction 自动触发器。',
  CV_YARA_PDF_LAUNCH_EMBEDDED_ACTION: 'PDF 含有 /Launch 启动动作或 /EmbeddedFiles 内嵌载荷释放指令。',
  CV_YARA_PROCESS_INJECTION_IMPORTS:
    '程序导入远程进程内存注入 API（VirtualAllocEx、WriteProcessMemory、CreateRemoteThread、NtMapViewOfSection）。',
  CV_YARA_LSASS_CREDENTIAL_DUMP: '引用 LSASS 内存转储、MiniDumpWriteDump 或 Mimikatz sekurlsa 凭证窃取手法。',
  CV_YARA_LOTL_POWERSHELL_STAGE:
    '经过混淆或隐藏窗口的 PowerShell 下载执行代码（-enc / FromBase64String / DownloadString）。',
  CV_YARA_LOTL_CERTUTIL_BITSADMIN: '滥用 Windows certutil -urlcache/-decode 或 bitsadmin /transfer 下载投放载荷。',
  CV_YARA_LOTL_REGSVR32_RUNDLL32: '可疑的 regsvr32 scrobj.dll (squiblydoo) 或 rundll32 javascript/comsvcs 执行手法。',
  CV_YARA_BROWSER_TOKEN_STEALER:
    '针对浏览器 Login Data SQLite 数据库、Local State DPAPI 密钥或 Discord/Telegram 会话存储。',
  CV_YARA_CRYPTO_WALLET_DRAINER: '针对本地 MetaMask/Phantom 钱包存储，或注入无限额 Permit2 / setApprovalForAll 签名。',
  CV_YARA_MACOS_DYLD_INSERT_HIJACK:
    '使用 DYLD_INSERT_LIBRARIES 注入，或通过 xattr -d -r 清除 com.apple.quarantine 隔离属性。',
  CV_YARA_MACOS_OSASCRIPT_KEYCHAIN:
    '调用 osascript AppleScript 伪造密码弹窗，或通过 security find-generic-password 导出 macOS 钥匙串。',
  CV_YARA_LNK_SHORTCUT_DROPPER: 'Windows 快捷方式 (.lnk) 内嵌调用 cmd.exe、powershell.exe 或 mshta.exe 的命令行参数。',
  CV_YARA_ONE_NOTE_EMBEDDED_SCRIPT: 'Microsoft OneNote (.one) 文件内嵌可执行的 .bat、.vbs、.hta 或 .ps1 附件。',
  CV_YARA_PUNYCODE_PHISHING_LURE: '文档或脚本内嵌 IDN Punycode（xn--）仿冒域名链接。',
  CV_YARA_RANSOMWARE_SHADOWCOPY_WIPE:
    '删除卷影副本（vssadmin delete shadows / wmic shadowcopy delete / bcdedit recoveryenabled no）。',
  CV_YARA_WEBSHELL_EXEC_PRIMITIVE:
    '含有 PHP/JSP/ASPX 命令执行后门特征（eval(base64_decode / Runtime.getRuntime().exec）。',
  CV_YARA_HIGH_ENTROPY_PACKED_EXECUTABLE:
    '可执行程序的香农信息熵过高（>= 7.40 bits/byte），常见于 UPX/自定义加壳或加密载荷。',
};

export function ruleDescription(lang: Lang, ruleId: string, english: string): string {
  if (lang === 'en' || !Object.hasOwn(RULE_DESCRIPTIONS_ZH, ruleId)) return english;
  return RULE_DESCRIPTIONS_ZH[ruleId]!;
}

/** Shown instead of the verdict for content the user put on the allow-list. */
export const ALLOWED_LABELS = {
  zh: {
    badge: '您已放行',
    line: (how: string, at: string) => `此文件内容已被您放行（${how}，${at.slice(0, 10)}），不计为威胁。`,
    how: { 'restored by the user': '从隔离区恢复', 'allowed from a result': '从扫描结果放行' } as Record<
      string,
      string
    >,
  },
  en: {
    badge: 'Allowed by you',
    line: (how: string, at: string) =>
      `You allowed this content (${how}, ${at.slice(0, 10)}); it is not counted as a threat.`,
    how: {} as Record<string, string>,
  },
} as const;
