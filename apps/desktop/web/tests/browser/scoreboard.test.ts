import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import type { Browser } from 'playwright-core';

import {
  laidOutBox,
  launchBrowser,
  type OpenOptions,
  type Opened,
  openWindow,
  type Script,
  screenshotDir,
  settledBoxes,
} from './harness';

let browser: Browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

function match(id: string, more: Record<string, unknown> = {}): Record<string, unknown> {
  return {
    id,
    title: 'T20 World Cup · Final',
    format: 't20',
    status: 'live',
    startsAt: null,
    teams: [
      { short: 'IND', name: 'India', colour: '#1e63c7' },
      { short: 'AUS', name: 'Australia', colour: '#fdd835' },
    ],
    innings: [
      { team: 0, runs: 189, wickets: 6, overs: '20.0' },
      { team: 1, runs: 150, wickets: 3, overs: '16.4' },
    ],
    note: 'Australia need 40 from 20 balls',
    batters: [
      { name: 'Head', runs: 71, balls: 40, fours: 7, sixes: 3, onStrike: true },
      { name: 'Marsh', runs: 22, balls: 18, fours: 2, sixes: 1, onStrike: false },
    ],
    bowler: { name: 'Bumrah', figures: '3-0-21-2' },
    thisOver: ['1', '4', 'W', '6', '•'],
    moment: null,
    result: '',
    test: false,
    ...more,
  };
}

const START = 1_900_000_000;
const FEED = [
  match('ind-aus-1'),
  match('eng-nz-2', { status: 'done', format: 'odi', result: 'England won by 5 wickets' }),
  match('sa-wi-3', { status: 'done', format: '', result: '' }),
  match('pak-sl-4', { status: 'upcoming', innings: [], startsAt: START }),
  match('ban-afg-5', {
    status: 'upcoming',
    format: 'test',
    test: true,
    innings: [],
    teams: [
      { short: 'BAN', name: '', colour: '' },
      { short: 'AFG', name: '', colour: '#00ff00' },
    ],
  }),
];

function view(more: Record<string, unknown> = {}): Record<string, unknown> {
  return {
    settings: { matchId: null, design: 'classic', place: 'right' },
    matches: FEED,
    updatedAt: 0,
    error: null,
    ...more,
  };
}

const ON = { scoreboard: true };

// The page is the main window's: the board view lives at the same address
// in its own window, so the page is opened through the navigation.
async function openScorePage(scoreboard: Record<string, unknown>, script: Script = {}, options: OpenOptions = {}) {
  const w = await openWindow(browser, null, { features: ON, scoreboard, ...script }, options);
  await w.page.locator('.nav__item', { hasText: 'Live scoreboard' }).click();
  await w.page.locator('.page--scoreboard').waitFor();
  return w;
}

async function rowTexts(w: Opened) {
  return w.page.locator('.score-row').evaluateAll((rows) =>
    rows.map((row) => ({
      teams: row.querySelector('.score-row__teams')!.textContent,
      status: row.querySelector('.score-row__status')!.textContent,
      button: row.querySelector('button')!.textContent,
    })),
  );
}

