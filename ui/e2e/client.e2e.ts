import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { LocalApiClient } from '../src/api/client';
import { testClientDeps } from '../src/api/testing';
import { ENGINE_LABEL } from '../src/engine/constants';
import { SPECIMENS } from '../src/engine/specimens';
import { startHost, type RunningHost } from './host';

const utf8 = (s: string) => new TextEncoder().encode(s);
const specimen = (name: string) => SPECIMENS.find((s) => s.filename === name)!;

// The client's operations against the real host: the same code the page runs, with its
// same-origin paths resolved against the host's address.
describe.runIf(process.env.CV_E2E_ONLY !== 'no-host')('local API client against the real host', () => {
  let host: RunningHost;
  let client: LocalApiClient;
  let scratch: string;

  beforeAll(async () => {
    host = await startHost(process.env.CV_HOST_BIN!);
    scratch = mkdtempSync(join(tmpdir(), 'cv-e2e-scan-'));
    // No heartbeat: the page beats every 3 s, but these requests alone keep the host awake for
    // this short run.
    client = new LocalApiClient(
      testClientDeps((input, init) => fetch(new URL(String(input), host.baseUrl), init), {
        now: () => new Date(),
        launchToken: { load: () => host!.freshTicket(), save: () => {} },
        openWindow: () => {
          throw new Error('host mode never opens windows itself');
        },
      }),
    );
    expect(await client.connect()).toBe(true);
  });

  afterAll(async () => {
    await host?.stop();
    if (scratch) rmSync(scratch, { recursive: true, force: true });
  });

  it.each([
    { name: 'eicar_com_verify.com', verdict: 'MALICIOUS' },
    { name: 'Annual_Compliance_Policy_2026.pdf', verdict: 'CLEAN' },
  ])('scans $name on the host as $verdict', async ({ name, verdict }) => {
    const r = await client.scanFile(name, utf8(specimen(name).payload));
    expect(r.verdict).toBe(verdict);
    expect(r.filename).toBe(name);
    expect(r.engine_mode.startsWith(`${ENGINE_LABEL} Local Engine · Rule Pack v`)).toBe(true);
    expect(Array.isArray(r.yara_hits) && Array.isArray(r.static_indicators)).toBe(true);
  });

  it('agrees with the in-page engine on the hashes of the same bytes', async () => {
    const bytes = utf8(specimen('Vendor_Invoice_Remittance.docm').payload);
    const onHost = await client.scanFile('Vendor_Invoice_Remittance.docm', bytes);
    const { analyzeFile } = await import('../src/engine/analyzeFile');
    const inPage = await analyzeFile('Vendor_Invoice_Remittance.docm', bytes);
    expect([onHost.sha256, onHost.md5, onHost.size_bytes]).toEqual([inPage.sha256, inPage.md5, inPage.size_bytes]);
  });

  it('moves a result through the vault: quarantine, list, export, restore', async () => {
    const result = await client.scanFile('eicar_com_verify.com', utf8(specimen('eicar_com_verify.com').payload));
    const vault = await client.quarantineResult(result);
    const entry = vault.find((e) => e.sha256 === result.sha256);
    expect(entry).toMatchObject({
      original_filename: 'eicar_com_verify.com',
      matched_rule: result.yara_hits[0]!.rule_id,
      status: 'ISOLATED',
    });
    // The intake's reply also says what became of the file ("outcome"); the list does not.
    expect(await client.listQuarantine()).toEqual(vault.map((e) => ({ ...e, outcome: undefined })));

    const report = await client.exportReport();
    expect(report).toContain('\n  "quarantineItems": [');
    expect(JSON.parse(report).quarantineItems.map((e: { id: string }) => e.id)).toContain(entry!.id);

    const after = await client.restoreEntry(entry!.id);
    expect(after.map((e) => e.id)).not.toContain(entry!.id);
  });

  it('flips a guard switch on the host and reads it back', async () => {
    const before = await client.readGuardStatus();
    expect(before).not.toBeNull();
    const after = await client.toggleGuard('downloads');
    expect(after.downloads_watcher_active).toBe(!before!.downloads_watcher_active);
    expect((await client.readGuardStatus())!.downloads_watcher_active).toBe(after.downloads_watcher_active);
  });

  it('pre-checks the demonstration link on the host', async () => {
    // A Punycode name is no finding by itself; this one draws "microsoft" with a look-alike letter,
    // beside the TLD and the lure keyword.
    const v = await client.precheckLink('https://xn--micrsoft-4ya.top/office365-reset');
    expect(v).toMatchObject({ verdict: 'MALICIOUS', risk_score: 100 });
    expect(v.findings.some((f) => f.includes("the well-known name 'microsoft'"))).toBe(true);
  });

  it('scans a folder path, and reports the host refusal of a missing one', async () => {
    writeFileSync(join(scratch, 'note.txt'), 'plain words');
    const list = await client.scanPath(scratch);
    expect(list.map((r) => r.filename)).toEqual(['note.txt']);
    await expect(client.scanPath(join(scratch, 'missing'))).rejects.toThrow(/.+/);
  });

  it('runs the audit with its lists in place', async () => {
    const audit = await client.runAudit();
    expect(audit).not.toBeNull();
    expect(Array.isArray(audit!.startupItems) && Array.isArray(audit!.netConnections)).toBe(true);
  });

  it('erases local data, leaving an empty vault and clean cache', async () => {
    await client.eraseData();
    expect(await client.listQuarantine()).toEqual([]);
    expect((await client.readGuardStatus())!.clean_cache_entries).toBe(0);
  });
});
