import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { clockText, FocusTimer, type FocusMessage, mainButton, timeLeft } from '../../src/fun/focus';
import {
  askAnswer,
  CATCH_MAX_SPEED,
  catchPress,
  flames,
  luckyOfTheDay,
  meterScore,
  nameHash,
  paysNames,
  readCatchBest,
  rpsOutcome,
} from '../../src/fun/logic';
import { age, daysBetween, nameNumber, parseDate, peopleCount, splitBill, unitsLine } from '../../src/fun/tools';

const MINUTE = 60_000;

describe('names', () => {
  test('the name hash runs over code points, not UTF-16 units', () => {
    assert.equal(nameHash(''), 2166136261);
    assert.equal(nameHash('a'), 3826002220);
    // One code point outside the basic plane; its two UTF-16 units would give 3409036472.
    assert.equal(nameHash('😀'), 105948959);
  });
});

describe('FLAMES', () => {
  test('crosses out shared letters and counts round the six', () => {
    assert.deepEqual(flames('Ravi', 'Priya'), {
      count: 3,
      result: 'friends',
      crossed: ['affection', 'siblings', 'marriage', 'lovers', 'enemies'],
    });
  });

  test('the same name twice (any case) leaves nothing: siblings with nothing crossed out', () => {
    assert.deepEqual(flames('Meena', ' MEENA '), { count: 0, result: 'siblings', crossed: [] });
  });

  test('a name without letters asks for both names', () => {
    for (const [you, them] of [['1234', 'Ravi'], ['Ravi', '  '], ['', '']]) {
      assert.equal(flames(you, them), null, `${you} / ${them}`);
    }
  });
});

describe('meter', () => {
  test('swapping the names gives the same score, which stays within 40 and 99', () => {
    assert.equal(meterScore('love', 'Priya', 'Ravi'), 57);
    assert.equal(meterScore('love', 'Ravi', 'Priya'), 57);
    assert.equal(meterScore('friends', 'Ravi', 'Priya'), 56);
    const names = ['Ann', 'Bo', 'Chitra', 'Devi', 'Élodie', 'Farid', 'Gopal', 'Hui', 'Ines', 'Jaya', 'அருண்'];
    for (const a of names) {
      for (const b of names) {
        const score = meterScore('love', a, b)!;
        assert.ok(score >= 40 && score <= 99, `${a} ${b} ${score}`);
        assert.equal(score, meterScore('love', b, a));
      }
    }
  });

  test('a name without letters has no score', () => {
    assert.equal(meterScore('love', '42', 'Ravi'), null);
  });
});

describe('ask the charm', () => {
  test('never the same answer twice in a row, 12 wrapping to 1', () => {
    assert.equal(askAnswer(null, () => 4), 5);
    assert.equal(askAnswer(5, () => 4), 6);
    assert.equal(askAnswer(12, () => 11), 1);
    // Every draw after every answer: always one of the twelve, never the last one.
    for (const previous of [null, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12]) {
      for (let draw = 0; draw < 12; draw++) {
        const answer = askAnswer(previous, () => draw);
        assert.ok(answer >= 1 && answer <= 12, `${previous} then ${draw}`);
        assert.notEqual(answer, previous, `${previous} then ${draw}`);
      }
    }
  });
});

describe('lucky of the day', () => {
  test('the same all day, new from local midnight, dates written without leading zeros', () => {
    const morning = luckyOfTheDay('Priya', new Date(2026, 11, 17, 0, 0, 1));
    const night = luckyOfTheDay('Priya', new Date(2026, 11, 17, 23, 59, 59));
    const next = luckyOfTheDay('Priya', new Date(2026, 11, 18, 0, 0, 0));
    assert.deepEqual(morning, night);
    assert.equal(morning.number, 92);
    assert.equal(morning.colour.name, 'gold');
    assert.equal(next.number, 20);
    assert.equal(next.colour.name, 'purple');
    const january = luckyOfTheDay('priya', new Date(2027, 0, 5, 12));
    assert.deepEqual([january.number, january.colour.name], [60, 'white']);
  });
});

describe('catch the charm', () => {
  test('a press at exactly 9 degrees either side catches, just past it misses', () => {
    const round = { speed: 0.8, score: 2 };
    assert.deepEqual(catchPress(round, 9), { speed: 0.8 + 0.18, score: 3 });
    assert.deepEqual(catchPress(round, -9), { speed: 0.8 + 0.18, score: 3 });
    assert.equal(catchPress(round, 9.0001), null);
    assert.equal(catchPress(round, -30), null);
  });

  test('the speed never passes 3.2', () => {
    let round = { speed: 0.8, score: 0 };
    for (let i = 0; i < 30; i++) round = catchPress(round, 0)!;
    assert.equal(round.speed, CATCH_MAX_SPEED);
    assert.equal(round.score, 30);
  });

  test('a stored record that is missing or not a number counts as 0', () => {
    for (const [stored, best] of [[null, 0], ['abc', 0], ['', 0], ['7', 7]] as const) {
      assert.equal(readCatchBest(stored), best, String(stored));
    }
  });
});

