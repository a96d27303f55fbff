// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { HostFailure } from '../../api/request';
import type { AllowEntry, Exclusions } from '../../api/types';
import { click, renderView, settle, submit, typeInto, type Rendered } from '../testing';
import type { ViewProps } from '../viewProps';
import { ScanSettingsCard, type SettingsApi } from './ScanSettingsCard';

let view: Rendered | undefined;
afterEach(() => {
  view?.unmount();
  view = undefined;
});

const HASH = 'ab'.repeat(32);

/** A host stand-in that keeps the two lists and records every change it is asked for. */
function fakeHost() {
  const changes: unknown[] = [];
  let ex: Exclusions = { folders: ['/mnt/backup'], extensions: [] };
  let allowed: AllowEntry[] = [
    { sha256: HASH, filename: 'tool.exe', addedAt: '2026-11-16T10:00:00Z', how: 'restored by the user' },
  ];
  const api: SettingsApi = {
    exclusions: async () => ex,
    allowList: async () => allowed,
    changeExclusion: async (op, item) => {
      changes.push([op, item]);
      if ('extension' in item && item.extension === 'bad/') {
        throw new HostFailure('status', 'x', 400, {}, 'invalid extension: bad/');
      }
      ex = op === 'add' ? { ...ex, extensions: [...ex.extensions, '.iso'] } : { ...ex, folders: [] };
      return ex;
    },
    changeAllowList: async (op, sha256) => {
      changes.push([op, sha256]);
      allowed =
        op === 'add'
          ? [
              ...allowed,
              { sha256, filename: 'report.exe', addedAt: '2026-11-17T09:00:00Z', how: 'allowed from a result' },
            ]
          : allowed.filter((a) => a.sha256 !== sha256);
      return allowed;
    },
  };
  return { api, changes };
}

function renderCard(api: SettingsApi, native: boolean, language: 'zh' | 'en' = 'zh') {
  const Card = (p: ViewProps) => <ScanSettingsCard state={p.state} api={api} />;
  view = renderView(Card, { native, language });
  return view;
}

const field = (v: Rendered, label: string) => v.host.querySelector<HTMLInputElement>(`input[aria-label="${label}"]`)!;

describe('scan settings card', () => {
  it('lists, adds and removes exclusions and allowed files, and tells a refusal in the user language', async () => {
    const host = fakeHost();
    const v = renderCard(host.api, true);
    await settle();
    expect(v.host.querySelector('[data-testid="excluded-folders"]')?.textContent).toBe('/mnt/backup');
    const row = v.host.querySelector('[data-testid="allowed-files"] tbody tr')!;
    expect([...row.querySelectorAll('td')].map((c) => c.textContent)).toEqual([
      'tool.exe',
      `${HASH.slice(0, 16)}...`,
      '2026-11-16',
      '由您从隔离区恢复',
      '',
    ]);

    typeInto(field(v, '要排除的扩展名（如 .iso）'), 'iso');
    await submit(field(v, '要排除的扩展名（如 .iso）').form!);
    expect(v.host.querySelector('[data-testid="excluded-extensions"]')?.textContent).toBe('.iso');
    expect(field(v, '要排除的扩展名（如 .iso）').value).toBe('');

    await click(v.host.querySelector('[aria-label="移除 /mnt/backup"]')!);
    expect(v.host.querySelector('[data-testid="excluded-folders"]')).toBeNull();
    await click(v.host.querySelector('[aria-label="移除 tool.exe"]')!);
    expect(v.host.querySelector('[data-testid="allowed-files"]')).toBeNull();

    typeInto(field(v, '要排除的扩展名（如 .iso）'), 'bad/');
    await submit(field(v, '要排除的扩展名（如 .iso）').form!);
    expect(v.host.querySelector('[role="alert"]')?.textContent).toBe('本地服务拒绝了该请求：invalid extension: bad/');
    expect(field(v, '要排除的扩展名（如 .iso）').value).toBe('bad/');
    expect(host.changes).toEqual([
      ['add', { extension: 'iso' }],
      ['remove', { folder: '/mnt/backup' }],
      ['remove', HASH],
      ['add', { extension: 'bad/' }],
    ]);
  });

  it('shows a file allowed from its report without being opened again', async () => {
    const host = fakeHost();
    const v = renderCard(host.api, true, 'en');
    await settle();
    const rows = () => v.host.querySelectorAll('[data-testid="allowed-files"] tbody tr').length;
    expect(rows()).toBe(1);
    // The report's button adds the entry on the host, then marks the result.
    const sha256 = v.state().currentResult.sha256;
    await host.api.changeAllowList('add', sha256);
    v.dispatch({ type: 'resultAllowed', sha256, how: 'allowed from a result', allowedAt: '2026-11-17T09:00:00Z' });
    await settle();
    expect(rows()).toBe(2);
    expect(v.host.textContent).toContain('report.exe');
  });

  it('asks nothing without the host and says where the lists live', async () => {
    const host = fakeHost();
    let asked = false;
    const v = renderCard(
      { ...host.api, exclusions: async () => ((asked = true), { folders: [], extensions: [] }) },
      false,
      'en',
    );
    await settle();
    expect(asked).toBe(false);
    expect(v.host.textContent).toContain(
      'Exclusions and allowed files are kept by the Corvane Vardel desktop app; this is offline analysis mode.',
    );
  });
});
