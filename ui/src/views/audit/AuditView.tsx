import { Placeholder } from '../../components/Placeholder';
import { pick } from '../../i18n/labels';
import type { ViewProps } from '../viewProps';

export function AuditView({ state }: ViewProps) {
  return <Placeholder lang={state.language} title={pick(state.language, '系统体检与隔离区', 'PC Audit & Quarantine')} />;
}
