import { useCallback, useEffect, useReducer, useRef } from 'react';
import { cloudApi, localApi } from '../api';
import { AcademyView } from '../views/academy/AcademyView';
import { AccountView } from '../views/account/AccountView';
import { SignInDialog } from '../views/account/SignInDialog';
import { AuditView } from '../views/audit/AuditView';
import { CommunityView } from '../views/community/CommunityView';
import { InspectorView } from '../views/inspector/InspectorView';
import { QuickInspectOverlay } from '../views/inspector/QuickInspectOverlay';
import { ScanView } from '../views/scan/ScanView';
import { scanFiles } from '../views/scan/scanFiles';
import { FRAME_LABELS } from '../i18n/labels';
import type { ViewProps } from '../views/viewProps';
import { appReducer, createInitialState } from './appReducer';
import { applyToRoot } from './documentRoot';
import { FrameBanners } from './FrameBanners';
import { HeaderBar } from './HeaderBar';
import { isQuickInspectShortcut } from './shortcuts';
import { Sidebar } from './Sidebar';
import { loadActivitySeen, loadPreferences, saveActivitySeen, savePreferences } from './preferences';
import { ACTIVITY_POLL_MS, pollActivity } from '../views/audit/auditActions';
import { runStartup } from './startup';
import { StatusBar } from './StatusBar';
import type { ViewId } from './views';

const VIEW_COMPONENTS: Record<ViewId, (props: ViewProps) => React.JSX.Element> = {
  HOME: ScanView,
  TOOLS: AuditView,
  SERVICES: InspectorView,
  COURSES: AcademyView,
  COMMONS: CommunityView,
  ABOUT: AccountView,
};

export function App() {
  const [state, dispatch] = useReducer(appReducer, undefined, () => ({
    ...createInitialState(
      new Date(),
      loadPreferences(() => window.localStorage),
    ),
    activitySeenSeq: loadActivitySeen(() => window.localStorage),
  }));
  const fileInput = useRef<HTMLInputElement>(null);
  const started = useRef(false);
  // Handlers that finish later read the language of that moment, not of their start.
  const language = useRef(state.language);
  useEffect(() => {
    language.current = state.language;
  }, [state.language]);

  useEffect(() => {
    if (started.current) return;
    started.current = true;
    localApi.onLiveness((answering) => dispatch({ type: 'hostAnswering', answering }));
    void runStartup(localApi, cloudApi, dispatch);
  }, []);

  useEffect(() => {
    savePreferences(() => window.localStorage, { language: state.language, theme: state.theme });
  }, [state.language, state.theme]);

  useEffect(() => {
    if (state.activitySeenSeq > 0) saveActivitySeen(() => window.localStorage, state.activitySeenSeq);
  }, [state.activitySeenSeq]);

  // Real-time protection's activity is read all the time a host serves the page, so the header's
  // count and the vault list follow what the host does without a reload.
  const activity = useRef({ lastSeq: 0, events: state.activity });
  useEffect(() => {
    if (!state.native) return;
    let stopped = false;
    const look = async () => {
      const answer = await pollActivity(activity.current.lastSeq, activity.current.events, { api: localApi, dispatch });
      if (stopped || !answer) return;
      activity.current = { lastSeq: answer.lastSeq, events: answer.events };
      dispatch({ type: 'activityPolled', events: answer.events, lastSeq: answer.lastSeq, runtime: answer.runtime });
    };
    void look();
    const timer = setInterval(() => void look(), ACTIVITY_POLL_MS);
    return () => {
      stopped = true;
      clearInterval(timer);
    };
    // Looked at again at once after any switch, so what it started, stopped, wrote or removed shows.
  }, [state.native, state.guardStatus]);

  useEffect(() => {
    applyToRoot(document.documentElement, state.language, state.theme);
  }, [state.language, state.theme]);

  useEffect(() => {
    // One listener for the page's life; the reducer ignores a request for an open dialog, so
    // no stale "is it open" flag can swallow a key press made right after a close.
    const onKey = (e: KeyboardEvent) => {
      if (!isQuickInspectShortcut(e)) return;
      e.preventDefault();
      dispatch({ type: 'dialogOpened', dialog: 'quickInspect' });
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  const chooseFiles = useCallback(() => fileInput.current?.click(), []);
  const ActiveView = VIEW_COMPONENTS[state.activeView];
  const viewProps: ViewProps = { state, dispatch, chooseFiles };

  return (
    <div className="frame">
      <a
        className="skip-link"
        href="#main-content"
        onClick={(e) => {
          // Focus moves without touching the address: its fragment carries the launch token.
          e.preventDefault();
          document.getElementById('main-content')?.focus();
        }}
      >
        {FRAME_LABELS[state.language].skipToContent}
      </a>
      <Sidebar state={state} dispatch={dispatch} />
      <div className="content">
        <HeaderBar state={state} dispatch={dispatch} />
        <main className="workspace" id="main-content" tabIndex={-1}>
          {state.hostNotice && (
            <div className="host-notice" role="alert">
              <strong>{FRAME_LABELS[state.language].hostNoticeHeading}</strong> <span>{state.hostNotice}</span>
              <button type="button" onClick={() => dispatch({ type: 'hostNoticeDismissed' })}>
                {FRAME_LABELS[state.language].hostNoticeClose}
              </button>
            </div>
          )}
          <FrameBanners state={state} dispatch={dispatch} />
          <ActiveView {...viewProps} />
        </main>
        <StatusBar native={state.native} lang={state.language} />
      </div>
      <div className="visually-hidden" role="status" aria-live="polite">
        {state.statusText}
      </div>
      <input
        ref={fileInput}
        type="file"
        multiple
        hidden
        onChange={(e) => {
          const files = Array.from(e.target.files ?? []);
          e.target.value = '';
          void scanFiles(files, {
            scanFile: (name, bytes) => localApi.scanFile(name, bytes),
            dispatch,
            language: () => language.current,
          });
        }}
      />
      <QuickInspectOverlay {...viewProps} />
      <SignInDialog state={state} dispatch={dispatch} />
    </div>
  );
}
