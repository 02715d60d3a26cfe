import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import type { Browser, Locator, Page } from 'playwright-core';

import { BANNERS, catalogue, CHARMS, LUCK_CATEGORY, manyCharms, NEWS, PHOTO_CATEGORY, picture } from './catalogue';
import { clickThenKey, launchBrowser, openWindow } from './harness';

let browser: Browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

const ALL_ON = { fun: true, greetings: true, buddy: true, scoreboard: true, create: true, timer: true };

// The charm ids of the tiles on screen, in order.
function tileIds(page: Page, scope = 'main'): Promise<string[]> {
  return page.locator(`${scope} .tile[data-charm]`).evaluateAll((tiles) => tiles.map((tile) => tile.getAttribute('data-charm')!));
}

// Lets answers already given reach the screen.
function settle(page: Page): Promise<void> {
  return page.evaluate(() => new Promise<void>((done) => setTimeout(done, 50)));
}

// Keeps the strip on its first banner: it does not turn under the pointer.
async function holdStrip(page: Page) {
  await page.locator('.banners').hover();
  await page.locator('.banners__dots button').first().click();
}

async function select(page: Page, label: string, option: string) {
  await page.getByRole('combobox', { name: label }).selectOption({ label: option });
}

describe('gallery', () => {
  test('groups the charms by category with the hanging charm\'s group open', async () => {
    const w = await openWindow(browser, 'gallery', {
      features: ALL_ON,
      catalogue: catalogue({ banners: BANNERS, news: NEWS }),
    });
    await w.page.locator('.tile[data-charm]').first().waitFor();
    assert.deepEqual(await w.page.locator('.group__name').allTextContents(), [
      'My sayings',
      'My photo charms',
      'Luck',
      'Protection',
      'Devotional',
      'Other',
    ]);
    assert.deepEqual(await w.page.locator('.group.is-open').evaluateAll((g) => g.map((e) => e.getAttribute('data-group'))), ['protection']);
    // The user's country comes first: lemon-chilli is from India.
    assert.deepEqual(await tileIds(w.page), ['lemon-chilli', 'nazar']);
    const hanging = w.page.getByRole('button', { name: 'Evil eye, hanging now' });
    assert.equal(await hanging.getAttribute('aria-pressed'), 'true');
    assert.equal(await hanging.getAttribute('title'), 'Keeps envy away.');

    // The chip shows the hanging charm and its story.
    const chip = w.page.locator('.chip');
    assert.equal(await chip.locator('.chip__label').textContent(), 'Hanging now · Its story');
    await chip.click();
    await w.page.getByText('Glass beads like this one hang over doors and cradles.').waitFor();
    await w.page.keyboard.press('Escape');
    await w.page.locator('.chip__story').waitFor({ state: 'detached' });

    // Opening a closed group closes the other; a pack's charms sit under its title.
    await w.page.getByRole('button', { name: /^Luck/ }).click();
    await w.page.locator('.group.is-open[data-group="luck"]').waitFor();
    assert.equal(await w.page.locator('.group.is-open').count(), 1);
    const starter = w.page.locator('.pack-section[data-pack="starter"]');
    assert.equal(await starter.locator('.pack-section__name').textContent(), 'Starter pack');
    assert.equal(await starter.locator('.tag--free').textContent(), 'Free');
    assert.equal(await starter.locator('.pack-section__count').textContent(), '3 charms');
    assert.deepEqual(await tileIds(w.page, '.pack-section[data-pack="starter"]'), ['horseshoe', 'clover']);
    assert.deepEqual(await tileIds(w.page, '.group.is-open > .group__body > .tiles'), ['lucky-star']);
    await w.page.evaluate(() => document.querySelector('.content')!.scrollTo(0, 0));
    await w.screenshot('gallery');

    // Clicking the open group goes back to the hanging charm's group.
    await w.page.getByRole('button', { name: /^Luck/ }).click();
    await w.page.locator('.group.is-open[data-group="protection"]').waitFor();
    assert.deepEqual(w.errors, []);
    await w.context.close();
  });

  test('search opens every group; filters and sort narrow and order the grid', async () => {
    const w = await openWindow(browser, 'gallery', { features: ALL_ON, catalogue: catalogue() });
    await w.page.locator('.tile[data-charm]').first().waitFor();
    const search = w.page.getByRole('searchbox', { name: 'Search charms' });

    // "star" is in one name and in another charm's origin.
    await search.fill('star');
    await w.page.locator('.group:not(.is-open)').waitFor({ state: 'detached' });
    assert.deepEqual(await tileIds(w.page), ['lucky-star', 'nazar']);
    for (const head of await w.page.locator('.group__head').all()) assert.equal(await head.isDisabled(), true);

    await search.fill('zzz');
    await w.page.getByText('No charms match.').waitFor();
    await search.fill('');

    // One category: a flat grid, newest first, India first.
    await select(w.page, 'Category', 'Luck');
    await w.page.locator('.group').first().waitFor({ state: 'detached' });
    assert.deepEqual(await tileIds(w.page), ['horseshoe', 'clover', 'lucky-star']);
    await select(w.page, 'Sort', 'Name');
    assert.deepEqual(await tileIds(w.page), ['clover', 'horseshoe', 'lucky-star']);

    await select(w.page, 'Category', 'All categories');
    await select(w.page, 'Show', 'From India');
    await w.page.locator('.group[data-group="luck"]').waitFor({ state: 'detached' });
    assert.deepEqual(await w.page.locator('.group__name').allTextContents(), ['Protection', 'Devotional']);
    await select(w.page, 'Category', 'Devotional');
    assert.deepEqual(await tileIds(w.page), ['diya']);
    await select(w.page, 'Category', 'All categories');

    await select(w.page, 'Show', 'Favourites');
    assert.deepEqual(await tileIds(w.page), ['clover']);
    await w.context.close();
  });

  test('"From {country}" is offered only when a charm comes from the user\'s country', async () => {
    const w = await openWindow(browser, 'gallery', { catalogue: catalogue({ country: 'FR' }) });
    await w.page.locator('.tile[data-charm]').first().waitFor();
    const options = await w.page.getByRole('combobox', { name: 'Show' }).locator('option').allTextContents();
    assert.deepEqual(options, ['All', 'New', 'Favourites']);
    await w.context.close();
  });

  test('clicking a tile hangs its charm and swings it; a failure says why', async () => {
    const w = await openWindow(browser, 'gallery', { features: ALL_ON, catalogue: catalogue() });
    await w.page.getByRole('button', { name: 'Hang Lemon and chillies' }).click();
    const hung = w.page.getByRole('button', { name: 'Lemon and chillies, hanging now' });
    await hung.waitFor();
    assert.equal(await hung.locator('.tile__art').getAttribute('class'), 'tile__art swing');
    assert.equal(await w.page.locator('.chip__name').textContent(), 'Lemon and chillies');
    assert.deepEqual((await w.calls('select_charm')).map((c) => c.args), [{ id: 'lemon-chilli' }]);
    await w.context.close();

    const failing = await openWindow(browser, 'gallery', {
      catalogue: catalogue(),
      failures: { select_charm: 'The overlay is not ready.' },
    });
    await failing.page.getByRole('button', { name: 'Hang Lemon and chillies' }).click();
    await failing.page.getByRole('alert').getByText("Couldn't hang Lemon and chillies: The overlay is not ready.").waitFor();
    await failing.context.close();
  });

  test('hearts add and remove favourites; a sixth is refused with the count', async () => {
    const w = await openWindow(browser, 'gallery', {
      features: ALL_ON,
      catalogue: catalogue({ favorites: ['clover'] }),
    });
    const add = w.page.getByRole('button', { name: 'Add Lemon and chillies to favourites' });
    await add.click();
    await w.page.getByText('Lemon and chillies is now a favourite: find it in the tray menu.').waitFor();
    const remove = w.page.getByRole('button', { name: 'Remove Lemon and chillies from favourites' });
    await remove.waitFor();
    assert.equal(await remove.getAttribute('aria-pressed'), 'true');
    await remove.click();
    await add.waitFor();
    assert.deepEqual(
      (await w.calls('toggle_favorite')).map((c) => c.args),
      [{ id: 'lemon-chilli' }, { id: 'lemon-chilli' }],
    );
    await w.context.close();

    const full = await openWindow(browser, 'gallery', {
      catalogue: catalogue({ favorites: ['clover', 'horseshoe', 'lucky-star', 'diya', 'bell'] }),
    });
    await full.page.getByRole('button', { name: 'Add Evil eye to favourites' }).click();
    await full.page.getByRole('alert').getByText('You can have 5 favourites. Remove one to add Evil eye.').waitFor();
    await full.context.close();
  });

  test('a favourites request shows the favourites, also when repeated', async () => {
    const w = await openWindow(browser, 'favorites', { features: ALL_ON, catalogue: catalogue() });
    await w.page.locator('.tile[data-charm]').first().waitFor();
    assert.equal(await w.page.getByRole('combobox', { name: 'Show' }).inputValue(), 'favorites');
    assert.deepEqual(await tileIds(w.page), ['clover']);

    await select(w.page, 'Show', 'All');
    await w.emit('navigate', 'favorites');
    await w.page.locator('.tile[data-charm="nazar"]').waitFor({ state: 'detached' });
    assert.equal(await w.page.getByRole('combobox', { name: 'Show' }).inputValue(), 'favorites');

    // Coming back to the gallery by the side bar shows everything again.
    await w.page.getByRole('button', { name: 'Packs', exact: true }).click();
    await w.page.getByRole('button', { name: 'Gallery', exact: true }).click();
    await w.page.locator('.tile[data-charm]').first().waitFor();
    assert.equal(await w.page.getByRole('combobox', { name: 'Show' }).inputValue(), 'all');
    await w.context.close();
  });

  test('charms a sync adds are new until hung or marked seen; photo charms never are', async () => {
    const arriving = [
      { id: 'kite', name: 'Paper kite', origin: 'Windy hills', ...LUCK_CATEGORY, image: picture('#d9434f') },
      { id: 'own-dog', name: 'My dog', origin: 'My photo', ...PHOTO_CATEGORY, image: picture('#7a5230') },
      { id: 'owl', name: 'Owl', origin: 'Night woods', ...LUCK_CATEGORY, image: picture('#6b5b95') },
    ];
    const w = await openWindow(browser, 'gallery', { features: ALL_ON, catalogue: catalogue({ arriving }) });
    await w.page.locator('.tile[data-charm]').first().waitFor();
    await w.page.getByRole('button', { name: 'Check for new charms' }).click();
    await w.page.getByText('New: Paper kite, My dog, Owl').waitFor();

    const galleryBadge = w.page.locator('.nav__item', { hasText: 'Gallery' }).locator('.badge');
    await galleryBadge.waitFor();
    assert.equal(await galleryBadge.textContent(), '2');
    await select(w.page, 'Show', 'New (2)');
    assert.deepEqual(await tileIds(w.page), ['owl', 'kite']);

    await w.page.getByRole('button', { name: 'Hang Owl' }).click();
    await w.page.getByRole('combobox', { name: 'Show' }).locator('option', { hasText: 'New (1)' }).waitFor({ state: 'attached' });
    assert.equal(await galleryBadge.textContent(), '1');

    await w.page.getByRole('button', { name: 'Mark all as seen' }).click();
    await w.page.getByText('Nothing new right now. New charms appear here, and you get a notification.').waitFor();
    await galleryBadge.waitFor({ state: 'detached' });
    const stored = JSON.parse((await w.page.evaluate(() => localStorage.getItem('swaylet.seenCharms')))!);
    assert.deepEqual(stored, [...CHARMS.map((c) => c.id), 'owl', 'kite']);

    // The record outlives the window.
    await w.page.reload();
    await w.page.locator('.tile[data-charm]').first().waitFor();
    await settle(w.page);
    assert.equal(await w.page.locator('.nav .badge').count(), 0);
    await w.context.close();
  });

  test('a first launch stores every charm as seen and counts nothing', async () => {
    const w = await openWindow(browser, 'gallery', { features: ALL_ON, catalogue: catalogue() });
    await w.page.locator('.tile[data-charm]').first().waitFor();
    await w.page.waitForFunction(() => localStorage.getItem('swaylet.seenCharms') !== null);
    const stored = JSON.parse((await w.page.evaluate(() => localStorage.getItem('swaylet.seenCharms')))!);
    assert.deepEqual(stored, CHARMS.map((c) => c.id));
    assert.equal(await w.page.locator('.nav .badge').count(), 0);
    await w.context.close();
  });

  test('a grid of 150 charms grows by 60 as it scrolls', async () => {
    const w = await openWindow(browser, 'gallery', { catalogue: { charms: manyCharms(150) } });
    const tiles = w.page.locator('.tile[data-charm]');
    await tiles.first().waitFor();
    assert.equal(await tiles.count(), 60);
    for (const wanted of [120, 150]) {
      await w.page.locator('.tiles__more').scrollIntoViewIfNeeded();
      await w.page.waitForFunction((n) => document.querySelectorAll('.tile[data-charm]').length === n, wanted);
    }
    assert.equal(await w.page.locator('.tiles__more').count(), 0);
    await w.context.close();
  });

  test('catalogue texts are shown as text, never as markup', async () => {
    const name = '<img src=x onerror="window.__owned=1"><b>Bold</b>';
    const w = await openWindow(browser, 'gallery', {
      catalogue: {
        charms: [{ id: 'odd', name, origin: '<i>x</i>', image: picture('#333') }],
        selected: 'odd',
        banners: [{ ...BANNERS[1], title: '<script>window.__owned=2</script>Hi' }],
      },
    });
    await w.page.locator('.tile[data-charm="odd"] .tile__name').waitFor();
    assert.equal(await w.page.locator('.tile[data-charm="odd"] .tile__name').textContent(), name);
    assert.equal(await w.page.locator('.banner__title').textContent(), '<script>window.__owned=2</script>Hi');
    assert.equal(await w.page.locator('main b, main script, main i').count(), 0);
    assert.equal(await w.page.evaluate(() => (window as unknown as { __owned?: number }).__owned), undefined);
    await w.context.close();
  });

  test('a failed listing says so; placeholders show while it loads', async () => {
    const slow = await openWindow(browser, 'gallery', { catalogue: catalogue(), delays: { list_charms: 60000 } });
    const busy = slow.page.getByRole('list', { name: 'Opening the cabinet…' });
    await busy.waitFor();
    assert.deepEqual(
      await busy.locator('.tile__bar').evaluateAll((bars) => bars.map((bar) => (bar as HTMLElement).style.width)),
      ['50%', '67%', '84%', '66%', '83%', '65%', '82%', '64%', '81%', '63%', '80%', '62%'],
    );
    await slow.context.close();

    const w = await openWindow(browser, 'gallery', { catalogue: catalogue(), failures: { list_charms: 'disk on fire' } });
    await w.page.getByText("Couldn't load charms: disk on fire").waitFor();
    await w.context.close();
  });

  test('"Check for new charms" names what arrived, or says nothing did', async () => {
    const w = await openWindow(browser, 'gallery', {
      catalogue: catalogue({
        prompts: [{ id: 'ink', title: 'Ink' }],
        newCharms: ['Kite', 'Owl'],
        newPrompts: [{ id: 'watercolour', title: 'Watercolour', isNew: true }],
      }),
      held: ['check_for_new_charms'],
    });
    const button = w.page.getByRole('button', { name: 'Check for new charms' });
    await button.click();
    // Seen at once, while the check is on its way.
    await w.page.waitForFunction(() => {
      const busy = document.querySelector<HTMLButtonElement>('button.check-new');
      return busy?.textContent === 'Checking for new charms…' && busy.disabled && busy.querySelector('.spin') !== null;
    });
    await w.release('check_for_new_charms');
    await w.page.getByText('New: Kite, Owl New styles in Create with AI: Watercolour.').waitFor();
    await button.waitFor();
    await w.context.close();

    const none = await openWindow(browser, 'packs', { catalogue: catalogue() });
    await none.page.getByRole('button', { name: 'Check for new charms' }).click();
    await none.page.getByText('No new charms. You have them all.').waitFor();
    await none.context.close();

    const failing = await openWindow(browser, 'gallery', {
      catalogue: catalogue(),
      failures: { check_for_new_charms: "Swaylet couldn't connect. Check your internet, or try another Wi-Fi." },
    });
    await failing.page.getByRole('button', { name: 'Check for new charms' }).click();
    await failing.page
      .getByRole('alert')
      .getByText("Couldn't check for new charms: Swaylet couldn't connect. Check your internet, or try another Wi-Fi.")
      .waitFor();
    await failing.context.close();
  });
});

