// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { CLOUD_BASE_URL } from '../../api';
import { fakeFetch, jsonReply } from '../../api/testing';
import type { Topic } from '../../api/types';
import { byText, click, renderView, settle, typeInto, type Rendered } from '../testing';
import { CommunityView } from './CommunityView';
import { filterTopics } from './filterTopics';

const TOPICS = `${CLOUD_BASE_URL}/api/v1/community/topics`;
const topic = (id: string, title: string, category = 'Threat Intel', extra: Partial<Topic> = {}): Topic => ({
  id,
  title,
  category,
  author: 'op',
  repliesCount: 0,
  viewsCount: 120,
  createdAt: '2026-11-17',
  content: `body of ${id}`,
  excerpt: '',
  ...extra,
});

let view: Rendered | undefined;
afterEach(() => {
  view?.unmount();
  view = undefined;
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const rows = () => [...view!.host.querySelectorAll<HTMLTableRowElement>('tbody tr')];
const rowTitles = () => rows().map((r) => r.querySelector('.community-topic-title')!.textContent);
const offlineLine = () => view!.host.querySelector<HTMLElement>('[data-testid="topics-offline"]');
const reader = () => view!.host.querySelector<HTMLElement>('[data-testid="topic-reader"]');

describe('filterTopics', () => {
  const list = [
    topic('1', 'Dangling CNAME takeover'),
    topic('2', 'Macro loaders', 'Malware Analysis'),
    topic('3', 'Approval drainers', 'Web3 Security'),
  ];
  it.each([
    { filter: '', want: ['1', '2', '3'] },
    { filter: ' ', want: ['1', '2', '3'] },
    { filter: 'CNAME', want: ['1'] },
    { filter: 'malware', want: ['2'] },
    { filter: ' security', want: ['3'] },
    { filter: ' loaders', want: ['2'] },
    { filter: ' macro', want: [] },
    { filter: 'web3 ', want: ['3'] },
  ])('"$filter" shows $want', ({ filter, want }) => {
    expect(filterTopics(list, filter).map((t) => t.id)).toEqual(want);
  });
});

describe('CommunityView', () => {
  async function refreshWith(reply: Parameters<typeof fakeFetch>[0][string], patch = {}) {
    const cloud = fakeFetch({ [TOPICS]: reply });
    vi.stubGlobal('fetch', cloud.fetch);
    view = view ?? renderView(CommunityView, patch);
    await click(byText(view.host, '刷新帖子'));
    await settle();
    return cloud;
  }

  it.each([
    {
      title: 'a list of 20 shows 15',
      reply: jsonReply(
        200,
        Array.from({ length: 20 }, (_, i) => ({ id: i, title: `T${i}` })),
      ),
      count: 15,
    },
    {
      title: 'an object whose topics hold 20 shows 15',
      reply: jsonReply(200, { topics: Array.from({ length: 20 }, (_, i) => ({ id: i })) }),
      count: 15,
    },
    { title: 'an object without topics shows an empty table', reply: jsonReply(200, { items: [{ id: 1 }] }), count: 0 },
  ])('refresh: $title', async ({ reply, count }) => {
    await refreshWith(reply);
    expect(rows()).toHaveLength(count);
    expect(offlineLine()).toBeNull();
    expect(view!.state().notice).toEqual({ text: `已刷新：共 ${count} 个主题。`, failed: false });
  });

  it.each([
    { title: 'an error status', reply: jsonReply(503, [{ id: 1 }]) },
    { title: 'no network', reply: 'network-error' as const },
  ])('refresh after $title shows the three offline topics', async ({ reply }) => {
    await refreshWith(reply);
    expect(rows().map((r) => r.querySelector('.badge')!.textContent)).toEqual([
      'Geek Lounge',
      'Malware Analysis',
      'Web3 Security',
    ]);
    expect(rows().map((r) => r.cells[2]!.textContent)).toEqual(['@vardel_lab', '@sec_researcher', '@chain_auditor']);
    expect(offlineLine()!.textContent).toMatch(/^离线 云端社区暂时无法连接/);
    expect(view!.state().notice).toMatchObject({ text: expect.stringMatching(/^刷新失败：/), failed: true });
    // Labels follow the language; the notice keeps the language it was written in.
    view!.dispatch({ type: 'languageToggled' });
    expect(view!.state().notice!.text).toMatch(/^刷新失败：/);
    expect(offlineLine()!.textContent).toMatch(/^OFFLINE The community service cannot be reached/);
    vi.stubGlobal('fetch', fakeFetch({ [TOPICS]: 'network-error' }).fetch);
    await click(byText(view!.host, 'Refresh'));
    await settle();
    expect(view!.state().notice!.text).toMatch(/^Refresh failed: /);
  });

  it('shows a cloud topic with its field fallbacks in both languages', async () => {
    await refreshWith(jsonReply(200, [{ id: 7, views: 50, authorName: 'ghost' }]));
    expect(rows()[0]!.textContent).toBe('Threat IntelUntitled Threat Advisory@ghost查看详情');
    expect(view!.state().topics[0]).toMatchObject({ viewsCount: 50, author: 'ghost', id: '7' });
    view!.dispatch({ type: 'languageToggled' });
    expect([...view!.host.querySelectorAll('th')].map((th) => th.textContent)).toEqual([
      'Category',
      'Topic',
      'Author',
      'Action',
    ]);
    expect(rows()[0]!.querySelector('button')!.textContent).toBe('Read');
  });

  it('the open topic survives a filter that hides its row and a refresh that replaces the list', async () => {
    view = renderView(CommunityView, {
      topics: [topic('a', 'Alpha', 'Geek Lounge', { content: 'line one\nline two' }), topic('b', 'Beta')],
    });
    await click(rows()[0]!.querySelector('button')!);
    expect(reader()!.textContent).toBe('Geek Lounge收起正文Alphaline one\nline two');
    typeInto(view.host.querySelector('input')!, 'beta');
    expect(rowTitles()).toEqual(['Beta']);
    await refreshWith(jsonReply(200, []));
    expect(rows()).toHaveLength(0);
    expect(reader()!.querySelector('h2')!.textContent).toBe('Alpha');
    await click(byText(reader()!, '收起正文'));
    expect(reader()).toBeNull();
  });

  it.each([
    { title: 'the excerpt when the content is empty', extra: { content: '', excerpt: 'short' }, body: 'short' },
    { title: 'an empty paragraph when both are empty', extra: { content: '', excerpt: '' }, body: '' },
  ])('the reading card shows $title', async ({ extra, body }) => {
    view = renderView(CommunityView, { topics: [topic('a', 'Alpha', 'Threat Intel', extra)] });
    await click(rows()[0]!.querySelector('button')!);
    const paragraph = reader()!.querySelector('p')!;
    expect(paragraph.textContent).toBe(body);
  });

  it('opens the community pages in the browser without a host', async () => {
    const open = vi.spyOn(window, 'open').mockReturnValue(null);
    view = renderView(CommunityView);
    await click(byText(view.host, '在浏览器中发帖'));
    expect(open).toHaveBeenCalledWith(`${CLOUD_BASE_URL}/community`, '_blank', 'noopener,noreferrer');
    expect(view.state().notice).toEqual({ text: '已在你的浏览器中打开。', failed: false });
  });
});
