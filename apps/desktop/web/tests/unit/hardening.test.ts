import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import {
  allowsContextMenu,
  blocksKey,
  isEditable,
  type KeyLike,
  type TargetLike,
} from '../../src/boot/hardening';

const input = (type: string, extra: Partial<TargetLike> = {}): TargetLike => ({
  tagName: 'INPUT',
  type,
  ...extra,
});

describe('context menu', () => {
  const cases: [string, TargetLike | null, boolean, boolean][] = [
    // name, target, text selected, allowed
    ['text input', input('text'), false, true],
    ['read-only text input', input('text', { readOnly: true }), false, true],
    ['disabled search input', input('search', { disabled: true }), false, true],
    ['password input', input('password'), false, true],
    ['read-only password input', input('password', { readOnly: true }), false, false],
    ['checkbox', input('checkbox'), false, false],
    ['range', input('range'), false, false],
    ['read-only text area', { tagName: 'TEXTAREA', readOnly: true }, false, true],
    ['editable content', { tagName: 'DIV', isContentEditable: true }, false, true],
    ['button', { tagName: 'BUTTON' }, false, false],
    ['button with text selected', { tagName: 'BUTTON' }, true, true],
    ['page background', { tagName: 'BODY' }, false, false],
    ['no target', null, false, false],
  ];
  for (const [name, target, selected, allowed] of cases) {
    test(`${name}: ${allowed ? 'allowed' : 'prevented'}`, () =>
      assert.equal(allowsContextMenu(target, selected), allowed));
  }
});

describe('keys', () => {
  const key = (name: string, mods: Partial<KeyLike> = {}): KeyLike => ({
    key: name,
    ctrlKey: false,
    metaKey: false,
    altKey: false,
    shiftKey: false,
    ...mods,
  });
  const cases: [string, KeyLike, boolean, boolean][] = [
    // name, key, target editable, prevented
    ['F5', key('F5'), false, true],
    ['F12 in a field', key('F12'), true, true],
    ['F1', key('F1'), false, false],
    ['browser back', key('BrowserBack'), false, true],
    ['Alt+Left', key('ArrowLeft', { altKey: true }), false, true],
    ['Alt+Home', key('Home', { altKey: true }), false, true],
    ['Left alone', key('ArrowLeft'), false, false],
    ['Ctrl+R', key('r', { ctrlKey: true }), false, true],
    ['Cmd+P', key('p', { metaKey: true }), false, true],
    ['Ctrl+Shift+R', key('R', { ctrlKey: true, shiftKey: true }), false, true],
    ['Ctrl+[', key('[', { ctrlKey: true }), false, true],
    ['Ctrl+Alt+R (AltGr)', key('r', { ctrlKey: true, altKey: true }), false, false],
    ['Ctrl+C copies', key('c', { ctrlKey: true }), true, false],
    ['Ctrl+A selects', key('a', { ctrlKey: true }), true, false],
    ['Ctrl+Shift+I', key('I', { ctrlKey: true, shiftKey: true }), false, true],
    ['Cmd+Shift+C', key('C', { metaKey: true, shiftKey: true }), false, true],
    ['Ctrl+Shift+Delete', key('Delete', { ctrlKey: true, shiftKey: true }), false, true],
    ['Ctrl+Alt+Shift+I', key('I', { ctrlKey: true, altKey: true, shiftKey: true }), false, true],
    ['Backspace on the page', key('Backspace'), false, true],
    ['Backspace in a field', key('Backspace'), true, false],
    ['Delete on the page', key('Delete'), false, false],
  ];
  for (const [name, event, editable, prevented] of cases) {
    test(`${name}: ${prevented ? 'prevented' : 'allowed'}`, () =>
      assert.equal(blocksKey(event, editable), prevented));
  }
});

describe('Backspace by target', () => {
  const backspace: KeyLike = { key: 'Backspace', ctrlKey: false, metaKey: false, altKey: false, shiftKey: false };
  const cases: [string, TargetLike | null, boolean][] = [
    ['password input', input('password'), false],
    ['number input', input('number'), false],
    ['read-only text input', input('text', { readOnly: true }), true],
    ['disabled text area', { tagName: 'TEXTAREA', disabled: true }, true],
    ['checkbox', input('checkbox'), true],
    ['editable content', { tagName: 'P', isContentEditable: true }, false],
    ['page background', { tagName: 'BODY' }, true],
  ];
  for (const [name, target, prevented] of cases) {
    test(`${name}: ${prevented ? 'prevented' : 'allowed'}`, () =>
      assert.equal(blocksKey(backspace, isEditable(target)), prevented));
  }
});
