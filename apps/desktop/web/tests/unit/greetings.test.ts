import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import {
  comingWhen,
  countryOptions,
  errorText,
  type GreetingsInfo,
  localShortDate,
  localTime,
  nextTime,
  readInfo,
} from '../../src/greetings/logic';

const at = (...times: string[]) => times.map((time) => ({ at: time, on: true, text: '' }));

describe('adding a time', () => {
  test('takes the hour after the last listed time, past hours already taken', () => {
    const cases: [string, string[], string][] = [
      ['after the last', ['09:00', '13:30'], '14:30'],
      ['rows in page order, the next hour taken', ['10:00', '09:00'], '11:00'],
      ['wraps at midnight', ['23:30'], '00:30'],
      ['none listed', [], '09:00'],
      ['several taken in a row', ['10:15', '11:15', '12:15', '09:15'], '13:15'],
    ];
    for (const [name, times, expected] of cases) assert.equal(nextTime(at(...times)), expected, name);
  });
});

describe('error codes', () => {
  test('read as their texts; anything else shows as received', () => {
    const cases: [string, string][] = [
      ['same_time', "Two greetings can't have the same time."],
      ['bad_time', 'Choose a time for each greeting.'],
      ['too_long', 'Keep each message under 140 characters.'],
      ['too_many', 'Up to 8 times a day.'],
      ['hidden', 'Your charm is hidden right now. Show it to see the greeting.'],
      ['bad_country', 'Choose a country from the list.'],
      ['no_festival', 'No festival is coming up in the days you chose.'],
      ['no_list', 'Festivals haven\'t reached the app yet. Click “Check for new charms” at the top, then try again.'],
      ['the disk is full', 'the disk is full'],
    ];
    for (const [code, text] of cases) assert.equal(errorText(code), text, code);
  });
});

describe('the reply', () => {
  test('keeps the bookkeeping fields it does not edit, to send them back', () => {
    const info = readInfo({
      greetings: {
        on: true,
        times: [{ at: '09:00', on: false, text: 'hi' }, 'junk'],
        shown: { '09:00': 20600 },
        lastLine: 4,
        festivals: true,
        festivalCountry: 'IN',
        festivalDays: 7,
        festivalTag: false,
        festivalShown: 20601,
      },
      name: 'Asha',
      myCountry: 'IN',
      festivalCountries: ['IN', 'MY', 3],
      coming: [{ id: 'd', name: 'Diwali 🪔', date: '2026-11-08', days: 3 }],
    });
    assert.ok(info);
    assert.deepEqual(info.greetings.times, [{ at: '09:00', on: false, text: 'hi' }]);
    assert.deepEqual(info.greetings.shown, { '09:00': 20600 });
    assert.equal(info.greetings.lastLine, 4);
    assert.equal(info.greetings.festivalShown, 20601);
    assert.deepEqual(info.festivalCountries, ['IN', 'MY']);
    assert.equal(readInfo({ name: 'x' }), null);
  });
});

describe('local forms', () => {
  test('texts that do not read are shown unchanged', () => {
    for (const text of ['soon', '9', 'a:b', '1:2:3']) assert.equal(localTime(text), text);
    for (const text of ['2026-11', '2026-00-08', '2026-11-x', 'soon']) assert.equal(localShortDate(text), text);
    assert.notEqual(localShortDate('2026-11-08'), '2026-11-08');
  });

  test('coming days read today, tomorrow and in n days', () => {
    assert.deepEqual([0, 1, 5].map(comingWhen), ['Today', 'Tomorrow', 'in 5 days']);
  });
});

describe('the country choice', () => {
  const info = (myCountry: string, festivalCountry: string): GreetingsInfo => ({
    greetings: { on: true, times: [], festivals: true, festivalCountry, festivalDays: 14, festivalTag: true },
    name: '',
    myCountry,
    festivalCountries: ['IN', 'MY', 'LK'],
    coming: [],
  });

  test("leaves out the user's own country, which the first option stands for, unless it is chosen", () => {
    assert.deepEqual(
      countryOptions(info('IN', '')).map((option) => option.value),
      ['', 'MY', 'LK'],
    );
    assert.deepEqual(
      countryOptions(info('IN', 'IN')).map((option) => option.value),
      ['', 'IN', 'MY', 'LK'],
    );
    assert.equal(countryOptions(info('IN', '')).at(0)!.label, 'My country (India)');
    assert.equal(countryOptions(info('', '')).at(0)!.label, 'All countries');
    assert.equal(countryOptions(info('', '')).at(2)!.label, 'Malaysia');
  });
});
