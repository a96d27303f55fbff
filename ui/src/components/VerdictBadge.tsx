import type { Lang } from '../i18n/labels';
import type { LocalAvScanResult } from '../engine/records';
import { ALLOWED_LABELS, verdictLabel } from '../i18n/results';

/** Badge coloured by verdict: MALICIOUS danger, SUSPICIOUS amber, anything else ok. */
export function verdictClass(verdict: string): string {
  if (verdict === 'MALICIOUS') return 'badge verdict-malicious';
  if (verdict === 'SUSPICIOUS') return 'badge verdict-suspicious';
  return 'badge verdict-clean';
}

/** The verdict word in the current language, followed by the score when one is given. */
export function VerdictBadge({
  verdict,
  lang,
  score,
  testId,
}: {
  verdict: string;
  lang: Lang;
  score?: number;
  testId?: string;
}) {
  const word = verdictLabel(lang, verdict);
  return (
    <span className={verdictClass(verdict)} data-testid={testId}>
      {score === undefined ? word : `${word} · ${score}/100`}
    </span>
  );
}

/** A result's badge: "allowed by you" for content the user allowed, else its verdict. */
export function ResultBadge({
  result,
  lang,
  withScore,
  testId,
}: {
  result: Pick<LocalAvScanResult, 'verdict' | 'risk_score' | 'allowed_by_user'>;
  lang: Lang;
  withScore?: boolean;
  testId?: string;
}) {
  if (result.allowed_by_user) {
    return (
      <span className="badge verdict-allowed" data-testid={testId}>
        {ALLOWED_LABELS[lang].badge}
      </span>
    );
  }
  return (
    <VerdictBadge
      verdict={result.verdict}
      lang={lang}
      testId={testId}
      {...(withScore ? { score: result.risk_score } : {})}
    />
  );
}
