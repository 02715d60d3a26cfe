import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import type { Browser } from 'playwright-core';

import { catalogue } from './catalogue';
import { launchBrowser, openWindow, type Opened, type Script } from './harness';

let browser: Browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

const FUN_ON = { fun: true };
const GAMES = ['flames', 'meter', 'ask', 'lucky', 'catch', 'pays', 'rps', 'dice'];
const TOOLS = ['age', 'days', 'number', 'split', 'units', 'focus'];

function funScript(extra: Script = {}): Script {
  return { features: FUN_ON, catalogue: catalogue({ selected: 'clover' }), ...extra };
}

async function openFun(script: Script = funScript(), options = {}): Promise<Opened> {
  const w = await openWindow(browser, 'fun', script, options);
  await w.page.getByRole('heading', { name: 'Fun corner' }).waitFor();
  return w;
}

async function tiles(w: Opened): Promise<string[]> {
  return w.page.locator('.fun-tile').evaluateAll((found) => found.map((tile) => (tile as HTMLElement).dataset.fun!));
}

async function openTile(w: Opened, title: string) {
  const escaped = title.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
  await w.page.getByRole('button', { name: new RegExp(`^${escaped} `) }).click();
  await w.page.getByRole('button', { name: '← All games and tools' }).waitFor();
}

async function sent(w: Opened): Promise<{ text: unknown; note: unknown }[]> {
  return (await w.calls('fun_show')).map((call) => ({ text: call.args?.text, note: call.args?.note }));
}

function resultBig(w: Opened) {
  return w.page.locator('.fun-result__big');
}

describe('fun page tiles', () => {
  test('nothing is listed before the flags arrive; then every game and tool in order', async () => {
    const w = await openFun(funScript({ held: ['features_get'] }));
    await w.waitForCalls('features_get', 1);
    assert.deepEqual(await tiles(w), []);
    await w.release('features_get');
    await w.page.locator('.fun-tile').first().waitFor();
    assert.deepEqual(await tiles(w), [...GAMES, ...TOOLS]);
    assert.deepEqual(await w.page.locator('.card-title').allTextContents(), ['Games', 'Handy tools']);
    await w.screenshot('fun-page');
  });

  test('a failed flag request lists everything; a switched-off entry is left out, and an empty group loses its heading', async () => {
    const failed = await openFun(funScript({ failures: { features_get: 'boom' } }));
    await failed.page.locator('.fun-tile').first().waitFor();
    assert.deepEqual(await tiles(failed), [...GAMES, ...TOOLS]);

    const offTools = Object.fromEntries(TOOLS.map((id) => [`fun.${id}`, false]));
    const w = await openFun(funScript({ features: { fun: true, 'fun.dice': false, ...offTools } }));
    await w.page.locator('.fun-tile').first().waitFor();
    assert.deepEqual(await tiles(w), GAMES.filter((id) => id !== 'dice'));
    assert.deepEqual(await w.page.locator('.card-title').allTextContents(), ['Games']);
  });

  test('a flag going off closes the open tool and drops its tile', async () => {
    const w = await openFun();
    await openTile(w, 'Unit converter');
    await w.page.getByText('1 cm = 0.393701 inch').waitFor();
    await w.screenshot('fun-units');
    await w.setFeatures({ fun: true, 'fun.units': false });
    await w.page.locator('.fun-tile').first().waitFor();
    assert.equal((await tiles(w)).includes('units'), false);
  });
});

