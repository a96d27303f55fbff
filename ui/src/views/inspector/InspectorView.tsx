import { Placeholder } from '../../components/Placeholder';
import { pick } from '../../i18n/labels';
import type { ViewProps } from '../viewProps';

export function InspectorView({ state }: ViewProps) {
  return <Placeholder lang={state.language} title={pick(state.language, '网址与社交反诈核验', 'URL & Social Recon')} />;
}
