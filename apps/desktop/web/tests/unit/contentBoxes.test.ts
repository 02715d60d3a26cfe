import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { radiusOf } from '../../src/app/contentBoxes';

describe('a content box corner', () => {
  test('takes its radius from the computed style', () => {
    const cases: [string, number, number, number][] = [
      ['12px', 100, 40, 12],
      ['12.5px 8px', 100, 40, 8],
      ['50%', 100, 40, 20],
      ['0px', 100, 40, 0],
      ['', 100, 40, 0],
      ['-4px', 100, 40, 0],
    ];
    for (const [value, width, height, want] of cases) {
      assert.equal(radiusOf(value, width, height), want, JSON.stringify(value));
    }
  });
});
