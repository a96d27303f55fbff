import type { Lang } from '../../i18n/labels';

export const COMMUNITY_LABELS = {
  zh: {
    title: 'Corvane 安全社区威胁情报',
    refresh: '刷新帖子',
    openInBrowser: '在浏览器中发帖',
    search: '搜索安全话题或分类...',
    closeTopic: '收起正文',
    category: '分类',
    topic: '标题',
    author: '作者',
    action: '操作',
    read: '查看详情',
    offlineBadge: '离线',
    offlineLine: '云端社区暂时无法连接，下面是内置的离线主题。稍后可点击“刷新帖子”重试。',
  },
  en: {
    title: 'Commons Security Forum',
    refresh: 'Refresh',
    openInBrowser: 'Open in Browser',
    search: 'Search advisories...',
    closeTopic: 'Close',
    category: 'Category',
    topic: 'Topic',
    author: 'Author',
    action: 'Action',
    read: 'Read',
    offlineBadge: 'OFFLINE',
    offlineLine:
      'The community service cannot be reached; these are the built-in offline topics. Use Refresh to try again later.',
  },
} as const satisfies Record<Lang, Record<string, string>>;

/** Said after a Refresh, in the language of that moment. */
export function refreshedNotice(lang: Lang, count: number, offline: boolean): string {
  if (offline) {
    return lang === 'zh'
      ? '刷新失败：云端社区暂时无法连接，仍显示内置的离线主题。请检查网络后重试。'
      : 'Refresh failed: the community service cannot be reached, so the built-in offline topics stay. Check your connection and try again.';
  }
  return lang === 'zh' ? `已刷新：共 ${count} 个主题。` : `Refreshed: ${count} topics.`;
}
