import { Bell, Languages, Moon, Sun, Zap } from 'lucide-react';
import { APP_VERSION } from '../engine/constants';
import { FRAME_LABELS, FRAME_TEXTS, UNREAD_ACTIVITY } from '../i18n/labels';
import { AccountControl } from '../views/account/AccountControl';
import type { ViewProps } from '../views/viewProps';
import { unreadCount } from './preferences';

export function deviceBadgeText(audit: ViewProps['state']['auditResult']): string {
  if (!audit) return FRAME_TEXTS.deviceBadgeDefault(APP_VERSION);
  return `${audit.hostname ?? ''} (${audit.os ?? ''}/${audit.arch ?? ''})`;
}

export function HeaderBar({ state, dispatch }: Pick<ViewProps, 'state' | 'dispatch'>) {
  const labels = FRAME_LABELS[state.language];
  const dark = state.theme === 'dark';
  const unread = unreadCount(state);
  return (
    <header className="header-bar">
      <div className="header-left">
        <span className="badge mono device-badge" data-testid="device-badge" title={deviceBadgeText(state.auditResult)}>
          {deviceBadgeText(state.auditResult)}
        </span>
        <span className="tag-line" title={labels.tagLine}>
          {labels.tagLine}
        </span>
      </div>
      <div className="header-right">
        {unread > 0 && (
          <button
            type="button"
            className="btn"
            data-testid="unread-activity"
            aria-label={UNREAD_ACTIVITY[state.language](unread)}
            title={UNREAD_ACTIVITY[state.language](unread)}
            onClick={() => dispatch({ type: 'navigate', view: 'TOOLS' })}
          >
            <Bell size={15} aria-hidden="true" />
            <span className="badge">{unread}</span>
          </button>
        )}
        <button
          type="button"
          className="btn"
          onClick={() => dispatch({ type: 'dialogOpened', dialog: 'quickInspect' })}
        >
          <Zap size={15} aria-hidden="true" />
          {labels.quickInspect}
        </button>
        <button
          type="button"
          className="btn"
          data-testid="language-toggle"
          onClick={() => dispatch({ type: 'languageToggled' })}
        >
          <Languages size={15} aria-hidden="true" />
          {labels.languageButton}
        </button>
        <button type="button" className="btn" onClick={() => dispatch({ type: 'themeToggled' })}>
          {dark ? <Sun size={15} aria-hidden="true" /> : <Moon size={15} aria-hidden="true" />}
          {dark ? labels.themeToLight : labels.themeToDark}
        </button>
        <AccountControl state={state} dispatch={dispatch} />
      </div>
    </header>
  );
}
