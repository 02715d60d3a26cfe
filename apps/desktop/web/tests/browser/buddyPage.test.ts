import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import type { Browser } from 'playwright-core';

import { clickThenKey, launchBrowser, type OpenOptions, openWindow, type Script } from './harness';

let browser: Browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

const svg = (body: string, w: number, h: number) =>
  'data:image/svg+xml;base64,' +
  Buffer.from(`<svg xmlns="http://www.w3.org/2000/svg" width="${w}" height="${h}">${body}</svg>`).toString('base64');
const talk = (colour: string) => ({
  url: svg(
    [0, 1, 2, 3].map((i) => `<rect x="${i * 32 + 8}" y="6" width="16" height="40" rx="8" fill="${colour}"/>`).join(''),
    128,
    48,
  ),
  frames: 4,
  columns: 4,
  fps: 8,
  width: 32,
  height: 48,
  bottom: 0,
});

const ZONE = 'Asia/Kolkata';
// Thursday 28 May 2026, 10:15 in Kolkata.
const NOW = Date.UTC(2026, 4, 28, 10, 15) - 330 * 60_000;

function settings(more: Record<string, unknown> = {}) {
  return {
    on: true,
    charm: null,
    name: '',
    size: 'medium',
    water: { on: true, every: 60 },
    stretch: { on: false, every: 45 },
    eyes: { on: false, every: 20 },
    own: [],
    start: '09:00',
    end: '18:00',
    weekdaysOnly: true,
    ...more,
  };
}

function reply(more: Record<string, unknown> = {}, settingsMore: Record<string, unknown> = {}) {
  return {
    settings: settings(settingsMore),
    today: { day: 20601, water: 3, done: 2, streak: 4, streakDay: 20601 },
    goal: 8,
    paused: false,
    person: 'Asha',
    characters: [
      { id: 'pip', name: 'Pip', image: svg('<circle cx="20" cy="20" r="18" fill="#4a90d9"/>', 40, 40), talk: talk('#2e7d32') },
      { id: 'mo', name: 'Mo', image: svg('<rect width="40" height="40" fill="#f39c12"/>', 40, 40), talk: null },
    ],
    health: [
      { id: 'water', emoji: '💧', name: 'Water', every: { on: true, every: 60 } },
      { id: 'break', emoji: '🧘', name: 'Stretch', every: { on: false, every: 45 } },
      { id: 'posture', emoji: '🪑', name: 'Posture', every: { on: false, every: 30 } },
    ],
    coming: [{ text: 'Standup', at: 11 * 60, meeting: true }],
    ...more,
  };
}

const FEATURES = { buddy: true, 'buddy.own': true };

async function openPage(script: Script = {}, page = 'buddy', options: OpenOptions = {}) {
  const w = await openWindow(browser, page, { features: FEATURES, buddy: reply(), ...script }, {
    time: NOW,
    timezoneId: ZONE,
    ...options,
  });
  return w;
}

type Opened = Awaited<ReturnType<typeof openPage>>;

const lastSaved = async (w: Opened) =>
  (await w.calls('buddy_save')).at(-1)?.args?.settings as Record<string, unknown> | undefined;

async function waitForSaves(w: Opened, count: number) {
  return w.waitForCalls('buddy_save', count);
}

const tab = (w: Opened, name: RegExp | string) => w.page.getByRole('tab', { name });

