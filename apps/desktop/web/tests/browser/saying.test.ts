import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import type { Browser } from 'playwright-core';

import {
  type Call,
  drawnBox,
  launchBrowser,
  type OpenOptions,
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

const SAYING_WINDOW = { width: 680, height: 240 };

function payload(more: Record<string, unknown> = {}): Record<string, unknown> {
  return {
    text: 'Make today count.',
    note: null,
    label: null,
    explanations: [],
    style: null,
    serial: 1,
    seconds: 15,
    ...more,
  };
}

async function openSaying(saying: unknown, script: Script = {}, options: OpenOptions = {}) {
  const w = await openWindow(browser, 'saying', { saying, ...script }, { viewport: SAYING_WINDOW, ...options });
  return w;
}

async function cardShot(w: Awaited<ReturnType<typeof openSaying>>, name: string) {
  mkdirSync(screenshotDir, { recursive: true });
  await w.page.locator('.saying').screenshot({ path: join(screenshotDir, `${name}.png`) });
}

const PNG_SIGNATURE = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];

// The share picture as the page sent it, saved beside the screenshots.
function keepSharePicture(call: Call, name: string): Buffer {
  const png = call.args?.png as string;
  assert.ok(png.startsWith('data:image/png;base64,'));
  const bytes = Buffer.from(png.slice('data:image/png;base64,'.length), 'base64');
  assert.deepEqual([...bytes.subarray(0, 8)], PNG_SIGNATURE);
  assert.equal(bytes.readUInt32BE(16), 1080);
  assert.equal(bytes.readUInt32BE(20), 1350);
  mkdirSync(screenshotDir, { recursive: true });
  writeFileSync(join(screenshotDir, `${name}.png`), bytes);
  return bytes;
}