describe('who pays', () => {
  test('names split at lines and commas, trimmed, blanks dropped, only the first 20', () => {
    assert.deepEqual(paysNames(' Asha ,\n\nRavi,,\r\nMei \n'), ['Asha', 'Ravi', 'Mei']);
    const many = Array.from({ length: 21 }, (_, i) => `n${i + 1}`).join(',');
    const names = paysNames(many);
    assert.equal(names.length, 20);
    assert.equal(names.at(-1), 'n20');
    assert.deepEqual(paysNames('Only one'), ['Only one']);
  });
});

describe('rock paper scissors', () => {
  test('rock beats scissors, paper beats rock, scissors beat paper', () => {
    const rows = [
      ['rock', 'scissors', 'win'],
      ['paper', 'rock', 'win'],
      ['scissors', 'paper', 'win'],
      ['scissors', 'rock', 'lose'],
      ['rock', 'paper', 'lose'],
      ['paper', 'paper', 'draw'],
    ] as const;
    for (const [mine, charm, outcome] of rows) assert.equal(rpsOutcome(mine, charm), outcome, `${mine} ${charm}`);
  });
});

describe('name number', () => {
  test('accents dropped, 11 and 22 kept, other sums reduced, other scripts asked again', () => {
    const rows = [
      ['u', 3],
      ['ü', 3],
      ['Zoë', 1], // z 8, o 6, e 5 = 19 → 10 → 1
      ['hc', 11],
      ['iiib', 11], // 29 → 11 stops there
      ['iid', 22],
    ] as const;
    for (const [name, number] of rows) assert.deepEqual(nameNumber(name), { kind: 'number', number }, name);
    assert.deepEqual(nameNumber('பிரியா'), { kind: 'latin' });
    assert.deepEqual(nameNumber('   '), { kind: 'none' });
  });
});

describe('age and days', () => {
  test('a birthday of 29 February falls on 1 March in other years', () => {
    const born = parseDate('2000-02-29')!;
    assert.deepEqual(age(born, { year: 2023, month: 2, day: 10 }), {
      kind: 'age',
      years: 22,
      months: 11,
      days: 12,
      totalDays: 8382,
      birthdayToday: false,
      nextBirthdayInDays: 19,
      turning: 23,
    });
    const onTheDay = age(born, { year: 2023, month: 3, day: 1 });
    assert.equal(onTheDay.kind === 'age' && onTheDay.birthdayToday, true);
    const leap = age(born, { year: 2024, month: 2, day: 28 });
    assert.equal(leap.kind === 'age' && leap.nextBirthdayInDays, 1);
  });

  test('a birth date after today is refused, and dates that do not exist are ignored', () => {
    assert.deepEqual(age({ year: 2026, month: 12, day: 18 }, { year: 2026, month: 12, day: 17 }), { kind: 'future' });
    for (const text of ['2023-02-29', '2023-02-30', '2023-13-01', '2023-1-01', 'soon']) {
      assert.equal(parseDate(text), null, text);
    }
  });

  test('Saturday to the next Saturday: 7 days, 1 week and 0 days, 5 working days, either way round', () => {
    const saturday = parseDate('2026-12-19')!;
    const next = parseDate('2026-12-26')!;
    assert.deepEqual(daysBetween(saturday, next), { days: 7, weeks: 1, restDays: 0, workingDays: 5 });
    assert.deepEqual(daysBetween(next, saturday), { days: -7, weeks: 1, restDays: 0, workingDays: 5 });
    // Across the change to summer time the count stays whole.
    assert.equal(daysBetween(parseDate('2026-03-28')!, parseDate('2026-03-30')!).days, 2);
  });

  test('the years 0 to 99 are those years, not 1900 to 1999', () => {
    // 0001-01-01 to 0100-01-01: 99 years with 24 leap days (100 is no leap year).
    assert.equal(daysBetween(parseDate('0001-01-01')!, parseDate('0100-01-01')!).days, 99 * 365 + 24);
    // Year 0 is a leap year of the proleptic calendar: 29 February 0000 exists.
    assert.deepEqual(parseDate('0000-02-29'), { year: 0, month: 2, day: 29 });
    assert.equal(daysBetween(parseDate('0000-02-28')!, parseDate('0000-03-01')!).days, 2);
    assert.equal(daysBetween(parseDate('0099-12-31')!, parseDate('0100-01-01')!).days, 1);
    const born = age(parseDate('0050-06-15')!, { year: 2026, month: 6, day: 15 });
    assert.equal(born.kind === 'age' && born.years, 1976);
    assert.equal(born.kind === 'age' && born.birthdayToday, true);
    // The day numbers of 1970 onwards are unchanged.
    assert.equal(daysBetween(parseDate('1970-01-01')!, parseDate('2024-01-01')!).days, 19723);
  });
});

