import assert from 'node:assert/strict';
import { closeSync, mkdtempSync, openSync, rmSync, truncateSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import type { Browser, Page } from 'playwright-core';

import { CHARMS, PHOTO_CATEGORY, picture } from './catalogue';
import { type Catalogue, clickThenKey, type FixtureStyle, type Opened, ORIGIN, type Script, launchBrowser, openWindow } from './harness';

let browser: Browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

// A sample picture: a plain square of a colour.
function sample(colour: string): string {
  const svg = `<svg xmlns="http://www.w3.org/2000/svg" width="40" height="40"><rect width="40" height="40" fill="${colour}"/></svg>`;
  return `data:image/svg+xml;base64,${Buffer.from(svg).toString('base64')}`;
}

const SHELVES = [
  { id: 'family', name: 'Family' },
  { id: 'pets', name: 'Pets' },
];

const STYLES: FixtureStyle[] = [
  {
    id: 'clay',
    title: 'Clay figure',
    prompt: 'Turn the person in my photo into a small clay figure on a plain green background.',
    hasBefore: true,
    hasAfter: true,
    effect: 'spin',
    sound: 'wood.wav',
    category: 'family',
    isNew: true,
    addedAt: 300,
  },
  {
    id: 'sticker',
    title: 'Glossy sticker',
    prompt: 'Make a glossy sticker of my pet.',
    hasAfter: true,
    effect: 'wobble',
    sound: 'trumpet.wav',
    category: 'pets',
    addedAt: 200,
  },
  {
    id: 'long',
    title: '🎂 A birthday style whose title is far longer than forty characters',
    prompt: 'A birthday cake figure.',
    hasBefore: true,
    addedAt: 100,
  },
];

const SAMPLES = {
  'clay/before': sample('#3a7bd5'),
  'clay/after': sample('#d53a9d'),
  'sticker/after': sample('#3ad57b'),
  'long/before': sample('#d5a03a'),
};

const PHOTO = { ...PHOTO_CATEGORY };
const MINE = [
  { id: 'own-ammu', name: 'Ammu', ...PHOTO, image: picture('#5b4de0') },
  { id: 'own-rex', name: 'Rex', ...PHOTO, image: picture('#2f9e58') },
];

function catalogue(extra: Partial<Catalogue> = {}): Catalogue {
  return {
    charms: [...CHARMS.filter((charm) => charm.category !== 'photo'), ...MINE],
    selected: 'own-ammu',
    prompts: STYLES,
    shelves: SHELVES,
    samples: SAMPLES,
    ...extra,
  };
}

async function openCreate(script: Script = {}, catalogueExtra: Partial<Catalogue> = {}) {
  const w = await openWindow(browser, 'create', { catalogue: catalogue(catalogueExtra), ...script });
  await w.page.locator('.page--create').waitFor();
  return w;
}

async function calls(w: Opened, cmd: string) {
  return (await w.calls(cmd)).map((call) => call.args);
}

async function cardIds(page: Page) {
  return page.locator('.style-card').evaluateAll((cards) => cards.map((card) => card.getAttribute('data-style')));
}

// A PNG made in the page: a green screen with a red disc in the middle, or
// whatever `draw` paints.
async function pngFile(page: Page, width: number, height: number, kind: 'green' | 'photo' = 'green') {
  const base64 = await page.evaluate(
    ([w, h, k]) => {
      const canvas = document.createElement('canvas');
      canvas.width = w as number;
      canvas.height = h as number;
      const g = canvas.getContext('2d')!;
      g.fillStyle = k === 'green' ? '#10c020' : '#8090a0';
      g.fillRect(0, 0, canvas.width, canvas.height);
      g.fillStyle = '#c02020';
      g.beginPath();
      g.arc(canvas.width / 2, canvas.height / 2, Math.min(canvas.width, canvas.height) / 3, 0, Math.PI * 2);
      g.fill();
      return canvas.toDataURL('image/png').split(',')[1];
    },
    [width, height, kind] as const,
  );
  return { name: 'made.png', mimeType: 'image/png', buffer: Buffer.from(base64, 'base64') };
}

async function openMakeView(page: Page, title: RegExp | string) {
  await page.getByRole('button', { name: title }).dblclick();
  await page.locator('.create-make').waitFor();
}

async function upload(page: Page, file: { name: string; mimeType: string; buffer: Buffer }) {
  await page.locator('.create-drop__field').setInputFiles(file);
}

describe('create page: the style list', () => {
  test('30 styles show 24 cards and "Show 6 more"; typing goes back to 24', async () => {
    const many: FixtureStyle[] = Array.from({ length: 30 }, (_, i) => ({
      id: `s${i}`,
      title: `Style ${String(i).padStart(2, '0')}`,
      prompt: 'plain',
      hasAfter: true,
    }));
    const samples = Object.fromEntries(many.map((style) => [`${style.id}/after`, sample('#3a7bd5')]));
    const w = await openCreate({}, { prompts: many, shelves: [], samples });
    await w.page.locator('.style-card').first().waitFor();
    assert.equal(await w.page.locator('.style-card').count(), 24);
    // Only the cards within 200 px of the view ask for their pictures, the
    // rest as the view scrolls to them (the first asks wait for the page's
    // first layout, late on a busy machine).
    await w.waitForCalls('charm_prompt_image', 1);
    await w.page.waitForTimeout(300);
    const early = (await w.calls('charm_prompt_image')).length;
    assert.ok(early > 0 && early < 24, `asked for ${early} pictures at first`);
    await w.page.evaluate(() => document.querySelector('.content')!.scrollTo(0, 1e6));
    await w.waitForCalls('charm_prompt_image', 24);
    await w.page.getByRole('button', { name: 'Show 6 more' }).click();
    assert.equal(await w.page.locator('.style-card').count(), 30);
    await w.page.getByRole('searchbox', { name: 'Search styles' }).fill('style');
    assert.equal(await w.page.locator('.style-card').count(), 24);
    // No shelves and nothing new: only the search and sort tools.
    assert.equal(await w.page.getByRole('combobox', { name: 'Category' }).count(), 0);
    assert.equal(await w.page.getByRole('combobox', { name: 'Show' }).count(), 0);
    await w.page.getByRole('searchbox', { name: 'Search styles' }).fill('nothing like it');
    await w.page.getByText('No styles match. Try another word or shelf.').waitFor();
    assert.deepEqual(w.errors, []);
  });

  test('filters, sorts by name in collation, chooses, and asks each sample side once', async () => {
    const w = await openCreate({}, { sampleFailures: { 'sticker/after': 1 } });
    await w.page.locator('.style-card').first().waitFor();
    assert.deepEqual(await cardIds(w.page), ['clay', 'sticker', 'long']);
    const clay = w.page.getByRole('button', { name: 'Clay figure (New)' });
    assert.equal(await clay.getAttribute('aria-pressed'), 'false');

    // Cards in view ask for their card side: after, else before. The failed
    // one keeps its placeholder; choosing a style asks both its sides, the
    // failed side again, and nothing twice.
    const asked = async () =>
      (await calls(w, 'charm_prompt_image')).map((args) => `${args!.id}/${args!.which}`).sort();
    await w.waitForCalls('charm_prompt_image', 3);
    await w.page.locator('.style-card[data-style="clay"] img').waitFor();
    assert.deepEqual(await asked(), ['clay/after', 'long/before', 'sticker/after']);
    assert.equal(await w.page.locator('.style-card[data-style="sticker"] .style-card__picture--waiting').count(), 1);
    await w.page.getByRole('button', { name: 'Glossy sticker' }).click();
    await w.page.locator('.style-card[data-style="sticker"] img').waitFor();
    await clay.click();
    assert.equal(await clay.getAttribute('aria-pressed'), 'true');
    await w.waitForCalls('charm_prompt_image', 5);
    await w.page.getByRole('button', { name: 'Glossy sticker' }).click();
    await w.page.waitForTimeout(100);
    assert.deepEqual(await asked(), ['clay/after', 'clay/before', 'long/before', 'sticker/after', 'sticker/after']);

    await w.page.getByRole('combobox', { name: 'Sort' }).selectOption({ label: 'Name' });
    assert.deepEqual(await cardIds(w.page), ['long', 'clay', 'sticker']);
    await w.page.getByRole('combobox', { name: 'Category' }).selectOption({ label: 'Pets' });
    assert.deepEqual(await cardIds(w.page), ['sticker']);
    await w.page.getByRole('combobox', { name: 'Category' }).selectOption({ label: 'All categories' });
    await w.page.getByRole('combobox', { name: 'Show' }).selectOption({ label: 'New' });
    assert.deepEqual(await cardIds(w.page), ['clay']);
    await w.page.getByRole('combobox', { name: 'Show' }).selectOption({ label: 'All' });

    await w.page.getByText('Chosen: Glossy sticker').waitFor();
    assert.equal((await w.calls('charm_prompt_image')).length, 5);
    await w.screenshot('create-pick');
    assert.deepEqual(w.errors, []);
  });

  test('tabs switch with arrows, Home and End, the focus following', async () => {
    const w = await openCreate();
    const styles = w.page.getByRole('tab', { name: 'Styles' });
    const mine = w.page.getByRole('tab', { name: 'Your photo charms, 2 photo charms' });
    await styles.focus();
    await w.page.keyboard.press('ArrowRight');
    await w.page.locator('.mine-list').waitFor();
    assert.equal(await mine.evaluate((tab) => tab === document.activeElement), true);
    await w.page.keyboard.press('Home');
    await w.page.locator('.create-pick').waitFor();
    assert.equal(await styles.evaluate((tab) => tab === document.activeElement), true);
    await w.page.keyboard.press('End');
    await w.page.locator('.mine-list').waitFor();
    await w.page.keyboard.press('ArrowLeft');
    await w.page.locator('.create-pick').waitFor();
    // Keys in quick succession: each goes to the tab the one before focused,
    // so End then ArrowLeft comes back to the styles.
    await styles.focus();
    const after = await w.page.evaluate(async () => {
      for (const key of ['End', 'ArrowLeft']) {
        document.activeElement?.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
      }
      for (let frame = 0; frame < 2; frame += 1) await new Promise((done) => requestAnimationFrame(done));
      return {
        selected: document.querySelector('[role="tab"][aria-selected="true"]')?.getAttribute('data-tab'),
        focused: document.activeElement?.getAttribute('data-tab'),
      };
    });
    assert.deepEqual(after, { selected: 'pick', focused: 'pick' });
    await w.page.locator('.create-pick').waitFor();
  });

  test('a chosen style gone after a reload is unchosen and its make view left', async () => {
    const w = await openCreate();
    await openMakeView(w.page, 'Glossy sticker');
    await w.page.evaluate(() => {
      // The next list has no "sticker" and no "pets" shelf.
      const bridge = (window as unknown as { __SWAYLET__: { invoke: (cmd: string) => Promise<unknown> } }).__SWAYLET__;
      const invoke = bridge.invoke.bind(bridge);
      bridge.invoke = (cmd: string, ...rest: unknown[]) =>
        invoke(cmd, ...(rest as [])).then((reply) => {
          if (cmd !== 'list_charm_prompts') return reply;
          const list = reply as { prompts: { id: string }[]; categories: { id: string }[] };
          return {
            prompts: list.prompts.filter((style) => style.id !== 'sticker'),
            categories: list.categories.filter((shelf) => shelf.id !== 'pets'),
          };
        });
    });
    await w.emit('charms-changed', null);
    await w.page.locator('.create-pick').waitFor();
    await w.page.getByText('Choose a style to continue.').waitFor();
    assert.deepEqual(await cardIds(w.page), ['clay', 'long']);
  });
});

describe('create page: making a charm', () => {
  test('a style with an unknown effect and sound opens with hop and chime.wav; a known one with its own', async () => {
    const w = await openCreate();
    await openMakeView(w.page, 'Glossy sticker');
    await upload(w.page, await pngFile(w.page, 300, 300));
    await w.page.locator('#make-name').waitFor();
    assert.equal(await w.page.locator('#make-effect').inputValue(), 'hop');
    assert.equal(await w.page.locator('#make-sound').inputValue(), 'chime.wav');
    await w.page.getByRole('button', { name: /All styles/ }).click();
    await openMakeView(w.page, 'Clay figure (New)');
    await upload(w.page, await pngFile(w.page, 300, 300));
    await w.page.locator('#make-name').waitFor();
    assert.equal(await w.page.locator('#make-effect').inputValue(), 'spin');
    assert.equal(await w.page.locator('#make-sound').inputValue(), 'wood.wav');
  });

  test('names: the title cut to 40 characters (an emoji whole), a typed name kept for a second picture', async () => {
    const w = await openCreate();
    await openMakeView(w.page, /A birthday style/);
    await upload(w.page, await pngFile(w.page, 200, 160));
    const name = w.page.locator('#make-name');
    await name.waitFor();
    const expected = Array.from(STYLES[2].title).slice(0, 40).join('');
    assert.equal(await name.inputValue(), expected);
    assert.ok(expected.startsWith('🎂'));

    await name.fill('Ammu’s cake');
    await upload(w.page, await pngFile(w.page, 240, 200));
    await w.page.waitForTimeout(100);
    assert.equal(await name.inputValue(), 'Ammu’s cake');

    // Typing counts characters, not UTF-16 units: 40 emoji fit.
    await name.fill('🎈'.repeat(45));
    assert.equal(Array.from(await name.inputValue()).length, 40);
    assert.deepEqual(w.errors, []);
  });

  test('the prepared picture, the cord point and saving', async () => {
    const w = await openCreate({ held: ['make_photo_charm'] });
    await openMakeView(w.page, 'Clay figure (New)');
    await upload(w.page, await pngFile(w.page, 400, 300));
    const preview = w.page.locator('.cord-picture img');
    await preview.waitFor();
    // Green screen: removed, cropped to the disc with its margin, not enlarged.
    const size = await preview.evaluate(async (img: HTMLImageElement) => {
      await img.decode();
      return [img.naturalWidth, img.naturalHeight];
    });
    assert.ok(size[0] <= 212 && size[0] >= 200 && size[1] <= 212 && size[1] >= 200, `prepared ${size}`);
    await w.page.getByRole('checkbox', { name: 'Remove green tint' }).waitFor();
    await w.page.getByText('The red circle on the picture is where the cord ties.', { exact: false }).waitFor();

    // A click on the picture chooses a point; the strength slider keeps it,
    // turning removal off clears it.
    // The locator's click waits for the picture to stand still: the editor
    // scrolls smoothly into view just after the upload.
    await preview.click();
    await w.page.getByRole('button', { name: 'Go back to automatic' }).waitFor();
    await w.page.getByRole('slider', { name: 'Remove more' }).fill('60');
    await w.page.waitForTimeout(50);
    assert.equal(await w.page.getByRole('button', { name: 'Go back to automatic' }).count(), 1);
    await w.page.getByRole('checkbox', { name: 'Remove the plain background' }).uncheck();
    await w.page.getByRole('checkbox', { name: 'Remove the plain background' }).check();
    assert.equal(await w.page.getByRole('button', { name: 'Go back to automatic' }).count(), 0);
    await w.screenshot('create-make');

    // A name of spaces invokes nothing.
    await w.page.locator('#make-name').fill('   ');
    await w.page.getByRole('button', { name: 'Save and hang it' }).click();
    await w.page.getByRole('alert').getByText('Give your charm a name first.').waitFor();
    assert.equal((await w.calls('make_photo_charm')).length, 0);

    // Saving without a chosen point sends the automatic one.
    await w.page.locator('#make-name').fill('  Clay me ');
    await w.page.getByRole('radio', { name: 'Large' }).check();
    await w.page.getByRole('button', { name: 'Save and hang it' }).click();
    assert.equal(await w.page.getByRole('button', { name: 'Save and hang it' }).isDisabled(), true);
    const [made] = await w.waitForCalls('make_photo_charm', 1);
    await w.release('make_photo_charm');
    const options = made.args!.options as Record<string, unknown>;
    assert.match(made.args!.png as string, /^data:image\/png;base64,/);
    assert.equal(options.name, 'Clay me');
    assert.equal(options.effect, 'spin');
    assert.equal(options.sound, 'wood.wav');
    assert.equal(options.size, 'large');
    assert.equal(options.color, '#8C6A3F');
    const attach = options.attach as number[];
    // The disc's top edge, in the middle.
    assert.ok(Math.abs(attach[0] - 0.5) < 0.02 && attach[1] > 0 && attach[1] < 0.1, `attach ${attach}`);
    await w.page.getByText('Your photo charm is ready and hanging now.').waitFor();
    await w.page.locator('.create-pick').waitFor();
    assert.deepEqual(w.errors, []);
  });

  test('files that are not pictures, and pictures too large, are refused', async () => {
    const w = await openCreate();
    await openMakeView(w.page, 'Clay figure (New)');
    await upload(w.page, { name: 'cat.gif', mimeType: 'image/gif', buffer: Buffer.from('GIF89a') });
    await w.page.getByText("That file isn't a picture Swaylet can open. Use PNG, JPG or WebP.").waitFor();
    // Given by its path, as a file chooser gives it: a buffer this size takes
    // long to pass to the browser on a busy machine. The file is sparse.
    const folder = mkdtempSync(join(tmpdir(), 'swaylet-create-'));
    try {
      const huge = join(folder, 'huge.png');
      closeSync(openSync(huge, 'w'));
      truncateSync(huge, 20_971_521);
      await w.page.locator('.create-drop__field').setInputFiles(huge);
      await w.page.getByText('That picture is too large (over 20 MB).').waitFor();
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
    // A small file declaring a picture wider than a canvas holds.
    const wide = await pngFile(w.page, 1, 1);
    wide.buffer.writeUInt32BE(20000, 16);
    await upload(w.page, wide);
    await w.page.getByText("That file isn't a picture Swaylet can open. Use PNG, JPG or WebP.").waitFor();
    assert.equal(await w.page.locator('.create-editor').count(), 0);
  });

  test('a refused file\'s notice goes once a picture loads, when the page is left, and after a while', async () => {
    const refused = "That file isn't a picture Swaylet can open. Use PNG, JPG or WebP.";
    const cases: Array<[string, (w: Opened) => Promise<unknown>]> = [
      ['a picture loads', async (w) => {
        await upload(w.page, await pngFile(w.page, 200, 200));
        await w.page.locator('#make-name').waitFor();
      }],
      ['the page is left', (w) => w.page.locator('.nav__item', { hasText: 'Gallery' }).click()],
      ['a while passes', (w) => w.page.clock.runFor(15_000)],
    ];
    for (const [name, then] of cases) {
      const w = await openWindow(browser, 'create', { catalogue: catalogue() }, { clock: true });
      await openMakeView(w.page, 'Clay figure (New)');
      await upload(w.page, { name: 'cat.gif', mimeType: 'image/gif', buffer: Buffer.from('GIF89a') });
      await w.page.getByText(refused).waitFor();
      await then(w);
      assert.equal(await w.page.getByText(refused).count(), 0, name);
      await w.context.close();
    }
  });

  test('of two pictures chosen in quick succession the last one stays, however long the first takes', async () => {
    const w = await openCreate();
    await openMakeView(w.page, 'Clay figure (New)');
    const first = await pngFile(w.page, 300, 300, 'photo');
    const second = await pngFile(w.page, 300, 300);
    // The first file is held on its way in; every picture loaded is noted.
    await w.page.evaluate(() => {
      const read = FileReader.prototype.readAsDataURL;
      const held: Array<() => void> = [];
      FileReader.prototype.readAsDataURL = function (this: FileReader, blob: Blob) {
        if (held.length === 0 && !(window as unknown as { __released?: boolean }).__released) held.push(() => read.call(this, blob));
        else read.call(this, blob);
      };
      const loaded: string[] = [];
      const Original = window.Image;
      window.Image = class extends Original {
        constructor(width?: number, height?: number) {
          super(width, height);
          this.addEventListener('load', () => loaded.push(this.src));
        }
      };
      Object.assign(window, {
        __loaded: loaded,
        __release: () => {
          Object.assign(window, { __released: true });
          held.splice(0).forEach((go) => go());
        },
      });
    });
    await upload(w.page, first);
    await upload(w.page, second);
    // Only the green screen offers to remove a green tint.
    const tint = w.page.getByRole('checkbox', { name: 'Remove green tint' });
    await tint.waitFor();
    await w.page.evaluate(() => (window as unknown as { __release(): void }).__release());
    await w.page.waitForFunction(
      (url) => (window as unknown as { __loaded: string[] }).__loaded.includes(url),
      `data:image/png;base64,${first.buffer.toString('base64')}`,
    );
    assert.equal(await tint.count(), 1);
    assert.deepEqual(w.errors, []);
    await w.context.close();
  });

  test('copying the prompt, through the clipboard or its fallback, and opening an assistant', async () => {
    // The window's own scheme is a secure one; the test's origin is made one.
    const secure = await launchBrowser([`--unsafely-treat-insecure-origin-as-secure=${ORIGIN}`]);
    try {
      const w = await openWindow(secure, 'create', { catalogue: catalogue() });
      await w.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: ORIGIN });
      await openMakeView(w.page, 'Clay figure (New)');
      await w.page.getByRole('button', { name: 'Copy prompt' }).click();
      await w.page.getByRole('button', { name: 'Copied ✓' }).waitFor();
      assert.equal(await w.page.evaluate(() => navigator.clipboard.readText()), STYLES[0].prompt);
      // Back to its own text after 2.5 s.
      await w.page.getByRole('button', { name: 'Copy prompt' }).waitFor({ timeout: 5000 });
    } finally {
      await secure.close();
    }

    // Without the clipboard interface: the copy command on a selected text,
    // and its refusal said.
    const w = await openCreate({ failures: { open_ai_site: "Couldn't open the browser: no browser" } });
    await openMakeView(w.page, 'Clay figure (New)');
    assert.equal(await w.page.evaluate(() => typeof navigator.clipboard), 'undefined');
    await w.page.evaluate(() => {
      const copies: string[] = [];
      (window as unknown as { __copies: string[] }).__copies = copies;
      document.execCommand = (command: string) => {
        copies.push(`${command}:${String(window.getSelection() ?? (document.activeElement as HTMLTextAreaElement)?.value)}`);
        return copies.length === 1;
      };
    });
    await w.page.getByRole('button', { name: 'Copy prompt' }).click();
    await w.page.getByRole('button', { name: 'Copied ✓' }).waitFor();
    await w.page.waitForTimeout(2600);
    await w.page.getByRole('button', { name: 'Copy prompt' }).click();
    await w.page.getByRole('alert').getByText("Couldn't copy. Select the prompt and press Ctrl+C.").waitFor();
    const copies = await w.page.evaluate(() => (window as unknown as { __copies: string[] }).__copies);
    assert.equal(copies.length, 2);
    assert.ok(copies[0].startsWith('copy:'), copies[0]);

    await w.page.getByRole('button', { name: 'Open Gemini' }).click();
    assert.deepEqual(await calls(w, 'open_ai_site'), [{ site: 'gemini' }]);
    await w.page.getByRole('alert').getByText("Couldn't open the browser: no browser").waitFor();
  });

  test('the play button plays the preview, or says sounds are off; none cannot be played', async () => {
    const w = await openCreate({ settings: { muted: true } });
    await openMakeView(w.page, 'Clay figure (New)');
    await upload(w.page, await pngFile(w.page, 200, 200));
    await w.page.getByRole('button', { name: 'Play the Wood knock sound' }).click();
    await w.page.getByText('Sounds are off in Settings → Sound.').waitFor();
    assert.deepEqual(await calls(w, 'sound_preview'), [{ file: 'wood.wav' }]);
    await w.page.locator('#make-sound').selectOption('none');
    assert.equal(await w.page.getByRole('button', { name: 'Play the No sound sound' }).isDisabled(), true);

    // Sound on: the preview plays at the volume the application answers.
    const on = await openCreate({ settings: { muted: false, volume: 0.8 } });
    await on.page.evaluate(() => {
      const played: { src: string; volume: number }[] = [];
      (window as unknown as { __played: typeof played }).__played = played;
      HTMLMediaElement.prototype.play = function (this: HTMLMediaElement) {
        played.push({ src: this.src, volume: this.volume });
        return Promise.resolve();
      };
    });
    await openMakeView(on.page, 'Glossy sticker');
    await upload(on.page, await pngFile(on.page, 200, 200));
    await on.page.getByRole('button', { name: 'Play the Chime sound' }).click();
    await on.page.waitForFunction(() => (window as unknown as { __played: unknown[] }).__played.length === 1);
    const [played] = await on.page.evaluate(() => (window as unknown as { __played: { src: string; volume: number }[] }).__played);
    assert.match(played.src, /^data:audio\/wav;base64,/);
    assert.ok(Math.abs(played.volume - 0.4) < 1e-6, `volume ${played.volume}`);
    assert.equal(await on.page.getByText('Sounds are off in Settings → Sound.').count(), 0);
  });
});