describe('banner strip', () => {
  test('takes turns every 6 s unless the pointer rests on it, and dots pick a banner', async () => {
    const w = await openWindow(
      browser,
      'gallery',
      { features: ALL_ON, catalogue: catalogue({ banners: BANNERS }) },
      { clock: true },
    );
    const strip = w.page.getByRole('region', { name: 'News' });
    const title = strip.locator('.banner__title');
    // Start from the first banner with the pointer away, so the turn below
    // is the clock's doing.
    await strip.getByRole('button', { name: 'Show banner 1 of 2' }).click();
    await w.page.mouse.move(1, 1);
    assert.equal(await title.textContent(), 'Festival lights are here');
    assert.equal(await strip.locator('.banner__tag').textContent(), 'New charms');
    assert.equal(await strip.locator('.banner__pics img').count(), 2);
    assert.deepEqual(
      await strip.locator('.banners__dots button').evaluateAll((dots) => dots.map((d) => [d.getAttribute('aria-label'), d.className])),
      [
        ['Show banner 1 of 2', 'is-on'],
        ['Show banner 2 of 2', ''],
      ],
    );

    await w.context.clock.runFor(6100);
    await w.page.waitForFunction(() => document.querySelector('.banner__title')?.textContent === 'Meet Hoot, the desk owl');
    assert.equal(await strip.locator('.banner').getAttribute('class'), 'banner banner--buddy');

    await strip.hover();
    await w.context.clock.runFor(7000);
    assert.equal(await title.textContent(), 'Meet Hoot, the desk owl');

    await strip.getByRole('button', { name: 'Show banner 1 of 2' }).click();
    await w.page.waitForFunction(() => document.querySelector('.banner__title')?.textContent === 'Festival lights are here');
    await w.context.close();
  });

  test('the action opens the pack dialog, the buddy page or hangs a listed charm', async () => {
    const w = await openWindow(browser, 'gallery', { features: ALL_ON, catalogue: catalogue({ banners: BANNERS }) });
    await holdStrip(w.page);
    await w.page.getByRole('button', { name: 'See the pack' }).click();
    const dialog = w.page.getByRole('dialog', { name: 'Festival lights' });
    await dialog.waitFor();
    assert.equal(await dialog.locator('.pack-dialog__count').textContent(), '2 charms · Available until January 31');
    assert.equal(await dialog.locator('.tag--limited').textContent(), 'Limited time');
    assert.deepEqual(await dialog.locator('.pack-dialog__charm').allTextContents(), ['Diya', 'Temple bell']);
    assert.equal(await w.page.evaluate(() => document.activeElement?.textContent), 'Close');
    await w.screenshot('pack-dialog');
    await w.page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });

    await w.page.getByRole('button', { name: 'Show banner 2 of 2' }).click();
    await w.page.getByRole('button', { name: 'Say hello' }).click();
    await w.page.locator('[data-page="buddy"]').waitFor();
    await w.context.close();

    const charmBanners = [
      { ...BANNERS[0], id: 'a', button: 'Hang it', target: 'charm', targetId: 'diya' },
      { ...BANNERS[0], id: 'b', button: 'Hang the gone one', target: 'charm', targetId: 'not-listed' },
      { ...BANNERS[0], id: 'c', button: 'Nothing to do', target: 'none' },
    ];
    const c = await openWindow(browser, 'gallery', { catalogue: catalogue({ banners: charmBanners }) });
    await holdStrip(c.page);
    await c.page.getByRole('button', { name: 'Hang it' }).click();
    await c.page.getByRole('button', { name: 'Diya, hanging now' }).waitFor();
    // Hanging reloads the banners, which start again from the first.
    await holdStrip(c.page);
    await c.page.getByRole('button', { name: 'Show banner 2 of 3' }).click();
    await c.page.getByRole('button', { name: 'Hang the gone one' }).click();
    await c.page.getByRole('button', { name: 'Show banner 3 of 3' }).click();
    await c.page.locator('.banner[data-banner="c"]').waitFor();
    assert.equal(await c.page.locator('.banner__button').count(), 0);
    assert.deepEqual((await c.calls('select_charm')).map((call) => call.args), [{ id: 'diya' }]);
    await c.context.close();
  });

  test('closing a banner counts the close and keeps it away until the page loads again', async () => {
    const w = await openWindow(browser, 'gallery', { catalogue: catalogue({ banners: BANNERS }) });
    await holdStrip(w.page);
    await w.page.getByRole('button', { name: 'Close for now' }).click();
    await w.page.locator('.banner__title', { hasText: 'Meet Hoot, the desk owl' }).waitFor();
    assert.equal(await w.page.locator('.banners__dots').count(), 0);
    assert.deepEqual((await w.calls('hide_banner')).map((c) => c.args), [{ id: 'festival-2030' }]);

    // A reload of the charm list asks again, and the closed banner stays away.
    await w.emit('charms-changed', null);
    await w.waitForCalls('gallery_banners', 2);
    assert.equal(await w.page.locator('.banner').count(), 1);

    await w.page.getByRole('button', { name: 'Close for now' }).click();
    await w.page.locator('.banners').waitFor({ state: 'detached' });
    await w.context.close();
  });

  test('shows nothing without banners or when the command fails', async () => {
    for (const script of [
      { catalogue: catalogue() },
      { catalogue: catalogue({ banners: BANNERS }), failures: { gallery_banners: 'no' } },
    ]) {
      const w = await openWindow(browser, 'gallery', script);
      await w.page.locator('.tile[data-charm]').first().waitFor();
      await w.waitForCalls('gallery_banners', 2);
      await settle(w.page);
      assert.equal(await w.page.locator('.banners').count(), 0);
      await w.context.close();
    }
  });
});

