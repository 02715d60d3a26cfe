import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import type { Preferences, SettingsSnapshot } from '../../src/app/types';
import { sendWaitingSaves, SettingsSaver } from '../../src/app/saver';

// A clock that only moves when the test says so.
class FakeClock {
  now = 0;
  private timers = new Map<number, { at: number; run: () => void }>();
  private next = 1;
  setTimeout = (run: () => void, ms: number) => {
    const id = this.next++;
    this.timers.set(id, { at: this.now + ms, run });
    return id;
  };
  clearTimeout = (id: unknown) => {
    this.timers.delete(id as number);
  };
  advance(ms: number) {
    this.now += ms;
    for (const [id, timer] of [...this.timers].sort((a, b) => a[1].at - b[1].at)) {
      if (timer.at <= this.now) {
        this.timers.delete(id);
        timer.run();
      }
    }
  }
}

const record = (change: Partial<Preferences>) => ({ sizeScale: 1.4, muted: false, ...change }) as Preferences;

function setUp() {
  const clock = new FakeClock();
  const sent: Preferences[] = [];
  const saver = new SettingsSaver<Preferences, SettingsSnapshot>((preferences) => {
    sent.push(preferences);
    return Promise.resolve({ preferences } as SettingsSnapshot);
  }, clock);
  return { clock, sent, saver };
}

const ignore = () => {};

describe('debounced saving', () => {
  test('a slider dragged over many steps is sent once, 250 ms after it rests', () => {
    const { clock, sent, saver } = setUp();
    for (const sizeScale of [1.45, 1.5, 1.55, 1.6, 2.0]) {
      saver.schedule(record({ sizeScale }), 250, ignore, ignore);
      clock.advance(100);
    }
    assert.equal(sent.length, 0);
    clock.advance(149);
    assert.equal(sent.length, 0);
    clock.advance(1);
    assert.deepEqual(sent, [record({ sizeScale: 2.0 })]);
  });

  test('a switch flipped while a slider save waits sends one record with both changes', () => {
    const { clock, sent, saver } = setUp();
    saver.schedule(record({ sizeScale: 2 }), 250, ignore, ignore);
    clock.advance(50);
    saver.schedule(record({ sizeScale: 2, muted: true }), 0, ignore, ignore);
    clock.advance(0);
    clock.advance(500);
    assert.deepEqual(sent, [record({ sizeScale: 2, muted: true })]);
  });

  test('flush sends a waiting save at once and settles after its reply', async () => {
    const { sent, saver } = setUp();
    let replied: SettingsSnapshot | null = null;
    saver.schedule(record({ sizeScale: 1.8 }), 250, (reply) => (replied = reply), ignore);
    await saver.flush();
    assert.equal(sent.length, 1);
    assert.deepEqual(replied, { preferences: record({ sizeScale: 1.8 }) });
    assert.equal(saver.hasPending(), false);
  });

  test('cancel drops the waiting save', () => {
    const { clock, sent, saver } = setUp();
    saver.schedule(record({ sizeScale: 1.8 }), 250, ignore, ignore);
    saver.cancel();
    clock.advance(1000);
    assert.equal(sent.length, 0);
  });

  test('a failed save reports the error text', async () => {
    const clock = new FakeClock();
    const saver = new SettingsSaver<Preferences, SettingsSnapshot>(() => Promise.reject('disk full'), clock);
    let failure = '';
    saver.schedule(record({}), 0, ignore, (error) => (failure = error));
    await saver.flush();
    assert.equal(failure, 'disk full');
  });

  test('leaving the window sends every waiting save, and only those', () => {
    const first = setUp();
    const second = setUp();
    const third = setUp();
    first.saver.schedule(record({ sizeScale: 1.8 }), 600, ignore, ignore);
    second.saver.schedule(record({ muted: true }), 600, ignore, ignore);
    third.saver.schedule(record({ sizeScale: 3 }), 600, ignore, ignore);
    third.saver.cancel();
    sendWaitingSaves();
    assert.deepEqual(first.sent, [record({ sizeScale: 1.8 })]);
    assert.deepEqual(second.sent, [record({ muted: true })]);
    assert.deepEqual(third.sent, []);
    // Sent once: neither the pause running out nor a second leaving sends it again.
    first.clock.advance(1000);
    sendWaitingSaves();
    assert.equal(first.sent.length, 1);
  });
});
