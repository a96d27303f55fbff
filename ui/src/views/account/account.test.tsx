// @vitest-environment jsdom
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { CLOUD_BASE_URL } from '../../api';
import { fakeFetch, jsonReply } from '../../api/testing';
import type { VardelStatus } from '../../api/types';
import { appReducer, createInitialState, type Action } from '../../app/appReducer';
import type { ViewProps } from '../viewProps';
import {
  LOADED_AT,
  byText,
  click,
  renderView,
  settle,
  submit,
  typeInto,
  type Rendered,
  stubModalDialogs,
} from '../testing';
import { checkForUpdates, eraseLocalData, versionCodes } from './account';
import { AccountControl } from './AccountControl';
import { AccountView } from './AccountView';
import { SignInDialog } from './SignInDialog';

const LOGIN = `${CLOUD_BASE_URL}/api/v1/auth/login`;
const guard = (g: Partial<VardelStatus>) => g as VardelStatus;

// The header control and the dialog together, as the frame shows them.
function SignInCorner(props: ViewProps) {
  return (
    <>
      <AccountControl state={props.state} dispatch={props.dispatch} />
      <SignInDialog state={props.state} dispatch={props.dispatch} />
    </>
  );
}

let view: Rendered | undefined;
beforeAll(stubModalDialogs);
afterEach(() => {
  view?.unmount();
  view = undefined;
  vi.unstubAllGlobals();
  localStorage.clear();
  sessionStorage.clear();
});

describe('versionCodes', () => {
  it.each([
    { title: 'no guard status', g: null, rules: 'v2026.11.17.1 (24 CV_YARA Rules)' },
    {
      title: 'empty version and 0 rules',
      g: guard({ signature_version: '', total_rules_loaded: 0 }),
      rules: 'v2026.11.17.1 (24 CV_YARA Rules)',
    },
    {
      title: 'host values',
      g: guard({ signature_version: '2026.12.02.3', total_rules_loaded: 31 }),
      rules: 'v2026.12.02.3 (31 CV_YARA Rules)',
    },
  ])('$title', ({ g, rules }) => {
    expect(versionCodes(g)).toEqual({ app: 'v1.0.0 (Vardel C++20 Engine 1.0.0 Native Core)', rules });
  });
});