describe('fun games', () => {
  test('the name fields start with the first name the buddy knows, and only the user’s own field', async () => {
    const w = await openFun(funScript({ buddy: { person: 'Asha' } }));
    await w.waitForCalls('buddy_get', 1);
    for (const [title, field] of [
      ['FLAMES', 'Your name'],
      ['Love & friendship meter', 'Your name'],
      ['Lucky of the day', 'Your name'],
      ['Name number', 'Name'],
    ] as const) {
      await openTile(w, title);
      assert.equal(await w.page.getByLabel(field, { exact: true }).inputValue(), 'Asha', title);
      if (title === 'FLAMES') {
        assert.equal(await w.page.getByLabel('Their name').inputValue(), '');
        await w.page.getByLabel(field, { exact: true }).fill('');
        assert.equal(await w.page.getByLabel(field, { exact: true }).inputValue(), '');
      }
      await w.page.getByRole('button', { name: '← All games and tools' }).click();
    }
    assert.equal((await w.calls('buddy_get')).length, 1);
    await w.context.close();
  });

  test('FLAMES shows its answer with the crossed-out letters and sends it with both names', async () => {
    const w = await openFun();
    await openTile(w, 'FLAMES');
    await w.page.getByRole('button', { name: 'Play FLAMES' }).click();
    await resultBig(w).getByText('Type both names.').waitFor();
    await w.page.getByLabel('Your name').fill(' Ravi ');
    await w.page.getByLabel('Their name').fill('Priya');
    await w.page.getByLabel('Their name').press('Enter');
    await resultBig(w).getByText('Friends 🤝').waitFor();
    assert.equal(await w.page.locator('.fun-flames__letter.is-out').count(), 5);
    assert.equal(await w.page.locator('.fun-flames__letter.is-result').textContent(), 'F');
    await w.page.getByText('3 letters left after crossing out the letters you share.').waitFor();
    await w.page.getByText('Just for fun 😄').waitFor();
    await w.screenshot('fun-flames');
    await w.waitForCalls('fun_show', 1);
    assert.deepEqual(await sent(w), [{ text: 'Friends 🤝', note: 'Ravi + Priya' }]);
  });

  test('the meter gives the same score either way round and sends it with its sign', async () => {
    const w = await openFun();
    await openTile(w, 'Love & friendship meter');
    await w.page.getByLabel('Your name').fill('Priya');
    await w.page.getByLabel('Their name').fill('Ravi');
    await w.page.getByRole('button', { name: 'Check' }).click();
    await resultBig(w).getByText('57%').waitFor();
    await w.page.getByText('A nice match!').waitFor();
    await w.page.getByRole('radio', { name: 'Friendship' }).check();
    assert.equal(await resultBig(w).count(), 0);
    await w.page.getByLabel('Your name').fill('Ravi');
    await w.page.getByLabel('Their name').fill('Priya');
    await w.page.getByRole('button', { name: 'Check' }).click();
    await resultBig(w).getByText('56%').waitFor();
    await w.waitForCalls('fun_show', 2);
    assert.deepEqual(await sent(w), [
      { text: '57% 💕', note: 'Priya + Ravi' },
      { text: '56% 🤝', note: 'Ravi + Priya' },
    ]);
  });

  test('ask answers even an empty question and sends the answer it shows', async () => {
    const w = await openFun(funScript({ failures: { fun_show: 'hidden' } }));
    await openTile(w, 'Ask the charm');
    await w.page.getByRole('button', { name: 'Ask', exact: true }).click();
    const first = await resultBig(w).textContent();
    await w.page.getByLabel('Your question').fill('  Will it rain?  ');
    await w.page.getByLabel('Your question').press('Enter');
    await w.page.getByText('“Will it rain?”').waitFor();
    const second = await resultBig(w).textContent();
    assert.notEqual(second, first);
    const calls = await w.waitForCalls('fun_show', 2);
    assert.deepEqual(
      calls.map((call) => call.args),
      [
        { text: first, note: '' },
        { text: second, note: 'Will it rain?' },
      ],
    );
  });

  test('lucky of the day shows at once and sends only on request', async () => {
    const w = await openFun(funScript(), { time: Date.UTC(2026, 11, 17, 12), timezoneId: 'UTC' });
    await openTile(w, 'Lucky of the day');
    await w.page.getByLabel('Your name').fill('Priya');
    await resultBig(w).getByText('92').waitFor();
    await w.page.getByText('Lucky colour: Gold').waitFor();
    assert.deepEqual(await sent(w), []);
    await w.page.getByRole('button', { name: 'Show it on my charm' }).click();
    await w.waitForCalls('fun_show', 1);
    assert.deepEqual(await sent(w), [{ text: '🍀 92 · Gold', note: 'Lucky of the day' }]);
  });

  test('catch: a press in the middle catches, one at the far end of the swing misses and keeps the record', async () => {
    const w = await openFun(funScript({ storage: { 'swaylet.fun.catchBest': 'not a number' } }), { clock: true });
    await openTile(w, 'Catch the charm');
    await w.page.getByText('Best: 0').waitFor();
    // The clock stands still between presses, so only runFor moves the swing.
    await w.pauseIn(1000);
    assert.equal(await w.page.locator('img.fun-swing__charm').count(), 1);
    await w.page.getByRole('button', { name: 'Start', exact: true }).click();
    await w.page.getByRole('button', { name: 'Catch!', exact: true }).click();
    await w.page.getByText('Score: 1').waitFor();
    // At 0.98 swings a second the charm is at its far end after about 0.51 s.
    await w.context.clock.runFor(510);
    await w.page.locator('.fun-swing').press('Space');
    await resultBig(w).getByText('Missed! You caught it 1 times.').waitFor();
    await w.page.getByText('Best: 1').waitFor();
    await w.page.getByRole('button', { name: 'Play again' }).waitFor();
    assert.equal(await w.page.evaluate(() => localStorage.getItem('swaylet.fun.catchBest')), '1');
    assert.deepEqual(await sent(w), []);
  });

  test('who pays asks for two names, then picks one of the first twenty after the spin', async () => {
    const w = await openFun(funScript(), { clock: true });
    await openTile(w, 'Who pays?');
    await w.pauseIn(1000);
    assert.equal(await w.page.getByLabel(/Names/).getAttribute('placeholder'), 'Priya, Arjun, Aisyah');
    await w.page.getByLabel(/Names/).fill('Only me');
    await w.page.getByRole('button', { name: 'Spin' }).click();
    await resultBig(w).getByText('Add at least two names.').waitFor();
    const names = Array.from({ length: 21 }, (_, i) => `P${i + 1}`);
    await w.page.getByLabel(/Names/).fill(names.join('\n'));
    await w.page.getByRole('button', { name: 'Spin' }).click();
    assert.equal(await resultBig(w).count(), 0);
    await w.context.clock.runFor(1600);
    const shown = (await resultBig(w).textContent())!;
    const picked = /^(P\d+) pays! ☕$/.exec(shown)?.[1];
    assert.ok(picked && names.slice(0, 20).includes(picked), shown);
    await w.waitForCalls('fun_show', 1);
    assert.deepEqual(await sent(w), [{ text: shown, note: '' }]);
  });

  test('rock paper scissors and the dice answer on the page only', async () => {
    const w = await openFun();
    await openTile(w, 'Rock Paper Scissors');
    await w.page.getByRole('button', { name: 'Rock ✊' }).click();
    assert.match((await resultBig(w).textContent())!, /^✊ {2}vs {2}(✊|✋|✌️)$/);
    await w.page.getByText(/^Your charm chose (Rock ✊|Paper ✋|Scissors ✌️)\.$/).waitFor();
    await w.page.getByText(/^You \d · Charm \d$/).waitFor();
    await w.page.getByRole('button', { name: '← All games and tools' }).click();

    await openTile(w, 'Dice & coin');
    await w.page.getByRole('radio', { name: 'Two dice' }).check();
    await w.page.getByRole('button', { name: '🎲 Roll' }).click();
    assert.match((await resultBig(w).textContent())!, /^[⚀-⚅] [⚀-⚅]$/);
    await w.page.getByText(/^Total \d+$/).waitFor();
    await w.page.getByRole('button', { name: '🪙 Toss a coin' }).click();
    assert.match((await resultBig(w).textContent())!, /^(Heads|Tails)$/);
    assert.equal(await w.page.getByText(/^Total/).count(), 0);
    assert.deepEqual(await sent(w), []);
  });
});

