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
  },
} as const satisfies Record<Lang, Record<string, string>>;
