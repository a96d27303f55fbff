// @vitest-environment jsdom
import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ErrorBoundary } from './ErrorBoundary';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

function Thrower({ error }: { error: unknown }): never {
  throw error;
}

function render(error: unknown) {
  const host = document.createElement('div');
  document.body.append(host);
  const root = createRoot(host, { onCaughtError: () => {} });
  act(() =>
    root.render(
      <ErrorBoundary>
        <Thrower error={error} />
      </ErrorBoundary>,
    ),
  );
  return { host, unmount: () => act(() => root.unmount()) };
}

afterEach(() => {
  document.body.innerHTML = '';
  vi.restoreAllMocks();
});

describe('ErrorBoundary', () => {
  it.each([
    { title: 'an error with a message', error: new Error('views exploded'), shown: 'views exploded' },
    { title: 'an error without a message', error: new Error(''), shown: 'Unexpected UI render error' },
    { title: 'a thrown non-error', error: 'plain text', shown: 'Unexpected UI render error' },
  ])('shows the recovery screen for $title', ({ error, shown }) => {
    const { host, unmount } = render(error);
    expect(host.querySelector('h1')?.textContent).toBe('Corvane Vardel UI Recovered');
    expect(host.querySelector('.error-message')?.textContent).toBe(shown);
    expect(host.querySelector('button')?.textContent).toBe('重新加载界面 / Reload Workbench');
    unmount();
  });

  it('reloads the page from its button', () => {
    const reload = vi.fn();
    vi.spyOn(window, 'location', 'get').mockReturnValue({ ...window.location, reload } as Location);
    const { host, unmount } = render(new Error('x'));
    act(() => host.querySelector('button')!.click());
    expect(reload).toHaveBeenCalledOnce();
    unmount();
  });
});
