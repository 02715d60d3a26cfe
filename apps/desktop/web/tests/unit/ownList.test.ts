import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import type { BuddySettings } from '../../src/buddy/buddyData';
import { carryKeys, type KeyedSettings, withTyped } from '../../src/buddy/ownList';
import type { OwnReminder } from '../../src/buddy/reminderText';

const reminder = (text: string, more: Partial<OwnReminder> = {}): OwnReminder => ({
  on: true,
  at: '09:00',
  text,
  days: 'daily',
  ...more,
});

function settings(own: OwnReminder[], name = ''): BuddySettings {
  return {
    on: true,
    charm: null,
    name,
    size: 'medium',
    water: { on: true, every: 60 },
    stretch: { on: false, every: 45 },
    eyes: { on: false, every: 20 },
    own,
    start: '09:00',
    end: '18:00',
    weekdaysOnly: true,
  };
}

const known: KeyedSettings = {
  settings: settings([reminder('Water the plants'), reminder('Stand up', { days: 'once', date: '2026-05-28' }), reminder('Call Amma')]),
  keys: [11, 12, 13],
};

describe('own reminders by key', () => {
  test('a reminder keeps its key wherever the list moves it', () => {
    const cases: Array<{ name: string; next: OwnReminder[]; keys: Array<number | 'new'> }> = [
      { name: 'an earlier one removed', next: [reminder('Stand up', { days: 'once', date: '2026-05-28' }), reminder('Call Amma')], keys: [12, 13] },
      { name: 'one added at the end', next: [...known.settings.own, reminder('Stretch')], keys: [11, 12, 13, 'new'] },
      // The application writes out what the page left to the defaults.
      {
        name: 'the defaults written out',
        next: [reminder('Water the plants', { weekdays: [], early: 0, repeat: 0, until: '', kind: 'task' }), ...known.settings.own.slice(1)],
        keys: [11, 12, 13],
      },
      { name: 'one changed elsewhere', next: [reminder('Water the garden'), ...known.settings.own.slice(1)], keys: ['new', 12, 13] },
    ];
    for (const c of cases) {
      const carried = carryKeys(known, settings(c.next));
      assert.equal(carried.keys.length, c.next.length, c.name);
      c.keys.forEach((key, at) => {
        if (key === 'new') assert.ok(![11, 12, 13].includes(carried.keys[at]), c.name);
        else assert.equal(carried.keys[at], key, c.name);
      });
    }
  });

  test('two equal reminders take one key each', () => {
    const twice: KeyedSettings = { settings: settings([reminder('Stretch'), reminder('Stretch')]), keys: [1, 2] };
    assert.deepEqual(carryKeys(twice, settings([reminder('Stretch'), reminder('Stretch')])).keys, [1, 2]);
    const [only] = carryKeys(twice, settings([reminder('Stretch')])).keys;
    assert.equal(only, 1);
  });

  test('typed text goes back over a newer list, to its own reminder only', () => {
    const moved: KeyedSettings = { settings: settings([known.settings.own[2], known.settings.own[0]], 'Old'), keys: [13, 11] };
    const typed = { name: 'Asha', texts: new Map([[11, 'Water the plants twice'], [12, 'Gone anyway']]) };
    const shown = withTyped(moved, typed);
    assert.equal(shown.settings.name, 'Asha');
    assert.deepEqual(shown.settings.own.map((r) => r.text), ['Call Amma', 'Water the plants twice']);
    assert.deepEqual(shown.keys, [13, 11]);
  });
});