describe('create page: the user\'s photo charms', () => {
  test('hang, delete with its question, and share with the focus back', async () => {
    const w = await openCreate();
    await w.page.getByRole('tab', { name: /Your photo charms/ }).click();
    await w.page.locator('.mine-row[data-charm="own-ammu"] .tag').getByText('Hanging now').waitFor();
    await w.screenshot('create-mine');
    await w.page.getByRole('button', { name: 'Hang Rex' }).click();
    await w.page.locator('.mine-row.is-hanging[data-charm="own-rex"]').waitFor();

    // The question's yes has the focus by the time of a key pressed straight after.
    assert.equal(await clickThenKey(w.page.getByRole('button', { name: 'Delete Ammu' }), 'Shift'), 'Yes, delete Ammu');
    await w.page.getByRole('button', { name: 'Cancel' }).click();
    assert.equal((await w.calls('delete_own_charm')).length, 0);
    await w.page.getByRole('button', { name: 'Delete Ammu' }).click();
    await w.page.getByRole('button', { name: 'Yes, delete Ammu' }).click();
    await w.page.getByText('Deleted.').waitFor();
    await w.page.locator('.mine-row[data-charm="own-ammu"]').waitFor({ state: 'detached' });
    assert.deepEqual(await calls(w, 'delete_own_charm'), [{ id: 'own-ammu' }]);

    await w.page.getByRole('button', { name: 'Share Rex' }).click();
    await w.page.getByRole('dialog', { name: 'Share “Rex”' }).waitFor();
    await w.page.keyboard.press('Escape');
    await w.page.getByRole('dialog').waitFor({ state: 'detached' });
    await w.page.waitForFunction(() => document.activeElement?.getAttribute('aria-label') === 'Share Rex');
    assert.deepEqual(w.errors, []);
  });

  test('the edit dialog: focus inside, Escape, a blank name, and the listed image\'s automatic point', async () => {
    const w = await openCreate({ held: ['update_photo_charm'] });
    await w.page.getByRole('tab', { name: /Your photo charms/ }).click();
    const edit = w.page.getByRole('button', { name: 'Edit Rex' });
    await edit.click();
    const dialog = w.page.getByRole('dialog', { name: 'Edit your photo charm' });
    await dialog.waitFor();
    const name = w.page.locator('#edit-name');
    await w.page.waitForFunction(() => document.activeElement?.id === 'edit-name');
    assert.equal(await name.inputValue(), 'Rex');

    // Tab from the last control wraps to the first; Shift+Tab back again.
    const save = dialog.getByRole('button', { name: 'Save changes' });
    await save.focus();
    await w.page.keyboard.press('Tab');
    const first = await w.page.evaluate(() => document.activeElement?.id || document.activeElement?.textContent);
    assert.equal(await dialog.evaluate((box) => box.contains(document.activeElement)), true);
    await w.page.keyboard.press('Shift+Tab');
    assert.equal(await save.evaluate((button) => button === document.activeElement), true, `first stop ${first}`);
    await w.page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    assert.equal(await edit.evaluate((button) => button === document.activeElement), true);
    assert.equal((await w.calls('update_photo_charm')).length, 0);

    await edit.click();
    await dialog.waitFor();
    await w.page.waitForFunction(() => document.activeElement?.id === 'edit-name');
    await name.fill('  ');
    await save.click();
    await dialog.getByRole('alert').getByText('Give your charm a name first.').waitFor();
    assert.equal(await name.evaluate((input) => input === document.activeElement), true);
    await w.screenshot('create-edit');

    await name.fill('Rex the dog');
    await w.page.locator('#edit-effect').selectOption('spin');
    await save.click();
    await dialog.getByRole('button', { name: 'Saving…' }).waitFor();
    const [update] = await w.waitForCalls('update_photo_charm', 1);
    await w.release('update_photo_charm');
    const options = update.args!.options as Record<string, unknown>;
    assert.equal(update.args!.id, 'own-rex');
    assert.equal(options.name, 'Rex the dog');
    assert.equal(options.effect, 'spin');
    assert.equal(options.color, '#8C6A3F');
    // The fixture's drop hangs from the ring at its top: the cord ties just
    // below the ring's top edge, in the middle.
    const attach = options.attach as number[];
    assert.ok(Array.isArray(attach) && Math.abs(attach[0] - 0.5) < 0.02 && attach[1] > 0.02 && attach[1] < 0.07, `attach ${attach}`);
    await dialog.waitFor({ state: 'detached' });
    await w.page.getByText('Your photo charm is updated.').waitFor();
    await w.page.locator('.mine-row[data-charm="own-rex"] .mine-row__name').getByText('Rex the dog').waitFor();
    assert.deepEqual(w.errors, []);
  });

  test('the edit dialog saves once the automatic point is known, and stays while its save runs to show its failure', async () => {
    const w = await openCreate({
      held: ['update_photo_charm'],
      failures: { update_photo_charm: "Couldn't write the charm: disk full" },
    });
    await w.page.getByRole('tab', { name: /Your photo charms/ }).click();
    // The listed picture is held on its way in, so its automatic point waits.
    await w.page.evaluate(() => {
      const held: Array<() => void> = [];
      const Original = window.Image;
      window.Image = class extends Original {
        get src() {
          return super.src;
        }
        set src(value: string) {
          held.push(() => {
            super.src = value;
          });
        }
      };
      Object.assign(window, { __release: () => held.splice(0).forEach((go) => go()) });
    });
    await w.page.getByRole('button', { name: 'Edit Rex' }).click();
    const dialog = w.page.getByRole('dialog', { name: 'Edit your photo charm' });
    const save = dialog.getByRole('button', { name: 'Save changes' });
    await w.page.waitForFunction(() => document.activeElement?.id === 'edit-name');
    assert.equal(await save.isDisabled(), true);
    await w.page.evaluate(() => (window as unknown as { __release(): void }).__release());
    await w.page.waitForFunction(
      () => !document.querySelector<HTMLButtonElement>('.edit-photo__buttons .btn--primary')?.disabled,
    );
    await save.click();
    await dialog.getByRole('button', { name: 'Saving…' }).waitFor();
    await w.page.keyboard.press('Escape');
    await w.page.mouse.click(5, 5);
    await w.release('update_photo_charm');
    await dialog.getByRole('alert').getByText("Couldn't write the charm: disk full").waitFor();
    const [update] = await w.calls('update_photo_charm');
    const attach = update.args!.options as { attach: unknown };
    assert.ok(Array.isArray(attach.attach), `attach ${JSON.stringify(attach.attach)}`);
    await w.context.close();
  });

  test('an edit whose options cannot be read says so and closes', async () => {
    const w = await openCreate({ failures: { photo_charm_options: "This photo charm isn't available any more." } });
    await w.page.getByRole('tab', { name: /Your photo charms/ }).click();
    await w.page.getByRole('button', { name: 'Edit Ammu' }).click();
    const dialog = w.page.getByRole('dialog', { name: 'Edit your photo charm' });
    await dialog.getByRole('alert').getByText("This photo charm isn't available any more.").waitFor();
    await dialog.getByRole('button', { name: 'Close' }).click();
    await dialog.waitFor({ state: 'detached' });
  });
});
