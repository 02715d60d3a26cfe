import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import type { Browser } from 'playwright-core';

import {
  drawnBox,
  launchBrowser,
  type OpenOptions,
  type Opened,
  openWindow,
  type Script,
  settledBoxes,
} from './harness';

let browser: Browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

// ---- the countdown tag ------------------------------------------------------

const TAG_WINDOW = { width: 320, height: 80 };
const ZONE = 'Asia/Kolkata';
// Local midnight of 2026-11-08 in that zone (UTC+5:30).
const DIWALI_MIDNIGHT = Date.UTC(2026, 10, 7, 18, 30);
const DIWALI = { name: 'Diwali', emoji: '🪔', date: '2026-11-08' };
const before_ = (days: number, h: number, m: number, s: number) =>
  DIWALI_MIDNIGHT - (((days * 24 + h) * 60 + m) * 60 + s) * 1000;

// The tag at a clock that stands still at `now` once the view has counted
// (the clock runs on its own while the page loads).
async function openTag(now: number, script: Script = {}, options: OpenOptions = {}) {
  const w = await openWindow(
    browser,
    'countdown',
    { countdown: DIWALI, ...script },
    { viewport: TAG_WINDOW, timezoneId: ZONE, time: now - 20_000, ...options },
  );
  await w.pauseAt(now);
  return w;
}

async function tag(w: Opened) {
  return w.page.locator('.countdown').evaluate((root) => ({
    classes: root.className,
    role: root.getAttribute('role'),
    live: root.getAttribute('aria-live'),
    big: root.querySelector('.countdown__big')?.textContent ?? null,
    label: root.querySelector('.countdown__label')?.textContent ?? null,
  }));
}

describe('countdown tag', () => {
  test('counts days, hours, minutes and seconds to local midnight of the date', async () => {
    const w = await openTag(before_(3, 4, 5, 6));
    assert.deepEqual(await tag(w), {
      classes: 'countdown',
      role: 'timer',
      live: 'off',
      big: '3 days 04:05:06',
      label: 'to Diwali 🪔',
    });
    await w.screenshot('countdown-days');
    await w.page.clock.runFor(1000);
    assert.equal((await tag(w)).big, '3 days 04:05:05');
    assert.deepEqual(w.errors, []);
    await w.context.close();
  });

  test('one day, less than a day, and the day itself', async () => {
    const cases: [string, number, { classes: string; big: string; label: string | null }][] = [
      ['one day', before_(1, 7, 0, 0), { classes: 'countdown', big: '1 day 07:00:00', label: 'to Diwali 🪔' }],
      ['tomorrow', before_(0, 2, 3, 4), { classes: 'countdown', big: '02:03:04', label: 'Diwali tomorrow! 🪔' }],
      ['today', DIWALI_MIDNIGHT + 5 * 3600_000, { classes: 'countdown countdown--today', big: 'Happy Diwali! 🪔', label: null }],
    ];
    for (const [name, now, expected] of cases) {
      const w = await openTag(now);
      const shown = await tag(w);
      assert.deepEqual({ classes: shown.classes, big: shown.big, label: shown.label }, expected, name);
      if (name !== 'one day') await w.screenshot(`countdown-${name}`);
      await w.context.close();
    }
  });

  test('an empty emoji leaves no trailing space', async () => {
    const w = await openTag(before_(2, 0, 0, 0), { countdown: { ...DIWALI, emoji: '' } });
    assert.equal((await tag(w)).label, 'to Diwali');
    await w.context.close();
  });

  test('takes the payload by command at mount and by event afterwards, as text', async () => {
    const w = await openTag(before_(2, 0, 0, 0), { countdown: null });
    assert.equal(await w.page.locator('.countdown').count(), 0);
    await w.emit('countdown', { name: '<b>Holi</b>', emoji: '<img src=x onerror=alert(1)>', date: '2026-11-08' });
    await w.page.clock.runFor(1000);
    assert.deepEqual(await tag(w), {
      classes: 'countdown',
      role: 'timer',
      live: 'off',
      big: '1 day 23:59:59',
      label: 'to <b>Holi</b> <img src=x onerror=alert(1)>',
    });
    assert.equal(await w.page.locator('.countdown b, .countdown img').count(), 0);
    assert.deepEqual(
      (await w.calls('current_countdown')).map((call) => call.cmd),
      ['current_countdown'],
    );
    await w.context.close();
  });

  test('fades in, but not under reduced motion', async () => {
    for (const [reducedMotion, expected] of [
      [false, 'countdown-in'],
      [true, 'none'],
    ] as const) {
      const w = await openTag(before_(2, 0, 0, 0), {}, { reducedMotion });
      const animation = await w.page.locator('.countdown').evaluate((root) => getComputedStyle(root).animationName);
      assert.equal(animation, expected, `reduced motion ${reducedMotion}`);
      await w.context.close();
    }
  });

  test('is a dark pill with light text at the top of its window, the one box the window covers', async () => {
    const w = await openTag(before_(2, 0, 0, 0));
    const pill = w.page.locator('.countdown');
    await pill.waitFor();
    const look = await pill.evaluate((e) => ({
      pill: getComputedStyle(e).backgroundColor,
      text: getComputedStyle(e).color,
      label: getComputedStyle(e.querySelector('.countdown__label') as Element).color,
      page: getComputedStyle(document.body).backgroundColor,
    }));
    assert.deepEqual(look, {
      pill: 'rgb(29, 36, 48)',
      text: 'rgb(255, 255, 255)',
      label: 'rgb(255, 233, 184)',
      page: 'rgba(0, 0, 0, 0)',
    });
    const box = await drawnBox(pill);
    assert.equal(box.y, 2);
    assert.ok(Math.abs(box.x + box.width / 2 - 160) <= 1, `centred: ${JSON.stringify(box)}`);
    const want = [{ ...box, radii: [16, 16, 16, 16] }];
    assert.deepEqual(await settledBoxes(w, want), want);
    await w.context.close();
  });
});

