import type { Verdict } from './records';

/** Caps a raw rule sum at 100 and maps it onto the three verdict bands (25 and 60). */
export function scoreToVerdict(rawScore: number): { score: number; verdict: Verdict } {
  const score = Math.min(rawScore, 100);
  const verdict: Verdict = score >= 60 ? 'MALICIOUS' : score >= 25 ? 'SUSPICIOUS' : 'CLEAN';
  return { score, verdict };
}
