import type { Topic } from '../../api/types';

/**
 * Matches title or category ignoring case. The filter is trimmed only to decide whether it is
 * empty: a leading space is part of what is searched for.
 */
export function filterTopics(topics: readonly Topic[], filter: string): Topic[] {
  if (filter.trim() === '') return [...topics];
  const needle = filter.toLowerCase();
  return topics.filter((t) => t.title.toLowerCase().includes(needle) || t.category.toLowerCase().includes(needle));
}

/** What the reading card shows: the content, or the excerpt when there is none. */
export function topicBody(topic: Topic): string {
  return topic.content || topic.excerpt;
}
