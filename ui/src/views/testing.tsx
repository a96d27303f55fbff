// Test helper for view tests (jsdom): renders a view over the real reducer and records actions.
import { act, useReducer, type JSX } from 'react';
import { createRoot } from 'react-dom/client';
import { appReducer, createInitialState, type Action, type AppState } from '../app/appReducer';
import type { ViewProps } from './viewProps';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

export const LOADED_AT = new Date('2026-11-17T08:00:00.000Z');

export interface Rendered {
  host: HTMLElement;
  actions: Action[];
  state: () => AppState;
  /** Dispatches as the frame would, e.g. to switch the language. */
  dispatch: (action: Action) => void;
  unmount: () => void;
}

export function renderView(
  View: (props: ViewProps) => JSX.Element | null,
  patch: Partial<AppState> = {},
  chooseFiles = () => {},
): Rendered {
  const actions: Action[] = [];
  let latest: AppState = { ...createInitialState(LOADED_AT), ...patch };
  let outerDispatch: (action: Action) => void = () => {};
  function Harness() {
    const [state, dispatch] = useReducer(appReducer, latest);
    latest = state;
    outerDispatch = dispatch;
    const record = (action: Action) => {
      actions.push(action);
      dispatch(action);
    };
    return <View state={state} dispatch={record} chooseFiles={chooseFiles} />;
  }
  const host = document.createElement('div');
  document.body.append(host);
  const root = createRoot(host);
  act(() => root.render(<Harness />));
  return {
    host,
    actions,
    state: () => latest,
    dispatch: (action) => act(() => outerDispatch(action)),
    unmount: () => {
      act(() => root.unmount());
      host.remove();
    },
  };
}

/** Sets an input's value the way a user's typing does, so React sees the change. */
export function typeInto(input: HTMLInputElement, value: string) {
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
  act(() => {
    setter.call(input, value);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

/** Submits a form as a click on its submit button would, and lets pending promises settle. */
export async function submit(form: HTMLFormElement) {
  await act(async () => {
    form.dispatchEvent(new Event('submit', { bubbles: true, cancelable: true }));
  });
}

/** Lets fetches, JSON reads and the state updates after them finish inside act. */
export async function settle() {
  await act(async () => {
    for (let i = 0; i < 10; i++) await new Promise((r) => setTimeout(r, 0));
  });
}

export async function click(el: Element) {
  await act(async () => {
    (el as HTMLElement).click();
  });
}

/** The element whose own text is exactly `text`, searched among buttons by default. */
export function byText(host: ParentNode, text: string, selector = 'button'): HTMLElement {
  const found = [...host.querySelectorAll<HTMLElement>(selector)].find((el) => el.textContent?.trim() === text);
  if (!found) throw new Error(`no ${selector} reading "${text}"`);
  return found;
}

/** jsdom has no modal dialogs of its own: opening and closing only set the open flag. */
export function stubModalDialogs() {
  HTMLDialogElement.prototype.showModal = function (this: HTMLDialogElement) {
    this.open = true;
  };
  HTMLDialogElement.prototype.close = function (this: HTMLDialogElement) {
    this.open = false;
  };
}