describe('sign-in', () => {
  // The e-mail arrives padded through the state (a browser's e-mail input strips what is typed).
  async function signInWith(reply: Parameters<typeof fakeFetch>[0][string]) {
    const cloud = fakeFetch({ [LOGIN]: reply });
    vi.stubGlobal('fetch', cloud.fetch);
    view = renderView(SignInCorner, { signInEmail: '  ana@corp.example ' });
    await click(byText(view.host, '登录同步账号'));
    typeInto(view.host.querySelector('input[type="password"]')!, ' p w ');
    await submit(view.host.querySelector('form')!);
    await settle();
    return cloud;
  }

  it('sends the trimmed e-mail and the password as typed, shows the nickname, keeps no token', async () => {
    const cloud = await signInWith(
      jsonReply(200, { user: { nickname: 'Ana', email: 'ana@corp.example' }, token: 'tok-123' }),
    );
    expect(cloud.requests.map((r) => r.body)).toEqual([{ email: 'ana@corp.example', password: ' p w ' }]);
    expect(view!.state()).toMatchObject({ openDialog: null, signInBusy: false, signInEmail: '  ana@corp.example ' });
    expect(view!.host.querySelector('.badge.ok')!.textContent).toBe('Ana');
    // Neither the token nor the password reaches the state that every view receives.
    expect(JSON.stringify(view!.state())).not.toContain('tok-123');
    expect(JSON.stringify(view!.state())).not.toContain(' p w ');
    expect([localStorage.length, sessionStorage.length, document.cookie]).toEqual([0, 0, '']);
  });

  it('shows the e-mail when the user has no nickname, and signs out without a request', async () => {
    const cloud = await signInWith(jsonReply(200, { user: { email: 'ana@corp.example' }, token: 't' }));
    expect(view!.host.querySelector('.badge.ok')!.textContent).toBe('ana@corp.example');
    await click(view!.host.querySelector('button[aria-label="退出登录"]')!);
    expect(view!.state().signedInUser).toBeNull();
    expect(byText(view!.host, '登录同步账号')).toBeTruthy();
    expect(cloud.requests).toHaveLength(1);
  });

  it('keeps the typed fields when the dialog closes and after a success', async () => {
    await signInWith(jsonReply(200, { token: 't' }));
    view!.dispatch({ type: 'dialogOpened', dialog: 'signIn' });
    expect(view!.host.querySelector<HTMLInputElement>('input[type="password"]')!.value).toBe(' p w ');
    await click(byText(view!.host, '关闭'));
    view!.dispatch({ type: 'dialogOpened', dialog: 'signIn' });
    expect(view!.host.querySelector<HTMLInputElement>('input[type="password"]')!.value).toBe(' p w ');
    expect(view!.state().signInEmail).toBe('  ana@corp.example ');
  });

  it('a success without user closes the dialog and leaves the page signed out', async () => {
    await signInWith(jsonReply(200, { token: 't' }));
    expect(view!.state()).toMatchObject({ openDialog: null, signedInUser: null, signInError: '' });
  });

  it.each([
    {
      title: "the cloud's error text",
      reply: jsonReply(401, { error: 'Invalid credentials', message: 'm' }),
      shown: '登录失败：Invalid credentials',
    },
    {
      title: "the cloud's message",
      reply: jsonReply(423, { message: 'Account locked' }),
      shown: '登录失败：Account locked',
    },
    {
      title: 'a refusal without reason',
      reply: jsonReply(500, {}),
      shown: '云端拒绝了这次登录。请检查邮箱和密码后重试。',
    },
    {
      title: "a network failure in words, not the browser's",
      reply: 'network-error' as const,
      shown: '无法连接 Corvane 云端账号服务。请检查网络连接后重试；本地查杀不受影响。',
    },
  ])('a failure shows $title under the fields and keeps them', async ({ reply, shown }) => {
    await signInWith(reply);
    expect(view!.host.querySelector('[role="alert"]')!.textContent).toBe(shown);
    expect(view!.state()).toMatchObject({ openDialog: 'signIn', signInBusy: false, signedInUser: null });
    expect(view!.state().signInEmail).toBe('  ana@corp.example ');
    expect(view!.host.querySelector<HTMLInputElement>('input[type="password"]')!.value).toBe(' p w ');
  });

  it('in English, a failure of the browser reads in English', async () => {
    vi.stubGlobal('fetch', async () => {
      throw new TypeError('Failed to fetch');
    });
    view = renderView(SignInCorner, { openDialog: 'signIn', signInEmail: 'a@b.example', language: 'en' });
    typeInto(view.host.querySelector('input[type="password"]')!, 'x');
    await submit(view.host.querySelector('form')!);
    await settle();
    expect(view.host.querySelector('[role="alert"]')!.textContent).toBe(
      'Could not reach the Corvane account service. Check your internet connection and try again; local scanning is not affected.',
    );
  });

  it('clears the old error and blocks a second submit while the request runs', async () => {
    let answer: (r: Response) => void = () => {};
    const fetch = vi.fn(() => new Promise<Response>((resolve) => (answer = resolve)));
    vi.stubGlobal('fetch', fetch);
    view = renderView(SignInCorner, { openDialog: 'signIn', signInEmail: 'a@b.example', signInError: 'old' });
    typeInto(view.host.querySelector('input[type="password"]')!, 'x');
    await submit(view.host.querySelector('form')!);
    const button = view.host.querySelector<HTMLButtonElement>('button[type="submit"]')!;
    expect([button.disabled, button.textContent]).toEqual([true, '...']);
    expect(view.host.querySelector('[role="alert"]')).toBeNull();
    await submit(view.host.querySelector('form')!);
    expect(fetch).toHaveBeenCalledOnce();
    answer(jsonReply(200, { user: { nickname: 'N' } }));
    await settle();
    expect(view.state()).toMatchObject({ signInBusy: false, signedInUser: { nickname: 'N' } });
  });

  it('a sign-in that ends while another dialog is open closes only its own', () => {
    const overlayOpen = { ...createInitialState(LOADED_AT), openDialog: 'quickInspect' as const, signInBusy: true };
    expect(appReducer(overlayOpen, { type: 'signInSucceeded', user: { email: 'a@b.example' } })).toMatchObject({
      openDialog: 'quickInspect',
      signInBusy: false,
      signedInUser: { email: 'a@b.example' },
    });
  });

  it('the OAuth button closes the dialog and hands the login page to the browser', async () => {
    const open = vi.spyOn(window, 'open').mockReturnValue(null);
    view = renderView(SignInCorner, { openDialog: 'signIn' });
    await click(byText(view.host, 'Google / X OAuth'));
    expect(view.state().openDialog).toBeNull();
    expect(open).toHaveBeenCalledWith(`${CLOUD_BASE_URL}/login?client=desktop`, '_blank', 'noopener,noreferrer');
    expect(view.state().notice).toEqual({ text: '已在你的浏览器中打开。', failed: false });
  });
});

