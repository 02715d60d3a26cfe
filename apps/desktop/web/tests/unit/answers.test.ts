import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { Answers } from '../../src/app/answers';

describe('answers that come late', () => {
  test('what happened after a call decides whether its answer applies', () => {
    const cases: Array<{ name: string; after: (answers: Answers, state: { unsaved: boolean }) => void; latest: boolean; current: boolean }> = [
      { name: 'nothing', after: () => {}, latest: true, current: true },
      { name: 'a change on the page', after: (a) => a.changed(), latest: true, current: false },
      { name: 'a newer call of the same kind', after: (a) => a.ask('list'), latest: false, current: false },
      { name: 'a call of another kind', after: (a) => a.ask('save'), latest: true, current: true },
      { name: 'a save waiting to be sent', after: (_, state) => (state.unsaved = true), latest: true, current: false },
      { name: 'the page gone', after: (a) => a.close(), latest: false, current: false },
    ];
    for (const c of cases) {
      const state = { unsaved: false };
      const answers = new Answers(() => state.unsaved);
      const asked = answers.ask('list');
      c.after(answers, state);
      assert.equal(asked.latest, c.latest, c.name);
      assert.equal(asked.current, c.current, c.name);
    }
  });

  test('a call made after a change is current again', () => {
    const answers = new Answers();
    const before = answers.ask('list');
    answers.changed();
    const after = answers.ask('list');
    assert.equal(before.latest, false);
    assert.equal(after.current, true);
    assert.equal(answers.open, true);
    answers.close();
    assert.equal(answers.open, false);
  });
});
