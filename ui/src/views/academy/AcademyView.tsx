import { Placeholder } from '../../components/Placeholder';
import { pick } from '../../i18n/labels';
import type { ViewProps } from '../viewProps';

export function AcademyView({ state }: ViewProps) {
  return <Placeholder lang={state.language} title={pick(state.language, '威胁解剖与防钓实训', 'Threat Academy')} />;
}
