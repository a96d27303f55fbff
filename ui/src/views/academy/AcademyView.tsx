import type { ViewProps } from '../viewProps';
import { DRILLS, LESSONS, judgeDrill } from './content';
import { ACADEMY_LABELS as L, DRILL_LABELS } from './labels';
import './academy.css';

export function AcademyView({ state, dispatch }: ViewProps) {
  const D = DRILL_LABELS[state.language];
  const lesson = LESSONS.find((l) => l.num === state.selectedLesson) ?? LESSONS[0]!;
  return (
    <div className="academy-view">
      <div className="grid-2">
        <section className="card">
          <h1 className="eyebrow">{L.lessonsEyebrow}</h1>
          <div className="academy-lessons">
            {LESSONS.map((l) => {
              const selected = l.num === lesson.num;
              return (
                <button
                  key={l.num}
                  type="button"
                  className={selected ? 'academy-lesson selected' : 'academy-lesson'}
                  aria-pressed={selected}
                  onClick={() => dispatch({ type: 'lessonSelected', num: l.num })}
                >
                  <span>
                    <strong>{l.num}</strong> · {l.title}
                  </span>
                  <span className="academy-filename mono">{l.filename}</span>
                </button>
              );
            })}
          </div>
        </section>
        <section className="card" data-testid="lesson">
          <p className="eyebrow">{L.lessonEyebrow(lesson.filename)}</p>
          <h2 className="academy-title">{L.lessonTitle(lesson.num, lesson.title)}</h2>
          <p className="academy-summary">{lesson.summary}</p>
          {/* Long lines scroll sideways; keyboard users need the block focusable to do that. */}
          <pre className="academy-code" role="region" tabIndex={0} aria-label={lesson.filename}>
            <code>{lesson.code}</code>
          </pre>
        </section>
      </div>

      <section className="card">
        <p className="eyebrow">{L.drillsEyebrow}</p>
        <div className="academy-drills">
          {DRILLS.map((d) => {
            const judged = state.drillAnswers[d.id];
            const answer = judged === undefined ? undefined : judgeDrill(state.language, d, judged);
            return (
              <article key={d.id} className="academy-drill" data-testid={d.id}>
                <p className="academy-sender mono">
                  {D.sender}
                  {d.sender}
                </p>
                <p className="academy-subject">
                  <strong>{d.subject}</strong>
                </p>
                <p className="mono">
                  {D.attachment}
                  {d.attachment}
                </p>
                <div className="row">
                  <button
                    type="button"
                    className="btn danger"
                    data-testid="drill-judge-phishing"
                    onClick={() => dispatch({ type: 'drillAnswered', id: d.id, judgedPhishing: true })}
                  >
                    {D.judgePhishing}
                  </button>
                  <button
                    type="button"
                    className="btn"
                    data-testid="drill-judge-clean"
                    onClick={() => dispatch({ type: 'drillAnswered', id: d.id, judgedPhishing: false })}
                  >
                    {D.judgeClean}
                  </button>
                </div>
                {answer !== undefined && (
                  <p className={answer.correct ? 'academy-answer right' : 'academy-answer wrong'}>{answer.text}</p>
                )}
              </article>
            );
          })}
        </div>
      </section>
    </div>
  );
}
