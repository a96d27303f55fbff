import { Component, type ReactNode } from 'react';
import { FRAME_TEXTS } from '../i18n/labels';

interface State {
  failed: boolean;
  message: string;
}

/** Replaces the whole interface with a recovery screen when rendering throws. */
export class ErrorBoundary extends Component<{ children: ReactNode }, State> {
  override state: State = { failed: false, message: '' };

  static getDerivedStateFromError(error: unknown): State {
    const message = error instanceof Error ? error.message : '';
    return { failed: true, message: message || FRAME_TEXTS.recoveredFallback };
  }

  private reload = () => {
    this.setState({ failed: false, message: '' });
    window.location.reload();
  };

  override render() {
    if (!this.state.failed) return this.props.children;
    return (
      <div className="error-screen" role="alert">
        <div className="error-panel">
          <h1>{FRAME_TEXTS.recoveredHeading}</h1>
          <p className="error-message">{this.state.message}</p>
          <button type="button" className="error-reload" onClick={this.reload}>
            {FRAME_TEXTS.reloadButton}
          </button>
        </div>
      </div>
    );
  }
}