// ---- the greetings page -----------------------------------------------------

function info(greetings: Record<string, unknown> = {}, more: Record<string, unknown> = {}) {
  return {
    greetings: {
      on: true,
      times: [
        { at: '09:00', on: true, text: '' },
        { at: '13:30', on: true, text: '' },
      ],
      shown: { '09:00': 20600 },
      lastLine: 3,
      festivals: true,
      festivalCountry: '',
      festivalDays: 14,
      festivalTag: true,
      festivalShown: 20599,
      ...greetings,
    },
    name: 'Asha',
    myCountry: 'IN',
    festivalCountries: ['IN', 'MY'],
    coming: [
      { id: 'diwali', name: 'Diwali 🪔', date: '2026-11-08', days: 0 },
      { id: 'holi', name: 'Holi 🎨', date: '2026-11-09', days: 1 },
      { id: 'pongal', name: 'Pongal', date: '2026-11-13', days: 5 },
    ],
    ...more,
  };
}

const times = (...at: string[]) => at.map((time) => ({ at: time, on: true, text: '' }));

async function openGreetings(greetings: Record<string, unknown>, script: Script = {}, options: OpenOptions = {}) {
  const w = await openWindow(browser, null, { features: { greetings: true }, greetings, ...script }, options);
  await w.page.locator('.nav__item', { hasText: 'Greetings' }).click();
  await w.page.locator('.page--greetings').waitFor();
  return w;
}

async function saves(w: Opened) {
  return (await w.calls('greetings_save')).map((call) => call.args!.greetings as Record<string, unknown>);
}

