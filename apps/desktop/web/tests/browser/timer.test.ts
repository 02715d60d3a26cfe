import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import type { Browser, Page } from 'playwright-core';

import { catalogue, PACKS } from './catalogue';
import { launchBrowser, openWindow, type Script } from './harness';

let browser: Browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

const ALL_ON = { fun: true, greetings: true, buddy: true, scoreboard: true, create: true, timer: true };

// The starter pack with a time table: clover from 08:00, horseshoe from 20:00.
const TIMED_PACKS = PACKS.map((pack) =>
  pack.id === 'starter'
    ? {
        ...pack,
        times: [
          { charm: 'horseshoe', at: '20:00' },
          { charm: 'clover', at: '8:00' },
        ],
      }
    : pack,
);

function timerScript(extra: Script = {}, favorites = ['clover']): Script {
  return { features: ALL_ON, catalogue: catalogue({ packs: TIMED_PACKS, favorites }), ...extra };
}

async function openTimer(script: Script, options = {}) {
  const w = await openWindow(browser, 'timer', script, options);
  await w.page.locator('[data-page="timer"] .timer-sources').waitFor();
  return w;
}

async function requests(w: { calls(cmd?: string): Promise<{ args: Record<string, unknown> | undefined }[]> }) {
  return (await w.calls('rotation_start')).map((call) => call.args?.request);
}

function every(page: Page) {
  return page.getByRole('combobox', { name: 'Change' });
}

function shuffle(page: Page) {
  return page.getByRole('checkbox', { name: 'Shuffle' });
}

async function rowTimes(page: Page): Promise<string[]> {
  return page.locator('.timer-row .time-field').evaluateAll((fields) => fields.map((f) => (f as HTMLInputElement).value));
}

async function rowCharms(page: Page): Promise<string[]> {
  return page.locator('.timer-row select').evaluateAll((fields) => fields.map((f) => (f as HTMLSelectElement).value));
}

