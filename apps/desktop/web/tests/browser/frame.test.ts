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

const ALL_ON = { fun: true, greetings: true, buddy: true, scoreboard: true, create: true, timer: true };

describe('main window frame', () => {
  test('side bar lists the pages whose flags are on, the timer state and the version', async () => {
    const w = await openWindow(browser, 'gallery', {
      features: { ...ALL_ON, fun: false },
      rotation: { paused: false },
    });
    const nav = w.page.locator('nav .nav__item');
    await nav.first().waitFor();
    assert.deepEqual(await nav.locator('.nav__title').allTextContents(), [
      'Gallery',
      'Packs',
      'Create with AI',
      'Charm timer',
      'Greetings',
      'Desk buddy',
      'Live scoreboard',
    ]);
    await w.page.getByText('Version 0.1.11').waitFor();
    assert.equal(await w.page.locator('.nav__item--on .nav__title').textContent(), 'Gallery');
    assert.equal(await w.page.locator('.pill').textContent(), 'On');
    await w.screenshot('main-window-frame');
    assert.deepEqual(w.errors, []);
    await w.context.close();
  });

  test('a window opened at a page whose flag is off moves to the gallery once the flags arrive', async () => {
    const w = await openWindow(browser, 'fun', { features: { fun: false } });
    await w.page.locator('[data-page="gallery"]').waitFor();
    assert.equal(new URL(w.page.url()).searchParams.get('page'), 'gallery');
    await w.context.close();
  });

  test('"navigate" switches pages in place and names outside the list are ignored', async () => {
    const w = await openWindow(browser, 'packs', { features: ALL_ON });
    await w.page.locator('[data-page="packs"]').waitFor();
    const historyLength = await w.page.evaluate(() => history.length);
    await w.emit('navigate', 'settings');
    await w.emit('navigate', 42);
    assert.equal(await w.page.locator('[data-page="packs"]').count(), 1);

    await w.emit('navigate', 'sound');
    await w.page.getByRole('tab', { name: 'Sound', selected: true }).waitFor();
    assert.equal(new URL(w.page.url()).searchParams.get('page'), 'sound');
    assert.equal(await w.page.evaluate(() => history.length), historyLength);

    // The settings button brings back the settings tab shown last.
    await w.page.getByRole('button', { name: 'About' }).click();
    await w.page.locator('[data-page="about"]').waitFor();
    await w.page.getByRole('button', { name: 'Settings' }).click();
    await w.page.getByRole('tab', { name: 'Sound', selected: true }).waitFor();
    await w.context.close();
  });

  test('pausing the charm timer says so and reloads the timer state', async () => {
    const w = await openWindow(browser, 'gallery', { features: ALL_ON, rotation: { paused: false } });
    await w.page.getByRole('button', { name: 'Pause the charm timer' }).click();
    await w.page.getByText('Charm timer paused. Your charm stays as it is.').waitFor();
    await w.page.getByRole('button', { name: 'Resume the charm timer' }).waitFor();
    assert.equal(await w.page.locator('.pill').textContent(), 'Paused');
    assert.deepEqual(
      (await w.calls('rotation_pause')).map((call) => call.args),
      [{ paused: true }],
    );
    await w.page.getByRole('button', { name: 'Resume the charm timer' }).click();
    await w.page.getByText('Charm timer is on again.').waitFor();
    await w.context.close();
  });

  test('a failed pause shows its error text until dismissed', async () => {
    const w = await openWindow(browser, 'gallery', {
      features: ALL_ON,
      rotation: { paused: false },
      failures: { rotation_pause: 'The charm timer is busy.' },
    });
    await w.page.getByRole('button', { name: 'Pause the charm timer' }).click();
    const notice = w.page.getByRole('alert');
    await notice.getByText('The charm timer is busy.').waitFor();
    await w.screenshot('main-window-error-notice');
    await notice.getByRole('button', { name: 'Dismiss' }).click();
    await notice.waitFor({ state: 'detached' });
    await w.context.close();
  });

  test("a pending version without notes is marked seen at once", async () => {
    const w = await openWindow(browser, 'gallery', { features: ALL_ON, whatsNewPending: '0.1.8' });
    await w.page.waitForFunction(() =>
      (window as unknown as { __calls: { cmd: string }[] }).__calls.some((c) => c.cmd === 'whats_new_seen'),
    );
    assert.equal(await w.page.getByRole('dialog').count(), 0);
    await w.context.close();
  });
});

describe('input hardening', () => {
  test('context menu, Backspace and zoom are kept from the page, not from text fields', async () => {
    const w = await openWindow(browser, 'sound', { settings: { clockAlarmOn: true } });
    await w.page.getByRole('textbox', { name: 'Alarm time' }).waitFor();
    const prevented = await w.page.evaluate(() => {
      const fire = (target: Element, event: Event) => {
        target.dispatchEvent(event);
        return event.defaultPrevented;
      };
      const field = document.querySelector('input.time-field')!;
      const password = document.createElement('input');
      password.type = 'password';
      document.body.append(password);
      const readOnly = document.createElement('input');
      readOnly.readOnly = true;
      document.body.append(readOnly);
      const button = document.querySelector('button.switch')!;
      const menu = () => new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
      const key = (init: KeyboardEventInit) =>
        new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init });
      return {
        menuOnButton: fire(button, menu()),
        menuOnReadOnlyInput: fire(readOnly, menu()),
        backspaceOnPage: fire(document.body, key({ key: 'Backspace' })),
        backspaceInPassword: fire(password, key({ key: 'Backspace' })),
        backspaceInField: fire(field, key({ key: 'Backspace' })),
        reload: fire(field, key({ key: 'r', ctrlKey: true })),
        zoom: fire(document.body, new WheelEvent('wheel', { bubbles: true, cancelable: true, ctrlKey: true })),
        scroll: fire(document.body, new WheelEvent('wheel', { bubbles: true, cancelable: true })),
      };
    });
    assert.deepEqual(prevented, {
      menuOnButton: true,
      menuOnReadOnlyInput: false,
      backspaceOnPage: true,
      backspaceInPassword: false,
      backspaceInField: false,
      reload: true,
      zoom: true,
      scroll: false,
    });
    await w.context.close();
  });
});

describe('small windows', () => {
  for (const [page, className] of [
    ['saying', 'saying-page'],
    ['buddy-walk', 'buddy-page'],
    ['countdown', 'countdown-page'],
    ['scoreboard', 'scoreboard-page'],
    ['quick-add', 'quick-page'],
  ] as const) {
    test(`${page} marks its page with ${className} and shows no main window`, async () => {
      const w = await openWindow(browser, page);
      await w.page.waitForFunction((name) => document.documentElement.classList.contains(name), className);
      assert.equal(await w.page.locator('.sidebar').count(), 0);
      assert.equal(await w.page.evaluate(() => document.documentElement.lang), 'en');
      await w.context.close();
    });
  }
});
