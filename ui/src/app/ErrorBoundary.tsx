import { Component, type ReactNode } from 'react';

interface State {
  failed: boolean;
  message: string;
}

/** Replaces the whole interface with a recovery screen when rendering throws. */
export class ErrorBoundary extends Component<{ children: ReactNode }, State> {
  override state: State = { failed: false, message: '' };

  static getDerivedStateFromError(error: unknown): State {
    const message = error instanceof Error ? error.message : '';
    return { failed: true, message: message || 'Unexpected UI render error' };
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
          <h1>Corvane Vardel UI Recovered</h1>
          <p className="error-message">{this.state.message}</p>
          <button type="button" className="error-reload" onClick={this.reload}>
            重新加载界面 / Reload Workbench
          </button>
        </div>
      </div>
    );
  }
}
