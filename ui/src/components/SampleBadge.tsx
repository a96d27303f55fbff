import { FRAME_LABELS, type Lang } from '../i18n/labels';

/** Marks a result of a built-in sample, so it never passes for a file of the user's. */
export function SampleBadge({ lang }: { lang: Lang }) {
  const labels = FRAME_LABELS[lang];
  return (
    <span className="badge sample-badge" title={labels.sampleTitle} data-testid="sample-badge">
      {labels.sampleBadge}
    </span>
  );
}