describe('scoreboard page', () => {
  test('lists each kind of match as its row says it', async () => {
    const w = await openScorePage(view({ updatedAt: 1_700_000_000 }), {}, { time: 1_700_000_000_000 });
    await w.page.locator('.score-row').first().waitFor();
    // Twenty seconds on, time stands still; a refresh draws the line again.
    await w.pauseAt(1_700_000_020_000);
    await w.page.locator('.score-section__head button').click();
    await w.waitForCalls('scoreboard_get', 2);
    await w.page.locator('.score-updated', { hasText: 'Scores updated 20 s ago' }).waitFor();
    const starts = await w.page.evaluate(
      (at) => new Date(at * 1000).toLocaleString(undefined, { weekday: 'short', hour: 'numeric', minute: '2-digit' }),
      START,
    );
    assert.deepEqual(await rowTexts(w), [
      { teams: 'IND vs AUS · T20 · AUS 150/3 (16.4)', status: 'LIVE', button: 'Hang it' },
      { teams: 'IND vs AUS · ODI', status: 'England won by 5 wickets', button: 'Hang it' },
      { teams: 'IND vs AUS', status: 'Finished', button: 'Hang it' },
      { teams: 'IND vs AUS · T20', status: starts, button: 'Hang it' },
      { teams: 'BAN vs AFG · TESTTest', status: 'Soon', button: 'Hang it' },
    ]);
    const dots = await w.page
      .locator('.score-row')
      .last()
      .locator('.score-dot')
      .evaluateAll((all) => all.map((dot) => getComputedStyle(dot).backgroundColor));
    assert.deepEqual(dots, ['rgb(153, 153, 153)', 'rgb(0, 255, 0)']);
    await w.screenshot('scoreboard-page');
    assert.deepEqual(w.errors, []);
    await w.context.close();
  });

  test('an empty list says why', async () => {
    const cases: { name: string; reply: Record<string, unknown>; text: string }[] = [
      { name: 'no file', reply: { matches: [], error: 'no_scores' }, text: 'No matches right now. Live and upcoming matches show here.' },
      {
        name: 'no network',
        reply: { matches: [], error: "Swaylet couldn't connect. Check your internet, or try another Wi-Fi." },
        text: "Couldn't get the scores. Check your internet connection.",
      },
      { name: 'unreadable', reply: { matches: [], error: 'unreadable' }, text: "Couldn't get the scores. Check your internet connection." },
      { name: 'no matches', reply: { matches: [], updatedAt: 0 }, text: 'No matches right now. Live and upcoming matches show here.' },
    ];
    for (const c of cases) {
      const w = await openScorePage(view(c.reply));
      await w.page.locator('.score-empty').waitFor();
      assert.equal(await w.page.locator('.score-empty').textContent(), c.text, c.name);
      assert.equal(await w.page.locator('.score-updated').count(), 0, c.name);
      await w.context.close();
    }
  });

  test('hangs a match and takes it down, the row following at once', async () => {
    const w = await openScorePage(view({ settings: { matchId: 'eng-nz-2', design: 'gold', place: 'left' } }), {
      delays: { scoreboard_save: 60_000 },
    });
    const hung = w.page.locator('.score-row--hung');
    await hung.waitFor();
    assert.equal(await hung.getAttribute('data-match'), 'eng-nz-2');
    assert.equal(await hung.locator('button').textContent(), 'Take it down');

    await w.page.locator('.score-row[data-match="sa-wi-3"] button').click();
    assert.equal(await w.page.locator('.score-row--hung').getAttribute('data-match'), 'sa-wi-3');
    assert.equal(await w.page.locator('.score-row[data-match="sa-wi-3"] button').textContent(), 'Take it down');
    assert.equal(await w.page.locator('.score-row[data-match="eng-nz-2"] button').textContent(), 'Hang it');

    await w.page.locator('.score-row--hung button').click();
    assert.equal(await w.page.locator('.score-row--hung').count(), 0);
    const saves = await w.waitForCalls('scoreboard_save', 2);
    assert.deepEqual(
      saves.map((call) => call.args),
      [
        { settings: { matchId: 'sa-wi-3', design: 'gold', place: 'left' } },
        { settings: { matchId: null, design: 'gold', place: 'left' } },
      ],
    );
    await w.context.close();
  });

  test('offers a switched-off design only while it is the current one', async () => {
    const w = await openScorePage(view({ settings: { matchId: null, design: 'neon', place: 'middle' } }), {
      features: { scoreboard: true, 'scoreboard.neon': false, 'scoreboard.gold': false },
    });
    const designs = () =>
      w.page.locator('.score-design').evaluateAll((all) =>
        all.map((option) => `${option.getAttribute('data-design')}:${option.getAttribute('aria-checked')}`),
      );
    await w.page.locator('.score-design').first().waitFor();
    assert.deepEqual(await designs(), ['classic:false', 'minimal:false', 'neon:true']);
    assert.deepEqual(
      await w.page.locator('.score-design__label').allTextContents(),
      ['Classic stadium', 'Minimal pill', 'Neon LED'],
    );
    // The preview is the sample match, drawn in the option's design.
    assert.equal(await w.page.locator('.score-design[data-design="neon"] .board--neon .board-score').textContent(), '168/4 (17.2)');

    await w.page.locator('.score-design[data-design="minimal"]').click();
    assert.deepEqual(await designs(), ['classic:false', 'minimal:true']);
    const saves = await w.waitForCalls('scoreboard_save', 1);
    assert.deepEqual(saves[0].args, { settings: { matchId: null, design: 'minimal', place: 'middle' } });
    await w.context.close();
  });

  test('switched designs show while their switches are on, and the place is chosen', async () => {
    const w = await openScorePage(view());
    await w.page.locator('.score-design').first().waitFor();
    assert.equal(await w.page.locator('.score-design').count(), 4);
    assert.equal(await w.page.locator('input[name="score-place"][value="right"]').isChecked(), true);
    await w.page.locator('.score-place', { hasText: 'Left' }).click();
    assert.equal(await w.page.locator('input[name="score-place"][value="left"]').isChecked(), true);
    const saves = await w.waitForCalls('scoreboard_save', 1);
    assert.deepEqual(saves[0].args, { settings: { matchId: null, design: 'classic', place: 'left' } });
    assert.equal(
      await w.page.locator('.score-how').textContent(),
      'Tap the board for the full card. It hides while a full-screen app is open.',
    );
    await w.context.close();
  });

  test('refreshes on mount, on the button and every 30 s; a refused call is a notice', async () => {
    const w = await openScorePage(view(), { delays: { scoreboard_get: 400 } }, { clock: true });
    const refresh = w.page.locator('.score-section__head button');
    await w.page.locator('.score-row').first().waitFor();
    assert.equal((await w.calls('scoreboard_get')).length, 1);
    // From here the refresh's answer comes only when the test moves the clock.
    await w.pauseIn(1);
    await refresh.click();
    assert.equal(await refresh.isDisabled(), true);
    await w.page.clock.runFor(400);
    await w.page.waitForFunction(() => !document.querySelector<HTMLButtonElement>('.score-section__head button')!.disabled);
    await w.page.clock.runFor(30_000);
    await w.waitForCalls('scoreboard_get', 3);
    await w.context.close();

    const failing = await openScorePage(view(), { failures: { scoreboard_get: 'the worker stopped' } });
    await failing.page.locator('.notice--error').waitFor();
    assert.match((await failing.page.locator('.notice--error').textContent())!, /the worker stopped/);
    await failing.context.close();

    const refused = await openScorePage(view(), { failures: { scoreboard_save: "That design isn't available right now." } });
    await refused.page.locator('.score-row').first().click();
    await refused.page.locator('.score-row[data-match="ind-aus-1"] button').click();
    await refused.page.locator('.notice--error').waitFor();
    assert.match((await refused.page.locator('.notice--error').textContent())!, /That design isn't available right now\./);
    assert.equal(await refused.page.locator('.score-row').count(), FEED.length);
    await refused.context.close();
  });
});

describe('scoreboard page while a list is on its way', () => {
  test('choices made meanwhile stay when the list comes, and a later save keeps them', async () => {
    // The list is read as the call begins and comes 1.5 s later, as from a
    // slow feed.
    const w = await openScorePage(
      view(),
      { features: { scoreboard: true, 'scoreboard.gold': true }, readFirst: ['scoreboard_get'] },
      { clock: true },
    );
    await w.page.locator('.score-row').first().waitFor();
    await w.pauseIn(1000);
    await w.setDelay('scoreboard_get', 1500);
    const refresh = w.page.locator('.score-section__head button');
    await refresh.click();
    await w.page.locator('.score-design[data-design="gold"]').click();
    await w.page.locator('.score-row[data-match="eng-nz-2"] button').click();
    await w.page.clock.runFor(1500);
    await w.waitForAnswers('scoreboard_get', 2);
    assert.equal(await refresh.isDisabled(), false);
    assert.equal(await w.page.locator('.score-design[data-design="gold"]').getAttribute('aria-checked'), 'true');
    assert.equal(await w.page.locator('.score-row--hung').getAttribute('data-match'), 'eng-nz-2');
    assert.equal(await w.page.locator('.score-row--hung button').textContent(), 'Take it down');

    await w.page.locator('.score-place', { hasText: 'Left' }).click();
    const saves = await w.waitForCalls('scoreboard_save', 3);
    assert.deepEqual(saves[2].args, { settings: { matchId: 'eng-nz-2', design: 'gold', place: 'left' } });
    await w.context.close();
  });

  test('the 30 s refresh waits for a list still on its way', async () => {
    const w = await openScorePage(view(), {}, { clock: true });
    await w.page.locator('.score-row').first().waitFor();
    await w.pauseIn(1000);
    await w.setDelay('scoreboard_get', 45_000);
    await w.page.clock.runFor(30_000);
    await w.waitForCalls('scoreboard_get', 2);
    // The next tick finds that call under way and asks nothing.
    await w.page.clock.runFor(30_000);
    assert.equal((await w.calls('scoreboard_get')).length, 2);
    await w.page.clock.runFor(15_000);
    await w.waitForAnswers('scoreboard_get', 2);
    await w.page.clock.runFor(30_000);
    await w.waitForCalls('scoreboard_get', 3);
    await w.context.close();
  });
});

function payload(id: string, moment: { seq: number; kind: string } | null, design = 'classic', more = {}) {
  return { match: match(id, { moment, ...more }), design, updatedAt: 1_700_000_000 };
}

const BOARD_WINDOW = { width: 600, height: 700 };

async function openBoard(current: unknown, script: Script = {}, options: OpenOptions = {}) {
  return openWindow(browser, 'scoreboard', { scoreboardCurrent: current, ...script }, { viewport: BOARD_WINDOW, ...options });
}

const burstText = (w: Opened) =>
  w.page.evaluate(() => document.querySelector('.burst')?.textContent ?? null);

async function boardShot(w: Opened, name: string) {
  mkdirSync(screenshotDir, { recursive: true });
  await w.page.locator('.board-column').screenshot({ path: join(screenshotDir, `${name}.png`) });
}

describe('board view', () => {
  test('bursts once for a higher moment number of a match it has seen', async () => {
    const w = await openBoard(payload('ind-aus-1', { seq: 6, kind: 'six' }), {}, { clock: true });
    await w.page.locator('.board').waitFor();
    // From here on the page's time moves only when the test moves it.
    await w.pauseAt(Date.now() + 60_000);
    assert.ok(await w.page.evaluate(() => document.documentElement.classList.contains('scoreboard-page')));
    assert.equal(await burstText(w), null, 'the first payload of the view');

    await w.emit('scoreboard', payload('ind-aus-1', { seq: 6, kind: 'six' }));
    assert.equal(await burstText(w), null, 'the same number again');

    await w.emit('scoreboard', payload('ind-aus-1', { seq: 7, kind: 'six' }));
    assert.equal(await burstText(w), 'SIX!');
    assert.equal(await w.page.locator('.burst').getAttribute('aria-live'), 'polite');
    assert.ok(await w.page.locator('.board-swing--six').count());
    await w.emit('scoreboard', payload('ind-aus-1', { seq: 7, kind: 'six' }));
    await w.page.clock.runFor(2590);
    assert.equal(await burstText(w), 'SIX!', 'still within 2.6 s');
    await w.page.clock.runFor(20);
    assert.equal(await burstText(w), null, 'over after 2.6 s');

    await w.emit('scoreboard', payload('ind-aus-1', { seq: 3, kind: 'four' }));
    assert.equal(await burstText(w), null, 'a lower number');
    await w.emit('scoreboard', payload('ind-aus-1', { seq: 4, kind: 'four' }));
    assert.equal(await burstText(w), 'FOUR!', 'higher than the last one seen');
    await w.page.clock.runFor(2600);

    await w.emit('scoreboard', payload('eng-nz-2', { seq: 40, kind: 'wicket' }));
    assert.equal(await burstText(w), null, 'the first payload of a newly hung match');
    await w.emit('scoreboard', payload('eng-nz-2', { seq: 41, kind: 'wicket' }));
    assert.equal(await burstText(w), 'OUT!');
    assert.ok(await w.page.locator('.board-swing--wicket').count());
    assert.deepEqual(w.errors, []);
    await w.context.close();
  });

  test('a click opens the full card and closes it, and the size is told each time', async () => {
    const w = await openBoard(payload('ind-aus-1', null));
    await w.page.locator('.board').waitFor();
    const first = await w.waitForCalls('scoreboard_size', 1);
    assert.equal(await w.page.locator('.board-swing').getAttribute('title'), 'Tap for the full card');
    const closed = first[0].args as { width: number; height: number };
    assert.equal(closed.width, 260 + 2 * 26);

    await w.page.locator('.board-swing').click();
    await w.page.locator('.board-full').waitFor();
    const opened = (await w.waitForCalls('scoreboard_size', 2))[1].args as { width: number; height: number };
    assert.ok(opened.height > closed.height, `${opened.height} > ${closed.height}`);
    assert.deepEqual(await w.page.locator('.board-full > div').allTextContents(), [
      'IND 189/6 (20.0)',
      'Head* 71 (40) · 4×7 6×3',
      'Marsh 22 (18) · 4×2 6×1',
      'Bumrah 3-0-21-2',
    ]);

    await w.page.locator('.board-swing').click();
    const again = (await w.waitForCalls('scoreboard_size', 3))[2].args as { width: number; height: number };
    assert.deepEqual(again, closed);
    assert.equal(await w.page.locator('.board-full').count(), 0);
    await w.context.close();
  });

  test('draws nothing without a match, and feed texts only as text', async () => {
    const w = await openBoard(null);
    await w.waitForCalls('scoreboard_current', 1);
    assert.equal(await w.page.locator('.board').count(), 0);
    await w.emit(
      'scoreboard',
      payload('ind-aus-1', null, 'classic', {
        note: '<img src=x onerror="window.__hit=1">',
        teams: [
          { short: '<b>', name: '', colour: 'red;background:url(x)' },
          { short: 'AUS', name: '', colour: '#fdd835' },
        ],
      }),
    );
    await w.page.locator('.board').waitFor();
    assert.equal(await w.page.locator('.board-note').textContent(), '<img src=x onerror="window.__hit=1">');
    assert.equal(await w.page.locator('.board img, .board b').count(), 0);
    assert.equal(
      await w.page.locator('.board-teams .board-dot').first().evaluate((dot) => getComputedStyle(dot).backgroundColor),
      'rgb(153, 153, 153)',
    );
    await w.context.close();
  });

  test('sways only when motion is welcome; the window covers the board with the reach of its swing', async () => {
    const still = await openBoard(payload('ind-aus-1', null, 'neon'));
    await still.page.locator('.board').waitFor();
    assert.equal(await still.page.locator('.board-swing').evaluate((e) => getComputedStyle(e).animationName), 'none');
    assert.equal(await still.page.evaluate(() => getComputedStyle(document.body).backgroundColor), 'rgba(0, 0, 0, 0)');
    await still.context.close();

    const moving = await openBoard(payload('ind-aus-1', { seq: 1, kind: 'six' }), {}, { reducedMotion: false });
    await moving.page.locator('.board').waitFor();
    assert.equal(await moving.page.locator('.board-swing').evaluate((e) => getComputedStyle(e).animationName), 'board-sway');
    // The swing's box as laid out, whatever angle the sway has it at now,
    // widened by the sway's reach; a six's bigger swing and its text reach
    // further.
    const resting = [await laidOutBox(moving.page.locator('.board-swing'), 8)];
    assert.deepEqual(await settledBoxes(moving, resting), resting);
    await moving.emit('scoreboard', payload('ind-aus-1', { seq: 2, kind: 'six' }));
    await moving.page.locator('.burst').waitFor();
    const bursting = [
      await laidOutBox(moving.page.locator('.board-swing'), 30),
      await laidOutBox(moving.page.locator('.burst'), 56),
    ];
    assert.deepEqual(await settledBoxes(moving, bursting), bursting);
    await moving.context.close();
  });

  test('each design as a card, a full card and mid-burst', async () => {
    for (const design of ['classic', 'minimal', 'neon', 'gold']) {
      const w = await openBoard(payload('ind-aus-1', { seq: 1, kind: 'six' }, design));
      await w.page.locator('.board').waitFor();
      assert.equal(await w.page.locator(`.board[data-design="${design}"]`).count(), 1);
      await boardShot(w, `scoreboard-${design}`);
      await w.page.locator('.board-swing').click();
      await w.waitForCalls('scoreboard_size', 2);
      await boardShot(w, `scoreboard-${design}-full`);
      await w.emit('scoreboard', payload('ind-aus-1', { seq: 2, kind: 'six' }, design));
      await w.page.locator('.burst').waitFor();
      await boardShot(w, `scoreboard-${design}-burst`);
      await w.context.close();
    }
  });
});
