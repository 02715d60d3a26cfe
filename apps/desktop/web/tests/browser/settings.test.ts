import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import type { Browser } from 'playwright-core';

import { type Call, dragSlider, launchBrowser, openWindow } from './harness';

let browser: Browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

const sent = (calls: Call[]) =>
  calls.map((call) => (call.args as { preferences: Record<string, unknown> }).preferences);

describe('settings pages', () => {
  test('appearance: the size slider previews every step and saves once after it rests', async () => {
    const w = await openWindow(browser, 'appearance');
    const size = w.page.getByRole('slider', { name: 'Size' });
    await size.waitFor();
    assert.equal(await w.page.locator('.tab--on').textContent(), 'Appearance');
    assert.equal(await size.getAttribute('aria-valuetext'), 'Medium');
    const steps = [1.45, 1.5, 1.55, 1.6, 1.65, 1.7, 1.75, 1.8, 1.85, 1.9, 1.95, 2];
    await dragSlider(w.page, 'Size', steps);
    assert.equal(await size.getAttribute('aria-valuetext'), 'Large');
    const previews = await w.calls('preview_appearance');
    assert.deepEqual(
      previews.map((call) => (call.args as { sizeScale: number }).sizeScale),
      steps,
    );
    assert.deepEqual(previews.at(-1)!.args, { sizeScale: 2, cordScale: 0.5, opacity: 1 });

    const saves = await w.waitForCalls('update_settings', 1);
    assert.equal(sent(saves)[0]!.sizeScale, 2);
    assert.ok(saves[0]!.at - previews.at(-1)!.at >= 240, 'saved only after the slider rested');
    await w.page.waitForTimeout(300);
    assert.equal((await w.calls('update_settings')).length, 1);

    await w.page.getByRole('slider', { name: 'Cord length' }).waitFor();
    assert.equal(await w.page.locator('.slider__value').nth(1).textContent(), '50%');
    await w.screenshot('settings-appearance');
    assert.deepEqual(w.errors, []);
    await w.context.close();
  });

  test('appearance: "Open charm gallery" opens the gallery page', async () => {
    const w = await openWindow(browser, 'appearance');
    await w.page.getByRole('button', { name: 'Open charm gallery' }).click();
    await w.page.locator('[data-page="gallery"]').waitFor();
    await w.context.close();
  });

  test('behaviour: reduced motion pauses the breeze; the desktop layer disables the full-screen switch', async () => {
    const w = await openWindow(browser, 'behaviour', { systemReducedMotion: true });
    const breeze = w.page.getByRole('slider', { name: 'Idle breeze' });
    await breeze.waitFor();
    assert.equal(await breeze.isDisabled(), true);
    await w.page.getByText('Paused while motion is reduced.').waitFor();
    await w.page.getByText('Your system is set to reduce animations.').waitFor();
    assert.equal(await breeze.getAttribute('aria-valuetext'), 'Natural');
    // Nothing on Linux can keep the charm out of screen captures.
    assert.equal(await w.page.getByText('Hide from screenshots and screen sharing').count(), 0);
    await w.page.getByText('Hold Ctrl to touch the charm.', { exact: false }).waitFor();
    await w.screenshot('settings-behaviour');

    const fullScreen = w.page.getByRole('switch', { name: 'Hide during full-screen videos' });
    assert.equal(await fullScreen.getAttribute('aria-checked'), 'true');
    await w.page.getByRole('radio', { name: 'On the desktop only' }).click();
    assert.equal(await fullScreen.getAttribute('aria-checked'), 'false');
    assert.equal(await fullScreen.isDisabled(), true);
    await w.page.getByText('Not needed on the desktop: full-screen apps already cover the charm.').waitFor();
    const [record] = sent(await w.waitForCalls('update_settings', 1));
    assert.equal(record!.alwaysOnTop, false);
    assert.equal(record!.hideInFullScreen, true, 'the stored value is kept');

    await w.page.getByRole('radio', { name: 'Full motion' }).click();
    assert.equal(await breeze.isDisabled(), false);
    await w.context.close();
  });

  test('behaviour: a switch flipped while a slider save waits sends one record with both', async () => {
    const w = await openWindow(browser, 'behaviour', { settings: { motion: 'full' } });
    const breeze = w.page.getByRole('slider', { name: 'Idle breeze' });
    await breeze.waitFor();
    await dragSlider(w.page, 'Idle breeze', [1.5, 2], 'Cursor nudges the charm');
    assert.equal(await breeze.getAttribute('aria-valuetext'), 'Lively');
    await w.waitForCalls('update_settings', 1);
    await w.page.waitForTimeout(300);
    const records = sent(await w.calls('update_settings'));
    assert.equal(records.length, 1);
    assert.equal(records[0]!.breeze, 2);
    assert.equal(records[0]!.mouseAir, false);
    await w.context.close();
  });

  test('sound: muting saves at once and disables the volume; the alarm time saves only a whole time', async () => {
    const w = await openWindow(browser, 'sound');
    const sounds = w.page.getByRole('switch', { name: 'Ritual sounds' });
    await sounds.waitFor();
    assert.equal(await w.page.getByRole('slider', { name: 'Volume' }).getAttribute('aria-valuetext'), '80%');
    const time = w.page.getByRole('textbox', { name: 'Alarm time' });
    assert.equal(await time.isDisabled(), true);
    await w.screenshot('settings-sound');

    await sounds.click();
    assert.equal(sent(await w.waitForCalls('update_settings', 1))[0]!.muted, true);
    assert.equal(await w.page.getByRole('slider', { name: 'Volume' }).isDisabled(), true);

    await w.page.getByRole('switch', { name: 'Clock charm alarm' }).click();
    await w.waitForCalls('update_settings', 2);
    await time.fill('');
    await w.page.waitForTimeout(350);
    assert.equal((await w.calls('update_settings')).length, 2, 'an emptied field sends nothing');
    await time.pressSequentially('6:30');
    const records = sent(await w.waitForCalls('update_settings', 3));
    assert.equal(records.length, 3);
    assert.equal(records[2]!.clockAlarmAt, '06:30');
    assert.equal(records[2]!.clockAlarmOn, true);
    await w.context.close();
  });

  test('shortcuts: recording, ignored keys, clearing, and duplicates reported under both actions', async () => {
    const w = await openWindow(browser, 'shortcuts');
    const toggle = w.page.getByRole('button', { name: /^Show or hide the charm:/ });
    await toggle.waitFor();
    assert.equal(await toggle.getAttribute('aria-label'), 'Show or hide the charm: Ctrl + Alt + H');
    await w.page.getByText('Work even when another app is in front.').waitFor();
    await w.screenshot('settings-shortcuts');

    await toggle.click();
    await w.page.getByText('Press keys… (Esc to cancel)').waitFor();
    assert.equal(
      await toggle.getAttribute('aria-label'),
      'Show or hide the charm: press a key combination',
    );
    await w.page.keyboard.press('KeyH');
    await w.page.keyboard.press('Shift+KeyH');
    await w.page.keyboard.press('Alt');
    assert.equal(await toggle.getAttribute('class'), 'btn shortcut shortcut--recording');
    await w.page.keyboard.press('Escape');
    assert.equal(await toggle.getAttribute('class'), 'btn shortcut');
    assert.equal((await w.calls('update_settings')).length, 0);

    await toggle.click();
    await w.page.getByText('Press keys… (Esc to cancel)').waitFor();
    await w.page.keyboard.press('Control+Alt+KeyT');
    await w.page.getByText('Used by another action').nth(1).waitFor();
    const records = sent(await w.calls('update_settings'));
    assert.equal(records.length, 1);
    assert.deepEqual(records[0]!.shortcuts, {
      toggleCharm: 'CommandOrControl+Alt+T',
      performRitual: 'CommandOrControl+Alt+R',
      nextCharm: 'CommandOrControl+Alt+Right',
      previousCharm: 'CommandOrControl+Alt+Left',
      addReminder: 'CommandOrControl+Alt+B',
      clockAlarm: 'CommandOrControl+Alt+T',
    });
    assert.equal(await w.page.locator('.row__hint--warn').count(), 2);
    await w.screenshot('settings-shortcuts-duplicate');

    await toggle.click();
    await w.page.getByText('Press keys… (Esc to cancel)').waitFor();
    await w.page.keyboard.press('Backspace');
    await w.page.getByRole('button', { name: 'Show or hide the charm: None' }).waitFor();
    await w.page.waitForFunction(() => document.querySelectorAll('.row__hint--warn').length === 0);
    assert.equal((sent(await w.calls('update_settings'))[1]!.shortcuts as Record<string, string>).toggleCharm, '');
    await w.context.close();
  });

  test('privacy: the install report switch saves at once', async () => {
    const w = await openWindow(browser, 'privacy');
    const share = w.page.getByRole('switch', { name: 'Share anonymous install info' });
    await share.waitFor();
    await w.screenshot('settings-privacy');
    await share.click();
    assert.equal(sent(await w.waitForCalls('update_settings', 1))[0]!.shareInstallInfo, false);
    assert.equal(await share.getAttribute('aria-checked'), 'false');
    await w.context.close();
  });

  test('reset brings every value back from the reply, without asking', async () => {
    const w = await openWindow(browser, 'privacy', { settings: { shareInstallInfo: false } });
    const share = w.page.getByRole('switch', { name: 'Share anonymous install info' });
    await share.waitFor();
    assert.equal(await share.getAttribute('aria-checked'), 'false');
    await w.page.getByRole('button', { name: 'Reset to defaults' }).click();
    await w.page.waitForFunction(
      () => document.querySelector('[role="switch"]')?.getAttribute('aria-checked') === 'true',
    );
    assert.equal((await w.calls('reset_settings')).length, 1);
    await w.context.close();
  });

  test('a save still waiting when the tab changes is sent before the next tab loads', async () => {
    const w = await openWindow(browser, 'appearance');
    const opacity = w.page.getByRole('slider', { name: 'Opacity' });
    await opacity.focus();
    await w.page.keyboard.press('Home');
    await w.page.getByRole('tab', { name: 'Privacy' }).click();
    await w.page.getByRole('switch', { name: 'Share anonymous install info' }).waitFor();
    const order = (await w.calls()).map((call) => call.cmd).filter((cmd) => /settings$/.test(cmd));
    assert.deepEqual(order, ['get_settings', 'update_settings', 'get_settings']);
    assert.equal(sent(await w.calls('update_settings'))[0]!.opacity, 0.3);
    await w.page.getByRole('tab', { name: 'Appearance' }).click();
    assert.equal(await w.page.getByRole('slider', { name: 'Opacity' }).getAttribute('aria-valuetext'), '30%');
    await w.context.close();
  });

  test('load and save failures are shown with their texts', async () => {
    const failedLoad = await openWindow(browser, 'sound', { failures: { get_settings: 'state is locked' } });
    await failedLoad.page.getByText("Couldn't load settings: state is locked").waitFor();
    assert.equal(await failedLoad.page.getByRole('switch').count(), 0);
    await failedLoad.context.close();

    const failedSave = await openWindow(browser, 'privacy', { failures: { update_settings: 'disk full' } });
    const share = failedSave.page.getByRole('switch', { name: 'Share anonymous install info' });
    await share.click();
    await failedSave.page.getByRole('status').getByText("Couldn't save settings: disk full").waitFor();
    assert.equal(await share.getAttribute('aria-checked'), 'false', 'the change stays on screen');
    await failedSave.context.close();
  });
});
