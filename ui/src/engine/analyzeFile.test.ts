import { describe, expect, it } from 'vitest';
import {
  analyzeFile,
  FORMAT_GENERIC,
  FORMAT_OOXML,
  FORMAT_PDF,
  FORMAT_PE,
  FORMAT_ZIP,
  FORMAT_ELF,
  PLACEHOLDER_SHA256,
} from './analyzeFile';
import { SPECIMENS } from './specimens';

const utf8 = (s: string) => new TextEncoder().encode(s);
const ruleIds = (r: { yara_hits: { rule_id: string }[] }) => r.yara_hits.map((h) => h.rule_id);

const EICAR = 'X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*';

describe('analyzeFile on the built-in specimens', () => {
  // Expected results are the ones the scan workbench documents for each specimen.
  it.each([
    {
      name: 'Q4_Bonus_Schedule_2026.pdf.exe',
      format: FORMAT_PE,
      rules: ['CV_YARA_DOUBLE_EXT_OR_RTLO_TRAP', 'CV_YARA_PROCESS_INJECTION_IMPORTS', 'CV_YARA_LOTL_POWERSHELL_STAGE'],
      score: 100,
      verdict: 'MALICIOUS',
    },
    {
      name: 'Vendor_Invoice_Remittance.docm',
      format: FORMAT_GENERIC,
      rules: ['CV_YARA_OFFICE_AUTOOPEN_MACRO', 'CV_YARA_OFFICE_WSCRIPT_SHELL', 'CV_YARA_LOTL_POWERSHELL_STAGE'],
      score: 100,
      verdict: 'MALICIOUS',
    },
    {
      name: 'Disguised_Contract_HeaderSpoof.pdf',
      format: FORMAT_PE,
      rules: ['CV_YARA_MAGIC_EXT_MISMATCH_PE'],
      score: 85,
      verdict: 'MALICIOUS',
    },
    {
      name: 'Board_Resolution_Wire_Transfer.pdf',
      format: FORMAT_PDF,
      rules: ['CV_YARA_PDF_ACTIVE_SCRIPT'],
      score: 60,
      verdict: 'MALICIOUS',
    },
    {
      name: 'eicar_com_verify.com',
      format: FORMAT_GENERIC,
      rules: ['CV_YARA_EICAR_TEST_SIGNATURE'],
      score: 100,
      verdict: 'MALICIOUS',
    },
    { name: 'Annual_Compliance_Policy_2026.pdf', format: FORMAT_PDF, rules: [], score: 0, verdict: 'CLEAN' },
  ])('$name → $format, $score $verdict', async ({ name, format, rules, score, verdict }) => {
    const specimen = SPECIMENS.find((s) => s.filename === name);
    expect(specimen).toBeDefined();
    const r = await analyzeFile(name, utf8(specimen!.payload));
    expect(r.file_format).toBe(format);
    expect(ruleIds(r)).toEqual(rules);
    expect(r.risk_score).toBe(score);
    expect(r.verdict).toBe(verdict);
  });
});