describe('saying card', () => {
  test('draws nothing until a payload comes, then the label line and the number badge', async () => {
    const w = await openSaying(null);
    await w.waitForCalls('current_saying', 1);
    assert.equal(await w.page.locator('.saying').count(), 0);
    assert.ok(await w.page.evaluate(() => document.documentElement.classList.contains('saying-page')));
    await w.emit(
      'saying',
      payload({
        text: 'The good that is done without return\nis wider than the world.',
        label: 'Virtue · Kural 12',
        note: 'Kindness asks for nothing back.',
        explanations: [{ by: 'Parimelazhagar', text: 'Help given unasked is the greatest.' }],
      }),
    );
    await w.page.locator('.saying').waitFor();
    assert.equal(await w.page.locator('.saying-label').textContent(), 'Virtue');
    assert.equal(await w.page.locator('.saying-badge').textContent(), '12');
    assert.equal(await w.page.locator('.saying-badge').getAttribute('title'), 'Virtue · Kural 12');
    assert.deepEqual(await w.page.locator('.saying-line').allTextContents(), [
      'The good that is done without return',
      'is wider than the world',
    ]);
    assert.equal(
      await w.page.locator('.saying-explanation').textContent(),
      'Parimelazhagar: Help given unasked is the greatest.',
    );
    assert.equal(await w.page.locator('.saying-note').textContent(), 'Kindness asks for nothing back.');
    assert.equal(await w.page.getByRole('status').count(), 1);
    await cardShot(w, 'saying-card-kural');

    await w.emit('saying', payload({ serial: 2, label: 'kural 7' }));
    await w.page.locator('.saying-badge', { hasText: '7' }).waitFor();
    assert.equal(await w.page.locator('.saying-label').count(), 0);
    await w.emit('saying', payload({ serial: 3, label: 'Chapter one' }));
    await w.page.locator('.saying-label', { hasText: 'Chapter one' }).waitFor();
    assert.equal(await w.page.locator('.saying-badge').count(), 0);
    assert.deepEqual(w.errors, []);
    await w.context.close();
  });

  test('counts its seconds down and empties its bar over them; no seconds, neither', async () => {
    // The fake clock runs at real speed until runFor: a long count keeps a slow page load from
    // using it up before the first look.
    const w = await openSaying(payload({ seconds: 600 }), {}, { clock: true });
    const count = w.page.locator('.saying-count');
    await count.waitFor();
    await w.pauseIn(100);
    // The count is read on a quarter-second tick: one tick at the paused time
    // brings it up to date, however late a busy machine ran the last one.
    await w.page.clock.runFor(250);
    const shown = Number(await count.textContent());
    assert.ok(shown > 500 && shown <= 600, `count ${shown}`);
    const duration = await w.page
      .locator('.saying-bar')
      .evaluate((bar) => getComputedStyle(bar).animationDuration);
    assert.equal(duration, '600s');
    // Where in its second the count stood is unknown: close in on the last one.
    await w.page.clock.runFor((shown - 2) * 1000);
    for (let tick = 0; tick < 12 && (await count.textContent()) !== '1'; tick += 1) {
      await w.page.clock.runFor(250);
    }
    assert.equal(await count.textContent(), '1');
    await w.page.clock.runFor(1_000);
    await count.waitFor({ state: 'detached' });
    assert.equal(await w.page.locator('.saying-bar').count(), 1);

    await w.emit('saying', payload({ serial: 2, seconds: 0 }));
    await w.page.locator('.saying-line').waitFor();
    assert.equal(await w.page.locator('.saying-count').count(), 0);
    assert.equal(await w.page.locator('.saying-bar').count(), 0);
    await w.context.close();
  });

  test('festive days and lucky bubbles sparkle; a festival soon only changes colours', async () => {
    const w = await openSaying(payload({ festive: 'day' }));
    await w.page.locator('.saying-sparkles').waitFor();
    assert.equal(await w.page.locator('.saying-sparkles span').count(), 6);
    assert.equal(await w.page.locator('.saying').getAttribute('class'), 'saying saying--festive saying--day saying--sparkles');
    const festiveGround = await w.page.locator('.saying-card').evaluate((card) => getComputedStyle(card).backgroundColor);
    assert.equal(festiveGround, 'rgb(255, 241, 214)');
    await cardShot(w, 'saying-card-festive-day');

    await w.emit('saying', payload({ serial: 2, festive: 'soon' }));
    await w.page.locator('.saying--soon').waitFor();
    assert.equal(await w.page.locator('.saying-sparkles').count(), 0);

    await w.emit('saying', payload({ serial: 3, lucky: true }));
    await w.page.locator('.saying--lucky').waitFor();
    assert.equal(await w.page.locator('.saying-tag').textContent(), '✨ Your lucky saying for today');
    assert.equal(await w.page.locator('.saying-sparkles span').count(), 6);
    const plainGround = await w.page.locator('.saying-card').evaluate((card) => getComputedStyle(card).backgroundColor);
    assert.equal(plainGround, 'rgb(255, 250, 240)');
    await cardShot(w, 'saying-card-lucky');
    await w.context.close();
  });

  test("a festival's texts from the catalogue show as written, markup and all", async () => {
    const text = 'Happy <b>Holi</b> & <img src="x" onerror="window.hit = 1">! 🎨';
    const note = '<i>Colours</i> at 5 &amp; after';
    const w = await openSaying(payload({ text, note, festive: 'day' }));
    await w.page.locator('.saying-line').waitFor();
    assert.deepEqual(await w.page.locator('.saying-line').allTextContents(), [text]);
    assert.equal(await w.page.locator('.saying-note').textContent(), note);
    assert.equal(await w.page.locator('.saying-card b, .saying-card i, .saying-card img').count(), 0);
    assert.equal(await w.page.evaluate(() => (window as { hit?: number }).hit), undefined);
    await w.context.close();
  });

  test('takes a style colour of # and six hexadecimal digits and refuses any other', async () => {
    const w = await openSaying(
      payload({ style: { size: 'large', background: '#abc', text: 'navy', note: '#1A2B3C', accent: '#00FF7f' } }),
    );
    const card = w.page.locator('.saying-card');
    await card.waitFor();
    const colours = await card.evaluate((element) => {
      const style = getComputedStyle(element);
      return { ground: style.backgroundColor, border: style.borderTopColor, minWidth: style.minWidth };
    });
    assert.deepEqual(colours, { ground: 'rgb(255, 250, 240)', border: 'rgb(0, 255, 127)', minWidth: '440px' });
    const text = await w.page.locator('.saying-lines').evaluate((lines) => {
      const style = getComputedStyle(lines);
      return { colour: style.color, size: style.fontSize };
    });
    assert.deepEqual(text, { colour: 'rgb(31, 20, 4)', size: '17px' });
    await cardShot(w, 'saying-card-styled');
    await w.context.close();
  });

  test('in Tamil a note beside explanations is left out, and Tamil text takes the Tamil fonts', async () => {
    const tamil = payload({
      text: 'அகர முதல எழுத்தெல்லாம்',
      note: 'A note',
      explanations: [{ by: 'உரை', text: 'விளக்கம்' }],
    });
    const ta = await openSaying(tamil, { language: 'ta' });
    await ta.page.locator('.saying-explanation').waitFor();
    assert.equal(await ta.page.locator('.saying-note').count(), 0);
    const font = await ta.page.locator('.saying-lines').evaluate((lines) => getComputedStyle(lines).fontFamily);
    assert.ok(font.startsWith('"Noto Sans Tamil"'), font);
    await cardShot(ta, 'saying-card-tamil');
    await ta.context.close();

    const en = await openSaying(tamil);
    await en.page.locator('.saying-note').waitFor();
    assert.equal(await en.page.locator('.saying-note').textContent(), 'A note');
    const latin = await openSaying(payload());
    await latin.page.locator('.saying-lines').waitFor();
    const system = await latin.page.locator('.saying-lines').evaluate((lines) => getComputedStyle(lines).fontFamily);
    assert.ok(system.startsWith('system-ui'), system);
    await en.context.close();
    await latin.context.close();
  });

  test('tells the window its size, and a line too wide for the card shrinks a little and is cut', async () => {
    const w = await openSaying(payload());
    const [first] = await w.waitForCalls('saying_size', 1);
    const box = await w.page.locator('.saying').evaluate((element) => [
      (element as HTMLElement).offsetWidth,
      (element as HTMLElement).offsetHeight,
    ]);
    assert.deepEqual([first.args?.width, first.args?.height], box);

    const long =
      'A line that goes on and on without a single break, far wider than any bubble may grow to be, ' +
      'and then goes on for as long again before it comes to its end.';
    await w.emit('saying', payload({ serial: 2, text: long }));
    await w.page.locator('.saying-line', { hasText: 'without a single break' }).waitFor();
    await w.page.waitForFunction(
      () => (window as unknown as { __calls: Call[] }).__calls.filter((call) => call.cmd === 'saying_size').length >= 2,
    );
    const fitted = await w.page.locator('.saying').evaluate((element) => {
      const card = element.querySelector('.saying-card') as HTMLElement;
      const line = element.querySelector('.saying-line') as HTMLElement;
      return {
        cardWidth: card.offsetWidth,
        size: getComputedStyle(element.querySelector('.saying-lines')!).fontSize,
        cut: getComputedStyle(line).textOverflow,
        title: line.title,
      };
    });
    assert.equal(fitted.cardWidth, 620);
    assert.equal(fitted.size, '11px');
    assert.equal(fitted.cut, 'ellipsis');
    assert.equal(fitted.title, long.replace(/\.$/, ''));
    const sizes = await w.calls('saying_size');
    const last = sizes[sizes.length - 1];
    assert.equal(last.args?.width, await w.page.locator('.saying').evaluate((e) => (e as HTMLElement).offsetWidth));
    await cardShot(w, 'saying-card-too-wide');
    await w.context.close();
  });

  test('close asks to close; the window covers the card alone, its corners rounded', async () => {
    const w = await openSaying(payload());
    const card = w.page.locator('.saying-card');
    await card.waitFor();
    assert.equal(await w.page.evaluate(() => getComputedStyle(document.body).backgroundColor), 'rgba(0, 0, 0, 0)');
    const want = [{ ...(await drawnBox(card)), radii: [12, 12, 12, 12] }];
    assert.deepEqual(await settledBoxes(w, want), want);
    await w.page.getByRole('button', { name: 'Close' }).click();
    await w.waitForCalls('saying_close', 1);
    await w.context.close();
  });
});

