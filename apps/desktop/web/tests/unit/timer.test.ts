import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { readRotationStatus } from '../../src/app/replies';
import type { CharmEntry, PackEntry, RotationStatus } from '../../src/app/types';
import {
  addedRow,
  canStart,
  differsFromStatus,
  formFromStatus,
  minuteOf,
  nextChangeText,
  packBoxEvery,
  packBoxRequest,
  packEveryChoices,
  previewMembers,
  requestOf,
  shownRows,
  sortRows,
  type TimerForm,
} from '../../src/timer/logic';

function charm(id: string, fields: Partial<CharmEntry> = {}): CharmEntry {
  return {
    id,
    name: id.toUpperCase(),
    description: '',
    story: '',
    origin: '',
    category: '',
    categoryName: '',
    categoryOrder: 0,
    selected: false,
    favorite: false,
    image: '',
    country: null,
    ...fields,
  };
}

function pack(id: string, fields: Partial<PackEntry> = {}): PackEntry {
  return {
    id,
    name: id,
    description: '',
    charms: [],
    totalCharms: 0,
    endsAt: null,
    seasonal: false,
    free: false,
    canRotate: true,
    times: [],
    ...fields,
  };
}

function status(fields: Partial<RotationStatus> = {}): RotationStatus {
  return {
    source: 'favorites',
    pack: '',
    packName: 'My favourites',
    times: [],
    members: 2,
    every: '1h',
    shuffle: false,
    paused: false,
    nextChange: null,
    ...fields,
  };
}

const CHARMS = [
  charm('a', { favorite: true }),
  charm('b'),
  charm('p1', { category: 'photo', favorite: true }),
  charm('p2', { category: 'photo' }),
];
const SPRING = pack('spring', {
  charms: ['b', 'gone', 'a'],
  times: [
    { charm: 'b', at: '20:00' },
    { charm: 'a', at: ' 7:30' },
  ],
});
const LONE = pack('lone', { charms: ['a'], canRotate: false });
const PACKS = [LONE, SPRING];

function form(fields: Partial<TimerForm> = {}): TimerForm {
  return { source: 'favorites', pack: 'spring', every: '1h', shuffle: false, rows: [], ...fields };
}

describe('timer form', () => {
  test('starts from the running timer, else favourites every hour with the first pack that can rotate', () => {
    assert.deepEqual(formFromStatus(null, PACKS), form());
    assert.deepEqual(formFromStatus(null, [LONE]), form({ pack: '' }));
    const running = status({ source: 'photos', every: 'times', shuffle: true, times: [{ charm: 'p1', at: '08:00' }] });
    assert.deepEqual(
      formFromStatus(running, PACKS),
      form({ source: 'photos', every: 'times', shuffle: true, rows: [{ charm: 'p1', at: '08:00' }] }),
    );
  });

  test('preview members come from the charm list by source', () => {
    const ids = (list: CharmEntry[]) => list.map((entry) => entry.id);
    assert.deepEqual(ids(previewMembers('favorites', '', CHARMS, PACKS)), ['a', 'p1']);
    assert.deepEqual(ids(previewMembers('allMine', '', CHARMS, PACKS)), ['a', 'b', 'p1', 'p2']);
    assert.deepEqual(ids(previewMembers('photos', '', CHARMS, PACKS)), ['p1', 'p2']);
    // The pack's order, listed charms only; a pack that cannot rotate has none.
    assert.deepEqual(ids(previewMembers('pack', 'spring', CHARMS, PACKS)), ['b', 'a']);
    assert.deepEqual(ids(previewMembers('pack', 'lone', CHARMS, PACKS)), []);
    assert.deepEqual(ids(previewMembers('pack', 'missing', CHARMS, PACKS)), []);
  });

  test('can start with two members, a pack that can rotate, and for times a usable row', () => {
    const cases: [string, TimerForm, boolean][] = [
      ['two favourites', form(), true],
      ['pack that cannot rotate', form({ source: 'pack', pack: 'lone' }), false],
      ['pack', form({ source: 'pack' }), true],
      ['times without rows', form({ every: 'times' }), false],
      ['times, the pack table', form({ source: 'pack', every: 'times' }), true],
      ['times, a row naming no member', form({ every: 'times', rows: [{ charm: 'b', at: '08:00' }] }), false],
      ['times, a half-typed row', form({ every: 'times', rows: [{ charm: 'a', at: '8:0' }] }), false],
      ['times, out of the day', form({ every: 'times', rows: [{ charm: 'a', at: '24:00' }] }), false],
      ['times, a usable row', form({ every: 'times', rows: [{ charm: 'a', at: '08:00' }] }), true],
    ];
    for (const [name, value, expected] of cases) {
      assert.equal(canStart(value, CHARMS, PACKS), expected, name);
    }
    assert.equal(canStart(form(), [charm('a', { favorite: true })], PACKS), false);
  });

  test('the request names a pack only for packs, never shuffles times, and sends own rows only', () => {
    assert.deepEqual(requestOf(form({ shuffle: true }), PACKS), {
      source: 'favorites',
      every: '1h',
      shuffle: true,
      times: [],
    });
    assert.deepEqual(requestOf(form({ source: 'pack', every: 'times', shuffle: true }), PACKS), {
      source: 'pack',
      pack: 'spring',
      every: 'times',
      shuffle: false,
      times: [],
    });
    const own = [
      { charm: 'b', at: '21:00' },
      { charm: 'a', at: '06:00' },
    ];
    assert.deepEqual(requestOf(form({ every: 'times', rows: own }), PACKS).times, [own[1], own[0]]);
    // Rows kept for another interval are not sent.
    assert.deepEqual(requestOf(form({ every: '3h', rows: own }), PACKS).times, []);
    // The pack's own table, shown as rows, stays the pack's.
    const packRows = shownRows(form({ source: 'pack', every: 'times' }), PACKS);
    assert.deepEqual(requestOf(form({ source: 'pack', every: 'times', rows: packRows }), PACKS).times, []);
  });

  test('differs from the running timer only where starting would change it', () => {
    const packTimer = status({ source: 'pack', pack: 'spring', every: 'times', times: SPRING.times });
    const onPack = formFromStatus(packTimer, PACKS);
    assert.equal(differsFromStatus(onPack, packTimer, PACKS), false);
    assert.equal(differsFromStatus({ ...onPack, rows: [] }, packTimer, PACKS), false);
    assert.equal(differsFromStatus({ ...onPack, rows: [{ charm: 'a', at: '09:00' }] }, packTimer, PACKS), true);
    assert.equal(differsFromStatus({ ...onPack, every: '1h' }, packTimer, PACKS), true);
    // A shuffle flag hidden under "times" changes nothing.
    assert.equal(differsFromStatus({ ...onPack, shuffle: true }, packTimer, PACKS), false);

    const hourly = status({ shuffle: true });
    assert.equal(differsFromStatus(formFromStatus(hourly, PACKS), hourly, PACKS), false);
    assert.equal(differsFromStatus({ ...formFromStatus(hourly, PACKS), shuffle: false }, hourly, PACKS), true);
    assert.equal(differsFromStatus({ ...formFromStatus(hourly, PACKS), source: 'allMine' }, hourly, PACKS), true);
    // Another pack id matters only for the pack source.
    assert.equal(differsFromStatus({ ...formFromStatus(hourly, PACKS), pack: 'lone' }, hourly, PACKS), false);
  });

  test('an added row comes an hour after the last, with a member no row names yet', () => {
    const members = [charm('a'), charm('b')];
    assert.deepEqual(addedRow([], members), { charm: 'a', at: '08:00' });
    assert.deepEqual(addedRow([{ charm: 'a', at: '23:30' }], members), { charm: 'b', at: '00:30' });
    assert.deepEqual(
      addedRow(
        [
          { charm: 'b', at: '09:15' },
          { charm: 'a', at: '10:15' },
        ],
        members,
      ),
      { charm: 'a', at: '11:15' },
    );
  });
});

