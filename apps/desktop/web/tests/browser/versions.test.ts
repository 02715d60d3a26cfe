import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import type { Browser } from 'playwright-core';

import { launchBrowser, openWindow } from './harness';

let browser: Browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

const LINKS: [string, string][] = [
  ['website', 'https://maker.example/swaylet'],
  ['instagram', 'https://photos.example/maker'],
  ['youtube', 'https://video.example/maker'],
  ['email', 'help@maker.example'],
];

describe('update card', () => {
  test('shows the offer with its note, opens the page, and "Later" lasts for that version only', async () => {
    const w = await openWindow(browser, 'gallery', {
      newVersion: { version: '0.1.12', note: 'Faster charms.' },
    });
    const card = w.page.locator('.update-card');
    await card.waitFor();
    assert.equal(await card.locator('.update-card__title').textContent(), 'Update to 0.1.12');
    assert.equal(await card.locator('.update-card__note').textContent(), 'Faster charms.');
    assert.equal(await card.locator('.update-card__open').getAttribute('title'), 'Faster charms.');
    await w.screenshot('update-card');

    await card.locator('.update-card__open').click();
    await w.waitForCalls('open_update_page', 1);

    await w.page.getByRole('button', { name: 'Later' }).click();
    await card.waitFor({ state: 'detached' });
    assert.equal(await w.page.evaluate(() => localStorage.getItem('swaylet.newVersionLater')), '0.1.12');
    await w.page.reload();
    await w.page.locator('nav .nav__item').first().waitFor();
    await w.waitForCalls('new_version', 1);
    assert.equal(await w.page.locator('.update-card').count(), 0);
    assert.deepEqual(w.errors, []);
    await w.context.close();
  });

  test('a newer version than the one put off shows again; no note reads "Update"', async () => {
    const w = await openWindow(browser, 'gallery', { newVersion: { version: '0.1.13', note: null } });
    await w.page.evaluate(() => localStorage.setItem('swaylet.newVersionLater', '0.1.12'));
    await w.page.reload();
    const card = w.page.locator('.update-card');
    await card.waitFor();
    assert.equal(await card.locator('.update-card__note').textContent(), 'Update');
    assert.equal(
      await card.locator('.update-card__open').getAttribute('title'),
      'A new version of Swaylet (0.1.13) is ready.',
    );
    await w.context.close();
  });

  test('no newer version: no card; an opener failure shows as an error notice', async () => {
    const none = await openWindow(browser, 'gallery', {});
    await none.waitForCalls('new_version', 1);
    assert.equal(await none.page.locator('.update-card').count(), 0);
    await none.context.close();

    const w = await openWindow(browser, 'gallery', {
      newVersion: { version: '0.1.12', note: null },
      failures: { open_update_page: "Couldn't open the update page: no browser" },
    });
    await w.page.locator('.update-card__open').click();
    await w.page.getByText("Couldn't open the update page: no browser").waitFor();
    await w.context.close();
  });
});

describe("what's new", () => {
  test('a pending version with notes opens the dialog; "Got it" marks it seen', async () => {
    const w = await openWindow(browser, 'gallery', { whatsNewPending: '0.1.11' });
    const dialog = w.page.getByRole('dialog');
    await dialog.waitFor();
    assert.equal(await dialog.locator('h2').textContent(), "What's new in Swaylet 0.1.11");
    assert.equal(await dialog.locator('li').count(), 4);
    assert.equal(await w.page.evaluate(() => document.activeElement?.textContent), 'Got it');
    await w.screenshot('whats-new');
    await w.page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    await w.waitForCalls('whats_new_seen', 1);
    await w.context.close();
  });

  test('notes of switched-off features are left out; a version without notes is marked seen at once', async () => {
    const w = await openWindow(browser, 'gallery', { whatsNewPending: '0.1.10', features: { buddy: false } });
    const dialog = w.page.getByRole('dialog');
    await dialog.waitFor();
    assert.equal(await dialog.locator('li').count(), 2);
    await w.context.close();

    const quiet = await openWindow(browser, 'gallery', { whatsNewPending: '0.1.8' });
    await quiet.waitForCalls('whats_new_seen', 1);
    assert.equal(await quiet.page.getByRole('dialog').count(), 0);
    await quiet.context.close();
  });
});

describe('about page', () => {
  test('shows name, version, publisher, link buttons, feedback and legal links', async () => {
    const w = await openWindow(browser, 'about', { aboutLinks: LINKS });
    await w.page.locator('.about__name').waitFor();
    assert.equal(await w.page.locator('.about__name').textContent(), 'Swaylet');
    assert.match((await w.page.locator('.about__meta').textContent()) ?? '', /Version 0\.1\.11 · by quillmarsh · What's new/);
    assert.deepEqual(await w.page.locator('.about__links button').allTextContents(), ['Website', 'Instagram', 'YouTube']);
    await w.page.getByRole('button', { name: 'Write to help@maker.example' }).waitFor();
    assert.equal(await w.page.locator('.about__foot p').first().textContent(), 'Made by quillmarsh with ♥ in India');
    await w.screenshot('about-page');

    await w.page.getByRole('button', { name: 'Write to help@maker.example' }).click();
    await w.page.getByRole('button', { name: 'Terms' }).click();
    const opened = await w.waitForCalls('open_about_link', 2);
    assert.deepEqual(
      opened.map((call) => call.args),
      [{ kind: 'email' }, { kind: 'terms' }],
    );

    // The about page's link reads the notes again without marking anything.
    await w.page.getByRole('button', { name: "What's new" }).click();
    await w.page.getByRole('dialog').waitFor();
    await w.page.getByRole('button', { name: 'Got it' }).click();
    assert.equal((await w.calls('whats_new_seen')).length, 0);
    assert.deepEqual(w.errors, []);
    await w.context.close();
  });

  test('without a site address there are no link buttons, feedback or legal links', async () => {
    const w = await openWindow(browser, 'about', { aboutLinks: [] });
    await w.page.locator('.about__name').waitFor();
    assert.equal(await w.page.locator('.about__links button').count(), 0);
    assert.equal(await w.page.locator('.about__feedback').count(), 0);
    // Privacy, Terms and Refunds live on the site: none of them is offered.
    assert.equal(await w.page.locator('.about__legal').count(), 0);
    assert.equal(await w.page.locator('.about__foot p').first().textContent(), 'Made by quillmarsh with ♥ in India');
    await w.context.close();
  });

  test('an opener failure shows under the links', async () => {
    const w = await openWindow(browser, 'about', {
      aboutLinks: [['website', 'https://maker.example/swaylet']],
      failures: { open_about_link: "Couldn't open the link: no browser" },
    });
    await w.page.locator('.about__name').waitFor();
    await w.page.getByRole('button', { name: 'Privacy' }).click();
    await w.page.getByRole('alert').getByText("Couldn't open the link: no browser").waitFor();
    await w.context.close();
  });

  test('a failed about_info shows its error in place of the page', async () => {
    const failed = await openWindow(browser, 'about', { failures: { about_info: 'broken' } });
    await failed.page.locator('.about__error').getByText('broken').waitFor();
    assert.equal(await failed.page.locator('.about__name').count(), 0);
    await failed.context.close();
  });
});
