import type { Action, AppState } from '../app/appReducer';

/** What every view receives from the top of the tree: the state and the way to change it. */
export interface ViewProps {
  state: AppState;
  dispatch: (action: Action) => void;
  /** Opens the page's one hidden file input (several files allowed). */
  chooseFiles: () => void;
}
