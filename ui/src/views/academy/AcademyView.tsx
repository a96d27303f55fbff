import type { ViewProps } from '../viewProps';
import { DRILLS, LESSONS, judgeDrill } from './content';
import './academy.css';

// Every text of this view reads the same in both languages.
export function AcademyView({ state, dispatch }: ViewProps) {
  const lesson = LESSONS.find((l) => l.num === state.selectedLesson) ?? LESSONS[0]!;
  return (
    <div className="academy-view">
      <div className="grid-2">
        <section className="card">
          <p className="eyebrow">6 STAGES // INTERACTIVE THREAT ACADEMY</p>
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
          <p className="eyebrow">FORENSIC SPEC // {lesson.filename}</p>
          <h2 className="academy-title">
            Stage {lesson.num}: {lesson.title}
          </h2>
          <p className="academy-summary">{lesson.summary}</p>
          <pre className="academy-code">
            <code>{lesson.code}</code>
          </pre>
        </section>
      </div>

      <section className="card">
        <p className="eyebrow">PHISHING HUNTER // 办公钓鱼邮件识别实训</p>
        <div className="academy-drills">
          {DRILLS.map((d) => {
            const answer = state.drillAnswers[d.id];
            return (
              <article key={d.id} className="academy-drill" data-testid={d.id}>
                <p className="academy-sender mono">发件人: {d.sender}</p>
                <p className="academy-subject">
                  <strong>{d.subject}</strong>
                </p>
                <p className="mono">附件: {d.attachment}</p>
                <div className="row">
                  <button
                    type="button"
                    className="btn danger"
                    onClick={() => dispatch({ type: 'drillAnswered', id: d.id, answer: judgeDrill(d, true) })}
                  >
                    判定为钓鱼邮件
                  </button>
                  <button
                    type="button"
                    className="btn"
                    onClick={() => dispatch({ type: 'drillAnswered', id: d.id, answer: judgeDrill(d, false) })}
                  >
                    判定为正常邮件
                  </button>
                </div>
                {answer !== undefined && <p className="academy-answer">{answer}</p>}
              </article>
            );
          })}
        </div>
      </section>
    </div>
  );
}