describe('analyzeFile edge cases', () => {
  const pk = [0x50, 0x4b, 0x03, 0x04, 0x14, 0x00];
  it.each([
    { title: 'empty file', name: 'empty.bin', bytes: [] as number[], format: FORMAT_GENERIC },
    { title: '"%PDF" alone', name: 'a.pdf', bytes: [...utf8('%PDF')], format: FORMAT_GENERIC },
    { title: '"%PDF" and one more byte', name: 'a.pdf', bytes: [...utf8('%PDF-')], format: FORMAT_PDF },
    { title: 'PK header named .DOCX', name: 'REPORT.DOCX', bytes: pk, format: FORMAT_OOXML },
    { title: 'PK header named .zip', name: 'bundle.zip', bytes: pk, format: FORMAT_ZIP },
    { title: 'ELF header', name: 'tool', bytes: [0x7f, 0x45, 0x4c, 0x46, 0x02], format: FORMAT_ELF },
  ])('$title is labelled $format', async ({ name, bytes, format }) => {
    const r = await analyzeFile(name, new Uint8Array(bytes));
    expect(r.file_format).toBe(format);
  });

  it('scores an empty file clean with zero entropy and no hits', async () => {
    const r = await analyzeFile('empty.txt', new Uint8Array());
    expect(r).toMatchObject({ shannon_entropy: 0, risk_score: 0, verdict: 'CLEAN', yara_hits: [], size_bytes: 0 });
    // Known answers: FIPS 180-2 and RFC 1321 digests of the empty message.
    expect(r.sha256).toBe('e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855');
    expect(r.md5).toBe('d41d8cd98f00b204e9800998ecf8427e');
  });

  it.each([
    { name: 'invoice.pdf', rules: ['CV_YARA_MAGIC_EXT_MISMATCH_PE'], score: 85 },
    { name: 'invoice.pdf.exe', rules: ['CV_YARA_DOUBLE_EXT_OR_RTLO_TRAP'], score: 75 },
    { name: 'INVOICE.PDF', rules: ['CV_YARA_MAGIC_EXT_MISMATCH_PE'], score: 85 },
    { name: 'setup.exe', rules: [], score: 0 },
  ])('MZ bytes named $name score $score', async ({ name, rules, score }) => {
    const r = await analyzeFile(name, new Uint8Array([0x4d, 0x5a, 0, 0]));
    expect(ruleIds(r)).toEqual(rules);
    expect(r.risk_score).toBe(score);
  });

  it('fires the override rule for U+202E anywhere in the name', async () => {
    const r = await analyzeFile('invoice_\u202Efdp.txt', utf8('hello'));
    expect(ruleIds(r)).toEqual(['CV_YARA_DOUBLE_EXT_OR_RTLO_TRAP']);
    expect(r.risk_score).toBe(75);
    expect(r.filename).toBe('invoice_\u202Efdp.txt');
  });

  it('finds EICAR only inside the first 65536 bytes', async () => {
    const pad = (n: number) => new Uint8Array(n).fill(0x20);
    const join = (a: Uint8Array, b: Uint8Array) => {
      const out = new Uint8Array(a.length + b.length);
      out.set(a);
      out.set(b, a.length);
      return out;
    };
    const eicar = utf8(EICAR);
    const inside = await analyzeFile('x.txt', join(pad(65536 - eicar.length), eicar));
    const beyond = await analyzeFile('x.txt', join(pad(65536), eicar));
    expect(ruleIds(inside)).toEqual(['CV_YARA_EICAR_TEST_SIGNATURE']);
    expect(ruleIds(beyond)).toEqual([]);
  });

  it('lets EICAR set 100 whatever else matched, and matches it in lower case', async () => {
    const r = await analyzeFile('a.pdf.exe', utf8(`virtualallocex ${EICAR.toLowerCase()}`));
    expect(r.risk_score).toBe(100);
    expect(ruleIds(r)[0]).toBe('CV_YARA_EICAR_TEST_SIGNATURE');
  });

  it('fills the record fields from the bytes', async () => {
    const r = await analyzeFile('abc.txt', utf8('abc'), { now: () => new Date('2026-11-17T08:09:10.123Z') });
    expect(r).toEqual({
      id: 'scan-ba7816bf8f01',
      filename: 'abc.txt',
      size_bytes: 3,
      sha256: 'ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad',
      md5: '900150983cd24fb0d6963f7d28e17f72',
      file_format: FORMAT_GENERIC,
      shannon_entropy: 1.58,
      risk_score: 0,
      verdict: 'CLEAN',
      yara_hits: [],
      static_indicators: [],
      scanned_at: '2026-11-17T08:09:10.123Z',
      engine_mode: 'Vardel C++20 Engine 1.0.0 Local Engine · Rule Pack v2026.11.17.1 (24 rules)',
    });
  });

  it.each([
    { title: 'all 256 byte values', bytes: Array.from({ length: 256 }, (_, i) => i), entropy: 8 },
    { title: 'one repeated byte', bytes: [7, 7, 7, 7], entropy: 0 },
    { title: 'two thirds and one third', bytes: [1, 1, 2], entropy: 0.92 },
  ])('entropy of $title is $entropy', async ({ bytes, entropy }) => {
    const r = await analyzeFile('e.bin', new Uint8Array(bytes));
    expect(r.shannon_entropy).toBe(entropy);
  });

  it('uses the placeholder digest where no digest facility exists', async () => {
    const r = await analyzeFile('a.txt', utf8('abc'), { digest: null });
    expect(r.sha256).toBe(PLACEHOLDER_SHA256);
    expect(r.id).toBe('scan-8f434346648f');
  });
});
