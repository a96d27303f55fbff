import type {
  AuditResult,
  ClipboardUrlVerdict,
  GuardEvent,
  GuardRuntime,
  LocalAvScanResult,
  QuarantineEntry,
  ReconDossier,
  SandboxSource,
  SignedInUser,
  Topic,
  VardelStatus,
} from '../api/types';
import { ENGINE_LABEL } from '../engine/constants';
import { sandboxSourceKey, type SandboxSources } from '../views/scan/sandboxSources';
import { READY_STATUS, type Lang } from '../i18n/labels';
import type { HandleVerdict } from './demo';
import {
  DEMONSTRATION_ID,
  DEMONSTRATION_LINK,
  SAMPLE_HANDLE,
  SAMPLE_HANDLE_VERDICT,
  demonstrationResult,
} from './demo';
import { DEFAULT_PREFERENCES, type Preferences } from './preferences';
import type { ViewId } from './views';

export type Theme = 'dark' | 'light';
export type DialogId = 'quickInspect' | 'signIn' | 'sandbox';

/** A message of the frame about something done outside the page, or a failure to do it. */
export interface FrameNotice {
  text: string;
  failed: boolean;
}

const HISTORY_LIMIT = 20;

export interface AppState {
  activeView: ViewId;
  language: Lang;
  theme: Theme;
  /** Text of the polite live region. */
  statusText: string;
  /** Mirrors the client's mode so the sidebar's engine line follows it. */
  native: boolean;
  /** The host stopped answering its heartbeat: results now come from the page's own engine. */
  engineStopped: boolean;
  notice: FrameNotice | null;
  openDialog: DialogId | null;

  currentResult: LocalAvScanResult;
  scanHistory: LocalAvScanResult[];
  busy: boolean;
  progress: number;
  dragOver: boolean;
  pathField: string;
  pathMessage: string;
  /** What the last quick scan could not show as results (nothing found, no host). */
  quickScanMessage: string;
  /** How many files the last quick or path scan covered, and where to cover the rest. */
  coverageNote: string;
  /** The folder the folder scan form holds. */
  folderField: string;
  dismissalReason: string;
  scanNotice: string;
  /** An uploaded copy went into the vault; the page offers to find the original by its content. */
  locateOriginal: { filename: string; sha256: string } | null;
  /**
   * What a cloud sandbox run can send for a result the workbench can still show, keyed by
   * `sandboxSourceKey`: a picked or dropped file, or a specimen's text.
   */
  sandboxSources: SandboxSources;

  auditResult: AuditResult | null;
  auditRunning: boolean;
  quarantine: QuarantineEntry[];
  guardStatus: VardelStatus | null;
  /** Real-time protection's recent events (newest first), the host's last number and its state. */
  activity: GuardEvent[];
  activityLastSeq: number;
  guardRuntime: GuardRuntime | null;
  /** The last event number the user has seen in the activity panel; newer ones are unread. */
  activitySeenSeq: number;
  /** The host's start-up repair report, shown until the user closes it. */
  hostNotice: string;

  linkField: string;
  linkVerdict: ClipboardUrlVerdict | null;
  reconDossier: ReconDossier | null;
  handleField: string;
  handleVerdict: HandleVerdict;

  selectedLesson: string;
  /** Per drill: whether it was judged to be phishing; the answer line is drawn from it. */
  drillAnswers: Record<string, boolean>;

  topics: Topic[];
  /** The topics are the built-in ones because the community service did not answer. */
  topicsOffline: boolean;
  openTopic: Topic | null;
  topicFilter: string;

  updateMessage: string;
  signedInUser: SignedInUser | null;
  signInEmail: string;
  signInError: string;
  signInBusy: boolean;
  /** When the page loaded: the demonstration result is stamped with it, also after an erase. */
  loadedAt: string;
}

