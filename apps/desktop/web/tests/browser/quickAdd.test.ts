import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import type { Browser } from 'playwright-core';

import { drawnBox, launchBrowser, openWindow, type Script, settledBoxes } from './harness';

let browser: Browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

const BOX = { width: 600, height: 470 };
const ZONE = 'Asia/Kolkata';
// Thursday 28 May 2026 in Kolkata (UTC+5:30).
const kolkata = (hour: number, minute: number) => Date.UTC(2026, 4, 28, hour, minute) - 330 * 60_000;

async function openBox(time = kolkata(10, 15), script: Script = {}) {
  const w = await openWindow(browser, 'quick-add', script, { viewport: BOX, time, timezoneId: ZONE });
  await w.page.locator('.quick-add__card').waitFor();
  // Time moves only when a test moves it.
  await w.pauseIn(1000);
  await w.page.clock.runFor(50);
  return w;
}

const hint = (w: Awaited<ReturnType<typeof openBox>>) => w.page.locator('.quick-add__hint').innerText();
const closes = async (w: Awaited<ReturnType<typeof openBox>>) =>
  [(await w.calls('quick_add_close')).length, (await w.calls('plugin:window|hide')).length];

// The page's clock stands still, so this polls from here: the latest size
// the view asked for once its height passes the test.
async function sizeWhere(w: Awaited<ReturnType<typeof openBox>>, wanted: (height: number) => boolean) {
  const deadline = Date.now() + 5000;
  for (;;) {
    const last = (await w.calls('plugin:window|set_size')).at(-1)?.args as { width: number; height: number } | undefined;
    if (last && wanted(last.height)) return last;
    assert.ok(Date.now() < deadline, 'no such window size');
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

describe('quick-add box', () => {
  test('starts at the next whole hour: at 23:30 that is midnight, tomorrow', async () => {
    const w = await openBox(kolkata(23, 30));
    assert.ok(await w.page.evaluate(() => document.documentElement.classList.contains('quick-page')));
    assert.equal(await w.page.locator('#reminder-1-at').inputValue(), '00:00');
    assert.equal(await w.page.locator('#reminder-1-date').inputValue(), '2026-05-29');
    assert.equal(await w.page.locator('#reminder-1-days').inputValue(), 'once');
    assert.equal(await hint(w), '0:00 · Tomorrow');
    // The text field has the focus, so typing goes straight in.
    assert.equal(await w.page.evaluate(() => document.activeElement?.id), 'reminder-1-text');
    await w.screenshot('quick-add');
    assert.deepEqual(w.errors, []);
    await w.context.close();
  });

  test('the summary follows the reminder: days, event, repeat and early', async () => {
    const w = await openBox();
    const cases: Array<[() => Promise<unknown>, string]> = [
      [() => w.page.locator('#reminder-1-at').fill('16:45'), '16:45 · Today'],
      [() => w.page.locator('#reminder-1-kind').selectOption('event'), '16:45 · 📅 Today'],
      [() => w.page.locator('#reminder-1-days').selectOption('weekdays'), '16:45 · 📅 Weekdays'],
      [() => w.page.locator('#reminder-1-repeat').selectOption('90'), '16:45 · 📅 Weekdays · every 1.5 h until 18:00'],
      [() => w.page.locator('#reminder-1-repeat').selectOption('30'), '16:45 · 📅 Weekdays · every 30 min until 18:00'],
      [() => w.page.locator('#reminder-1-early').selectOption('15'), '16:45 · 📅 Weekdays · every 30 min until 18:00 · 15 min before'],
      [() => w.page.locator('#reminder-1-days').selectOption('choose'), '16:45 · 📅 Mon, Wed, Fri · every 30 min until 18:00 · 15 min before'],
    ];
    for (const [act, expected] of cases) {
      await act();
      assert.equal(await hint(w), expected);
    }
    await w.context.close();
  });

  test('the summary and an Enter follow the time as it is typed, before the field is left', async () => {
    const w = await openBox();
    await w.page.locator('#reminder-1-text').fill('Stretch');
    // What an engine that tells the change only on leaving the field sends
    // while the time is typed.
    const time = w.page.locator('#reminder-1-at');
    await time.evaluate((input: HTMLInputElement) => {
      input.value = '16:45';
      input.dispatchEvent(new Event('input', { bubbles: true }));
    });
    assert.equal(await hint(w), '16:45 · Today');
    await time.press('Enter');
    await w.page.locator('.quick-add__added').waitFor();
    const [saved] = await w.calls('quick_add_save');
    assert.equal((saved.args!.own as { at: string }).at, '16:45');
    await w.context.close();
  });

  test('the window grows with the card when the day chips appear', async () => {
    const w = await openBox();
    const first = await sizeWhere(w, (height) => height > 0);
    const card = await w.page.locator('.quick-add__card').boundingBox();
    assert.deepEqual(first, { width: 600, height: Math.ceil(card!.height) + 40 });
    // Every day has no date field; the chips come in below the days.
    await w.page.locator('#reminder-1-days').selectOption('daily');
    const daily = await sizeWhere(w, (height) => height < first.height);
    await w.page.locator('#reminder-1-days').selectOption('choose');
    const grown = await sizeWhere(w, (height) => height > daily.height);
    const taller = await w.page.locator('.quick-add__card').boundingBox();
    assert.deepEqual(grown, { width: 600, height: Math.ceil(taller!.height) + 40 });
    await w.context.close();
  });

  test('a blank text never reaches the application', async () => {
    const w = await openBox();
    await w.page.locator('#reminder-1-text').fill('   ');
    await w.page.keyboard.press('Enter');
    assert.equal(await hint(w), 'Type what to remind you about, and when.');
    assert.deepEqual(await w.calls('quick_add_save'), []);
    await w.page.clock.runFor(50);
    assert.equal(await w.page.evaluate(() => document.activeElement?.id), 'reminder-1-text');
    await w.context.close();
  });

  test('an add shows the added card, holds off the blur, and closes 1.2 s later', async () => {
    const w = await openBox(kolkata(23, 30), { buddy: { settings: { own: [] } } });
    await w.page.locator('#reminder-1-text').fill('  Call Amma  ');
    await w.page.keyboard.press('Enter');
    await w.page.locator('.quick-add__added').waitFor();
    const [saved] = await w.calls('quick_add_save');
    assert.deepEqual(saved.args, {
      own: { on: true, text: 'Call Amma', at: '00:00', days: 'once', date: '2026-05-29', kind: 'task' },
    });
    assert.equal(await w.page.locator('.quick-add__added strong').innerText(), 'Added! Your buddy will remind you.');
    assert.equal(await w.page.locator('.quick-add__added-line').innerText(), 'Call Amma · 0:00 · Tomorrow');
    // A second Enter and a lost focus change nothing while it shows.
    await w.page.keyboard.press('Enter');
    await w.emit('window-blur', null);
    await w.page.clock.runFor(1100);
    assert.deepEqual(await closes(w), [0, 0]);
    assert.equal((await w.calls('quick_add_save')).length, 1);
    await w.page.clock.runFor(150);
    assert.deepEqual(await closes(w), [1, 1]);
    // The next opening starts afresh.
    await w.emit('quick-add-open', null);
    await w.page.locator('#reminder-1-text').waitFor();
    assert.equal(await w.page.locator('#reminder-1-text').inputValue(), '');
    await w.context.close();
  });

  test('Escape during the added card closes at once', async () => {
    const w = await openBox();
    await w.page.locator('#reminder-1-text').fill('Stretch');
    await w.page.getByRole('button', { name: 'Add reminder' }).click();
    await w.page.locator('.quick-add__added').waitFor();
    await w.page.keyboard.press('Escape');
    assert.deepEqual(await closes(w), [1, 1]);
    await w.page.clock.runFor(2000);
    assert.deepEqual(await closes(w), [1, 1]);
    await w.context.close();
  });

  test('a refusal is worded in the hint and the reminder stays', async () => {
    const cases: Array<[string, string]> = [
      ['too_many', 'Up to 10 of your own reminders.'],
      ['bad_until', 'A repeat must end after its first time.'],
      ['the event loop is not running any more', 'the event loop is not running any more'],
    ];
    for (const [code, text] of cases) {
      const w = await openBox(kolkata(10, 15), { failures: { quick_add_save: code } });
      await w.page.locator('#reminder-1-text').fill('Eleventh');
      await w.page.keyboard.press('Enter');
      await w.page.locator('.quick-add__hint--error').waitFor();
      assert.equal(await hint(w), text);
      assert.equal(await w.page.locator('#reminder-1-text').inputValue(), 'Eleventh');
      // A change clears the error; the box can try again.
      await w.setFailure('quick_add_save', null);
      await w.page.locator('#reminder-1-at').fill('12:00');
      assert.equal(await hint(w), '12:00 · Today');
      await w.page.keyboard.press('Enter');
      await w.page.locator('.quick-add__added').waitFor();
      await w.context.close();
    }
  });

  test('Escape, a press outside the card, a lost focus and Cancel close; More options hands over', async () => {
    const closers: Array<[string, (w: Awaited<ReturnType<typeof openBox>>) => Promise<unknown>]> = [
      ['Escape', (w) => w.page.keyboard.press('Escape')],
      ['outside', (w) => w.page.mouse.click(5, 460)],
      ['blur', (w) => w.emit('window-blur', null)],
      ['Cancel', (w) => w.page.getByRole('button', { name: 'Cancel' }).click()],
    ];
    for (const [what, act] of closers) {
      const w = await openBox();
      await w.page.locator('#reminder-1-text').click();
      assert.deepEqual(await closes(w), [0, 0], what);
      await act(w);
      assert.deepEqual(await closes(w), [1, 1], what);
      await w.context.close();
    }
    const w = await openBox();
    await w.page.getByRole('button', { name: 'More options' }).click();
    assert.equal((await w.calls('quick_add_more')).length, 1);
    await w.context.close();
  });

  test('the window covers the card alone', async () => {
    const w = await openWindow(browser, 'quick-add', {}, { viewport: BOX });
    const card = w.page.locator('.quick-add__card');
    await card.waitFor();
    const radius = await card.evaluate((e) => Math.round(Number.parseFloat(getComputedStyle(e).borderTopLeftRadius)));
    assert.ok(radius > 0);
    const want = [{ ...(await drawnBox(card)), radii: [radius, radius, radius, radius] }];
    assert.deepEqual(await settledBoxes(w, want), want);
    await w.context.close();
  });
});