describe('buddy page', () => {
  test('shows only its header until the data comes, and a failed first load as a notice', async () => {
    // The answer waits for the page's clock, which moves only when told.
    const slow = await openPage({ delays: { buddy_get: 60_000 } });
    await slow.page.locator('.page--buddy .page__title').waitFor();
    assert.equal(await slow.page.locator('.page--buddy .page__title').innerText(), 'Desk buddy');
    assert.equal(await slow.page.locator('.buddy-layout').count(), 0);
    await slow.page.clock.runFor(60_000);
    await slow.page.locator('.buddy-layout').waitFor();
    await slow.context.close();

    const failed = await openPage({ failures: { buddy_get: 'the state is not readable' } });
    await failed.page.getByText('the state is not readable').waitFor();
    assert.equal(await failed.page.locator('.buddy-layout').count(), 0);
    await failed.context.close();
  });

  test('the side column: stage, counts, coming reminders, the name note', async () => {
    const w = await openPage();
    await w.page.locator('.buddy-layout').waitFor();
    assert.equal(await w.page.locator('.buddy-stage__bubble').innerText(), "Hi! I'm Pip.");
    assert.equal(await w.page.locator('.buddy-counts').innerText(), '💧 3 of 8 glasses today\n🔥 4 days in a row');
    assert.equal(await w.page.locator('.buddy-coming li').innerText(), '11:00 📅 Standup');
    assert.equal(await w.page.locator('.buddy-note').innerText(), 'Hello, Asha!');
    assert.equal(await w.page.locator('#buddy-name').getAttribute('placeholder'), 'Pip');
    assert.deepEqual(
      await w.page.getByRole('tab').allInnerTexts(),
      ['Habits', 'My reminders', 'Buddies', 'Working hours'],
    );
    await w.screenshot('buddy-habits');
    assert.deepEqual(w.errors, []);
    await w.context.close();

    // Paused, no water habit from the catalogue, no characters, no person.
    const bare = await openPage({
      buddy: reply({ paused: true, person: '', characters: [], health: [], today: { day: 1, water: 5, done: 0, streak: 0, streakDay: 0 } }),
    });
    await bare.page.locator('.buddy-layout').waitFor();
    assert.equal(await bare.page.locator('.buddy-counts').count(), 0);
    assert.equal(await bare.page.locator('.buddy-note').innerText(), 'Paused.');
    assert.equal(await bare.page.locator('.buddy-stage__bubble').innerText(), "Hi! I'm Buddy.");
    assert.equal(await bare.page.locator('.buddy-stage__emoji').count(), 1);
    assert.deepEqual(await bare.page.getByRole('tab').allInnerTexts(), ['Habits', 'My reminders', 'Working hours']);
    await bare.context.close();
  });

  test('while off everything but the switch and the tabs is disabled and the stage dimmed', async () => {
    const w = await openPage({ buddy: reply({}, { on: false, own: [{ on: true, at: '08:00', text: 'Walk' }] }) });
    await w.page.locator('.buddy-layout').waitFor();
    assert.equal(await w.page.locator('.buddy--off').count(), 1);
    assert.equal(await w.page.locator('.buddy-stage__bubble').count(), 0);
    assert.ok(await w.page.locator('#buddy-name').isDisabled());
    assert.ok(await w.page.getByRole('button', { name: 'Call buddy now' }).isDisabled());
    assert.ok(await w.page.getByRole('checkbox', { name: 'Water' }).isDisabled());
    await tab(w, /My reminders/).click();
    assert.ok(await w.page.getByRole('switch', { name: 'Reminder on: Walk' }).isDisabled());
    assert.ok(await w.page.locator('#buddy-quick').isDisabled());
    const opacity = await w.page.locator('.buddy-stage').evaluate((e) => getComputedStyle(e).opacity);
    assert.equal(opacity, '0.5');
    await w.page.getByRole('switch', { name: 'Desk buddy on' }).click();
    const saved = (await waitForSaves(w, 1))[0].args!.settings as { on: boolean; own: unknown[] };
    assert.equal(saved.on, true);
    assert.deepEqual(saved.own, [{ on: true, at: '08:00', text: 'Walk' }]);
    assert.ok(await w.page.getByRole('switch', { name: 'Reminder on: Walk' }).isEnabled());
    await w.context.close();
  });

  test('habit rows write into their own places', async () => {
    const w = await openPage({ buddy: reply({}, { health: { posture: { on: true, every: 90 } } }) });
    await w.page.locator('.buddy-layout').waitFor();
    // The catalogue habit shows the user's setting, not its catalogue one.
    assert.equal(await w.page.getByLabel('Posture · every').inputValue(), '90');
    await w.page.getByRole('checkbox', { name: 'Water' }).uncheck();
    let saved = (await waitForSaves(w, 1)).at(-1)!.args!.settings as Record<string, unknown>;
    assert.deepEqual(saved.water, { on: false, every: 60 });
    assert.equal(await w.page.locator('[data-habit="water"].habit-row--off').count(), 1);
    await w.page.getByLabel('Stretch · every').selectOption('30');
    saved = (await waitForSaves(w, 2)).at(-1)!.args!.settings as Record<string, unknown>;
    assert.deepEqual(saved.stretch, { on: false, every: 30 });
    await w.page.getByRole('checkbox', { name: 'Posture' }).uncheck();
    saved = (await waitForSaves(w, 3)).at(-1)!.args!.settings as Record<string, unknown>;
    assert.deepEqual(saved.health, { posture: { on: false, every: 90 } });
    assert.deepEqual(saved.water, { on: false, every: 60 });
    assert.equal(saved.eyes && (saved.eyes as { every: number }).every, 20);
    await w.context.close();
  });

  test('the name is saved once, 600 ms after typing stops', async () => {
    const w = await openPage();
    await w.page.locator('.buddy-layout').waitFor();
    await w.pauseAt(NOW + 60_000);
    await w.page.locator('#buddy-name').pressSequentially('Tikku');
    await w.page.clock.runFor(500);
    assert.equal((await w.calls('buddy_save')).length, 0);
    await w.page.locator('#buddy-name').press('!');
    await w.page.clock.runFor(599);
    assert.equal((await w.calls('buddy_save')).length, 0);
    await w.page.clock.runFor(2);
    const saves = await waitForSaves(w, 1);
    assert.equal(saves.length, 1);
    assert.equal((saves[0].args!.settings as { name: string }).name, 'Tikku!');
    assert.equal(await w.page.locator('.buddy-stage__bubble').innerText(), "Hi! I'm Tikku!.");
    await w.context.close();
  });

  test('"charms-changed" keeps unsaved settings; after "buddy-changed" a typed name goes over the new ones', async () => {
    const w = await openPage();
    await w.page.locator('.buddy-layout').waitFor();
    await w.pauseAt(NOW + 60_000);
    await w.page.locator('#buddy-name').fill('Tikku');
    await w.setBuddy(reply({ coming: [{ text: 'Lunch', at: 13 * 60, meeting: false }] }, { name: 'Other' }));
    await w.emit('charms-changed', null);
    await w.page.getByText('13:00 ✓ Lunch').waitFor();
    assert.equal(await w.page.locator('#buddy-name').inputValue(), 'Tikku');

    // A reminder added elsewhere: the waiting save, made before it, is not
    // sent; the name typed goes over the new settings and is saved with them.
    const added = { on: true, at: '18:00', text: 'Water the plants', days: 'daily' };
    await w.setBuddy(reply({}, { own: [added] }));
    await w.emit('buddy-changed', null);
    await tab(w, 'My reminders · 1').waitFor();
    assert.equal(await w.page.locator('#buddy-name').inputValue(), 'Tikku');
    assert.equal((await w.calls('buddy_save')).length, 0);
    await w.page.clock.runFor(600);
    await waitForSaves(w, 1);
    const saved = await lastSaved(w);
    assert.equal(saved?.name, 'Tikku');
    assert.deepEqual(saved?.own, [added]);
    await w.context.close();
  });

  test('an answer that left before a change is asked for again, and a later save keeps the change', async () => {
    // "buddy_get" reads the settings as it is called and answers 1 s later.
    const w = await openPage({ readFirst: ['buddy_get'] });
    await w.page.locator('.buddy-layout').waitFor();
    await w.pauseAt(NOW + 60_000);
    await w.setDelay('buddy_get', 1000);
    await w.setBuddy(reply({ coming: [{ text: 'Lunch', at: 13 * 60, meeting: false }] }));
    await w.emit('buddy-changed', null);
    await w.waitForCalls('buddy_get', 2);
    await w.page.getByRole('radio', { name: 'Large' }).click();
    // The size is saved, then the answer asked before it comes, and the page
    // asks again.
    await w.page.clock.runFor(1000);
    await w.waitForAnswers('buddy_get', 2);
    assert.equal(await w.page.getByRole('radio', { name: 'Large' }).getAttribute('aria-checked'), 'true');
    await w.page.clock.runFor(1000);
    await w.waitForAnswers('buddy_get', 3);
    await w.page.getByText('13:00 ✓ Lunch').waitFor();
    assert.equal(await w.page.getByRole('radio', { name: 'Large' }).getAttribute('aria-checked'), 'true');
    await w.page.getByRole('checkbox', { name: 'Stretch' }).click();
    await w.page.clock.runFor(1);
    await waitForSaves(w, 2);
    const saved = await lastSaved(w);
    assert.deepEqual([saved?.size, saved?.stretch], ['large', { on: true, every: 45 }]);
    await w.context.close();
  });

  test('leaving the page sends what was typed in its pause', async () => {
    const cases: Array<[string, (w: Opened) => Promise<unknown>, (saved: Record<string, unknown>) => unknown, unknown]> = [
      ['the name', (w) => w.page.locator('#buddy-name').fill('Tikku'), (saved) => saved.name, 'Tikku'],
      [
        "a reminder's text",
        async (w) => {
          await tab(w, 'My reminders · 1').click();
          await w.page.locator('.own-card__main').click();
          await w.page.locator('#reminder-1-text').fill('Stretch your back');
          await w.page.keyboard.press('Escape');
        },
        (saved) => (saved.own as { text: string }[])[0].text,
        'Stretch your back',
      ],
    ];
    for (const [name, type, read, expected] of cases) {
      const w = await openPage({ buddy: reply({}, { own: [{ on: true, at: '11:00', text: 'Stretch', days: 'daily' }] }) });
      await w.page.locator('.buddy-layout').waitFor();
      // The typing pause never runs out: only the leaving can send it.
      await w.pauseAt(NOW + 60_000);
      await type(w);
      assert.equal((await w.calls('buddy_save')).length, 0, name);
      await w.page.locator('.nav__item', { hasText: 'Gallery' }).click();
      await waitForSaves(w, 1);
      assert.equal(read((await lastSaved(w))!), expected, name);
      await w.context.close();
    }
  });

  test('the editor keeps to its own reminder when the list changes under it, and closes when it is gone', async () => {
    const drink = { on: true, at: '09:00', text: 'Drink water', days: 'once', date: '2026-05-28' };
    const stretch = { on: true, at: '11:00', text: 'Stretch', days: 'daily' };
    const call = { on: true, at: '17:00', text: 'Call Amma', days: 'daily' };
    const w = await openPage({ buddy: reply({}, { own: [drink, stretch, call] }) });
    await w.page.locator('.buddy-layout').waitFor();
    await w.pauseAt(NOW + 60_000);
    await tab(w, 'My reminders · 3').click();
    await w.page.locator('.own-card__main').nth(1).click();
    const dialog = w.page.getByRole('dialog', { name: 'Edit reminder' });
    await dialog.waitFor();

    // "Got it" on the once-reminder removes it: the one being edited moves up.
    await w.setBuddy(reply({}, { own: [stretch, call] }));
    await w.emit('buddy-changed', null);
    await tab(w, 'My reminders · 2').waitFor();
    const text = dialog.locator('input[id$="-text"]');
    assert.equal(await text.inputValue(), 'Stretch');
    await text.fill('Stretch your back');
    await w.page.clock.runFor(600);
    await waitForSaves(w, 1);
    assert.deepEqual(((await lastSaved(w))!.own as { text: string }[]).map((r) => r.text), ['Stretch your back', 'Call Amma']);
    await dialog.getByRole('button', { name: /Remove/ }).click();
    await w.page.clock.runFor(1);
    await waitForSaves(w, 2);
    assert.deepEqual(((await lastSaved(w))!.own as { text: string }[]).map((r) => r.text), ['Call Amma']);
    await dialog.waitFor({ state: 'detached' });

    // Tidied away at midnight while its editor is open: the editor goes.
    await w.page.locator('.own-card__main').first().click();
    await dialog.waitFor();
    await w.setBuddy(reply({}, { own: [] }));
    await w.emit('buddy-changed', null);
    await dialog.waitFor({ state: 'detached' });
    await w.context.close();
  });

  test('while the buddy is off its reminders can be neither opened nor changed', async () => {
    const stretch = { on: true, at: '11:00', text: 'Stretch', days: 'daily' };
    const off = await openPage({ buddy: reply({}, { on: false, own: [stretch] }) });
    await off.page.locator('.buddy-layout').waitFor();
    await tab(off, 'My reminders · 1').click();
    for (const control of [
      off.page.locator('.own-card__main'),
      off.page.getByRole('switch', { name: 'Reminder on: Stretch' }),
      off.page.getByRole('button', { name: 'Remove reminder: Stretch' }),
    ]) {
      assert.equal(await control.isDisabled(), true);
    }
    await off.context.close();

    // Switched off elsewhere while the editor is open.
    const w = await openPage({ buddy: reply({}, { own: [stretch] }) });
    await w.page.locator('.buddy-layout').waitFor();
    await tab(w, 'My reminders · 1').click();
    await w.page.locator('.own-card__main').click();
    const dialog = w.page.getByRole('dialog', { name: 'Edit reminder' });
    await dialog.waitFor();
    await w.setBuddy(reply({}, { on: false, own: [stretch] }));
    await w.emit('buddy-changed', null);
    await w.page.locator('.buddy--off').waitFor();
    assert.equal(await dialog.getByRole('button', { name: /Remove/ }).isDisabled(), true);
    assert.equal(await dialog.locator('input[id$="-text"]').isDisabled(), true);
    await w.context.close();
  });

  test('the own-reminders tab is there only with "buddy.own" on', async () => {
    const w = await openPage({ features: { buddy: true, 'buddy.own': false } });
    await w.page.locator('.buddy-layout').waitFor();
    assert.deepEqual(await w.page.getByRole('tab').allInnerTexts(), ['Habits', 'Buddies', 'Working hours']);
    await w.setFeatures({ buddy: true, 'buddy.own': true });
    await tab(w, /My reminders/).waitFor();
    await w.context.close();
  });

  test('own reminder cards, the editor and its fields', async () => {
    const own = [
      { on: true, at: '08:00', text: 'Walk', days: 'daily', repeat: 60, until: '12:00' },
      { on: true, at: '09:30', text: 'Call team', days: 'choose', weekdays: [0, 2], kind: 'event', early: 10 },
      { on: true, at: '10:00', text: 'Old', days: 'once', date: '2026-05-27' },
      { on: false, at: '19:00', text: '', days: 'once', date: '2026-06-02' },
    ];
    const w = await openPage({ buddy: reply({}, { own }) });
    await w.page.locator('.buddy-layout').waitFor();
    await tab(w, 'My reminders · 4').click();
    const cards = w.page.locator('.own-card');
    assert.deepEqual(await cards.locator('.own-card__main').allInnerTexts(), [
      '8:00\n✅ Walk\nEvery day · every 1 h until 12:00',
      '9:30 · 10 min before\n📅 Call team\nMon, Wed',
      '10:00\n✅ Old\nMissed',
      '19:00\n✅ Reminder\nTue, Jun 2',
    ]);
    assert.deepEqual(
      await cards.evaluateAll((list) => list.map((c) => [c.classList.contains('own-card--dim'), c.classList.contains('own-card--event')])),
      [
        [false, false],
        [false, true],
        [true, false],
        [true, false],
      ],
    );
    await w.screenshot('buddy-own');

    // The editor on the first card: days, repeat and until.
    await cards.first().locator('.own-card__main').click();
    const dialog = w.page.getByRole('dialog', { name: 'Edit reminder' });
    await dialog.waitFor();
    assert.equal(await w.page.locator('#reminder-1-until').inputValue(), '12:00');
    await w.page.locator('#reminder-1-days').selectOption('choose');
    let saved = (await waitForSaves(w, 1)).at(-1)!.args!.settings as { own: Record<string, unknown>[] };
    assert.deepEqual(saved.own[0].weekdays, [0, 2, 4]);
    assert.equal(saved.own[0].date, '');
    await dialog.getByRole('button', { name: 'Sun', exact: true }).click();
    await dialog.getByRole('button', { name: 'Mon', exact: true }).click();
    saved = (await waitForSaves(w, 3)).at(-1)!.args!.settings as { own: Record<string, unknown>[] };
    assert.deepEqual(saved.own[0].weekdays, [2, 4, 6]);
    await w.page.locator('#reminder-1-days').selectOption('once');
    saved = (await waitForSaves(w, 4)).at(-1)!.args!.settings as { own: Record<string, unknown>[] };
    assert.deepEqual([saved.own[0].weekdays, saved.own[0].date], [[], '2026-05-28']);
    assert.equal(await w.page.locator('#reminder-1-date').getAttribute('min'), '2026-05-28');
    await w.page.locator('#reminder-1-repeat').selectOption('0');
    saved = (await waitForSaves(w, 5)).at(-1)!.args!.settings as { own: Record<string, unknown>[] };
    assert.deepEqual([saved.own[0].repeat, saved.own[0].until], [0, '']);
    assert.equal(await w.page.locator('#reminder-1-until').count(), 0);
    await w.page.locator('#reminder-1-repeat').selectOption('120');
    saved = (await waitForSaves(w, 6)).at(-1)!.args!.settings as { own: Record<string, unknown>[] };
    assert.deepEqual([saved.own[0].repeat, saved.own[0].until], [120, '18:00']);
    await w.screenshot('buddy-editor');
    await w.page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    // An Escape straight after the click that opens the editor closes it too.
    await clickThenKey(cards.first().locator('.own-card__main'), 'Escape');
    await dialog.waitFor({ state: 'detached', timeout: 5000 });

    // Off and removal from the card, each saved at once.
    await w.page.getByRole('switch', { name: 'Reminder on: Call team' }).click();
    saved = (await waitForSaves(w, 7)).at(-1)!.args!.settings as { own: Record<string, unknown>[] };
    assert.equal(saved.own[1].on, false);
    await w.page.getByRole('button', { name: 'Remove reminder: Old' }).click();
    saved = (await waitForSaves(w, 8)).at(-1)!.args!.settings as { own: Record<string, unknown>[] };
    assert.deepEqual(saved.own.map((r) => r.text), ['Walk', 'Call team', '']);
    await w.context.close();
  });

  test('the quick box reads sentences, adds in N minutes, and hides at ten current reminders', async () => {
    const w = await openPage();
    await w.page.locator('.buddy-layout').waitFor();
    await tab(w, 'My reminders').click();
    assert.ok(await w.page.getByRole('button', { name: 'Add', exact: true }).isDisabled());
    await w.page.locator('#buddy-quick').fill('call with the design team tomorrow at 3pm');
    await w.page.locator('#buddy-quick').press('Enter');
    let saved = (await waitForSaves(w, 1)).at(-1)!.args!.settings as { own: Record<string, unknown>[] };
    assert.deepEqual(saved.own, [
      { on: true, at: '15:00', text: 'Call with the design team', days: 'once', date: '2026-05-29', kind: 'event' },
    ]);
    // The editor opens on it; the box is empty again.
    await w.page.getByRole('dialog', { name: 'Edit reminder' }).waitFor();
    assert.equal(await w.page.locator('#reminder-1-text').inputValue(), 'Call with the design team');
    await w.page.keyboard.press('Escape');
    assert.equal(await w.page.locator('#buddy-quick').inputValue(), '');

    await w.page.locator('#buddy-quick').fill('remind me');
    await w.page.getByRole('button', { name: 'Add', exact: true }).click();
    assert.equal(await w.page.getByRole('alert').innerText(), 'Write what each reminder should say.');
    await w.page.locator('#buddy-quick').fill('');
    await w.page.getByRole('button', { name: '⏱ in 15 min' }).click();
    saved = (await waitForSaves(w, 2)).at(-1)!.args!.settings as { own: Record<string, unknown>[] };
    assert.deepEqual(saved.own[1], { on: true, at: '10:30', text: 'Reminder', days: 'once', date: '2026-05-28' });
    await w.page.keyboard.press('Escape');
    await w.page.getByRole('button', { name: '+ New reminder' }).click();
    saved = (await waitForSaves(w, 3)).at(-1)!.args!.settings as { own: Record<string, unknown>[] };
    assert.deepEqual(saved.own[2], { on: true, at: '18:00', text: 'Wrap up for the day', days: 'daily' });
    await w.context.close();

    // Ten current reminders and a past one: no box until one goes.
    const own = [
      { on: true, at: '10:00', text: 'Old', days: 'once', date: '2026-05-01' },
      ...Array.from({ length: 10 }, (_, i) => ({ on: true, at: '12:00', text: `R${i}`, days: 'daily' })),
    ];
    const full = await openPage({ buddy: reply({}, { own }) });
    await full.page.locator('.buddy-layout').waitFor();
    await tab(full, /My reminders/).click();
    assert.equal(await full.page.locator('#buddy-quick').count(), 0);
    await full.page.getByRole('button', { name: 'Remove reminder: Old' }).click();
    assert.equal(await full.page.locator('#buddy-quick').count(), 0);
    await full.page.getByRole('button', { name: 'Remove reminder: R3' }).click();
    await full.page.locator('#buddy-quick').waitFor();
    await full.context.close();
  });

  test('"buddy-add" opens the own reminders with the focus in the quick box, again at each request', async () => {
    const w = await openPage({}, 'buddy-add');
    await w.page.locator('.buddy-layout').waitFor();
    await w.page.waitForFunction(() => document.activeElement?.id === 'buddy-quick');
    await tab(w, 'Habits').click();
    await w.page.locator('#buddy-quick').waitFor({ state: 'detached' });
    await w.emit('navigate', 'buddy-add');
    await w.page.waitForFunction(() => document.activeElement?.id === 'buddy-quick');
    await w.context.close();
  });

  test('characters, sizes, hours and the call', async () => {
    const w = await openPage({ buddy: reply({}, { charm: 'gone' }) });
    await w.page.locator('.buddy-layout').waitFor();
    await tab(w, 'Buddies').click();
    // A chosen character that went marks the first without saving.
    assert.deepEqual(await w.page.getByRole('radio', { name: /Pip|Mo/ }).evaluateAll((l) => l.map((b) => b.getAttribute('aria-checked'))), ['true', 'false']);
    assert.equal((await w.calls('buddy_save')).length, 0);
    // The talk clip plays only under the pointer.
    const pip = w.page.locator('.character').first();
    await w.pauseAt(NOW + 60_000);
    await w.page.clock.runFor(500);
    assert.equal(await pip.locator('.sprite').getAttribute('data-frame'), '0');
    await pip.hover();
    await w.page.clock.runFor(300);
    assert.notEqual(await pip.locator('.sprite').getAttribute('data-frame'), '0');
    await w.page.mouse.move(5, 5);
    await w.page.clock.runFor(100);
    assert.equal(await pip.locator('.sprite').getAttribute('data-frame'), '0');
    await w.page.clock.resume();
    await w.screenshot('buddy-characters');
    await w.page.getByRole('radio', { name: 'Mo' }).click();
    let saved = (await waitForSaves(w, 1)).at(-1)!.args!.settings as Record<string, unknown>;
    assert.equal(saved.charm, 'mo');
    await w.waitForCalls('list_charms', 2);

    await w.page.getByRole('radio', { name: 'Large' }).click();
    saved = (await waitForSaves(w, 2)).at(-1)!.args!.settings as Record<string, unknown>;
    assert.equal(saved.size, 'large');

    await tab(w, 'Working hours').click();
    await w.page.locator('#buddy-from').fill('08:30');
    saved = (await waitForSaves(w, 3)).at(-1)!.args!.settings as Record<string, unknown>;
    assert.equal(saved.start, '08:30');
    await w.page.getByRole('checkbox', { name: 'Only on weekdays' }).uncheck();
    saved = (await waitForSaves(w, 4)).at(-1)!.args!.settings as Record<string, unknown>;
    assert.equal(saved.weekdaysOnly, false);
    await w.screenshot('buddy-hours');

    await w.setFailure('buddy_call', 'no display');
    await w.page.getByRole('button', { name: 'Call buddy now' }).click();
    await w.page.getByRole('alert').waitFor();
    assert.equal(await w.page.getByRole('alert').innerText(), 'no display');
    await w.setFailure('buddy_call', null);
    await w.page.getByRole('button', { name: 'Call buddy now' }).click();
    await w.page.getByRole('alert').waitFor({ state: 'detached' });
    await w.context.close();
  });

  test('each refusal code is worded; other errors come as they are', async () => {
    const codes: Array<[string, string]> = [
      ['bad_interval', 'Choose a time for each reminder.'],
      ['bad_time', 'Choose a time for each reminder.'],
      ['bad_hours', 'Working hours must end after they start.'],
      ['too_many', 'Up to 10 of your own reminders.'],
      ['no_text', 'Write what each reminder should say.'],
      ['too_long', 'Keep each reminder under 80 characters.'],
      ['no_days', 'Choose at least one day.'],
      ['bad_until', 'A repeat must end after its first time.'],
      ['bad_date', 'Choose a date for the reminder.'],
      ['charm', "That character can't be your buddy here. Choose another one."],
      ['disk full', 'disk full'],
    ];
    const w = await openPage();
    await w.page.locator('.buddy-layout').waitFor();
    let saves = 0;
    for (const [code, text] of codes) {
      await w.setFailure('buddy_save', code);
      await w.page.getByRole('checkbox', { name: 'Water' }).click();
      await waitForSaves(w, ++saves);
      await w.page.getByRole('alert').waitFor();
      assert.equal(await w.page.getByRole('alert').innerText(), text, code);
    }
    // A success clears the line; the unsaved copy was kept all along.
    await w.setFailure('buddy_save', null);
    await w.page.getByRole('checkbox', { name: 'Water' }).click();
    await waitForSaves(w, ++saves);
    await w.page.getByRole('alert').waitFor({ state: 'detached' });
    assert.deepEqual((await lastSaved(w))!.water, { on: saves % 2 === 0, every: 60 });
    await w.context.close();
  });
});
