// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CLOUD_BASE_URL } from '../../api';
import { fakeFetch, jsonReply } from '../../api/testing';
import type { ClipboardUrlVerdict, ReconDossier } from '../../api/types';
import { precheckLink } from '../../engine/precheckLink';
import { byText, click, renderView, settle, submit, typeInto, type Rendered } from '../testing';
import { checkHandle, handleSummary } from './checkHandle';
import { InspectorView } from './InspectorView';
import { QuickInspectOverlay } from './QuickInspectOverlay';

const RECON = `${CLOUD_BASE_URL}/api/v1/recon/inspect`;
const verdict: ClipboardUrlVerdict = {
  raw_url: 'https://xn--pypal-4ve.top/login',
  normalized_host: 'xn--pypal-4ve.top',
  risk_score: 70,
  verdict: 'SUSPICIOUS',
  findings: ['Punycode host', 'Unusual top-level domain'],
};
const dossier = (extra: Partial<ReconDossier> = {}): ReconDossier => ({
  target: 't',
  riskScore: 91,
  verdict: 'MALICIOUS',
  asn: 'AS13335 Example Net',
  ip: '203.0.113.9',
  tlsSummary: 'TLS 1.3',
  signals: ['s1'],
  ...extra,
});

let view: Rendered | undefined;
afterEach(() => {
  view?.unmount();
  view = undefined;
  vi.unstubAllGlobals();
});

const panel = (testId: string) => view!.host.querySelector<HTMLElement>(`[data-testid="${testId}"]`);

describe('checkHandle', () => {
  it.each([
    { handle: '@support_desk_verify_official', score: 84, matched: ['support', 'verify'] },
    { handle: '@Project_Admin', score: 84, matched: ['admin'] },
    { handle: 'AIRDROP-claims', score: 84, matched: ['airdrop'] },
    { handle: 'VeRiFy', score: 84, matched: ['verify'] },
    { handle: '@alice_w', score: 8, matched: [] },
    { handle: '', score: 8, matched: [] },
    { handle: 'sup port', score: 8, matched: [] },
  ])('"$handle" scores $score', ({ handle, score, matched }) => {
    const v = checkHandle(handle);
    expect(v).toEqual({ score, verdict: score === 84 ? 'HIGH_RISK_IMPERSONATOR' : 'LOW_RISK', matched });
  });

  it('says in each language which words it compared and what matched, and claims no report records', () => {
    const cjk = /[\u4e00-\u9fff]/;
    const hit = checkHandle('@Support_Admin');
    expect(handleSummary('en', hit)).toMatch(/^Local keyword check: the handle contains "support", "admin", /);
    expect(handleSummary('zh', hit)).toMatch(/^本地关键词检查：账号名含有 “support”、“admin”，/);
    const miss = checkHandle('@alice');
    expect(handleSummary('en', miss)).toContain('none of "support", "verify", "airdrop", "admin"');
    expect(handleSummary('en', miss)).toContain('no report records were consulted');
    expect(handleSummary('zh', miss)).toContain('没有查询任何举报记录');
    for (const v of [hit, miss]) {
      expect(handleSummary('en', v)).not.toMatch(cjk);
      expect(handleSummary('zh', v)).toMatch(cjk);
      expect(handleSummary('en', v)).not.toMatch(/database|threat.intel/i);
    }
  });
});

describe('InspectorView panels', () => {
  it('shows no panels before the first pre-check', () => {
    view = renderView(InspectorView);
    expect(panel('local-precheck')).toBeNull();
    expect(panel('cloud-dossier')).toBeNull();
  });

  it('shows the local verdict and the hint until a dossier arrives, in both languages', () => {
    view = renderView(InspectorView, { linkVerdict: verdict });
    const local = panel('local-precheck')!;
    expect(local.querySelector('code')!.textContent).toBe(verdict.raw_url);
    expect(local.querySelector('.badge')!.textContent).toBe('可疑 · 70/100');
    expect([...local.querySelectorAll('li')].map((li) => li.textContent)).toEqual(verdict.findings);
    expect(panel('cloud-dossier')!.textContent).toBe(
      '2. 云端 ASN / DNSSEC 情报档案点击“立即检测网址”同步调取 cloud.corvane-vardel.example 云端 DNSSEC、TLS 证书链与 ASN 归属情报。',
    );
    view.dispatch({ type: 'languageToggled' });
    expect(local.querySelector('.badge')!.textContent).toBe('SUSPICIOUS · 70/100');
    expect(panel('cloud-dossier')!.textContent).toBe(
      '2. CLOUD RECON DOSSIERClick Inspect URL to query cloud DNSSEC, TLS & ASN records.',
    );
  });

  it('shows the dossier line and only the first four signals', () => {
    const signals = ['a', 'b', 'c', 'd', 'e', 'f'];
    view = renderView(InspectorView, { linkVerdict: verdict, reconDossier: dossier({ signals }) });
    const cloud = panel('cloud-dossier')!;
    expect(cloud.querySelector('p')!.textContent).toBe('ASN: AS13335 Example Net · Verdict: 恶意 (91/100)');
    expect([...cloud.querySelectorAll('li')].map((li) => li.textContent)).toEqual(['a', 'b', 'c', 'd']);
  });
});