describe('timer page', () => {
  test('starts with favourites every hour, needs two charms, and starts a timer', async () => {
    const w = await openTimer(timerScript());
    const page = w.page;
    await page.getByRole('heading', { name: 'Charm timer' }).waitFor();
    assert.equal(await page.getByRole('radio', { name: /My favourites/ }).isChecked(), true);
    assert.equal(await every(page).inputValue(), '1h');
    assert.equal(await shuffle(page).isChecked(), false);
    assert.equal(await page.locator('.timer-row').count(), 0);
    assert.equal(
      await page.locator('.timer-source[data-source="favorites"] .timer-source__note').textContent(),
      'The charms you marked with the heart · 1 charm',
    );
    await page.getByText('Needs at least two charms.').waitFor();
    const start = page.getByRole('button', { name: 'Start', exact: true });
    assert.equal(await start.isDisabled(), true);
    await w.screenshot('timer-page');

    await page.getByRole('radio', { name: /All my charms/ }).check();
    assert.equal(await page.getByText('Needs at least two charms.').count(), 0);
    await start.click();
    await page.getByText('Your charm will now change by itself.').waitFor();
    await page.getByText('Changing your charm now: All my charms').waitFor();
    assert.deepEqual(await requests(w), [{ source: 'allMine', every: '1h', shuffle: false, times: [] }]);
    // The running timer's form is what it runs: nothing to save.
    assert.equal(await page.getByRole('button', { name: 'Save changes' }).count(), 0);
    assert.equal(await page.locator('.timer-running .timer-badge').textContent(), 'Changing your charm');
    await w.screenshot('timer-running');
    assert.deepEqual(w.errors, []);
    await w.context.close();
  });

  test('the shuffle box is cleared and disabled for set times and comes back after', async () => {
    const w = await openTimer(timerScript({}, ['clover', 'horseshoe']));
    const page = w.page;
    await shuffle(page).check();
    await every(page).selectOption('times');
    assert.equal(await shuffle(page).isChecked(), false);
    assert.equal(await shuffle(page).isDisabled(), true);
    await page.getByText('Add a time and choose the charm to show from then on.').waitFor();
    await every(page).selectOption('1h');
    assert.equal(await shuffle(page).isChecked(), true);
    assert.equal(await shuffle(page).isDisabled(), false);

    await every(page).selectOption('times');
    await page.getByRole('button', { name: '+ Add a time' }).click();
    assert.deepEqual(await rowTimes(page), ['08:00']);
    assert.deepEqual(await rowCharms(page), ['clover']);
    await page.getByRole('button', { name: 'Start', exact: true }).click();
    await page.getByText('Changing your charm now: My favourites').waitFor();
    assert.deepEqual(await requests(w), [
      { source: 'favorites', every: 'times', shuffle: false, times: [{ charm: 'clover', at: '08:00' }] },
    ]);
    await w.context.close();
  });

  test('a pack\'s own table shows until the page has rows of its own', async () => {
    const w = await openTimer(timerScript());
    const page = w.page;
    await page.getByRole('radio', { name: /A pack/ }).check();
    const choosePack = page.getByRole('combobox', { name: 'Choose a pack' });
    assert.deepEqual(await choosePack.locator('option').allTextContents(), ['Festival lights', 'Starter pack']);
    await choosePack.selectOption({ label: 'Starter pack' });
    await page.locator('.timer-pack .timer-count').getByText('3 charms').waitFor();
    await every(page).selectOption('times');
    // In order of the day, as the pack wrote them.
    assert.deepEqual(await rowTimes(page), ['8:00', '20:00']);
    assert.deepEqual(await rowCharms(page), ['clover', 'horseshoe']);
    const usePack = page.getByRole('button', { name: "Use the pack's times" });
    assert.equal(await usePack.count(), 0);

    // Editing one row makes every shown row the page's own.
    await page.getByRole('textbox', { name: 'Time' }).nth(0).fill('09:00');
    await usePack.waitFor();
    await usePack.click();
    assert.deepEqual(await rowTimes(page), ['8:00', '20:00']);
    assert.equal(await usePack.count(), 0);
    await w.screenshot('timer-times');

    await page.getByRole('button', { name: 'Start', exact: true }).click();
    await page.getByText('Changing your charm now: Starter pack').waitFor();
    assert.deepEqual((await requests(w))[0], { source: 'pack', pack: 'starter', every: 'times', shuffle: false, times: [] });
    // Running on the pack's table, the form holds nothing new.
    assert.equal(await page.getByRole('button', { name: 'Save changes' }).count(), 0);
    assert.equal(await page.getByRole('button', { name: 'Next charm now' }).count(), 0);

    await page.getByRole('textbox', { name: 'Time' }).nth(0).fill('07:15');
    await page.getByRole('textbox', { name: 'Time' }).nth(0).blur();
    await page.getByRole('button', { name: 'Save changes' }).click();
    await w.waitForCalls('rotation_start', 2);
    assert.deepEqual((await requests(w))[1], {
      source: 'pack',
      pack: 'starter',
      every: 'times',
      shuffle: false,
      times: [
        { charm: 'clover', at: '07:15' },
        { charm: 'horseshoe', at: '20:00' },
      ],
    });
    await w.context.close();
  });

  test('rows stop at 96, and a row after 23:30 comes at 00:30', async () => {
    const times = Array.from({ length: 95 }, (_, i) => ({
      charm: i % 2 === 0 ? 'clover' : 'horseshoe',
      at: `${String(Math.floor(i / 4)).padStart(2, '0')}:${String((i % 4) * 15).padStart(2, '0')}`,
    }));
    const w = await openTimer(
      timerScript({ rotation: { paused: false, every: 'times', times } }, ['clover', 'horseshoe']),
    );
    const page = w.page;
    const add = page.getByRole('button', { name: '+ Add a time' });
    await page.locator('.timer-row').nth(94).waitFor();
    assert.equal((await rowTimes(page)).at(-1), '23:30');
    assert.equal(await add.isDisabled(), false);
    await add.click();
    assert.equal(await page.locator('.timer-row').count(), 96);
    assert.equal((await rowTimes(page)).at(-1), '00:30');
    assert.equal(await add.isDisabled(), true);
    // The removed row frees the add button again.
    await page.getByRole('button', { name: 'Remove this time' }).last().click();
    assert.equal(await add.isDisabled(), false);
    await w.context.close();
  });

  test('every control waits while a command runs, and a refused start says why', async () => {
    const w = await openTimer(
      timerScript(
        { held: ['rotation_start'], failures: { rotation_start: 'You need at least two charms.' } },
        ['clover', 'horseshoe'],
      ),
    );
    const page = w.page;
    const controls = page.locator('[data-page="timer"] :is(button, input, select)');
    const enabled = page.locator('[data-page="timer"] :is(button, input, select):enabled');
    assert.ok((await enabled.count()) > 4);
    await page.getByRole('button', { name: 'Start', exact: true }).click();
    assert.equal(await enabled.count(), 0);
    assert.ok((await controls.count()) > 4);
    await w.release('rotation_start');
    await page.locator('.toast').getByText('You need at least two charms.').waitFor();
    await page.getByRole('button', { name: 'Start', exact: true }).waitFor({ state: 'visible' });
    assert.equal(await page.getByRole('button', { name: 'Start', exact: true }).isEnabled(), true);
    // Nothing started.
    assert.equal(await page.locator('.timer-running').count(), 0);
    await w.context.close();
  });

  test('edits of the form outlast the timer moving on, and follow a timer set up anew', async () => {
    const now = Date.UTC(2026, 0, 5, 6, 30);
    const w = await openTimer(
      timerScript({ rotation: { paused: false, nextChange: now / 1000 + 600 } }, ['clover', 'horseshoe']),
      { time: now, timezoneId: 'Asia/Kolkata' },
    );
    await w.page.locator('.timer-running').waitFor();
    await every(w.page).selectOption('3h');
    await w.page.getByRole('button', { name: 'Save changes' }).waitFor();
    const cases: Array<[string, Record<string, unknown>, string]> = [
      ['the next change comes nearer', { nextChange: now / 1000 + 4200 }, '3h'],
      // An overdue change: each reload tells another time.
      ['the change is overdue', { nextChange: now / 1000 - 5 }, '3h'],
      ['paused from the menu', { paused: true }, '3h'],
      ['set up anew elsewhere', { paused: false, every: 'daily' }, 'daily'],
    ];
    let reloads = (await w.calls('rotation_status')).length;
    for (const [name, change, shown] of cases) {
      await w.setTimer(change);
      await w.emit('charms-changed', null);
      await w.waitForAnswers('rotation_status', ++reloads);
      assert.equal(await every(w.page).inputValue(), shown, name);
    }
    assert.equal(await w.page.getByRole('button', { name: 'Save changes' }).count(), 0);
    await w.context.close();
  });

  test('the running timer tells when it changes next, or that it is paused', async () => {
    // Monday 2026-01-05 12:00 in India.
    const now = Date.UTC(2026, 0, 5, 6, 30);
    const cases = [
      { rotation: { paused: false, nextChange: now / 1000 + 8 * 3600 }, line: 'Next change: 8:00 PM', next: true },
      { rotation: { paused: false, nextChange: Date.UTC(2026, 0, 6, 2, 30) / 1000 }, line: 'Next change: Tue 8:00 AM', next: true },
      { rotation: { paused: false, every: 'startup' }, line: 'Changes the next time Swaylet starts.', next: true },
      { rotation: { paused: false, every: 'times', times: [{ charm: 'clover', at: '08:00' }] }, line: null, next: false },
      {
        rotation: { paused: true, nextChange: null },
        line: 'Paused (choosing a charm from outside this pack pauses it too). Press Resume to carry on.',
        next: false,
      },
    ];
    for (const c of cases) {
      const w = await openTimer(timerScript({ rotation: c.rotation }, ['clover', 'horseshoe']), {
        time: now,
        timezoneId: 'Asia/Kolkata',
      });
      const running = w.page.locator('.timer-running');
      await running.waitFor();
      const line = running.locator('.timer-line');
      if (c.line === null) assert.equal(await line.count(), 0);
      else assert.equal((await line.textContent())?.replace(/\s/g, ' '), c.line);
      assert.equal(await running.getByRole('button', { name: 'Next charm now' }).count(), c.next ? 1 : 0);
      if (c.rotation.paused) {
        assert.equal(await running.locator('.timer-badge').textContent(), 'Paused');
        await running.getByRole('button', { name: 'Resume' }).waitFor();
        await w.screenshot('timer-paused');
      }
      await w.context.close();
    }
  });
});