export function createInitialState(loadedAt: Date, prefs: Preferences = DEFAULT_PREFERENCES): AppState {
  const demo = demonstrationResult(loadedAt);
  return {
    activeView: 'HOME',
    language: prefs.language,
    theme: prefs.theme,
    statusText: READY_STATUS[prefs.language](ENGINE_LABEL),
    native: false,
    engineStopped: false,
    notice: null,
    openDialog: null,
    currentResult: demo,
    scanHistory: [demo],
    busy: false,
    progress: 100,
    dragOver: false,
    pathField: '~/Downloads',
    pathMessage: '',
    quickScanMessage: '',
    coverageNote: '',
    folderField: '',
    dismissalReason: 'Known internal office document',
    scanNotice: '',
    locateOriginal: null,
    sandboxSources: {},
    auditResult: null,
    auditRunning: false,
    quarantine: [],
    guardStatus: null,
    activity: [],
    activityLastSeq: 0,
    guardRuntime: null,
    activitySeenSeq: 0,
    hostNotice: '',
    linkField: DEMONSTRATION_LINK,
    linkVerdict: null,
    reconDossier: null,
    handleField: SAMPLE_HANDLE,
    handleVerdict: SAMPLE_HANDLE_VERDICT,
    selectedLesson: '01',
    drillAnswers: {},
    topics: [],
    topicsOffline: false,
    openTopic: null,
    topicFilter: '',
    updateMessage: '',
    signedInUser: null,
    signInEmail: '',
    signInError: '',
    signInBusy: false,
    loadedAt: loadedAt.toISOString(),
  };
}

export type Action =
  | { type: 'navigate'; view: ViewId }
  | { type: 'languageToggled' }
  | { type: 'themeToggled' }
  | { type: 'connected'; native: boolean }
  | { type: 'hostAnswering'; answering: boolean }
  | { type: 'noticeShown'; notice: FrameNotice }
  | { type: 'noticeDismissed' }
  | {
      type: 'startupLoaded';
      quarantine: unknown;
      guardStatus: VardelStatus | null;
      linkVerdict: ClipboardUrlVerdict;
      audit: AuditResult | null;
      /** What the host repaired at start-up; '' when nothing. */
      hostNotice: string;
      /** The host's kept history, newest first, samples marked; none leaves the demonstration. */
      savedHistory?: LocalAvScanResult[];
    }
  | { type: 'hostNoticeDismissed' }
  | { type: 'topicsLoaded'; topics: unknown; offline?: boolean }
  | { type: 'statusTextSet'; text: string }
  | { type: 'dialogOpened'; dialog: DialogId }
  | { type: 'dialogClosed' }
  | { type: 'linkFieldChanged'; value: string }
  | { type: 'linkVerdictSet'; verdict: ClipboardUrlVerdict }
  | { type: 'reconDossierSet'; dossier: ReconDossier | null }
  | { type: 'quarantineChanged'; list: QuarantineEntry[] }
  | { type: 'guardStatusChanged'; status: VardelStatus | null }
  | { type: 'activityPolled'; events: GuardEvent[]; lastSeq: number; runtime: GuardRuntime }
  | { type: 'activitySeen' }
  | { type: 'scanStarted' }
  | { type: 'scanAborted'; notice: string }
  | { type: 'scanNoticeSet'; notice: string }
  | { type: 'locateOffered'; target: { filename: string; sha256: string } | null }
  | { type: 'fileScanned'; result: LocalAvScanResult; source?: SandboxSource }
  | { type: 'dragOverSet'; value: boolean }
  | { type: 'pathFieldChanged'; value: string }
  | { type: 'folderFieldChanged'; value: string }
  | { type: 'dismissalReasonChanged'; value: string }
  | { type: 'listScanStarted' }
  | {
      type: 'listScanEnded';
      results: LocalAvScanResult[];
      /** The source of each result, in the same order, where the page holds one. */
      sources?: readonly SandboxSource[];
      pathMessage?: string;
      quickScanMessage?: string;
      coverageNote?: string;
    }
  | { type: 'resultShown'; result: LocalAvScanResult }
  | { type: 'findingDismissed'; reason: string }
  | { type: 'resultAllowed'; sha256: string; how: string; allowedAt: string }
  | { type: 'auditStarted' }
  | { type: 'auditEnded'; audit: AuditResult | null }
  | { type: 'signedOut' }
  | { type: 'handleFieldChanged'; value: string }
  | { type: 'handleChecked'; verdict: HandleVerdict }
  | { type: 'lessonSelected'; num: string }
  | { type: 'drillAnswered'; id: string; judgedPhishing: boolean }
  | { type: 'topicFilterChanged'; value: string }
  | { type: 'topicOpened'; topic: Topic | null }
  | { type: 'updateMessageSet'; message: string }
  | { type: 'signInEmailChanged'; value: string }
  | { type: 'signInStarted' }
  | { type: 'signInSucceeded'; user: SignedInUser | null }
  | { type: 'signInFailed'; error: string }
  | { type: 'localDataErased'; guardStatus: VardelStatus | null };

