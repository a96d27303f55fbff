import { Placeholder } from '../../components/Placeholder';
import { pick } from '../../i18n/labels';
import type { ViewProps } from '../viewProps';

export function ScanView({ state }: ViewProps) {
  return <Placeholder lang={state.language} title={pick(state.language, '病毒查杀与文件拆解', 'Antivirus & File Scan')} />;
}
