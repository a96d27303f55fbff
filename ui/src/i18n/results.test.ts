import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { SPECIMENS } from '../engine/specimens';
import { analyzeFile } from '../engine/analyzeFile';
import { RULE_DESCRIPTIONS_ZH, ruleDescription, verdictLabel } from './results';

const PACK = JSON.parse(readFileSync(new URL('../../../rules/rule_pack.json', import.meta.url), 'utf8')) as {
  rules: { id: string; description: string }[];
};

describe('verdict words', () => {
  it.each([
    ['zh', 'MALICIOUS', '恶意'],
    ['zh', 'SUSPICIOUS', '可疑'],
    ['zh', 'CLEAN', '安全'],
    ['zh', 'HIGH_RISK_IMPERSONATOR', '高风险假冒账号'],
    ['zh', 'LOW_RISK', '低风险'],
    ['en', 'MALICIOUS', 'MALICIOUS'],
    ['en', 'LOW_RISK', 'LOW_RISK'],
    // A word from a newer host is shown as sent, and object keys are no verdicts.
    ['zh', 'QUARANTINED_BY_POLICY', 'QUARANTINED_BY_POLICY'],
    ['zh', 'constructor', 'constructor'],
    ['zh', '', ''],
  ] as const)('%s %s reads %s', (lang, verdict, shown) => {
    expect(verdictLabel(lang, verdict)).toBe(shown);
  });
});

describe('rule descriptions', () => {
  it('has a Chinese text for every rule of the shipped pack and nothing else', () => {
    expect(Object.keys(RULE_DESCRIPTIONS_ZH).sort()).toEqual(PACK.rules.map((r) => r.id).sort());
    for (const rule of PACK.rules) {
      expect(ruleDescription('zh', rule.id, rule.description)).toMatch(/[\u4e00-\u9fff]/);
      expect(ruleDescription('en', rule.id, rule.description)).toBe(rule.description);
    }
  });

  it('covers every rule the in-page engine can report', async () => {
    for (const s of SPECIMENS) {
      const result = await analyzeFile(s.filename, new TextEncoder().encode(s.payload), { digest: null });
      for (const hit of result.yara_hits) expect(Object.hasOwn(RULE_DESCRIPTIONS_ZH, hit.rule_id)).toBe(true);
    }
  });

  it('keeps the English text of a rule it does not know', () => {
    expect(ruleDescription('zh', 'CV_YARA_FROM_A_NEWER_PACK', 'Newer rule.')).toBe('Newer rule.');
    expect(ruleDescription('zh', 'toString', 'Odd id.')).toBe('Odd id.');
  });
});
