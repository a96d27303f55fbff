import { FileSearch, Zap } from 'lucide-react';
import { cloudApi, localApi } from '../../api';
import { Dialog } from '../../components/Dialog';
import { pick } from '../../i18n/labels';
import type { ViewProps } from '../viewProps';
import { inspectLink } from './inspectLink';

/** Reachable from every view; results land in the link inspector's state, not here. */
export function QuickInspectOverlay({ state, dispatch, chooseFiles }: ViewProps) {
  const lang = state.language;
  const close = () => dispatch({ type: 'dialogClosed' });
  return (
    <Dialog open={state.openDialog === 'quickInspect'} onClose={close} labelledBy="quick-inspect-heading">
      <div className="dialog-head">
        <h2 id="quick-inspect-heading">
          <Zap size={16} aria-hidden="true" /> {pick(lang, '快捷安全速查 (Alt+Space)', 'Quick-Inspect Overlay')}
        </h2>
        <button type="button" className="btn" onClick={close}>
          Esc
        </button>
      </div>
      <form
        className="row"
        onSubmit={(e) => {
          e.preventDefault();
          void inspectLink(state.linkField, {
            precheckLink: (t) => localApi.precheckLink(t),
            inspectInCloud: (t) => cloudApi.inspectLink(t),
            dispatch,
          });
        }}
      >
        <input
          className="input grow"
          value={state.linkField}
          placeholder={pick(lang, '粘贴可疑链接立即检测...', 'Paste URL...')}
          aria-label={pick(lang, '粘贴可疑链接立即检测...', 'Paste URL...')}
          onChange={(e) => dispatch({ type: 'linkFieldChanged', value: e.target.value })}
        />
        <button type="submit" className="btn primary">
          {pick(lang, '检测链接', 'Check')}
        </button>
      </form>
      <button
        type="button"
        className="btn wide"
        onClick={() => {
          close();
          chooseFiles();
        }}
      >
        <FileSearch size={15} aria-hidden="true" />
        {pick(lang, '选择本地文件进行离线查杀', 'Select Local File to Scan')}
      </button>
    </Dialog>
  );
}