describe('news bell', () => {
  test('counts unread news, marks read on a click and opens what the item names', async () => {
    const w = await openWindow(browser, 'gallery', { features: ALL_ON, catalogue: catalogue({ news: NEWS }) });
    const bell = w.page.getByRole('button', { name: 'News · 2 new' });
    await bell.waitFor();
    assert.equal(await bell.locator('.news__badge').textContent(), '2');
    await bell.click();
    const panel = w.page.getByRole('dialog', { name: 'News' });
    await panel.waitFor();
    const items = panel.locator('.news__item');
    assert.deepEqual(await items.evaluateAll((list) => list.map((i) => i.className)), [
      'news__item is-new',
      'news__item is-new',
      'news__item',
    ]);
    assert.deepEqual(await panel.locator('.news__age').allTextContents(), ['Today', 'Yesterday', '4 days ago']);
    assert.deepEqual(await panel.locator('.news__icon').allTextContents(), ['↓', '✦', '☺']);
    assert.equal(await items.nth(1).getAttribute('title'), 'Festival lights are here\nTwo new charms for the season of lamps.');
    assert.equal(await items.nth(2).getAttribute('title'), 'Meet Hoot, the desk owl');
    assert.equal(await panel.getByRole('img', { name: '1 new' }).count(), 2);
    await w.screenshot('news-bell');

    await items.nth(1).click();
    await w.page.getByRole('dialog', { name: 'Festival lights' }).waitFor();
    assert.equal(await panel.count(), 0);
    assert.deepEqual((await w.calls('mark_news_read')).map((c) => c.args), [{ ids: ['festival-2030'] }]);
    await w.page.getByRole('button', { name: 'Close', exact: true }).click();
    await w.page.getByRole('button', { name: 'News · 1 new' }).click();

    // The update item opens the download page.
    await panel.locator('.news__item').first().click();
    await w.waitForCalls('open_update_page', 1);
    await w.page.getByRole('button', { name: 'News', exact: true }).waitFor();
    assert.equal(await w.page.locator('.news__badge').count(), 0);

    // A read item is marked again and still opens its target.
    await w.page.getByRole('button', { name: 'News', exact: true }).click();
    await panel.locator('.news__item').nth(2).click();
    await w.page.locator('[data-page="buddy"]').waitFor();
    assert.deepEqual((await w.calls('mark_news_read')).map((c) => c.args), [
      { ids: ['festival-2030'] },
      { ids: ['update-0.2.0'] },
      { ids: ['buddy-owl'] },
    ]);
    await w.context.close();
  });

  test('"Mark all as read", Escape and a click outside', async () => {
    const many = Array.from({ length: 12 }, (_, i) => ({ ...NEWS[1], id: `n-${i}`, title: `News ${i}` }));
    const w = await openWindow(browser, 'gallery', { catalogue: catalogue({ news: many }) });
    const bell = w.page.getByRole('button', { name: 'News · 12 new' });
    await bell.waitFor();
    assert.equal(await bell.locator('.news__badge').textContent(), '9+');
    await bell.click();
    const panel = w.page.getByRole('dialog', { name: 'News' });
    await w.page.keyboard.press('Escape');
    await panel.waitFor({ state: 'detached' });
    await bell.click();
    await w.page.locator('.page__title').click();
    await panel.waitFor({ state: 'detached' });

    await bell.click();
    await panel.getByRole('button', { name: 'Mark all as read' }).click();
    await panel.locator('.news__item.is-new').first().waitFor({ state: 'detached' });
    assert.equal(await panel.getByRole('button', { name: 'Mark all as read' }).count(), 0);
    assert.deepEqual((await w.calls('mark_news_read')).map((c) => c.args), [{ ids: many.map((n) => n.id) }]);
    await w.context.close();
  });

  test('with no news, or a failed listing, the panel says nothing is new', async () => {
    for (const script of [{ catalogue: catalogue() }, { catalogue: catalogue({ news: NEWS }), failures: { news_items: 'x' } }]) {
      const w = await openWindow(browser, 'gallery', script);
      await w.waitForCalls('news_items', 1);
      await w.page.getByRole('button', { name: 'News', exact: true }).click();
      await w.page.getByRole('dialog', { name: 'News' }).getByText('Nothing new right now.').waitFor();
      await w.context.close();
    }
  });
});