describe('inspecting a link from the view and the overlay', () => {
  beforeEach(() => {
    // jsdom has no modal dialogs of its own.
    HTMLDialogElement.prototype.showModal = function (this: HTMLDialogElement) {
      this.open = true;
    };
    HTMLDialogElement.prototype.close = function (this: HTMLDialogElement) {
      this.open = false;
    };
  });

  it('fills the local panel, then replaces the dossier with the cloud answer and its defaults', async () => {
    const cloud = fakeFetch({ [RECON]: jsonReply(200, { asn: 'AS64500' }) });
    vi.stubGlobal('fetch', cloud.fetch);
    view = renderView(InspectorView, { linkField: ' https://xn--pypal-4ve.top/login ' });
    await submit(view.host.querySelector('form')!);
    await settle();
    expect(view.state().linkVerdict).toEqual(precheckLink(' https://xn--pypal-4ve.top/login '));
    expect(cloud.requests.map((r) => r.url)).toEqual([
      `${RECON}?target=${encodeURIComponent('https://xn--pypal-4ve.top/login')}`,
    ]);
    expect(panel('cloud-dossier')!.querySelector('p')!.textContent).toBe('ASN: AS64500 · Verdict: 安全 (0/100)');
    expect([...panel('cloud-dossier')!.querySelectorAll('li')].map((li) => li.textContent)).toEqual([
      'Cloud DNSSEC, ASN, and TLS telemetry check completed.',
    ]);
  });

  it('a failed cloud call shows the hint again where a dossier stood', async () => {
    vi.stubGlobal('fetch', fakeFetch({ [RECON]: jsonReply(502, { error: 'down' }) }).fetch);
    view = renderView(InspectorView, { linkVerdict: verdict, reconDossier: dossier() });
    await submit(view.host.querySelector('form')!);
    await settle();
    expect(view.state().reconDossier).toBeNull();
    expect(panel('cloud-dossier')!.textContent).toContain('cloud.corvane-vardel.example');
  });

  it.each([
    { where: 'view', View: InspectorView },
    { where: 'overlay', View: QuickInspectOverlay },
  ])('a field of spaces starts nothing from the $where', async ({ View }) => {
    const cloud = fakeFetch({});
    vi.stubGlobal('fetch', cloud.fetch);
    view = renderView(View, { openDialog: 'quickInspect' });
    typeInto(view.host.querySelector('input')!, '   ');
    await submit(view.host.querySelector('form')!);
    await settle();
    expect(view.actions.map((a) => a.type)).toEqual(['linkFieldChanged']);
    expect(cloud.requests).toEqual([]);
  });

  it('the overlay checks the shared link field and stays open; its file button closes it and opens the chooser', async () => {
    vi.stubGlobal('fetch', fakeFetch({ [RECON]: jsonReply(200, { verdict: 'malicious', riskScore: '77' }) }).fetch);
    const chooseFiles = vi.fn();
    view = renderView(QuickInspectOverlay, { openDialog: 'quickInspect', activeView: 'HOME' }, chooseFiles);
    typeInto(view.host.querySelector('input')!, 'http://198.51.100.7/wallet-verify');
    await submit(view.host.querySelector('form')!);
    await settle();
    expect(view.state()).toMatchObject({
      activeView: 'HOME',
      openDialog: 'quickInspect',
      linkField: 'http://198.51.100.7/wallet-verify',
      linkVerdict: { raw_url: 'http://198.51.100.7/wallet-verify' },
      reconDossier: { verdict: 'MALICIOUS', riskScore: 77 },
    });
    const line = panel('overlay-verdict')!;
    const local = precheckLink('http://198.51.100.7/wallet-verify');
    expect(line.querySelector('.badge')!.textContent).toBe(`可疑 · ${local.risk_score}/100`);
    expect(line.textContent).toContain(local.findings[0]);
    // A new link in the field is not answered by the old link's verdict.
    typeInto(view.host.querySelector('input')!, 'https://example.org/');
    expect(panel('overlay-verdict')).toBeNull();
    await click(byText(view.host, '选择本地文件进行离线查杀'));
    expect(view.state().openDialog).toBeNull();
    expect(chooseFiles).toHaveBeenCalledOnce();
  });
});

describe('InspectorView handle check', () => {
  it('judges the field as typed when the form is sent, with no request', async () => {
    const cloud = fakeFetch({});
    vi.stubGlobal('fetch', cloud.fetch);
    view = renderView(InspectorView);
    const handleForm = view.host.querySelectorAll('form')[1]!;
    typeInto(handleForm.querySelector('input')!, '@alice');
    expect(panel('handle-verdict')!.textContent).toMatch(/^高风险假冒账号 \(84\/100\): 本地关键词检查/);
    await submit(handleForm);
    expect(panel('handle-verdict')!.textContent).toBe(`低风险 (8/100): ${handleSummary('zh', checkHandle(''))}`);
    view.dispatch({ type: 'languageToggled' });
    expect(panel('handle-verdict')!.textContent).toBe(`LOW_RISK (8/100): ${handleSummary('en', checkHandle(''))}`);
    expect(cloud.requests).toEqual([]);
  });
});