describe('bill and units', () => {
  test('a bill of 100 with 10 % tip for 3 rounded up to 5: each 40, 10 extra', () => {
    const bill = splitBill(100, 10, 3, 5)!;
    assert.equal(bill.each, 40);
    assert.equal(bill.all, 110);
    assert.ok(Math.abs(bill.extra - 10) < 1e-9);
    // An exact multiple stays where it is.
    assert.equal(splitBill(90, 0, 3, 5)!.each, 30);
    assert.equal(splitBill(0, 10, 3, 0), null);
  });

  test('the people field keeps 1 to 100 and reads nonsense as 1', () => {
    for (const [text, count] of [['', 1], ['abc', 1], ['0', 1], ['250', 100], ['3.7', 3], ['4', 4]] as const) {
      assert.equal(peopleCount(text), count, text);
    }
  });

  test('100 °F is 37.7778 °C to 6 significant digits; an empty value shows nothing', () => {
    assert.match(unitsLine('temperature', '100', '°F', '°C')!, /^100 °F = 37\.7778 °C$/);
    assert.match(unitsLine('length', '1', 'cm', 'inch')!, /^1 cm = 0\.393701 inch$/);
    assert.match(unitsLine('temperature', '0', 'K', '°C')!, /^0 K = -273\.15 °C$/);
    assert.equal(unitsLine('length', '', 'cm', 'inch'), null);
  });

  test('the value is shown as typed, never rounded', () => {
    for (const [typed, shown] of [
      ['0.0005', '0.0005'],
      ['1234.56789', '1,234.56789'],
      ['0.1', '0.1'],
      ['-2.5e-7', '-0.00000025'],
      ['12345678901', '12,345,678,901'],
    ] as const) {
      assert.equal(unitsLine('length', typed, 'km', 'cm')!.split(' km = ')[0], shown, typed);
    }
    assert.match(unitsLine('length', '0.0005', 'km', 'cm')!, /^0\.0005 km = 50 cm$/);
  });
});

describe('focus timer', () => {
  function fakeTimer() {
    const clock = { now: 1_000_000 };
    const sent: FocusMessage[] = [];
    const timer = new FocusTimer(() => clock.now, (message) => sent.push(message));
    return { clock, sent, timer };
  }

  test('focus, then break, then focus again, each starting at the tick that ends the last', () => {
    const { clock, sent, timer } = fakeTimer();
    assert.equal(mainButton(timer.state), 'start');
    timer.toggle();
    assert.equal(mainButton(timer.state), 'pause');
    clock.now += 25 * MINUTE - 1;
    timer.tick();
    assert.deepEqual(sent, []);
    clock.now += 1_000; // the tick comes a little late
    timer.tick();
    assert.deepEqual(sent, ['done']);
    assert.equal(timer.state.phase, 'break');
    assert.equal(timer.state.done, 1);
    assert.equal(timeLeft(timer.state, clock.now), 5 * MINUTE);
    clock.now += 5 * MINUTE;
    timer.tick();
    assert.deepEqual(sent, ['done', 'breakDone']);
    assert.equal(timer.state.phase, 'focus');
    assert.equal(clockText(timeLeft(timer.state, clock.now)), '25:00');
  });

  test('pausing keeps the time left, lengths are locked while running, reset starts over', () => {
    const { clock, timer } = fakeTimer();
    timer.toggle();
    clock.now += 90_500;
    timer.toggle();
    assert.equal(mainButton(timer.state), 'resume');
    clock.now += 10 * MINUTE; // paused: nothing runs down
    assert.equal(clockText(timeLeft(timer.state, clock.now)), '23:30');
    timer.toggle();
    timer.setLength('focus', 45);
    assert.equal(timer.state.focusMinutes, 25);
    timer.reset();
    assert.equal(mainButton(timer.state), 'start');
    timer.setLength('focus', 45);
    assert.equal(clockText(timeLeft(timer.state, clock.now)), '45:00');
    timer.setLength('break', 10); // another phase: the time left stays
    assert.equal(clockText(timeLeft(timer.state, clock.now)), '45:00');
  });
});
