import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import type { Preferences } from '../../src/app/types';
import {
  breezeWordKey,
  displayAccelerator,
  motionReduced,
  parseAlarmTime,
  type RecorderKey,
  recordKey,
  sizeLabel,
} from '../../src/settings/logic';

const SIZES = [
  { key: 'small', label: 'Small' },
  { key: 'medium', label: 'Medium' },
  { key: 'large', label: 'Large' },
  { key: 'extra-large', label: 'Extra large' },
];

describe('size label', () => {
  const cases: [number, string][] = [
    [1, 'Small'],
    [1.2, 'Small'], // halfway between small and medium: the smaller wins
    [1.25, 'Medium'],
    [1.55, 'Medium'],
    [1.65, 'Large'],
    [2.0, 'Large'],
    [2.05, 'Large'], // halfway between large and extra large
    [2.1, 'Extra large'],
    [2.6, 'Extra large'],
  ];
  for (const [value, label] of cases) {
    test(`${value} reads ${label}`, () => assert.equal(sizeLabel(value, SIZES), label));
  }
  test('no labels in the reply gives an empty label', () => {
    assert.equal(sizeLabel(2, undefined), '');
    assert.equal(sizeLabel(2.3, SIZES.slice(0, 2)), '');
  });
});

describe('breeze word', () => {
  const cases: [number, string][] = [
    [0, 'settings.breezeStill'],
    [0.1, 'settings.breezeGentle'],
    [0.6, 'settings.breezeGentle'],
    [0.7, 'settings.breezeNatural'],
    [1.3, 'settings.breezeNatural'],
    [1.4, 'settings.breezeLively'],
    [2, 'settings.breezeLively'],
  ];
  for (const [value, key] of cases) {
    test(`${value} is ${key}`, () => assert.equal(breezeWordKey(value), key));
  }
});

describe('reduced motion on screen', () => {
  const cases: [Preferences['motion'], boolean, boolean][] = [
    ['reduced', false, true],
    ['system', true, true],
    ['system', false, false],
    ['full', true, false],
  ];
  for (const [motion, system, reduced] of cases) {
    test(`${motion} with the system ${system ? 'reducing' : 'animating'}`, () =>
      assert.equal(motionReduced({ motion } as Preferences, system), reduced));
  }
});

describe('shortcut recorder keys', () => {
  const press = (code: string, mods: Partial<RecorderKey> = {}, key = code): RecorderKey => ({
    key,
    code,
    ctrlKey: false,
    metaKey: false,
    altKey: false,
    shiftKey: false,
    ...mods,
  });
  const cases: [string, RecorderKey, ReturnType<typeof recordKey>][] = [
    [
      'Command, Option and H',
      press('KeyH', { metaKey: true, altKey: true }, '˙'),
      { kind: 'set', accelerator: 'CommandOrControl+Alt+H' },
    ],
    [
      'Control, Shift and 1',
      press('Digit1', { ctrlKey: true, shiftKey: true }, '!'),
      { kind: 'set', accelerator: 'CommandOrControl+Shift+1' },
    ],
    ['Option and F5', press('F5', { altKey: true }), { kind: 'set', accelerator: 'Alt+F5' }],
    [
      'Control and the left arrow',
      press('ArrowLeft', { ctrlKey: true }),
      { kind: 'set', accelerator: 'CommandOrControl+Left' },
    ],
    [
      'Control, Option, Shift and Page Down',
      press('PageDown', { ctrlKey: true, altKey: true, shiftKey: true }),
      { kind: 'set', accelerator: 'CommandOrControl+Alt+Shift+PageDown' },
    ],
    ['Control and Space', press('Space', { ctrlKey: true }, ' '), { kind: 'set', accelerator: 'CommandOrControl+Space' }],
    ['H alone', press('KeyH', {}, 'h'), { kind: 'ignore' }],
    ['Shift and H', press('KeyH', { shiftKey: true }, 'H'), { kind: 'ignore' }],
    ['Option alone', press('AltLeft', { altKey: true }, 'Alt'), { kind: 'ignore' }],
    ['Control and Enter', press('Enter', { ctrlKey: true }), { kind: 'ignore' }],
    ['Control and F13', press('F13', { ctrlKey: true }), { kind: 'ignore' }],
    ['Control and a key pad digit', press('Numpad1', { ctrlKey: true }, '1'), { kind: 'ignore' }],
    ['Escape', press('Escape', { ctrlKey: true }), { kind: 'cancel' }],
    ['Backspace', press('Backspace'), { kind: 'clear' }],
    ['Delete', press('Delete', { altKey: true }), { kind: 'clear' }],
  ];
  for (const [name, event, outcome] of cases) {
    test(name, () => assert.deepEqual(recordKey(event), outcome));
  }
});

describe('shortcut display', () => {
  const cases: [string, boolean, string | null][] = [
    ['CommandOrControl+Alt+H', true, '⌘ ⌥ H'],
    ['CommandOrControl+Alt+H', false, 'Ctrl + Alt + H'],
    ['CommandOrControl+Shift+Left', true, '⌘ ⇧ ←'],
    ['CommandOrControl+Alt+Right', false, 'Ctrl + Alt + →'],
    ['Alt+Up', false, 'Alt + ↑'],
    ['', true, null],
    ['   ', false, null],
  ];
  for (const [accelerator, mac, shown] of cases) {
    test(`${JSON.stringify(accelerator)} on ${mac ? 'a Mac' : 'Linux'}`, () =>
      assert.equal(displayAccelerator(accelerator, mac), shown));
  }
});

describe('alarm time field', () => {
  const cases: [string, string | null][] = [
    ['07:00', '07:00'],
    ['7:05', '07:05'],
    ['23:59', '23:59'],
    ['', null],
    ['7:5', null],
    ['24:00', null],
    ['12:60', null],
    ['12', null],
    ['ab:cd', null],
  ];
  for (const [text, time] of cases) {
    test(`${JSON.stringify(text)} gives ${time}`, () => assert.equal(parseAlarmTime(text), time));
  }
});