describe('pack timer box', () => {
  test('offers times only for packs with a table and starts from the running timer', () => {
    assert.deepEqual(packEveryChoices(pack('x')), ['15m', '30m', '1h', '3h', 'daily', 'startup']);
    assert.equal(packEveryChoices(SPRING).at(-1), 'times');
    assert.equal(packBoxEvery(null, SPRING), 'times');
    assert.equal(packBoxEvery(null, pack('x')), '1h');
    assert.equal(packBoxEvery(status({ source: 'pack', pack: 'spring', every: 'daily' }), SPRING), 'daily');
  });

  test('a change keeps the timer\'s own rows and leaves the pack\'s table to the pack', () => {
    assert.deepEqual(packBoxRequest(SPRING, 'times', true, null), {
      source: 'pack',
      pack: 'spring',
      every: 'times',
      shuffle: false,
      times: [],
    });
    const onPackTimes = status({ source: 'pack', pack: 'spring', every: 'times', times: SPRING.times });
    assert.deepEqual(packBoxRequest(SPRING, '1h', true, onPackTimes).times, []);
    const own = [{ charm: 'a', at: '09:00' }];
    const withOwn = status({ source: 'pack', pack: 'spring', every: 'times', times: own });
    assert.deepEqual(packBoxRequest(SPRING, '3h', true, withOwn), {
      source: 'pack',
      pack: 'spring',
      every: '3h',
      shuffle: true,
      times: own,
    });
  });
});

describe('timer status and times', () => {
  test('the status reply is read with defaults for odd fields', () => {
    assert.equal(readRotationStatus(null), null);
    assert.equal(readRotationStatus([]), null);
    assert.deepEqual(readRotationStatus({ paused: true, every: 'weekly', source: 7, times: [{ at: '8:00' }], nextChange: 'soon' }), {
      source: 'pack',
      pack: '',
      packName: '',
      times: [],
      members: 0,
      every: '1h',
      shuffle: false,
      paused: true,
      nextChange: null,
    });
  });

  test('the next change shows its time today and its weekday on another day', () => {
    const now = new Date(2026, 0, 5, 7, 0); // a Monday, local time
    const at = (day: number, hour: number) => new Date(2026, 0, day, hour, 0).getTime() / 1000;
    const plain = (text: string) => text.replace(/\s/g, ' ');
    assert.equal(plain(nextChangeText(at(5, 20), now, 'en')), '8:00 PM');
    assert.equal(plain(nextChangeText(at(6, 8), now, 'en')), 'Tue 8:00 AM');
    assert.equal(plain(nextChangeText(at(6, 8), now, 'en-GB')), 'Tue 08:00');
  });
});

describe('times of day', () => {
  test('read as the application reads them, and rows sort by the minute they name', () => {
    const cases: [string, number | null][] = [
      ['7:05', 425],
      [' 07:05 ', 425],
      ['+7:05', 425],
      ['07:+5', 425],
      ['23:59', 1439],
      ['24:00', null],
      ['7:5', null],
      ['007:05', null],
      ['-7:05', null],
      ['+:05', null],
      ['', null],
    ];
    for (const [text, minute] of cases) assert.equal(minuteOf(text), minute, text);
    assert.deepEqual(
      sortRows([
        { charm: 'a', at: '20:00' },
        { charm: 'b', at: 'soon' },
        { charm: 'c', at: '8:00' },
      ]).map((row) => row.charm),
      ['c', 'a', 'b'],
    );
  });
});