describe('greetings page', () => {
  test('adds the hour after the last time, past times already taken', async () => {
    const cases: [string, unknown[], string][] = [
      ['after the last', times('09:00', '13:30'), '14:30'],
      ['the next hour taken', times('10:00', '09:00'), '11:00'],
      ['past midnight', times('23:30'), '00:30'],
      ['none listed', [], '09:00'],
    ];
    for (const [name, listed, added] of cases) {
      const w = await openGreetings(info({ times: listed }));
      await w.page.locator('.greet-add').click();
      const [sent] = await w.waitForCalls('greetings_save', 1);
      const record = sent!.args!.greetings as { times: { at: string; on: boolean; text: string }[] };
      assert.deepEqual(record.times.at(-1), { at: added, on: true, text: '' }, name);
      assert.equal(record.times.length, listed.length + 1, name);
      await w.context.close();
    }
  });

  test('offers no add button at 8 times and no remove button for the last time', async () => {
    const eight = await openGreetings(
      info({ times: times('06:00', '07:00', '08:00', '09:00', '10:00', '11:00', '12:00', '13:00') }),
    );
    assert.equal(await eight.page.locator('.greet-add').count(), 0);
    assert.equal(await eight.page.locator('.greet-max').textContent(), 'Up to 8 times a day.');
    await eight.context.close();

    const one = await openGreetings(info({ times: times('09:00') }));
    await one.page.locator('.greet-time').waitFor();
    assert.equal(await one.page.getByRole('button', { name: /Remove the/ }).count(), 0);
    assert.equal(await one.page.locator('.greet-max').count(), 0);
    await one.page.locator('.greet-add').click();
    await one.page.getByRole('button', { name: 'Remove the 9:00 greeting' }).click();
    const sent = await one.waitForCalls('greetings_save', 2);
    assert.deepEqual((sent[1]!.args!.greetings as { times: unknown }).times, times('10:00'));
    await one.context.close();
  });

  test('a typed message is sent once, 600 ms after the last key; a switch in the pause carries it at once', async () => {
    const w = await openGreetings(info(), {}, { clock: true });
    // From here time moves only when the test moves it.
    await w.pauseIn(1000);
    const message = w.page.getByRole('textbox', { name: 'Message at 9:00' });
    await message.pressSequentially('Hello');
    await w.page.clock.runFor(599);
    assert.equal((await saves(w)).length, 0);
    await w.page.clock.runFor(1);
    await w.waitForCalls('greetings_save', 1);
    assert.deepEqual((await saves(w))[0]!.times, [
      { at: '09:00', on: true, text: 'Hello' },
      { at: '13:30', on: true, text: '' },
    ]);

    await message.pressSequentially(' you');
    await w.page.getByRole('checkbox', { name: 'Greet me at 13:30' }).click();
    await w.waitForCalls('greetings_save', 2);
    await w.page.clock.runFor(2000);
    const sent = await saves(w);
    assert.equal(sent.length, 2);
    assert.deepEqual(sent[1]!.times, [
      { at: '09:00', on: true, text: 'Hello you' },
      { at: '13:30', on: false, text: '' },
    ]);
    // The bookkeeping goes back as it came.
    assert.deepEqual(sent[1]!.shown, { '09:00': 20600 });
    await w.context.close();
  });

  test('a message typed while the settings are read again stays, and its saves carry every letter', async () => {
    // The record is read as the call begins and comes 1.5 s later.
    const w = await openGreetings(info(), { readFirst: ['greetings_get'] }, { clock: true });
    const message = w.page.getByRole('textbox', { name: 'Message at 9:00' });
    await message.waitFor();
    await w.pauseIn(1000);
    await w.setDelay('greetings_get', 1500);
    await w.page.getByRole('combobox', { name: 'Show from' }).selectOption('7');
    await w.waitForCalls('greetings_get', 2);
    await message.fill('Good morning');
    // Its save goes after the typing pause, the answer asked before it later.
    await w.page.clock.runFor(1500);
    await w.waitForAnswers('greetings_get', 2);
    assert.equal(await message.inputValue(), 'Good morning');
    await message.press('End');
    await message.pressSequentially('!');
    await w.page.clock.runFor(600);
    await w.page.waitForFunction(() =>
      (window as unknown as { __calls: { cmd: string; args: { greetings: { times: { text: string }[] } } }[] }).__calls.some(
        (call) => call.cmd === 'greetings_save' && call.args.greetings.times[0].text === 'Good morning!',
      ),
    );
    const last = (await saves(w)).at(-1)! as { times: unknown; festivalDays: number };
    assert.deepEqual(last.times, [
      { at: '09:00', on: true, text: 'Good morning!' },
      { at: '13:30', on: true, text: '' },
    ]);
    assert.equal(last.festivalDays, 7);
    await w.context.close();
  });

  test('a message still waiting to be saved is sent when the window goes', async () => {
    const w = await openGreetings(info(), { keepCalls: true }, { clock: true });
    const message = w.page.getByRole('textbox', { name: 'Message at 9:00' });
    await message.waitFor();
    // The typing pause never runs out: only the leaving can send it.
    await w.pauseIn(1000);
    await message.fill('Namaste');
    assert.equal((await w.calls('greetings_save')).length, 0);
    await w.page.reload();
    const sent = (await w.earlierCalls('greetings_save')).map((call) => call.args!.greetings as { times: unknown });
    assert.equal(sent.length, 1);
    assert.deepEqual(sent[0].times, [
      { at: '09:00', on: true, text: 'Namaste' },
      { at: '13:30', on: true, text: '' },
    ]);
    await w.context.close();
  });

  test("lists the user's own country as a choice while it is the chosen one", async () => {
    for (const [chosen, options] of [
      ['', ['My country (India)', 'Malaysia']],
      ['IN', ['My country (India)', 'India', 'Malaysia']],
    ] as const) {
      const w = await openGreetings(info({ festivalCountry: chosen }));
      const labels = await w.page
        .getByRole('combobox', { name: 'Festivals of' })
        .locator('option')
        .evaluateAll((all) => all.map((option) => option.textContent));
      assert.deepEqual(labels, options, chosen);
      await w.context.close();
    }
  });

  test('coming festivals read today, tomorrow and in n days, highlighted within the chosen days', async () => {
    const rows = async (w: Opened) =>
      w.page.locator('.greet-festival').evaluateAll((all) =>
        all.map((row) => ({
          name: row.querySelector('.greet-festival__name')!.textContent,
          date: row.querySelector('.greet-festival__date')!.textContent,
          when: row.querySelector('.greet-festival__when')!.textContent,
          near: row.classList.contains('greet-festival--near'),
        })),
      );
    const w = await openGreetings(info({ festivalDays: 3 }));
    assert.deepEqual(await rows(w), [
      { name: 'Diwali 🪔', date: '8 Nov', when: 'Today', near: true },
      { name: 'Holi 🎨', date: '9 Nov', when: 'Tomorrow', near: true },
      { name: 'Pongal', date: '13 Nov', when: 'in 5 days', near: false },
    ]);
    await w.screenshot('greetings-page');
    await w.context.close();

    const off = await openGreetings(info({ festivals: false }));
    assert.deepEqual(
      (await rows(off)).map((row) => row.near),
      [false, false, false],
    );
    await off.context.close();
  });

  test('greetings off leaves the trial, the times and their buttons disabled but the festivals usable', async () => {
    const w = await openGreetings(info({ on: false }));
    await w.page.locator('.greet-time').first().waitFor();
    assert.equal(await w.page.getByRole('button', { name: 'Show one now' }).isDisabled(), true);
    for (const row of await w.page.locator('.greet-time').all()) {
      assert.ok((await row.getAttribute('class'))!.includes('greet-time--dim'));
      for (const control of await row.locator('input, button').all()) assert.equal(await control.isDisabled(), true);
    }
    assert.equal(await w.page.locator('.greet-add').isDisabled(), true);
    assert.equal(await w.page.locator('.greet-section--times').getAttribute('aria-disabled'), 'true');
    assert.equal(await w.page.getByRole('button', { name: 'Show the countdown now' }).isDisabled(), false);
    assert.equal(await w.page.getByRole('combobox', { name: 'Show from' }).isDisabled(), false);
    await w.context.close();
  });

  test('festival saves and failed festival trials read the settings again; errors show their texts', async () => {
    const w = await openGreetings(info(), { failures: { festival_now: 'no_list', greeting_now: 'hidden' } });
    await w.page.getByRole('combobox', { name: 'Show from' }).selectOption('7');
    await w.waitForCalls('greetings_get', 2);
    assert.equal(((await saves(w))[0]!.festivalDays as number), 7);

    await w.page.getByRole('button', { name: 'Show the countdown now' }).click();
    await w.waitForCalls('greetings_get', 3);
    await w.page.getByRole('alert').filter({ hasText: "Festivals haven't reached the app yet." }).waitFor();
    await w.page.getByRole('button', { name: 'Show one now' }).click();
    await w.page.getByRole('alert').filter({ hasText: 'Your charm is hidden right now.' }).waitFor();
    assert.equal((await w.calls('greetings_get')).length, 3);
    assert.deepEqual(w.errors, []);
    await w.context.close();
  });

  test('a refused save shows its text under the times and keeps the edit', async () => {
    const w = await openGreetings(info(), { failures: { greetings_save: 'same_time' } });
    await w.page.getByRole('textbox', { name: 'Time of greeting 2' }).fill('09:00');
    await w.page.getByRole('alert').filter({ hasText: "Two greetings can't have the same time." }).waitFor();
    assert.equal(await w.page.getByRole('textbox', { name: 'Time of greeting 2' }).inputValue(), '09:00');
    await w.context.close();
  });

  test('a failed first read leaves the header alone with the error in a notice', async () => {
    const w = await openGreetings(info(), { failures: { greetings_get: 'state file unreadable' } });
    await w.page.locator('.notice--error', { hasText: 'state file unreadable' }).waitFor();
    assert.equal(await w.page.locator('.page--greetings .card').count(), 0);
    assert.equal(await w.page.locator('.page--greetings .page__title').textContent(), 'Greetings');
    await w.context.close();
  });

  test('sections follow their switches, and without a name the page says where one comes from', async () => {
    const w = await openGreetings(info({}, { name: '' }), {
      features: { greetings: true, 'greetings.festivals': false, 'greetings.own': false, 'greetings.times': false },
    });
    await w.page.locator('.greet-time').first().waitFor();
    assert.equal(await w.page.locator('.greet-section--festivals').count(), 0);
    assert.equal(await w.page.locator('.greet-message').count(), 0);
    assert.equal(await w.page.locator('.greet-add').count(), 0);
    assert.equal(await w.page.getByRole('button', { name: /Remove the/ }).count(), 0);
    assert.match((await w.page.locator('.greet-name').textContent())!, /full name of this computer account/);
    await w.context.close();
  });
});