/** Puts a single-file result first, keeps one entry per file name and at most twenty. */
export function addToHistory(history: LocalAvScanResult[], result: LocalAvScanResult): LocalAvScanResult[] {
  return [result, ...history.filter((r) => r.filename !== result.filename)].slice(0, HISTORY_LIMIT);
}

/**
 * Adds the sources of new results and keeps only those of results the workbench can still
 * show (the report and the history), so the page does not hold handles to files it forgot.
 */
function withSources(next: AppState, added: readonly [LocalAvScanResult, SandboxSource | undefined][]): AppState {
  const all: Record<string, SandboxSource> = { ...next.sandboxSources };
  for (const [result, source] of added) if (source) all[sandboxSourceKey(result)] = source;
  const kept: Record<string, SandboxSource> = {};
  for (const r of [next.currentResult, ...next.scanHistory]) {
    const key = sandboxSourceKey(r);
    if (all[key]) kept[key] = all[key];
  }
  return { ...next, sandboxSources: kept };
}

const showsOnlyDemonstration = (state: AppState): boolean =>
  state.currentResult.id === DEMONSTRATION_ID && state.scanHistory.every((r) => r.id === DEMONSTRATION_ID);

export function appReducer(state: AppState, action: Action): AppState {
  switch (action.type) {
    case 'navigate':
      return { ...state, activeView: action.view };
    case 'languageToggled':
      // The live region is read in the page's language: words of the other one go with it.
      return { ...state, language: state.language === 'zh' ? 'en' : 'zh', statusText: '' };
    case 'themeToggled':
      return { ...state, theme: state.theme === 'dark' ? 'light' : 'dark' };
    case 'connected':
      return { ...state, native: action.native };
    case 'hostAnswering':
      return state.engineStopped === !action.answering ? state : { ...state, engineStopped: !action.answering };
    case 'noticeShown':
      return { ...state, notice: action.notice };
    case 'noticeDismissed':
      return { ...state, notice: null };
    case 'startupLoaded':
      return {
        ...state,
        // A kept history replaces the demonstration, its newest entry becoming the report; a
        // scan made before it arrived is in it already, and is not overwritten by an old list.
        ...(action.savedHistory && action.savedHistory.length > 0 && showsOnlyDemonstration(state)
          ? { scanHistory: action.savedHistory, currentResult: action.savedHistory[0]! }
          : {}),
        quarantine: Array.isArray(action.quarantine) ? (action.quarantine as QuarantineEntry[]) : [],
        guardStatus: action.guardStatus,
        linkVerdict: action.linkVerdict,
        // No audit (in-page mode or a failure) keeps whatever was there.
        auditResult: action.audit ?? state.auditResult,
        hostNotice: action.hostNotice,
      };
    case 'hostNoticeDismissed':
      return { ...state, hostNotice: '' };
    case 'topicsLoaded':
      return {
        ...state,
        topics: Array.isArray(action.topics) ? (action.topics as Topic[]) : [],
        topicsOffline: action.offline === true,
      };
    case 'statusTextSet':
      return { ...state, statusText: action.text };
    case 'dialogOpened':
      return state.openDialog === action.dialog ? state : { ...state, openDialog: action.dialog };
    case 'dialogClosed':
      return { ...state, openDialog: null };
    case 'linkFieldChanged':
      return { ...state, linkField: action.value };
    case 'linkVerdictSet':
      return { ...state, linkVerdict: action.verdict };
    case 'reconDossierSet':
      return { ...state, reconDossier: action.dossier };
    case 'quarantineChanged':
      return { ...state, quarantine: action.list };
    case 'guardStatusChanged':
      return { ...state, guardStatus: action.status };
    case 'activityPolled':
      return { ...state, activity: action.events, activityLastSeq: action.lastSeq, guardRuntime: action.runtime };
    case 'activitySeen':
      return state.activitySeenSeq === state.activityLastSeq
        ? state
        : { ...state, activitySeenSeq: state.activityLastSeq };
    case 'scanStarted':
      return { ...state, busy: true, scanNotice: '' };
    case 'scanAborted':
      return { ...state, busy: false, scanNotice: action.notice };
    case 'scanNoticeSet':
      return { ...state, scanNotice: action.notice };
    case 'locateOffered':
      return { ...state, locateOriginal: action.target };
    case 'fileScanned':
      return withSources(
        {
          ...state,
          busy: false,
          progress: 100,
          currentResult: action.result,
          // Built from the latest history, so overlapping scans all land in it.
          scanHistory: addToHistory(state.scanHistory, action.result),
          statusText: `${action.result.filename}: ${action.result.verdict} (${action.result.risk_score}/100)`,
        },
        [[action.result, action.source]],
      );
    case 'dragOverSet':
      return { ...state, dragOver: action.value };
    case 'pathFieldChanged':
      return { ...state, pathField: action.value };
    case 'folderFieldChanged':
      return { ...state, folderField: action.value };
    case 'dismissalReasonChanged':
      return { ...state, dismissalReason: action.value };
    case 'listScanStarted':
      return { ...state, busy: true, pathMessage: '', quickScanMessage: '', coverageNote: '' };
    case 'listScanEnded':
      // A folder sweep replaces the history with its whole list (no limit of twenty); an
      // empty list leaves the report and history as they were.
      return withSources(
        {
          ...state,
          busy: false,
          progress: 100,
          ...(action.results.length > 0 ? { currentResult: action.results[0]!, scanHistory: action.results } : {}),
          ...(action.pathMessage !== undefined ? { pathMessage: action.pathMessage } : {}),
          ...(action.quickScanMessage !== undefined ? { quickScanMessage: action.quickScanMessage } : {}),
          ...(action.coverageNote !== undefined ? { coverageNote: action.coverageNote } : {}),
        },
        action.results.map((r, i) => [r, action.sources?.[i]]),
      );
    case 'resultShown':
      return { ...state, currentResult: action.result };
    case 'findingDismissed':
      // Only the report's copy is marked; the history entry of the same scan stays as it was.
      return { ...state, currentResult: { ...state.currentResult, dismissed_reason: action.reason } };
    case 'resultAllowed':
      // The report shows it at once; a later scan of the same content says so from the host.
      if (state.currentResult.sha256 !== action.sha256) return state;
      return {
        ...state,
        currentResult: { ...state.currentResult, allowed_by_user: { how: action.how, allowed_at: action.allowedAt } },
      };
    case 'auditStarted':
      return { ...state, auditRunning: true };
    case 'auditEnded':
      return { ...state, auditRunning: false, auditResult: action.audit ?? state.auditResult };
    case 'signedOut':
      return { ...state, signedInUser: null };
    case 'handleFieldChanged':
      return { ...state, handleField: action.value };
    case 'handleChecked':
      return { ...state, handleVerdict: action.verdict };
    case 'lessonSelected':
      return { ...state, selectedLesson: action.num };
    case 'drillAnswered':
      return { ...state, drillAnswers: { ...state.drillAnswers, [action.id]: action.judgedPhishing } };
    case 'topicFilterChanged':
      return { ...state, topicFilter: action.value };
    case 'topicOpened':
      // A copy, so the reading card outlives a refresh that replaces the list.
      return { ...state, openTopic: action.topic && { ...action.topic } };
    case 'updateMessageSet':
      return { ...state, updateMessage: action.message };
    case 'signInEmailChanged':
      return { ...state, signInEmail: action.value };
    case 'signInStarted':
      return { ...state, signInError: '', signInBusy: true };
    case 'signInSucceeded':
      return {
        ...state,
        signedInUser: action.user,
        signInBusy: false,
        // Only the sign-in dialog closes; another dialog opened meanwhile stays.
        openDialog: state.openDialog === 'signIn' ? null : state.openDialog,
      };
    case 'signInFailed':
      return { ...state, signInError: action.error, signInBusy: false };
    case 'localDataErased':
      // The current result stays as it was: the report card keeps what it shows.
      return withSources(
        {
          ...state,
          quarantine: [],
          scanHistory: [demonstrationResult(new Date(state.loadedAt))],
          guardStatus: action.guardStatus,
        },
        [],
      );
  }
}
