// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { byText, click, renderView, type Rendered } from '../testing';
import { AcademyView } from './AcademyView';
import { DRILLS, judgeDrill } from './content';

let view: Rendered | undefined;
afterEach(() => {
  view?.unmount();
  view = undefined;
});

const drill = (id: string) => DRILLS.find((d) => d.id === id)!;
const panel = (id: string) => view!.host.querySelector<HTMLElement>(`[data-testid="${id}"]`)!;
const answerLine = (id: string) => panel(id).querySelector('.academy-answer')?.textContent;
const answerClass = (id: string) => panel(id).querySelector('.academy-answer')?.className;

describe('judgeDrill', () => {
  it.each([
    { id: 'drill-1', phishing: true, correct: true },
    { id: 'drill-1', phishing: false, correct: false },
    { id: 'drill-2', phishing: false, correct: true },
    { id: 'drill-2', phishing: true, correct: false },
  ])('$id judged phishing=$phishing is correct=$correct in both languages', ({ id, phishing, correct }) => {
    const d = drill(id);
    expect(judgeDrill('zh', d, phishing)).toEqual({
      correct,
      text: (correct ? '✓ 回答正确：' : '✗ 回答错误：') + d.explanation,
    });
    const en = judgeDrill('en', d, phishing);
    expect(en).toEqual({ correct, text: (correct ? '✓ Correct: ' : '✗ Wrong: ') + d.explanationEn });
    expect(en.text).not.toMatch(/[\u3000-\u9fff\uff00-\uffef]/);
  });
});

describe('AcademyView', () => {
  it('shows lesson 01 first and switches the detail card on a click', async () => {
    view = renderView(AcademyView);
    const lesson = () => view!.host.querySelector<HTMLElement>('[data-testid="lesson"]')!;
    expect(lesson().querySelector('h2')!.textContent).toBe(
      'Stage 01: IDN Punycode 同形异义域名剖析 (Homograph De-Cloaking)',
    );
    await click(view.host.querySelectorAll('.academy-lesson')[2]!);
    expect(lesson().querySelector('.eyebrow')!.textContent).toBe('FORENSIC SPEC // parameterized-query.sql');
    expect(lesson().querySelector('h2')!.textContent).toBe('Stage 03: SQL 参数化查询绑定防御注入');
    expect([...view.host.querySelectorAll('.academy-lesson.selected')].map((b) => b.textContent)).toEqual([
      '03 · SQL 参数化查询绑定防御注入parameterized-query.sql',
    ]);
  });

  it('a second judgement replaces the first, and both drills answer on their own', async () => {
    view = renderView(AcademyView);
    expect(answerLine('drill-1')).toBeUndefined();
    await click(byText(panel('drill-1'), '判定为正常邮件'));
    expect(answerLine('drill-1')).toBe(`✗ 回答错误：${drill('drill-1').explanation}`);
    expect(answerClass('drill-1')).toBe('academy-answer wrong');
    await click(byText(panel('drill-1'), '判定为钓鱼邮件'));
    expect(answerLine('drill-1')).toBe(`✓ 回答正确：${drill('drill-1').explanation}`);
    expect(answerClass('drill-1')).toBe('academy-answer right');
    expect(answerLine('drill-2')).toBeUndefined();
    await click(byText(panel('drill-2'), '判定为正常邮件'));
    expect(answerLine('drill-2')).toBe(`✓ 回答正确：${drill('drill-2').explanation}`);
  });

  it('keeps the lesson and the answers across a change of view; the answers follow the language', async () => {
    view = renderView(AcademyView);
    await click(view.host.querySelectorAll('.academy-lesson')[5]!);
    await click(byText(panel('drill-2'), '判定为钓鱼邮件'));
    const kept = { ...view.state(), activeView: 'COMMONS' as const };
    const zhLesson = view.host.querySelector('[data-testid="lesson"]')!.textContent;
    view.unmount();
    view = renderView(AcademyView, { ...kept, activeView: 'COURSES', language: 'en' });
    expect(view.host.querySelector('[data-testid="lesson"]')!.textContent).toBe(zhLesson);
    expect(answerLine('drill-2')).toBe(`✗ Wrong: ${drill('drill-2').explanationEn}`);
    expect(answerClass('drill-2')).toBe('academy-answer wrong');
    view.dispatch({ type: 'languageToggled' });
    expect(answerLine('drill-2')).toBe(`✗ 回答错误：${drill('drill-2').explanation}`);
  });
});