describe('packs', () => {
  test('one card per pack with its badges, count, end and the timer that uses it', async () => {
    const w = await openWindow(browser, 'packs', {
      features: ALL_ON,
      catalogue: catalogue(),
      rotation: { paused: true, source: 'pack', pack: 'starter' },
    });
    const cards = w.page.locator('.pack-card');
    await cards.first().waitFor();
    assert.deepEqual(await cards.locator('.pack-card__title').allTextContents(), ['Festival lights', 'Starter pack', 'Guardians']);
    const festival = w.page.locator('.pack-card[data-pack="festival"]');
    assert.equal(await festival.locator('.pack-card__meta').textContent(), '2 charms · Available until January 31');
    assert.equal(await festival.locator('.tag--limited').count(), 1);
    const starter = w.page.locator('.pack-card[data-pack="starter"]');
    assert.equal(await starter.locator('.pack-card__meta').textContent(), '3 charms');
    assert.equal(await starter.locator('.pack-card__timer').getAttribute('class'), 'pack-card__timer is-paused');
    assert.equal(await starter.locator('.pack-card__timer').textContent(), 'Paused');
    assert.equal(await w.page.locator('.pack-card__timer').count(), 1);
    assert.equal(await starter.locator('.pack-card__pics img').count(), 3);
    await w.screenshot('packs');

    await starter.click();
    const pack = w.page.locator('[data-page="packs"][data-pack="starter"]');
    await pack.waitFor();
    assert.equal(await pack.locator('.page__title').textContent(), 'Starter pack');
    assert.equal(await pack.locator('.page__subtitle').textContent(), 'The first charms everyone gets.');
    assert.deepEqual(await tileIds(w.page), ['clover', 'horseshoe', 'pebble']);
    assert.equal(await pack.locator('[data-slot="pack-timer"]').count(), 1);
    await w.screenshot('pack-page');

    await pack.getByRole('button', { name: 'Hang Smooth pebble' }).click();
    await pack.getByRole('button', { name: 'Smooth pebble, hanging now' }).waitFor();

    await w.page.getByRole('button', { name: '← All packs' }).click();
    await w.page.locator('.pack-card[data-pack="guard"]').click();
    await w.page.locator('[data-pack="guard"] .tile[data-charm="nazar"]').waitFor();
    assert.equal(await w.page.locator('[data-slot="pack-timer"]').count(), 0);
    await w.context.close();
  });

  test('without packs the page says so', async () => {
    const w = await openWindow(browser, 'packs', { catalogue: catalogue({ packs: [] }) });
    await w.page.getByText('No packs yet. Check back soon.').waitFor();
    await w.context.close();
  });
});

