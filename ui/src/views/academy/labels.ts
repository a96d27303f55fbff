import type { Lang } from '../../i18n/labels';

// The lessons read the same in both languages; the drills' controls and answers follow it.

export const ACADEMY_LABELS = {
  lessonsEyebrow: '6 STAGES // INTERACTIVE THREAT ACADEMY',
  lessonEyebrow: (filename: string) => `FORENSIC SPEC // ${filename}`,
  lessonTitle: (num: string, title: string) => `Stage ${num}: ${title}`,
  drillsEyebrow: 'PHISHING HUNTER // 办公钓鱼邮件识别实训',
} as const;

export const DRILL_LABELS = {
  zh: {
    sender: '发件人: ',
    attachment: '附件: ',
    judgePhishing: '判定为钓鱼邮件',
    judgeClean: '判定为正常邮件',
    rightAnswer: '✓ 回答正确：',
    wrongAnswer: '✗ 回答错误：',
  },
  en: {
    sender: 'From: ',
    attachment: 'Attachment: ',
    judgePhishing: 'Judge as Phishing',
    judgeClean: 'Judge as Legitimate',
    rightAnswer: '✓ Correct: ',
    wrongAnswer: '✗ Wrong: ',
  },
} as const satisfies Record<Lang, Record<string, string>>;
