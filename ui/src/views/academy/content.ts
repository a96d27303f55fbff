// The academy's lessons and drills live in the page: the view works with no host and no cloud.
import type { Lang } from '../../i18n/labels';
import { DRILL_LABELS } from './labels';

export interface Lesson {
  num: string;
  title: string;
  filename: string;
  summary: string;
  code: string;
}

export interface Drill {
  id: string;
  sender: string;
  subject: string;
  attachment: string;
  isTrap: boolean;
  explanation: string;
  explanationEn: string;
}

export const LESSONS: readonly Lesson[] = [
  {
    num: '01',
    title: 'IDN Punycode 同形异义域名剖析 (Homograph De-Cloaking)',
    filename: 'punycode-homograph.ts',
    summary:
      '攻击者注册一个 Punycode 编码的国际化域名，只把知名支付品牌域名中的一个拉丁字母换成外形相同的西里尔字母，肉眼几乎无法分辨。该域名同样能申请到有效证书，浏览器照常显示 HTTPS 小锁，页面却在后台收集账号密码。检查每一段域名标签是否以 xn-- 开头，即可在打开链接前识破伪装。',
    code: "export const isHomographHost = (host: string): boolean =>\n  host.toLowerCase().split('.').some((label) => label.startsWith('xn--'));",
  },
  {
    num: '02',
    title: '伪造浏览器弹窗识别 (Browser-in-the-Browser)',
    filename: 'bitb-drag-out-check.ts',
    summary:
      '钓鱼页面用 HTML 与 CSS 在网页内部画出一个以假乱真的 OAuth 登录窗口，连地址栏和标题栏都一应俱全。但它只是页面里的一个元素，无法被拖出父浏览器窗口的边界。遇到第三方登录弹窗时，先试着把它拖到浏览器窗口之外：拖不出去的就是伪造窗口。',
    code: "const isNativePopup = (popup: Window): boolean =>\n  popup.outerWidth > 0 && popup.document.querySelector('.fake-window-chrome') === null;",
  },
  {
    num: '03',
    title: 'SQL 参数化查询绑定防御注入',
    filename: 'parameterized-query.sql',
    summary:
      '预编译语句把 SQL 的语法结构与用户输入彻底分开：查询先由数据库解析定型，用户提供的值只作为绑定参数传入，永远不会被当作 SQL 代码执行。即使输入中含有引号或 OR 1=1，也只会被当成一个普通字符串来比较。',
    code: "SELECT id, email, role FROM users WHERE email = :email AND status = 'active';",
  },
  {
    num: '04',
    title: '财务汇款双通道带外核验 (Out-of-Band Verification)',
    filename: 'oob-verify-protocol.ts',
    summary:
      '供应商来信称银行账户变更时，切勿拨打邮件中留下的电话，也不要直接回复邮件确认。应通过公司内部通讯录中早已登记的号码回拨核实，确认无误后再修改收款信息。邮件账户可能已被攻陷，邮件里的一切联系方式都可能由攻击者控制。',
    code: "export const approveWireChange = (c: WireChange): boolean =>\n  c.confirmedVia === 'callback' && c.calledNumber === directory.lookup(c.vendorId) && c.channel !== 'email-reply';",
  },
  {
    num: '05',
    title: 'Office 宏与外部模板注入静态拆解',
    filename: 'office-macro-markers.ts',
    summary:
      '打开来历不明的 .docm 或 .xlsm 附件之前，先在本地对其做静态拆解：检查压缩包内是否存在 vbaProject.bin 宏工程、AutoOpen / Document_Open 自动执行入口，以及指向外部地址的模板关系链接。外部模板注入可以让一份看似无宏的文档在打开时远程拉取恶意宏。',
    code: "export const DANGEROUS_MARKERS = ['vbaProject.bin', 'AutoOpen', 'Document_Open', 'TargetMode=\"External\"'] as const;",
  },
  {
    num: '06',
    title: 'FIDO2 / WebAuthn 硬件密钥防中间人钓鱼',
    filename: 'webauthn-rp-binding.ts',
    summary:
      '通行密钥与硬件安全密钥在签名时会校验浏览器中的真实域名（依赖方 ID，rpId）。反向代理钓鱼站即使完整转发了登录页面，它的域名也与注册时绑定的 rpId 不符，密钥拒绝签名，攻击者拿不到可用的登录凭证。',
    code: "const assertion = await navigator.credentials.get({\n  publicKey: { challenge, rpId: 'corvane-vardel.example', userVerification: 'required' },\n});",
  },
];

export const DRILLS: readonly Drill[] = [
  {
    id: 'drill-1',
    sender: 'IT Service Desk <security-Alert@xn--micrsoft-4ya.top>',
    subject: '【紧急】您的企业邮箱密码将在 2 小时后过期，请立即验证身份以免账户被停用',
    attachment: 'Office365_Session_Restore.pdf.exe',
    isTrap: true,
    explanation:
      '这是一封钓鱼邮件，陷阱已被识破：发件人域名带有 xn-- Punycode 前缀，是仿冒软件厂商的同形异义域名；附件 Office365_Session_Restore.pdf.exe 是 .pdf.exe 双扩展名的可执行程序，打开即会运行恶意代码。',
    explanationEn:
      "This is a phishing mail: the sender's domain starts with the xn-- Punycode prefix, a lookalike of a software maker's domain, and the attachment Office365_Session_Restore.pdf.exe is a program behind a .pdf.exe double extension that runs malicious code when opened.",
  },
  {
    id: 'drill-2',
    sender: 'Payroll Operations <payroll@corp-intranet.example>',
    subject: '2026 年法定节假日放假安排（只读 PDF）',
    attachment: 'Holiday_Schedule_2026.pdf',
    isTrap: false,
    explanation: '这是一封安全邮件：标准的公司内部通知，附件是不含任何脚本的普通静态 PDF 文档。',
    explanationEn:
      'This is a legitimate mail: a standard internal company notice, and the attachment is a plain static PDF with no scripts.',
  },
];

/**
 * The line shown under a drill once judged, in the language on show; the state keeps only the
 * judgement, so a change of language redraws the line. A new judgement replaces the previous one.
 */
export function judgeDrill(lang: Lang, drill: Drill, judgedPhishing: boolean): { correct: boolean; text: string } {
  const L = DRILL_LABELS[lang];
  const correct = judgedPhishing === drill.isTrap;
  return {
    correct,
    text: (correct ? L.rightAnswer : L.wrongAnswer) + (lang === 'zh' ? drill.explanation : drill.explanationEn),
  };
}