describe('updater', () => {
  it('in-page mode shows the in-page update text', async () => {
    view = renderView(AccountView);
    await click(byText(view.host, '检查规则库更新'));
    await settle();
    expect(view.host.querySelector('[data-testid="update-message"]')!.textContent).toBe(
      'Verified latest release v1.0.0 and signed rule pack v2026.11.17.1 (24 rules).',
    );
  });

  it.each([
    {
      title: 'a network failure leaves the message',
      checkUpdates: () => Promise.reject(new TypeError('Failed to fetch')),
      want: [],
    },
    {
      title: 'an answer sets it',
      checkUpdates: () => Promise.resolve({ message: 'Rule pack is up to date.' }),
      want: ['Rule pack is up to date.'],
    },
  ])('$title', async ({ checkUpdates, want }) => {
    const actions: Action[] = [];
    await checkForUpdates({ api: { checkUpdates }, dispatch: (a) => actions.push(a) });
    expect(actions).toEqual(want.map((message) => ({ type: 'updateMessageSet', message })));
  });

  it('offers the account card button only while signed out', () => {
    view = renderView(AccountView);
    expect(byText(view.host, '登录 cloud.corvane-vardel.example 账号')).toBeTruthy();
    view.dispatch({ type: 'signInSucceeded', user: { nickname: 'Ana' } });
    expect(view.host.querySelectorAll('.card')[1]!.querySelector('button')).toBeNull();
  });
});

describe('erase local data', () => {
  const erasedGuard = guard({ clean_cache_entries: 0, signature_version: '2026.11.17.1' });

  it('asks first, naming what goes, and offers the vault report before anything is erased', async () => {
    const created = vi.fn(() => 'blob:report');
    vi.stubGlobal('URL', Object.assign(URL, { createObjectURL: created, revokeObjectURL: vi.fn() }));
    const started = vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(() => {});
    view = renderView(AccountView, { quarantine: [{ id: 'q-1' } as never, { id: 'q-2' } as never] });
    const dialog = () => view!.host.querySelector('dialog')!;
    await click(byText(view.host, '清空本地缓存与历史'));
    expect(dialog().open).toBe(true);
    expect(dialog().querySelector('.confirm-text')!.textContent).toBe(
      '这将彻底粉碎隔离区中的 2 个加密文件（无法恢复），并清空扫描历史与安全缓存。此操作不可撤销。',
    );
    await click(byText(dialog(), '先导出隔离区 JSON 报告'));
    await settle();
    expect(started).toHaveBeenCalledOnce();
    expect(dialog().querySelector('[data-testid="erase-export-result"]')!.textContent).toBe('报告已保存到下载目录。');
    expect(view.actions.map((a) => a.type)).toEqual([]);
    await click(byText(dialog(), '取消'));
    expect(dialog().open).toBe(false);
    expect(view.actions).toEqual([]);

    await click(byText(view.host, '清空本地缓存与历史'));
    await click(byText(dialog(), '确认清空'));
    await settle();
    expect(view.actions.map((a) => a.type)).toEqual(['localDataErased']);
    started.mockRestore();
  });

  it.each([
    { title: 'the host erased', eraseData: () => Promise.resolve() },
    { title: 'the host call failed', eraseData: () => Promise.reject(new TypeError('Failed to fetch')) },
  ])('clears vault and history and reads the guards again when $title', async ({ eraseData }) => {
    const actions: Action[] = [];
    await eraseLocalData({
      api: { eraseData, readGuardStatus: () => Promise.resolve(erasedGuard) },
      dispatch: (a) => actions.push(a),
      currentGuard: guard({ clean_cache_entries: 9 }),
    });
    expect(actions).toEqual([{ type: 'localDataErased', guardStatus: erasedGuard }]);
  });

  it('keeps the current result and the guard status it had when the status cannot be read', async () => {
    const before = createInitialState(LOADED_AT);
    const scanned = { ...before.currentResult, id: 'scan-x', filename: 'x.docm' };
    const old = guard({ clean_cache_entries: 9 });
    const state = {
      ...before,
      currentResult: scanned,
      scanHistory: [scanned, before.currentResult],
      quarantine: [{ id: 'q-1' } as never],
      guardStatus: old,
    };
    const actions: Action[] = [];
    await eraseLocalData({
      api: { eraseData: () => Promise.resolve(), readGuardStatus: () => Promise.reject(new Error('gone')) },
      dispatch: (a) => actions.push(a),
      currentGuard: old,
    });
    const after = actions.reduce(appReducer, state);
    expect(after.quarantine).toEqual([]);
    expect(after.scanHistory).toEqual([before.currentResult]);
    expect(after.scanHistory[0]!.scanned_at).toBe(LOADED_AT.toISOString());
    expect(after.currentResult).toBe(scanned);
    expect(after.guardStatus).toBe(old);
  });
});
