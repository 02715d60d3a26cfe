import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import type { Browser } from 'playwright-core';

import { drawnBox, laidOutBox, launchBrowser, openWindow, type Script, settledBoxes } from './harness';

let browser: Browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

const WALKER = { width: 340, height: 440 };

const svg = (body: string, w: number, h: number) =>
  'data:image/svg+xml;base64,' +
  Buffer.from(`<svg xmlns="http://www.w3.org/2000/svg" width="${w}" height="${h}">${body}</svg>`).toString('base64');

const STAR = svg('<polygon points="50,5 61,38 95,38 67,58 78,92 50,72 22,92 33,58 5,38 39,38" fill="#f5b301"/>', 100, 100);

// A sheet of four 32 × 48 frames in a row, each a figure in its own colour.
function sheet(colour: string) {
  const frames = [0, 1, 2, 3]
    .map((i) => `<rect x="${i * 32 + 8}" y="${6 + (i % 2) * 2}" width="16" height="40" rx="8" fill="${colour}"/>`)
    .join('');
  return svg(frames, 128, 48);
}
const clip = (colour: string) => ({ url: sheet(colour), frames: 4, columns: 4, fps: 8, width: 32, height: 48, bottom: 0 });
const CHARACTER = { walk: clip('#4a90d9'), talk: clip('#2e7d32'), happy: clip('#f39c12'), wave: clip('#8e44ad') };

function visit(more: Record<string, unknown> = {}) {
  return {
    serial: 1,
    image: STAR,
    character: null,
    buddyName: 'Buddy',
    height: 128,
    text: 'x'.repeat(40),
    done: null,
    later: null,
    wait: 60,
    laterChoices: [],
    here: false,
    ...more,
  };
}

const REMINDER = {
  text: 'Hey, did you drink water? 💧',
  done: 'Done 💧',
  later: 'Later…',
  laterChoices: [
    { minutes: 5, label: '5 min' },
    { minutes: 15, label: '15 min' },
    { minutes: 30, label: '30 min' },
    { minutes: 60, label: '1 hour' },
  ],
};

async function openWalker(script: Script = {}) {
  const w = await openWindow(browser, 'buddy-walk', script, { viewport: WALKER, clock: true });
  await w.waitForCalls('buddy_current', 1);
  // Time moves only when a test moves it.
  await w.pauseIn(1000);
  return w;
}

