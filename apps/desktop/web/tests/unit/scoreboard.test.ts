import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { burstFor, dotColour, readPayload, readView, type ScoreboardPayload } from '../../src/scoreboard/logic';

function payload(id: string, moment: { seq: number; kind: string } | null): ScoreboardPayload {
  const read = readPayload({ match: { id, status: 'live', teams: [{ short: 'A' }, { short: 'B' }], moment }, design: 'gold' });
  assert.ok(read);
  return read;
}

describe('bursts', () => {
  test('follow the moment numbers of each match the view has seen', () => {
    const seen = new Map<string, number>();
    const steps: [string, { seq: number; kind: string } | null, string | null][] = [
      ['a', { seq: 6, kind: 'six' }, null], // first of the view
      ['a', { seq: 6, kind: 'six' }, null], // the same again
      ['a', { seq: 7, kind: 'six' }, 'six 7'],
      ['a', { seq: 3, kind: 'four' }, null], // lower
      ['a', { seq: 4, kind: 'four' }, 'four 4'], // higher than the last seen
      ['b', { seq: 9, kind: 'wicket' }, null], // first of another match
      ['a', null, null], // no moment: remembered as 0
      ['a', { seq: 1, kind: 'wicket' }, 'wicket 1'],
    ];
    for (const [id, moment, expected] of steps) {
      const burst = burstFor(seen, payload(id, moment));
      assert.equal(burst ? `${burst.kind} ${burst.n}` : null, expected, `${id} ${JSON.stringify(moment)}`);
    }
  });
});

describe('replies', () => {
  test('anything but a match is no payload, and a view reads with its defaults', () => {
    for (const junk of [null, 7, 'x', [], {}, { match: null }, { match: { id: '' } }]) {
      assert.equal(readPayload(junk), null, JSON.stringify(junk));
    }
    assert.deepEqual(readView({ matches: [{ nope: 1 }, 3] }), {
      settings: { matchId: null, design: 'classic', place: 'right' },
      matches: [],
      updatedAt: 0,
      error: null,
    });
  });

  test('only a feed colour reaches a style', () => {
    const cases: [string, string][] = [
      ['#1e63C7', '#1e63C7'],
      ['', '#999'],
      ['red', '#999'],
      ['#12345', '#999'],
      ['#123456;background:url(x)', '#999'],
    ];
    for (const [colour, shown] of cases) assert.equal(dotColour(colour), shown, colour);
  });
});
