import type { Lang } from '../i18n/labels';
import { pick } from '../i18n/labels';

interface PlaceholderProps {
  lang: Lang;
  title: string;
}

/** Stands in for a view that has not been built yet, so the frame around it can be used. */
export function Placeholder({ lang, title }: PlaceholderProps) {
  return (
    <section className="card placeholder" data-placeholder="true">
      <p className="eyebrow">{pick(lang, '视图建设中', 'VIEW UNDER CONSTRUCTION')}</p>
      <h1>{title}</h1>
      <p className="dim">
        {pick(lang, '此视图尚未实现，框架、导航与本地服务连接已可用。', 'This view is not built yet; the frame, navigation and local service connection already work.')}
      </p>
    </section>
  );
}
