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
      allowed = allowed.filter((a) => a.sha256 !== sha256);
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
