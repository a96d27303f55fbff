import { SampleBadge } from '../../components/SampleBadge';
import { ResultBadge } from '../../components/VerdictBadge';
import type { ViewProps } from '../viewProps';
import { DIGEST_LABELS, SCAN_LABELS } from './labels';

/** The scan history, newest first; a row shows that entry in the report. */
export function HistoryCard({ state, dispatch }: Pick<ViewProps, 'state' | 'dispatch'>) {
  const L = SCAN_LABELS[state.language];
  return (
    <section className="card" aria-labelledby="history-heading">
      <h2 id="history-heading" className="scan-card-heading">
        {L.historyHeading(state.scanHistory.length)}
      </h2>
      <div className="scan-table-wrap">
        <table className="scan-table mono">
          <thead>
            <tr>
              <th>{L.colFilename}</th>
              <th>{L.colFormat}</th>
              <th>{DIGEST_LABELS.sha256}</th>
              <th>{L.colVerdict}</th>
              <th>{L.colScore}</th>
            </tr>
          </thead>
          <tbody>
            {state.scanHistory.map((entry, i) => (
              // The whole row takes a pointer's click; the file name's button is the way in for
              // the keyboard and screen readers, and its click reaches the row the same way.
              <tr
                key={`${i}-${entry.id}`}
                className="scan-clickable"
                onClick={() => dispatch({ type: 'resultShown', result: entry })}
              >
                <td className="scan-break">
                  <button type="button" className="history-name history-open">
                    {entry.filename}
                  </button>
                  {entry.sample && <SampleBadge lang={state.language} />}
                </td>
                <td>{entry.file_format}</td>
                <td>{entry.sha256.slice(0, 16)}...</td>
                <td>
                  <ResultBadge result={entry} lang={state.language} />
                </td>
                <td>{entry.risk_score}/100</td>
              </tr>
            ))}
          </tbody>
        </table>
      </div>
    </section>
  );
}
