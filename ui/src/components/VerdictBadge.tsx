/** Badge coloured by verdict: MALICIOUS danger, SUSPICIOUS amber, anything else ok. */
export function verdictClass(verdict: string): string {
  if (verdict === 'MALICIOUS') return 'badge verdict-malicious';
  if (verdict === 'SUSPICIOUS') return 'badge verdict-suspicious';
  return 'badge verdict-clean';
}

export function VerdictBadge({ verdict, children }: { verdict: string; children?: React.ReactNode }) {
  return <span className={verdictClass(verdict)}>{children ?? verdict}</span>;
}