describe('buddy walker', () => {
  test('a greeting waits for its own arrival, then stays its reading time and leaves', async () => {
    for (const [length, stays] of [
      [40, 5_500],
      [100, 7_500],
    ] as const) {
      const w = await openWalker();
      assert.ok(await w.page.evaluate(() => document.documentElement.classList.contains('buddy-page')));
      await w.emit('buddy-visit', visit({ text: 'x'.repeat(length) }));
      await w.page.locator('.buddy-picture').waitFor();
      assert.equal(await w.page.locator('.buddy-bubble').count(), 0);
      await w.emit('buddy-arrived', 2); // another visit's arrival
      assert.equal(await w.page.locator('.buddy-bubble').count(), 0);
      await w.emit('buddy-arrived', 1);
      await w.page.locator('.buddy-bubble').waitFor();
      assert.equal(await w.page.locator('.buddy-button').count(), 0);
      await w.page.clock.runFor(stays - 100);
      assert.equal((await w.calls('buddy_leave')).length, 0, `${length}`);
      await w.page.clock.runFor(200);
      assert.deepEqual((await w.waitForCalls('buddy_leave', 1))[0]!.args, { serial: 1 });
      assert.equal(await w.page.locator('.buddy-bubble').count(), 0);
      await w.context.close();
    }
  });

  test('the star walks in with its picture shown as given', async () => {
    const w = await openWalker();
    await w.emit('buddy-visit', visit({ text: '<b>not bold</b>', here: true }));
    await w.page.locator('.buddy-bubble').waitFor();
    assert.equal(await w.page.locator('.buddy-bubble__text').textContent(), '<b>not bold</b>');
    assert.equal(await w.page.locator('.buddy-bubble b').count(), 0);
    await w.emit('buddy-visit', visit({ serial: 2 }));
    await w.page.locator('.buddy-picture--walking').waitFor();
    await w.screenshot('buddy-star-walking-in');
    await w.context.close();
  });

  test('the window covers the bubble with its tail and the figure with the reach of its step and hop', async () => {
    const w = await openWindow(browser, 'buddy-walk', { buddyVisit: visit({ ...REMINDER, here: true }) }, { viewport: WALKER });
    const bubble = w.page.locator('.buddy-bubble');
    await bubble.waitFor();
    await w.page.locator('.buddy-picture__img').evaluate((img) => (img as HTMLImageElement).decode());
    // The tail and the picture are turned or lifted by their animations:
    // their boxes are as laid out, widened by that reach.
    const want = [
      { ...(await drawnBox(bubble)), radii: [16, 16, 16, 16] },
      await laidOutBox(w.page.locator('.buddy-bubble__tail'), 3),
      await laidOutBox(w.page.locator('.buddy-picture'), 32),
    ];
    assert.deepEqual(await settledBoxes(w, want), want);
    await w.context.close();
  });

  test('an unanswered visit times out after its wait, restarted when the choices open', async () => {
    const w = await openWalker({ buddyVisit: visit({ ...REMINDER, here: true }) });
    // Opened mid-visit: the bubble is there at once.
    await w.page.locator('.buddy-button--done').waitFor();
    await w.page.clock.runFor(50_000);
    await w.page.locator('.buddy-button--later').click();
    assert.deepEqual(await w.page.locator('.buddy-button--choice').allTextContents(), [
      '5 min',
      '15 min',
      '30 min',
      '1 hour',
    ]);
    await w.screenshot('buddy-choices-open');
    await w.page.clock.runFor(59_000);
    assert.equal((await w.calls('buddy_answer')).length, 0);
    await w.page.clock.runFor(1_100);
    assert.deepEqual((await w.waitForCalls('buddy_answer', 1))[0]!.args, { serial: 1, answer: 'timeout' });
    await w.context.close();
  });

  test('an answer shows the reply, then the buddy leaves; an empty reply leaves sooner', async () => {
    const w = await openWalker({
      buddyVisit: visit({ ...REMINDER, here: true, character: CHARACTER, height: 200 }),
      buddyReplies: { 'later:30': "Okay, I'll be back in 30 minutes 👋" },
    });
    await w.page.locator('.sprite').waitFor();
    await w.screenshot('buddy-character-standing');
    await w.page.locator('.buddy-button--later').click();
    await w.page.locator('.buddy-button--choice', { hasText: '30 min' }).click();
    assert.deepEqual((await w.waitForCalls('buddy_answer', 1))[0]!.args, { serial: 1, answer: 'later:30' });
    await w.page.locator('.buddy-bubble--reply').waitFor();
    assert.equal(await w.page.locator('.buddy-bubble__text').textContent(), "Okay, I'll be back in 30 minutes 👋");
    assert.equal(await w.page.locator('.buddy-button').count(), 0);
    await w.screenshot('buddy-reply');
    await w.page.clock.runFor(2_500);
    assert.equal((await w.calls('buddy_leave')).length, 0);
    await w.page.clock.runFor(200);
    await w.waitForCalls('buddy_leave', 1);
    await w.context.close();

    const quiet = await openWalker({ buddyVisit: visit({ ...REMINDER, here: true }) });
    await quiet.page.locator('.buddy-button--done').click();
    await quiet.waitForCalls('buddy_answer', 1);
    await quiet.page.clock.runFor(350);
    await quiet.waitForCalls('buddy_leave', 1);
    assert.equal(await quiet.page.locator('.buddy-bubble').count(), 0);
    await quiet.context.close();
  });

  test('a character arriving walks with its walk clip', async () => {
    const w = await openWalker();
    await w.emit('buddy-visit', visit({ character: CHARACTER, height: 200, buddyName: 'Sam' }));
    await w.page.locator('.sprite').waitFor();
    assert.equal(await w.page.locator('[data-walking="yes"]').count(), 1);
    await w.screenshot('buddy-character-arriving');
    await w.emit('buddy-arrived', 1);
    await w.page.locator('.buddy-bubble__name', { hasText: 'Sam' }).waitFor();
    await w.context.close();
  });
});
