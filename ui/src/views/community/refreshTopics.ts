import type { TopicsAnswer } from '../../api/cloud';
import type { Action } from '../../app/appReducer';
import type { Lang } from '../../i18n/labels';
import { refreshedNotice } from './labels';

/** Loads the topics again and says what came of it, so a click never passes unnoticed. */
export async function refreshTopics(
  load: () => Promise<TopicsAnswer>,
  deps: { dispatch: (action: Action) => void; language: () => Lang },
): Promise<void> {
  const { topics, offline } = await load();
  deps.dispatch({ type: 'topicsLoaded', topics, offline });
  deps.dispatch({
    type: 'noticeShown',
    notice: { text: refreshedNotice(deps.language(), topics.length, offline), failed: offline },
  });
}
