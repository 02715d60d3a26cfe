import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { inMinutes, type OwnReminder, readReminderText } from '../../src/buddy/reminderText';

// Thursday 28 May 2026, 08:20 local time.
const NOW = new Date(2026, 4, 28, 8, 20);
const at = (y: number, m: number, d: number, h: number, min: number) => new Date(y, m - 1, d, h, min);
const read = (text: string, now = NOW) => readReminderText(text, now);

describe('the free-text reader', () => {
  test('the four sentences', () => {
    assert.deepEqual(read('call with the design team tomorrow at 3pm'), {
      on: true,
      at: '15:00',
      text: 'Call with the design team',
      days: 'once',
      date: '2026-05-29',
      kind: 'event',
    });
    assert.deepEqual(read('drink tea every 2 hours'), {
      on: true,
      at: '09:00',
      text: 'Drink tea',
      days: 'daily',
      repeat: 120,
      until: '18:00',
      kind: 'task',
    });
    assert.equal(read('remind me'), null);
    assert.deepEqual(read('water plants in 90 min'), {
      on: true,
      at: '09:50',
      text: 'Water plants',
      days: 'once',
      date: '2026-05-28',
      kind: 'task',
    });
  });

  // Each row: the sentence, then the fields it must give (others unchecked).
  const rows: Array<[string, Partial<OwnReminder>, Date?]> = [
    // in N units
    ['stretch in 2 hours', { at: '10:20', date: '2026-05-28', text: 'Stretch' }],
    ['stretch in 5m', { at: '08:25' }],
    ['stretch in 1 hr', { at: '09:20' }],
    ['stretch in 45 minutes', { at: '00:15', date: '2026-05-29' }, at(2026, 5, 28, 23, 30)],
    // N minutes before
    ['standup at 10am 10 min before', { at: '10:00', early: 10, kind: 'event', text: 'Standup' }],
    ['pay rent at 9 12 minutes early', { early: 10 }],
    ['pay rent at 9 7 mins earlier', { early: 5 }],
    ['pay rent at 9 45 min before', { early: 30, kind: 'event' }],
    // every N units
    ['stand up every 45 minutes', { repeat: 30 }],
    ['stand up every 50 min', { repeat: 60 }],
    ['stand up every hour', { repeat: 60, days: 'daily' }],
    ['stand up every 3 hours from 10am', { repeat: 180, at: '10:00', until: '18:00' }],
    ['stand up every 4 h from 3pm', { repeat: 240, at: '15:00', until: '19:00' }],
    ['stand up every 4 h from 9pm', { repeat: 240, at: '21:00', until: '23:59' }],
    // from and until
    ['walk every 30 min from 10:00 until 12:30', { at: '10:00', repeat: 30, until: '12:30', text: 'Walk' }],
    ['walk every hour from 9 till 5', { at: '09:00', until: '17:00' }],
    ['walk every hour to 4pm', { until: '16:00' }],
    ['walk from 25:00', { at: '09:00', text: 'Walk' }],
    ['walk until 5pm', { text: 'Walk', repeat: undefined, until: undefined }],
    // day words
    ['yoga every day at 7am', { days: 'daily', at: '07:00', text: 'Yoga' }],
    ['yoga everyday at 7am', { days: 'daily' }],
    ['yoga daily', { days: 'daily', text: 'Yoga' }],
    ['report weekdays at 5pm', { days: 'weekdays', at: '17:00', text: 'Report' }],
    ['report mon - fri', { days: 'weekdays', text: 'Report' }],
    ['report monday to friday', { days: 'weekdays', text: 'Report' }],
    ['clean weekends', { days: 'weekends', text: 'Clean' }],
    // weekday names alone, plural and after "every"
    ['gym on monday', { days: 'once', date: '2026-06-01', text: 'Gym' }],
    ['gym thursday', { days: 'once', date: '2026-05-28' }],
    ['gym fri', { date: '2026-05-29' }],
    ['gym mondays', { days: 'choose', weekdays: [0] }],
    ['gym every wednesday', { days: 'choose', weekdays: [2] }],
    ['gym tue and thu', { days: 'choose', weekdays: [1, 3], text: 'Gym' }],
    ['gym sunday monday sunday', { days: 'choose', weekdays: [0, 6] }],
    // tomorrow and today
    ['call mum tomorrow', { date: '2026-05-29', text: 'Call mum' }],
    ['call mum today at 7:30am', { date: '2026-05-28', at: '07:30' }],
    ['call mum today at 11', { date: '2026-05-28', at: '11:00' }],
    ['call mum tomorrow on monday', { date: '2026-05-29', text: 'Call mum' }],
    // day and month either way round
    ['dentist 3rd june', { date: '2026-06-03', text: 'Dentist' }],
    ['dentist on June 3', { date: '2026-06-03', text: 'Dentist' }],
    ['dentist 1 jan', { date: '2027-01-01' }],
    ['dentist 28 may', { date: '2026-05-28' }],
    ['dentist 31 september', { date: '2026-05-28', text: 'Dentist 31 september' }],
    ['dentist 29 feb', { date: '2026-05-28', text: 'Dentist 29 feb' }],
    ['dentist 29 feb', { date: '2028-02-29', text: 'Dentist' }, at(2027, 6, 1, 8, 0)],
    // "at" a time, am and pm
    ['tea at 4', { at: '16:00' }],
    ['tea at 7', { at: '07:00' }],
    ['tea at 12', { at: '12:00' }],
    ['tea 4:30', { at: '04:30' }],
    ['tea 4.30 pm', { at: '16:30' }],
    ['tea 12am', { at: '00:00', date: '2026-05-29' }],
    ['tea 12 p.m.', { at: '12:00' }],
    ['tea 11 a.m.', { at: '11:00' }],
    ['tea at 24:10', { at: '09:00', text: 'Tea at 24:10' }],
    ['buy 2 apples at 6pm', { at: '18:00', text: 'Buy 2 apples' }],
    // the next whole hour
    ['tea', { at: '09:00', date: '2026-05-28' }],
    ['tea', { at: '23:00', date: '2026-05-30' }, at(2026, 5, 29, 23, 30)],
    ['tea at 8', { at: '08:00', date: '2026-05-29' }],
    // the text's clean-up
    ['remind me to call the bank at 3', { text: 'Call the bank', kind: 'task' }],
    ['reminder to buy milk', { text: 'Buy milk' }],
    ['buy milk, eggs,, bread , tomorrow', { text: 'Buy milk, eggs, bread' }],
    ['  -- buy milk and  ', { text: 'Buy milk' }],
    ['send it by', { text: 'Send it' }],
    ['look at', { text: 'Look' }],
    // the event words
    ['team meeting at 10', { kind: 'event' }],
    ['book flight', { kind: 'event' }],
    ['stand-up', { kind: 'event' }],
    ['pay the bus fare', { kind: 'event' }],
    ['classic film night', { kind: 'task' }],
  ];
  for (const [sentence, expected, now] of rows) {
    test(sentence, () => {
      const got = read(sentence, now);
      assert.ok(got, `${sentence} read as nothing`);
      for (const [key, value] of Object.entries(expected)) {
        assert.deepEqual(got[key as keyof OwnReminder], value, `${sentence}: ${key}`);
      }
    });
  }

  test('a text of nothing but recognised phrases gives no reminder', () => {
    for (const text of ['', '   ', 'remind me tomorrow at 5pm', 'every 2 hours', 'in 10 min, and']) {
      assert.equal(read(text), null, text);
    }
  });
});

describe('the in-N-minutes maker', () => {
  test('adds the minutes to now, across midnight into the next date', () => {
    assert.deepEqual(inMinutes('Stretch', 15, at(2026, 5, 28, 8, 20)), {
      on: true,
      at: '08:35',
      text: 'Stretch',
      days: 'once',
      date: '2026-05-28',
    });
    assert.deepEqual(inMinutes('', 30, at(2026, 12, 31, 23, 45)), {
      on: true,
      at: '00:15',
      text: '',
      days: 'once',
      date: '2027-01-01',
    });
    assert.equal(inMinutes('x', 60, at(2026, 2, 28, 23, 30)).date, '2026-03-01');
  });
});
