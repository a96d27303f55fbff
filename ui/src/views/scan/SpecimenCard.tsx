import { VerdictBadge } from '../../components/VerdictBadge';
import { SPECIMENS } from '../../engine/specimens';
import type { Lang } from '../../i18n/labels';
import { SCAN_LABELS } from './labels';
import { scanSpecimen, type ScanDeps } from './scanActions';

/** The built-in threat specimens, each scanned as one file with a click. */
export function SpecimenCard({ lang, deps }: { lang: Lang; deps: ScanDeps }) {
  const L = SCAN_LABELS[lang];
  return (
    <section className="card" aria-labelledby="specimen-eyebrow">
      <p className="eyebrow" id="specimen-eyebrow">
        {L.specimenEyebrow}
      </p>
      <ul className="specimen-list">
        {SPECIMENS.map((s) => (
          <li key={s.filename} className="specimen-row">
            <div className="specimen-text">
              <span className="mono specimen-name" title={s.filename}>
                {s.filename}
              </span>
              <span className="dim specimen-label">{lang === 'zh' ? s.labelZh : s.labelEn}</span>
            </div>
            <VerdictBadge verdict={s.tag} lang={lang} />
            <button
              type="button"
              className="btn"
              aria-label={`${L.specimenScan} ${s.filename}`}
              onClick={() => void scanSpecimen(s, deps)}
            >
              {L.specimenScan}
            </button>
          </li>
        ))}
      </ul>
    </section>
  );
}