describe('pack timer box', () => {
  async function openStarter(script: Script) {
    const w = await openWindow(browser, 'packs', script);
    await w.page.locator('.pack-card[data-pack="starter"]').click();
    await w.page.locator('[data-page="packs"][data-pack="starter"]').waitFor();
    return w;
  }

  test('starts this pack\'s timer in place of another and shows the pack\'s times', async () => {
    const w = await openStarter(timerScript({ rotation: { paused: false } }));
    const box = w.page.getByRole('region', { name: 'Change my charm automatically' });
    await box.waitFor();
    await box.getByText('My favourites is changing your charm now. Starting here replaces it.').waitFor();
    assert.equal(await every(w.page).inputValue(), 'times');
    assert.deepEqual(await box.locator('.pack-timer-box__rows li').allTextContents(), [
      '8:00 Four-leaf clover',
      '20:00 Horseshoe',
    ]);
    assert.equal(await box.locator('.timer-badge').count(), 0);
    await w.screenshot('pack-timer');

    await box.getByRole('button', { name: 'Start' }).click();
    await box.locator('.timer-badge').getByText('Changing your charm').waitFor();
    assert.deepEqual(await requests(w), [{ source: 'pack', pack: 'starter', every: 'times', shuffle: false, times: [] }]);
    assert.equal(await box.getByText(/is changing your charm now/).count(), 0);
    assert.equal(await box.getByRole('button', { name: 'Next charm now' }).count(), 0);
    assert.equal(await box.getByRole('button', { name: 'Save changes' }).count(), 0);

    await every(w.page).selectOption('3h');
    await box.getByRole('button', { name: 'Next charm now' }).waitFor();
    await box.getByRole('button', { name: 'Save changes' }).click();
    await w.waitForCalls('rotation_start', 2);
    assert.deepEqual((await requests(w))[1], { source: 'pack', pack: 'starter', every: '3h', shuffle: false, times: [] });
    await box.getByRole('button', { name: 'Stop' }).click();
    await w.page.getByText('Your charm stays as it is now.').waitFor();
    await box.getByRole('button', { name: 'Start' }).waitFor();
    await w.context.close();
  });

  test('no box for a pack that cannot take turns or while the timer is switched off', async () => {
    const off = await openStarter(timerScript({ features: { ...ALL_ON, timer: false } }));
    await off.page.locator('.tile[data-charm="clover"]').waitFor();
    assert.equal(await off.page.locator('.pack-timer-box').count(), 0);
    await off.context.close();

    const w = await openWindow(browser, 'packs', timerScript());
    await w.page.locator('.pack-card[data-pack="guard"]').click();
    await w.page.locator('[data-pack="guard"] .tile[data-charm="nazar"]').waitFor();
    assert.equal(await w.page.locator('.pack-timer-box').count(), 0);
    await w.context.close();
  });
});
