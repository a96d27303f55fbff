import type { HandOver } from '../api/client';
import { HAND_OVER_TEXTS, type Lang } from '../i18n/labels';
import type { Action, FrameNotice } from '../app/appReducer';

/** A link for the system browser, or a folder for the file manager. */
export type HandOverTarget = { browser: string } | 'folder';

/** The frame's notice for a hand-over, in the language of the moment it ended. */
export function handOverNotice(result: HandOver, target: HandOverTarget, lang: Lang): FrameNotice {
  const T = HAND_OVER_TEXTS[lang];
  const folder = target === 'folder';
  if (result.ok) return { text: folder ? T.folderOpened(result.folder ?? '') : T.openedInBrowser, failed: false };
  switch (result.why) {
    case 'needsHost':
      return { text: T.folderNeedsHost, failed: true };
    case 'unreachable':
      return { text: T.unreachable, failed: true };
    case 'refused':
      return {
        text: folder ? T.folderRefused(result.reason) : T.browserRefused(result.reason) + target.browser,
        failed: true,
      };
  }
}

/** Hands a link or a folder over and puts what happened in the frame's notice. */
export async function handOver(
  target: HandOverTarget,
  open: () => Promise<HandOver>,
  deps: { dispatch: (action: Action) => void; language: () => Lang },
): Promise<void> {
  const result = await open();
  deps.dispatch({ type: 'noticeShown', notice: handOverNotice(result, target, deps.language()) });
}