describe('new prompt styles', () => {
  test('the create row counts unseen new styles until the create page is shown', async () => {
    const w = await openWindow(browser, 'gallery', {
      features: ALL_ON,
      catalogue: catalogue({
        prompts: [
          { id: 'ink', title: 'Ink', isNew: true },
          { id: 'clay', title: 'Clay', isNew: true },
          { id: 'old', title: 'Old', isNew: false },
        ],
      }),
      storage: { 'swaylet.seenPrompts': JSON.stringify(['clay']) },
    });
    const row = w.page.locator('.nav__item', { hasText: 'Create with AI' });
    const badge = row.locator('.badge');
    await badge.waitFor();
    assert.equal(await badge.textContent(), '1');
    await row.click();
    await badge.waitFor({ state: 'detached' });
    assert.equal(await w.page.evaluate(() => localStorage.getItem('swaylet.seenPrompts')), '["clay","ink"]');
    await w.context.close();
  });
});

describe('a key pressed straight after a click that opens a pop-up', () => {
  test('reaches the pop-up: the focus is inside it and Escape closes it', async () => {
    const w = await openWindow(browser, 'gallery', {
      features: ALL_ON,
      catalogue: catalogue({ banners: BANNERS, news: NEWS }),
    });
    await w.page.locator('.tile[data-charm]').first().waitFor();
    await holdStrip(w.page);
    const cases: [string, Locator, string, string | null][] = [
      ["the hanging charm's story", w.page.locator('.chip'), '.chip__story', null],
      ['the news', w.page.locator('.news__bell'), '.news__panel', null],
      ['a pack', w.page.getByRole('button', { name: 'See the pack' }), '.pack-dialog', 'Close'],
    ];
    for (const [name, opener, popup, focused] of cases) {
      const label = await clickThenKey(opener, 'Escape');
      if (focused !== null) assert.equal(label, focused, name);
      await w.page.locator(popup).waitFor({ state: 'detached', timeout: 5000 });
    }
    assert.deepEqual(w.errors, []);
    await w.context.close();
  });
});
