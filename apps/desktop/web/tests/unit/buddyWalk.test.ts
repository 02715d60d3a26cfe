import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import {
  bubbleBottom,
  type BuddyVisit,
  clipFor,
  frameIndex,
  leaveAfterReplyMillis,
  readingMillis,
  readVisit,
  spriteBox,
  type VisitClip,
} from '../../src/buddy/walkLogic';

const clip = (over: Partial<VisitClip> = {}): VisitClip => ({
  url: 'data:image/png;base64,AA==',
  frames: 6,
  columns: 4,
  fps: 10,
  width: 32,
  height: 48,
  bottom: 2,
  ...over,
});

const visit = (over: Partial<BuddyVisit> = {}): BuddyVisit => ({
  serial: 1,
  image: '',
  character: null,
  buddyName: 'Buddy',
  height: 128,
  text: 'Hi! 👋',
  done: null,
  later: null,
  wait: 60,
  laterChoices: [],
  here: false,
  ...over,
});

describe('reading the visit', () => {
  test('keeps what the application sends and drops broken parts', () => {
    const read = readVisit({
      serial: 3,
      image: 5,
      character: { walk: clip(), talk: clip(), happy: clip() },
      buddyName: 'Sam',
      height: 200,
      text: '<b>hi</b>',
      done: 'Done ✓',
      later: null,
      wait: 60,
      laterChoices: [{ minutes: 5, label: '5 min' }, { minutes: '15', label: 'x' }],
      here: true,
    });
    assert.deepEqual(read, {
      serial: 3,
      image: '',
      character: null, // a clip is missing: the picture walks instead
      buddyName: 'Sam',
      height: 200,
      text: '<b>hi</b>',
      done: 'Done ✓',
      later: null,
      wait: 60,
      laterChoices: [{ minutes: 5, label: '5 min' }],
      here: true,
    });
    assert.equal(readVisit(null), null);
    assert.equal(readVisit({ text: 'no serial' }), null);
  });
});

describe('timings', () => {
  test('a visit without buttons stays 5.5 s, longer for long texts', () => {
    assert.equal(readingMillis('x'.repeat(40)), 5500);
    assert.equal(readingMillis('x'.repeat(100)), 7500);
    assert.equal(readingMillis('💧'), 5500); // two code units
  });
  test('the buddy leaves sooner after an empty reply', () => {
    assert.equal(leaveAfterReplyMillis(''), 300);
    assert.equal(leaveAfterReplyMillis('Okay'), 2600);
  });
});

describe('sprites', () => {
  test('looping clips wrap and poses hold their last frame', () => {
    assert.equal(frameIndex(clip(), 0.75, true), 1); // frame 7 of 6
    assert.equal(frameIndex(clip(), 0.75, false), 5);
    assert.equal(frameIndex(clip(), 0.05, true), 0);
  });
  test('the frame picks its column and row of the sheet', () => {
    const box = spriteBox(clip(), clip({ bottom: 0 }), 2, 5);
    assert.deepEqual(box, {
      width: 64,
      height: 96,
      marginBottom: 4,
      sheetWidth: 256,
      sheetHeight: 192,
      x: -64,
      y: -96,
    });
  });
  test('walking shows the walk clip, then the pose or the talk', () => {
    assert.equal(clipFor(true, 'happy'), 'walk');
    assert.equal(clipFor(false, 'wave'), 'wave');
    assert.equal(clipFor(false, null), 'talk');
  });
  test('the bubble sits 20 px over the taller of the clip and the height', () => {
    assert.equal(bubbleBottom(visit(), 'talk'), 148);
    const tall = { walk: clip(), talk: clip({ height: 96 }), happy: clip(), wave: clip() };
    // scale 128 / 48; (96 + 2 − 2) × scale = 256
    assert.equal(bubbleBottom(visit({ character: tall }), 'talk'), 276);
    assert.equal(bubbleBottom(visit({ character: tall }), 'walk'), 148);
  });
});
