import { describe, expect, it } from 'vitest';
import type { VardelStatus } from '../engine/records';
import { deviceBadgeText } from './HeaderBar';
import { isQuickInspectShortcut } from './shortcuts';
import { sidebarCounts } from './Sidebar';
import { serviceAddress } from './StatusBar';

describe('sidebarCounts', () => {
  const guard = (g: Partial<VardelStatus>) => g as VardelStatus;
  it.each([
    { title: 'no guard status yet', guardStatus: null, want: { version: '2026.11.17.1', rules: 24, cleanCache: 0 } },
    {
      title: 'zero rules shown as 24, zero cache as 0',
      guardStatus: guard({ signature_version: '', total_rules_loaded: 0, clean_cache_entries: 0 }),
      want: { version: '2026.11.17.1', rules: 24, cleanCache: 0 },
    },
    {
      title: 'host values',
      guardStatus: guard({ signature_version: '2026.12.01.2', total_rules_loaded: 2, clean_cache_entries: 7 }),
      want: { version: '2026.12.01.2', rules: 2, cleanCache: 7 },
    },
    { title: 'missing fields', guardStatus: guard({}), want: { version: '2026.11.17.1', rules: 24, cleanCache: 0 } },
  ])('$title', ({ guardStatus, want }) => {
    expect(sidebarCounts({ guardStatus, quarantine: [{} as never, {} as never] })).toEqual({ ...want, quarantined: 2 });
  });
});

describe('deviceBadgeText', () => {
  it('names the client until an audit arrives, then the machine', () => {
    expect(deviceBadgeText(null)).toBe('Windows / macOS Desktop Client v1.0.0');
    expect(
      deviceBadgeText({
        hostname: 'ws-17',
        os: 'linux',
        arch: 'amd64',
        customHosts: [],
        startupItems: [],
        netConnections: [],
      }),
    ).toBe('ws-17 (linux/amd64)');
  });
});

describe('serviceAddress', () => {
  it.each([
    { native: true, port: '17422', want: '127.0.0.1:17422' },
    { native: true, port: '', want: '127.0.0.1:17420' },
    { native: false, port: '5173', want: '127.0.0.1:17420' },
  ])('native $native on port "$port" shows $want', ({ native, port, want }) => {
    expect(serviceAddress(native, port)).toBe(want);
  });
});

describe('isQuickInspectShortcut', () => {
  const key = (k: Partial<KeyboardEvent>) => ({
    key: '',
    code: '',
    altKey: false,
    ctrlKey: false,
    metaKey: false,
    ...k,
  });
  it.each([
    { title: 'Alt+Space', e: key({ altKey: true, key: ' ', code: 'Space' }), want: true },
    { title: 'Ctrl+k', e: key({ ctrlKey: true, key: 'k', code: 'KeyK' }), want: true },
    { title: 'Ctrl+K', e: key({ ctrlKey: true, key: 'K', code: 'KeyK' }), want: true },
    { title: 'Meta+k', e: key({ metaKey: true, key: 'k', code: 'KeyK' }), want: true },
    { title: 'k alone', e: key({ key: 'k', code: 'KeyK' }), want: false },
    { title: 'Alt+k', e: key({ altKey: true, key: 'k', code: 'KeyK' }), want: false },
    { title: 'Ctrl+Space', e: key({ ctrlKey: true, key: ' ', code: 'Space' }), want: false },
    { title: 'Space alone', e: key({ key: ' ', code: 'Space' }), want: false },
  ])('$title → $want', ({ e, want }) => {
    expect(isQuickInspectShortcut(e)).toBe(want);
  });
});
