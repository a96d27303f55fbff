import { Dialog } from '../../components/Dialog';
import { pick } from '../../i18n/labels';
import type { ViewProps } from '../viewProps';

/** Placeholder until the sign-in form is built: the dialog opens and closes like the real one. */
export function SignInDialog({ state, dispatch }: Pick<ViewProps, 'state' | 'dispatch'>) {
  const lang = state.language;
  const close = () => dispatch({ type: 'dialogClosed' });
  return (
    <Dialog open={state.openDialog === 'signIn'} onClose={close} labelledBy="sign-in-heading">
      <div className="dialog-head">
        <h2 id="sign-in-heading">{pick(lang, '登录 Corvane 账号', 'Sign In to Corvane Vardel')}</h2>
        <button type="button" className="btn" onClick={close}>
          {pick(lang, '关闭', 'Close')}
        </button>
      </div>
      <p className="dim" data-placeholder="true">
        {pick(lang, '登录表单建设中。', 'The sign-in form is under construction.')}
      </p>
    </Dialog>
  );
}
