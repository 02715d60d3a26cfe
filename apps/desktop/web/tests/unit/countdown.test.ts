import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { localMidnight, readCountdown, tagWords } from '../../src/countdown/logic';

const diwali = { name: 'Diwali', emoji: '🪔', date: '2026-11-08' };
const midnight = localMidnight(diwali.date)!.getTime();
const before = (days: number, h: number, m: number, s: number) =>
  midnight - (((days * 24 + h) * 60 + m) * 60 + s) * 1000;

describe('the tag counts to local midnight of the date', () => {
  test('big line, label and the day itself', () => {
    const cases: [string, number, { big: string; label: string; today: boolean }][] = [
      ['days and a clock', before(3, 4, 5, 6), { big: '3 days 04:05:06', label: 'to Diwali 🪔', today: false }],
      ['one day', before(1, 2, 0, 0), { big: '1 day 02:00:00', label: 'to Diwali 🪔', today: false }],
      ['under a day: the clock alone', before(0, 23, 59, 59), { big: '23:59:59', label: 'Diwali tomorrow! 🪔', today: false }],
      ['a part of a second left counts as none', midnight - 999, { big: 'Happy Diwali! 🪔', label: '', today: true }],
      ['midnight itself', midnight, { big: 'Happy Diwali! 🪔', label: '', today: true }],
      ['late on the day', midnight + 23 * 3600_000, { big: 'Happy Diwali! 🪔', label: '', today: true }],
    ];
    for (const [name, now, expected] of cases) assert.deepEqual(tagWords(diwali, now), expected, name);
  });

  test('an empty or blank emoji adds no space', () => {
    for (const emoji of ['', '   ']) {
      assert.deepEqual(tagWords({ ...diwali, emoji }, before(2, 0, 0, 1)), {
        big: '2 days 00:00:01',
        label: 'to Diwali',
        today: false,
      });
      assert.equal(tagWords({ ...diwali, emoji }, midnight)!.big, 'Happy Diwali!');
    }
  });

  test('a month or day missing or 0 counts as 1; a year that does not read shows nothing', () => {
    const first = new Date(2027, 0, 1).getTime();
    assert.equal(localMidnight('2027-0-0')!.getTime(), first);
    assert.equal(localMidnight('2027')!.getTime(), first);
    assert.equal(localMidnight('0099-01-01')!.getFullYear(), 99);
    assert.equal(tagWords({ ...diwali, date: 'soon' }, midnight), null);
  });

  test('only a payload of three texts is read', () => {
    assert.deepEqual(readCountdown({ ...diwali, extra: 1 }), diwali);
    for (const junk of [null, 'x', {}, { name: 'a', emoji: 'b' }, { name: 'a', emoji: 1, date: 'c' }]) {
      assert.equal(readCountdown(junk), null, JSON.stringify(junk));
    }
  });
});