describe('clock card', () => {
  test('the alarm card stops and snoozes; the tip card sets an alarm or not', async () => {
    const w = await openSaying(payload({ text: '⏰ 7:00 AM', clock: 'alarm', seconds: 30 }));
    const buttons = w.page.locator('.clock-card-button');
    await buttons.first().waitFor();
    assert.deepEqual(await buttons.allTextContents(), ['Stop', 'Snooze 5 min', 'Snooze 10 min']);
    assert.equal(await w.page.getByRole('alertdialog').count(), 1);
    assert.equal(await w.page.locator('.saying-count, .saying-bar, .saying-button').count(), 0);
    await cardShot(w, 'clock-card-alarm');
    await buttons.nth(1).click();
    const [snooze] = await w.waitForCalls('clock_action', 1);
    assert.deepEqual(snooze.args, { action: 'snooze:5' });
    await buttons.nth(0).click();
    assert.deepEqual((await w.waitForCalls('clock_action', 2))[1].args, { action: 'stop' });

    await w.emit(
      'saying',
      payload({ serial: 2, text: "⏰ I'm a clock charm", note: 'I can chime every hour.', clock: 'tip', seconds: 20 }),
    );
    await w.page.locator('.clock-card-button', { hasText: 'Set an alarm' }).waitFor();
    assert.deepEqual(await buttons.allTextContents(), ['Set an alarm', 'Not now']);
    assert.equal(await w.page.locator('.saying-note').textContent(), 'I can chime every hour.');
    await cardShot(w, 'clock-card-tip');
    await buttons.nth(0).click();
    assert.deepEqual((await w.waitForCalls('clock_action', 3))[2].args, { action: 'settings' });
    await buttons.nth(1).click();
    assert.deepEqual((await w.waitForCalls('clock_action', 4))[3].args, { action: 'stop' });
    const size = await w.waitForCalls('saying_size', 2);
    assert.ok((size[1].args?.width as number) <= 360);
    await w.context.close();
  });
});