describe('fun tools', () => {
  test('the bill splitter rounds up and shows the extra', async () => {
    const w = await openFun();
    await openTile(w, 'Bill splitter');
    await w.page.getByLabel('Bill total').fill('100');
    await w.page.getByLabel('Tip').selectOption('10');
    await w.page.getByLabel('People').fill('3');
    await w.page.getByLabel('Round up to').selectOption('5');
    await resultBig(w).getByText('Each pays 40').waitFor();
    await w.page.getByText('10 extra after rounding').waitFor();
    await w.page.getByLabel('Round up to').selectOption('0');
    await resultBig(w).getByText('Each pays 36.67').waitFor();
  });

  test('the focus timer runs on while another page shows and tells the charm when a phase ends', async () => {
    const w = await openFun(funScript(), { clock: true });
    await openTile(w, 'Focus timer');
    await w.page.getByText('25:00').waitFor();
    await w.page.getByRole('button', { name: 'Start', exact: true }).click();
    assert.equal(await w.page.locator('.fun-field select').first().isDisabled(), true);
    await w.page.getByRole('button', { name: /Gallery/ }).first().click();
    await w.page.locator('[data-page="gallery"]').waitFor();
    await w.context.clock.runFor(25 * 60_000 + 600);
    await w.waitForCalls('fun_show', 1);
    assert.deepEqual(await sent(w), [{ text: 'Focus done! Take a short break 🎉', note: 'Focus timer' }]);
    await w.page.getByRole('button', { name: /Fun corner/ }).first().click();
    await openTile(w, 'Focus timer');
    await w.page.getByText('Break time').waitFor();
    await w.page.getByText('Sessions done: 1').waitFor();
    await w.page.getByRole('button', { name: 'Pause' }).waitFor();
  });
});
