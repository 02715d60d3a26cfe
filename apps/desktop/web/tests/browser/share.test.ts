import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import type { Browser, Page } from 'playwright-core';

import {
  buildFixture,
  type Call,
  launchBrowser,
  type OpenOptions,
  openWindow,
  ORIGIN,
  type Script,
  screenshotDir,
} from './harness';

let browser: Browser;
let fixture: string;
before(async () => {
  fixture = buildFixture('share');
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

type Rgba = number[];

interface ShareApi {
  picture(width: number, height: number, colour: string, disc?: boolean): string;
  draw(
    kind: string,
    source: string,
    options?: { name?: string; backdrop?: string; address?: string | null; screen?: Record<string, number> },
  ): Promise<{ width: number; height: number; png: string }>;
  pixels(png: string, points: [number, number][]): Promise<Rgba[]>;
  fittedName(name: string): { text: string; width: number };
  mount(name: string, image: string): void;
}

async function openFixture(script: Script = {}, options: OpenOptions = {}) {
  const w = await openWindow(browser, null, { aboutLinks: [['website', 'https://swaylet.example']], ...script }, {
    viewport: { width: 900, height: 820 },
    ...options,
    dist: fixture,
  });
  await w.page.waitForFunction(() => '__share' in window);
  return w;
}

function share<T>(page: Page, run: (api: ShareApi, arg: any) => T | Promise<T>, arg?: unknown): Promise<T> {
  return page.evaluate(
    ([body, value]) => {
      const api = (window as unknown as { __share: ShareApi }).__share;
      return new Function('api', 'arg', `return (${body})(api, arg);`)(api, value);
    },
    [run.toString(), arg] as const,
  ) as Promise<T>;
}

function savePng(name: string, dataUrl: string) {
  mkdirSync(screenshotDir, { recursive: true });
  writeFileSync(join(screenshotDir, `${name}.png`), Buffer.from(dataUrl.replace(/^data:image\/png;base64,/, ''), 'base64'));
}

const near = (actual: Rgba, expected: Rgba, slack = 12) =>
  actual.every((value, i) => Math.abs(value - expected[i]) <= slack);

describe('share pictures as drawn', () => {
  test('each kind has its size, and the wallpaper follows the screen', async () => {
    const w = await openFixture();
    const sizes = await share(w.page, async (api) => {
      const red = api.picture(100, 100, '#d01818');
      const size = async (kind: string, screen?: Record<string, number>) => {
        const drawn = await api.draw(kind, red, { screen });
        return [drawn.width, drawn.height];
      };
      return {
        sticker: await size('sticker'),
        post: await size('post'),
        wallpapers: [
          await size('wallpaper', { width: 1440, height: 900, ratio: 2 }),
          await size('wallpaper', { width: 1280, height: 800, ratio: 1 }),
          await size('wallpaper', { width: 2560, height: 1440, ratio: 2 }),
          await size('wallpaper', { width: 1080, height: 1920, ratio: 1 }),
        ],
      };
    });
    assert.deepEqual(sizes, {
      sticker: [512, 512],
      post: [1080, 1350],
      wallpapers: [
        [2880, 1800],
        [1920, 1200],
        [3840, 2160],
        [1920, 3413],
      ],
    });
    await w.context.close();
  });

  test('the sticker is see-through with a white outline around the enlarged charm', async () => {
    const w = await openFixture();
    const [corner, outline, outlineBelow, edgeInside, middle, beyond] = await share(w.page, async (api) => {
      // 100 × 100 grows to 420 × 420 at (46, 26).
      const drawn = await api.draw('sticker', api.picture(100, 100, '#d01818'));
      return api.pixels(drawn.png, [
        [3, 3],
        [40, 236],
        [256, 452],
        [48, 236],
        [256, 236],
        [26, 236],
      ]);
    });
    assert.equal(corner[3], 0, 'corner is see-through');
    // White, a little shaded by the soft edge of the neighbouring copies.
    for (const pixel of [outline, outlineBelow]) {
      assert.ok(pixel[3] === 255 && pixel[0] >= 190 && pixel[0] === pixel[1] && pixel[1] === pixel[2], `outline ${pixel}`);
    }
    assert.ok(near(edgeInside, [208, 24, 24, 255]), `inside the edge ${edgeInside}`);
    assert.ok(near(middle, [208, 24, 24, 255]), `middle ${middle}`);
    assert.ok(beyond[3] < 128, `beyond the outline ${beyond}`);
    await w.context.close();
  });

  test('a wide picture hangs at scale 0.36 in the post, over the backdrop', async () => {
    const w = await openFixture();
    const [top, charm, besideCharm, backdropTop] = await share(w.page, async (api) => {
      const drawn = await api.draw('post', api.picture(2000, 500, '#1830d0'), { backdrop: 'mint' });
      // 720 × 180 from (540, 230), turned a little: its middle is near (540, 320).
      return api.pixels(drawn.png, [
        [540, 100],
        [540, 320],
        [940, 320],
        [300, 2],
      ]);
    });
    assert.ok(near(top, [0x8c, 0x6a, 0x3f, 255], 30), `cord ${top}`);
    assert.ok(near(charm, [24, 48, 208, 255]), `charm ${charm}`);
    assert.ok(!near(besideCharm, [24, 48, 208, 255], 60), `beside ${besideCharm}`);
    assert.ok(near(backdropTop, [0xee, 0xfb, 0xf5, 255], 20), `backdrop ${backdropTop}`);
    await w.context.close();
  });

  test('a long name is shortened to 920 pixels and ends in … with no space before it', async () => {
    const w = await openFixture();
    const fitted = await share(w.page, (api) =>
      api.fittedName('The very long name of a charm that will not fit on one line of the post at all'),
    );
    assert.ok(fitted.text.endsWith('…'), fitted.text);
    assert.ok(!/\s…$/u.test(fitted.text), fitted.text);
    assert.ok(fitted.width <= 920 && fitted.width > 700, `${fitted.width}`);
    const short = await share(w.page, (api) => api.fittedName('Mango'));
    assert.equal(short.text, 'Mango');
    await w.context.close();
  });

  test('every kind and backdrop, saved beside the screenshots', async () => {
    const w = await openFixture();
    const drawn = await share(w.page, async (api) => {
      const disc = api.picture(300, 300, '#e0701c', true);
      const out: Record<string, string> = { sticker: (await api.draw('sticker', disc)).png };
      for (const backdrop of ['cream', 'rose', 'mint', 'night']) {
        out[`post-${backdrop}`] = (await api.draw('post', disc, { backdrop, name: 'Sunny Mango', address: 'swaylet.example' })).png;
        out[`wallpaper-${backdrop}`] = (
          await api.draw('wallpaper', disc, { backdrop, address: 'swaylet.example', screen: { width: 1280, height: 800, ratio: 1 } })
        ).png;
      }
      return out;
    });
    for (const [name, png] of Object.entries(drawn)) savePng(`share-${name}`, png);
    assert.equal(Object.keys(drawn).length, 9);
    await w.context.close();
  });
});

// ---- the dialog --------------------------------------------------------------------

async function openMaker(script: Script = {}, options: OpenOptions = {}, image?: string) {
  const w = await openFixture(script, options);
  await share(
    w.page,
    (api, source) => api.mount('Sunny Mango', source ?? api.picture(120, 160, '#e0701c', true)),
    image ?? null,
  );
  await w.page.getByRole('button', { name: 'Share' }).click();
  await w.page.getByRole('dialog').waitFor();
  return w;
}

const focused = (page: Page) =>
  page.evaluate(() => {
    const element = document.activeElement as HTMLElement | null;
    if (!element) return '';
    if (element instanceof HTMLInputElement) return `${element.name}=${element.value}`;
    return element.textContent ?? element.tagName;
  });

const previewOf = (page: Page) => page.getByRole('img', { name: 'Preview of the picture' });

describe('the share maker', () => {
  test('opens on a post with the cream backdrop, keeps the keyboard inside and gives the focus back', async () => {
    const w = await openMaker();
    const page = w.page;
    assert.equal(await page.getByRole('heading').textContent(), 'Share “Sunny Mango”');
    await previewOf(page).waitFor();
    assert.equal(await focused(page), 'share-kind=post');
    assert.ok(await page.getByRole('radio', { name: 'Cream' }).isChecked());
    await w.screenshot('share-maker');
    const order: string[] = [];
    for (let i = 0; i < 6; i += 1) {
      await page.keyboard.press('Tab');
      order.push(await focused(page));
    }
    assert.deepEqual(order, [
      'share-backdrop=cream',
      'Close',
      'Copy picture',
      'Save picture',
      'share-kind=post',
      'share-backdrop=cream',
    ]);
    await page.keyboard.press('Shift+Tab');
    await page.keyboard.press('Shift+Tab');
    assert.equal(await focused(page), 'Save picture');
    // Sticker: the backdrop choice goes, and with it its stop.
    await page.getByRole('radio', { name: 'Sticker' }).check();
    assert.equal(await page.getByRole('radio', { name: 'Cream' }).count(), 0);
    await page.getByRole('radio', { name: 'Sticker' }).focus();
    await page.keyboard.press('Tab');
    assert.equal(await focused(page), 'Close');
    await page.keyboard.press('Escape');
    assert.equal(await page.getByRole('dialog').count(), 0);
    assert.equal(await focused(page), 'Share');
    assert.deepEqual(w.errors, []);
    await w.context.close();
  });

  test('Shift+Tab as WebKitGTK sends it, an unnamed key with the Tab key\'s code, stays inside', async () => {
    const w = await openMaker();
    const page = w.page;
    await previewOf(page).waitFor();
    assert.equal(await focused(page), 'share-kind=post');
    const prevented = await page.evaluate(() => {
      const event = new KeyboardEvent('keydown', {
        key: 'Unidentified',
        code: 'Tab',
        shiftKey: true,
        bubbles: true,
        cancelable: true,
      });
      document.activeElement?.dispatchEvent(event);
      return event.defaultPrevented;
    });
    assert.equal(prevented, true);
    assert.equal(await focused(page), 'Save picture');
    await w.context.close();
  });

  test('a press on the dimmed area closes, one inside does not, and nothing is remembered', async () => {
    const w = await openMaker();
    const page = w.page;
    await page.getByRole('radio', { name: 'Wallpaper' }).check();
    await page.getByRole('radio', { name: 'Night' }).check();
    await page.getByRole('heading').click();
    assert.equal(await page.getByRole('dialog').count(), 1);
    await page.mouse.click(5, 5);
    assert.equal(await page.getByRole('dialog').count(), 0);
    await page.getByRole('button', { name: 'Share' }).click();
    assert.ok(await page.getByRole('radio', { name: 'Status or post' }).isChecked());
    assert.ok(await page.getByRole('radio', { name: 'Cream' }).isChecked());
    await page.getByRole('button', { name: 'Close' }).click();
    assert.equal(await page.getByRole('dialog').count(), 0);
    await w.context.close();
  });

  test('the sticker is the same whatever backdrop was chosen before', async () => {
    const w = await openMaker();
    const page = w.page;
    const stickers = new Set<string>();
    for (const backdrop of ['Cream', 'Rose', 'Mint', 'Night']) {
      await page.getByRole('radio', { name: 'Status or post' }).check();
      await page.getByRole('radio', { name: backdrop }).check();
      const post = await previewOf(page).getAttribute('src');
      await page.getByRole('radio', { name: 'Sticker' }).check();
      await page.waitForFunction(
        (before) => document.querySelector('.share-maker__picture')?.getAttribute('src') !== before,
        post,
      );
      stickers.add((await previewOf(page).getAttribute('src'))!);
    }
    assert.equal(stickers.size, 1);
    await w.context.close();
  });

  test('the wallpaper is made at the screen size in device pixels', async () => {
    const w = await openMaker({}, { screen: { width: 1440, height: 900 }, deviceScaleFactor: 2 });
    await w.page.getByRole('radio', { name: 'Wallpaper' }).check();
    await w.page.waitForFunction(() => (document.querySelector('.share-maker__picture') as HTMLImageElement | null)?.naturalWidth === 2880);
    const height = await previewOf(w.page).evaluate((img) => (img as HTMLImageElement).naturalHeight);
    assert.equal(height, 1800);
    assert.ok((await w.page.locator('.share-maker__help').textContent())!.startsWith("Made at your screen's size."));
    await w.context.close();
  });

  test('a picture that does not load leaves no preview and no way to copy or save', async () => {
    const w = await openMaker({}, {}, 'data:image/png;base64,AAAA');
    const page = w.page;
    const status = page.getByRole('status');
    await page.waitForFunction(() => document.querySelector('[role="status"]')?.textContent !== '');
    assert.equal(await status.textContent(), "Copying didn't work here. Use Save picture instead.");
    assert.ok((await status.getAttribute('class'))!.includes('is-error'));
    assert.equal(await previewOf(page).count(), 0);
    assert.ok(await page.getByRole('button', { name: 'Copy picture' }).isDisabled());
    assert.ok(await page.getByRole('button', { name: 'Save picture' }).isDisabled());
    await w.context.close();
  });

  test('save names the folder, shows a failure as it came, and cannot run twice at once', async () => {
    const w = await openMaker({ held: ['save_share_image'] });
    const page = w.page;
    const save = page.getByRole('button', { name: 'Save picture' });
    await previewOf(page).waitFor();
    await save.click();
    assert.ok(await save.isDisabled());
    await w.release('save_share_image');
    await page.getByRole('status').filter({ hasText: 'Saved in /home/asha/Pictures/Swaylet.' }).waitFor();
    assert.ok(await save.isEnabled());
    await save.click();
    await w.waitForCalls('save_share_image', 2);
    const calls: Call[] = await w.calls('save_share_image');
    assert.equal(calls.length, 2);
    assert.equal(calls[0].args!.name, 'Sunny Mango');
    assert.equal(calls[0].args!.kind, 'post');
    assert.match(calls[0].args!.png as string, /^data:image\/png;base64,iVBORw0KGgo/);
    await w.context.close();

    const failing = await openMaker({ failures: { save_share_image: "Couldn't save the picture: No space left on device" } });
    await previewOf(failing.page).waitFor();
    await failing.page.getByRole('button', { name: 'Save picture' }).click();
    const status = failing.page.getByRole('status').filter({ hasText: "Couldn't save the picture: No space left on device" });
    await status.waitFor();
    assert.ok((await status.getAttribute('class'))!.includes('is-error'));
    assert.equal(await failing.page.getByRole('dialog').count(), 1);
    await failing.context.close();
  });

  test('copy puts a PNG on the clipboard, and says so where the page has no clipboard', async () => {
    // The window's own scheme is a secure one; the test's origin is made one.
    const secure = await launchBrowser([`--unsafely-treat-insecure-origin-as-secure=${ORIGIN}`]);
    try {
      const w = await openWindow(secure, null, {}, { dist: fixture });
      await w.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: ORIGIN });
      await w.page.waitForFunction(() => '__share' in window);
      await share(w.page, (api) => api.mount('Sunny Mango', api.picture(50, 50, '#e0701c')));
      await w.page.getByRole('button', { name: 'Share' }).click();
      await previewOf(w.page).waitFor();
      await w.page.getByRole('button', { name: 'Copy picture' }).click();
      await w.page.getByRole('status').filter({ hasText: 'Copied. Paste it in any chat.' }).waitFor();
      const copied = await w.page.evaluate(async () => {
        const [item] = await navigator.clipboard.read();
        const blob = await item.getType('image/png');
        return { types: item.types, head: [...new Uint8Array(await blob.slice(0, 8).arrayBuffer())] };
      });
      assert.deepEqual(copied.types, ['image/png']);
      assert.deepEqual(copied.head, [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
    } finally {
      await secure.close();
    }

    const bare = await openFixture();
    await bare.page.evaluate(() => {
      delete (window as { ClipboardItem?: unknown }).ClipboardItem;
    });
    await share(bare.page, (api) => api.mount('Sunny Mango', api.picture(50, 50, '#e0701c')));
    await bare.page.getByRole('button', { name: 'Share' }).click();
    await previewOf(bare.page).waitFor();
    await bare.page.getByRole('button', { name: 'Copy picture' }).click();
    const status = bare.page.getByRole('status').filter({ hasText: "Copying didn't work here. Use Save picture instead." });
    await status.waitFor();
    assert.ok((await status.getAttribute('class'))!.includes('is-error'));
    await bare.context.close();
  });
});
