import { Placeholder } from '../../components/Placeholder';
import { pick } from '../../i18n/labels';
import type { ViewProps } from '../viewProps';

export function CommunityView({ state }: ViewProps) {
  return <Placeholder lang={state.language} title={pick(state.language, '安全社区实时情报', 'Commons Intel')} />;
}
