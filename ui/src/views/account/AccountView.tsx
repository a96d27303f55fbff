import { Placeholder } from '../../components/Placeholder';
import { pick } from '../../i18n/labels';
import type { ViewProps } from '../viewProps';

export function AccountView({ state }: ViewProps) {
  return <Placeholder lang={state.language} title={pick(state.language, '账号同步与规则更新', 'Account & Updater')} />;
}
