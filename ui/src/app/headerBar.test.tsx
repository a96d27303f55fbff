// @vitest-environment jsdom
import { renderToStaticMarkup } from 'react-dom/server';
import { describe, expect, it } from 'vitest';
import { appReducer, createInitialState, type AppState } from './appReducer';
import { HeaderBar } from './HeaderBar';

const NOW = new Date('2026-11-17T08:00:00.000Z');

function badge(state: AppState) {
  const host = document.createElement('div');
  host.innerHTML = renderToStaticMarkup(<HeaderBar state={state} dispatch={() => {}} />);
  return host.querySelector('[data-testid="unread-activity"]');
}

describe('unread activity in the header', () => {
  it('counts events newer than the last seen one until the activity is viewed', () => {
    const event = (seq: number) => ({ seq, at: '', action: 'quarantined', path: `/d/${seq}`, fileName: `${seq}` });
    let state: AppState = { ...createInitialState(NOW), language: 'en', activitySeenSeq: 1 };
    expect(badge(state)).toBeNull();
    const runtime = { running: true, folders: [], lastEvent: null, clipboard: { available: false, running: false } };
    state = appReducer(state, { type: 'activityPolled', events: [event(3), event(2), event(1)], lastSeq: 3, runtime });
    expect(badge(state)?.textContent).toBe('2');
    expect(badge(state)?.getAttribute('aria-label')).toBe('2 new real-time protection events');
    state = appReducer(state, { type: 'activitySeen' });
    expect(state.activitySeenSeq).toBe(3);
    expect(badge(state)).toBeNull();
  });
});
