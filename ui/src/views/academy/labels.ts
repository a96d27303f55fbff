// Every text of the academy reads the same in both languages.

export const ACADEMY_LABELS = {
  lessonsEyebrow: '6 STAGES // INTERACTIVE THREAT ACADEMY',
  lessonEyebrow: (filename: string) => `FORENSIC SPEC // ${filename}`,
  lessonTitle: (num: string, title: string) => `Stage ${num}: ${title}`,
  drillsEyebrow: 'PHISHING HUNTER // 办公钓鱼邮件识别实训',
  sender: '发件人: ',
  attachment: '附件: ',
  judgePhishing: '判定为钓鱼邮件',
  judgeClean: '判定为正常邮件',
  rightAnswer: '✓ 回答正确：',
  wrongAnswer: '✗ 回答错误：',
} as const;