describe('share picture', () => {
  test('a short saying is saved as a 1080 × 1350 picture and the button says so', async () => {
    const w = await openSaying(payload({ label: 'Virtue · Kural 12', note: 'A note.' }));
    await w.page.locator('.saying').waitFor();
    await w.page.getByRole('button', { name: 'Share as a picture' }).click();
    const [call] = await w.waitForCalls('save_share_card', 1);
    keepSharePicture(call, 'share-card-short');
    const share = w.page.getByRole('button', { name: 'Share as a picture' });
    await w.page.waitForFunction(() => document.querySelector('.saying-button--done') !== null);
    assert.equal(await share.getAttribute('title'), 'Saved to Downloads');
    assert.equal(await share.textContent(), '✓');
    // A new payload forgets the status.
    await w.emit('saying', payload({ serial: 2 }));
    await w.page.waitForFunction(() => document.querySelector('.saying-button--done') === null);
    await w.context.close();
  });

  test('a very long saying is shrunk to fit, and a failed save says so', async () => {
    const lines = Array.from({ length: 14 }, (_, i) => `Line ${i + 1} of a saying that keeps going and going`);
    const w = await openSaying(
      payload({
        text: lines.join('\n'),
        explanations: [
          { by: 'One', text: 'An explanation long enough to wrap over more than a single line of the card.' },
          { by: 'Two', text: 'Another one.' },
        ],
        note: 'And a note at the end.',
      }),
      { failures: { save_share_card: 'No such file or directory' } },
    );
    await w.page.locator('.saying').waitFor();
    await w.page.getByRole('button', { name: 'Share as a picture' }).click();
    const [call] = await w.waitForCalls('save_share_card', 1);
    keepSharePicture(call, 'share-card-long');
    await w.page.waitForFunction(() => document.querySelector('.saying-button--done') !== null);
    assert.equal(
      await w.page.getByRole('button', { name: 'Share as a picture' }).getAttribute('title'),
      "Couldn't save the picture",
    );
    assert.deepEqual(w.errors, []);
    await w.context.close();
  });
});
