import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { readPrompts } from '../../src/app/replies';
import type { PromptStyle } from '../../src/app/types';
import {
  SampleRequests,
  charmOptions,
  cutToCharacters,
  keptValid,
  knownEffect,
  knownSound,
  listedStyles,
  shownStyles,
  tabForKey,
} from '../../src/create/logic';
import { drawable, fileRefusal } from '../../src/create/picture';
import {
  type Pixels,
  alphaMask,
  autoCordPoint,
  clickedPoint,
  keptBox,
  movedPoint,
  percent,
  prepareWorking,
  removalRadii,
  sampleCorners,
  sliderY,
  snapToFigure,
} from '../../src/create/pixels';

type Rgba = [number, number, number, number];

// A picture w × h whose pixel at (x, y) is paint(x, y).
function picture(w: number, h: number, paint: (x: number, y: number) => Rgba): Pixels {
  const data = new Uint8ClampedArray(w * h * 4);
  for (let y = 0; y < h; y++) for (let x = 0; x < w; x++) data.set(paint(x, y), (y * w + x) * 4);
  return { width: w, height: h, data };
}

const CLEAR: Rgba = [0, 0, 0, 0];
const INK: Rgba = [40, 30, 20, 255];

function inRect(x: number, y: number, left: number, top: number, right: number, bottom: number) {
  return x >= left && x < right && y >= top && y < bottom;
}

function pixel(p: Pixels, x: number, y: number): number[] {
  const i = (y * p.width + x) * 4;
  return [...p.data.slice(i, i + 4)];
}

describe('the automatic cord point', () => {
  test('a fully transparent picture ties at the top middle', () => {
    assert.deepEqual(autoCordPoint(picture(50, 40, () => CLEAR)), [0.5, 0]);
  });

  test('a fully opaque picture ties in the middle band at drop / h, the first row counting', () => {
    const [x, y] = autoCordPoint(picture(200, 100, () => INK))!;
    // The whole middle band is one run: its middle is the picture's middle.
    assert.equal(x, 100 / 200);
    assert.equal(y, 2 / 100); // drop = round(100 × 0.015) = 2
  });

  test('a thin spike above a wide head is passed over: the cord ties on the head', () => {
    // 100 × 100: a 1-pixel spike at x 50 from row 5, a head from row 30.
    const spiky = picture(100, 100, (x, y) =>
      (x === 50 && y >= 5) || inRect(x, y, 30, 30, 70, 90) ? INK : CLEAR,
    );
    const [x, y] = autoCordPoint(spiky)!;
    assert.equal(x, 0.5);
    assert.equal(y, (30 + 2) / 100);
  });

  test('a run too shallow to hold is passed over for a deeper one below', () => {
    // A 1-row ledge at row 10 (depth needs 2 rows below), the body from row 20.
    const ledge = picture(100, 100, (x, y) => (y === 10 && x >= 40 && x < 60) || inRect(x, y, 42, 20, 58, 80) ? INK : CLEAR);
    assert.deepEqual(autoCordPoint(ledge), [0.5, 0.22]);
  });

  test('a figure outside the middle band is found by the wider search', () => {
    // Solid only in columns 22..30 of 100: outside 40..60, inside 20..80.
    const [x, y] = autoCordPoint(picture(100, 100, (x, y) => inRect(x, y, 22, 10, 31, 90) ? INK : CLEAR))!;
    assert.equal(x, 0.27); // round((22 + 31) / 2) = 27
    assert.equal(y, 0.12);
  });

  test('when both searches fail the cord ties at the top rows of what is solid', () => {
    // Thin 2-pixel dots near the left edge: no run of 3 anywhere.
    const dots = picture(100, 100, (x, y) => (y >= 70 && (x === 5 || x === 9)) ? INK : CLEAR);
    assert.deepEqual(autoCordPoint(dots), [7 / 100, 71 / 100]);
  });

  test('a picture without size has no point', () => {
    assert.equal(autoCordPoint({ width: 0, height: 0, data: new Uint8ClampedArray(0) }), null);
  });
});

describe('a click snapped to the figure', () => {
  // 101 × 101: a block from row 40 down, columns 30..70.
  const block = alphaMask(picture(101, 101, (x, y) => (inRect(x, y, 30, 40, 71, 101) ? INK : CLEAR)));

  test('a click above the figure lands c rows below its top edge', () => {
    // c = max(1, round(101 × 0.01)) = 1
    assert.deepEqual(snapToFigure([0.5, 0.1], block), [0.5, 0.41]);
  });

  test('a click beside the figure goes to the nearest column that has one', () => {
    // Column 10 is empty; the nearest solid column is 30, searched down
    // first, where row 50 itself is solid: c rows further in.
    assert.deepEqual(snapToFigure([0.1, 0.5], block), [0.3, 0.51]);
  });

  test('a click below a floating figure snaps up, c rows above its bottom edge', () => {
    const floating = alphaMask(picture(101, 101, (x, y) => (inRect(x, y, 30, 10, 71, 51) ? INK : CLEAR)));
    assert.deepEqual(snapToFigure([0.5, 0.9], floating), [0.5, 0.49]);
  });

  test('a click on the figure, or on a picture with no solid pixel, stays', () => {
    assert.deepEqual(snapToFigure([0.5, 0.8], block), [0.5, 0.8]);
    const empty = alphaMask(picture(20, 20, () => CLEAR));
    assert.deepEqual(snapToFigure([0.3, 0.3], empty), [0.3, 0.3]);
  });

  test('clicks outside the picture are ignored, inside are rounded; no mask keeps the click', () => {
    assert.equal(clickedPoint(-0.01, 0.5, block), null);
    assert.equal(clickedPoint(0.5, 1.2, null), null);
    assert.deepEqual(clickedPoint(0.12345, 0.98765, null), [0.123, 0.988]);
  });
});

describe('the cord point sliders', () => {
  test('a y of 0.8 shows the slider at 0.6 and "80%"; moving x keeps y', () => {
    assert.equal(sliderY(0.8), 0.6);
    assert.equal(percent(0.8), '80%');
    assert.deepEqual(movedPoint([0.5, 0.8], 0, 0.3333), [0.333, 0.8]);
    assert.deepEqual(movedPoint([0.5, 0.8], 1, 1.4), [0.5, 1]);
  });
});

describe('preparing a picture', () => {
  const GREEN: Rgba = [20, 200, 30, 255];
  // A 100 × 80 green screen with a greenish-grey figure whose edge is feathered.
  const screenShot = () =>
    picture(100, 80, (x, y) => {
      if (inRect(x, y, 30, 20, 70, 70)) return [120, 140, 110, 255];
      if (inRect(x, y, 28, 18, 72, 72)) return [100, 160, 90, 255];
      return GREEN;
    });

  test('strength 0 and 100 set the inner radius and feather', () => {
    assert.deepEqual(removalRadii(0), { inner: 10, feather: 18 });
    assert.deepEqual(removalRadii(100), { inner: 170, feather: 68 });
  });

  test('a green screen is removed and its tint taken from the edges, and from every kept pixel with despill', () => {
    for (const despill of [true, false]) {
      const p = screenShot();
      const result = prepareWorking(p, { strength: 40, remove: true, despill });
      assert.ok(result);
      assert.equal(result.removed, true);
      assert.equal(result.screen, true);
      assert.equal(result.busyBackground, false);
      assert.equal(pixel(p, 2, 2)[3], 0, 'the background is see-through');
      // The edge ring is partly see-through and loses green either way.
      const edge = pixel(p, 29, 40);
      assert.ok(edge[3] > 0 && edge[3] < 255, `edge alpha ${edge[3]}`);
      assert.equal(edge[1], 100);
      // The figure is kept whole; its green goes only with despill.
      assert.deepEqual(pixel(p, 50, 40), despill ? [120, 120, 110, 255] : [120, 140, 110, 255]);
      // The box holds the figure with a 2 % margin.
      assert.deepEqual(result.box, { left: 27, top: 17, width: 46, height: 56 });
    }
  });

  test('corners already see-through are not touched, whatever the options', () => {
    const cut = () => picture(60, 60, (x, y) => (inRect(x, y, 10, 10, 50, 50) ? GREEN : CLEAR));
    const p = cut();
    const result = prepareWorking(p, { strength: 100, remove: true, despill: true });
    assert.deepEqual([result?.removed, result?.screen, result?.busyBackground], [false, false, false]);
    assert.deepEqual(p.data, cut().data);
  });

  test('with removal off a fully opaque photo is kept whole, its margin cut at the edges', () => {
    const photo = picture(40, 30, (x) => [x * 6, 100, 50, 255]);
    const result = prepareWorking(photo, { strength: 40, remove: false, despill: true });
    assert.deepEqual(result?.box, { left: 0, top: 0, width: 40, height: 30 });
    assert.equal(result?.removed, false);
  });

  test('a busy background is removed but flagged by its corners\' spread', () => {
    const corners: Rgba[] = [[250, 250, 250, 255], [20, 20, 20, 255], [250, 250, 250, 255], [20, 20, 20, 255]];
    const busy = picture(100, 100, (x, y) => {
      if (inRect(x, y, 30, 30, 70, 70)) return [200, 40, 40, 255];
      return corners[(y < 50 ? 0 : 2) + (x < 50 ? 0 : 1)];
    });
    const spread = sampleCorners(busy).spread;
    assert.ok(spread > 40, `spread ${spread}`);
    const result = prepareWorking(busy, { strength: 40, remove: true, despill: true });
    assert.equal(result?.busyBackground, true);
    assert.equal(result?.screen, false);
  });

  test('removal that leaves nothing, or less than 8 pixels across, gives nothing', () => {
    const plain = picture(50, 50, () => GREEN);
    assert.equal(prepareWorking(plain, { strength: 40, remove: true, despill: true }), null);
    const sliver = picture(50, 50, (x, y) => (inRect(x, y, 10, 10, 40, 17) ? INK : GREEN));
    assert.equal(prepareWorking(sliver, { strength: 40, remove: true, despill: true }), null);
    assert.equal(keptBox(picture(8, 8, () => INK))?.width, 8);
  });
});

describe('accepting a picture', () => {
  test('types, names and sizes', () => {
    const cases: [{ type: string; name: string; size: number }, string | null][] = [
      [{ type: '', name: 'Photo.JPEG', size: 10 }, null],
      [{ type: 'image/webp', name: 'x', size: 10 }, null],
      [{ type: 'image/gif', name: 'cat.gif', size: 10 }, 'not-image'],
      [{ type: 'image/gif', name: 'cat.png', size: 10 }, 'not-image'],
      [{ type: '', name: 'notes.txt', size: 10 }, 'not-image'],
      [{ type: 'image/png', name: 'big.png', size: 20_971_520 }, null],
      [{ type: 'image/png', name: 'big.png', size: 20_971_521 }, 'too-big'],
    ];
    for (const [file, refusal] of cases) assert.equal(fileRefusal(file), refusal, JSON.stringify(file));
  });

  test('a picture declaring more than a canvas can hold is refused before drawing', () => {
    assert.equal(drawable(16_384, 6_000), true);
    assert.equal(drawable(16_385, 10), false);
    assert.equal(drawable(12_000, 9_000), false); // 108 megapixels
    assert.equal(drawable(0, 10), false);
  });
});

function style(id: string, extra: Partial<PromptStyle> = {}): PromptStyle {
  return {
    id,
    title: id,
    prompt: '',
    hasBefore: false,
    hasAfter: false,
    effect: 'hop',
    sound: 'chime.wav',
    category: null,
    isNew: false,
    addedAt: 0,
    ...extra,
  };
}

describe('the style list', () => {
  const styles = [
    style('b', { title: 'Étoile', prompt: 'A star of PAPER', category: 'stars', addedAt: 5 }),
    style('a', { title: 'zebra', category: 'animals', isNew: true, addedAt: 9 }),
    style('c', { title: 'Apple', prompt: 'fruit', category: 'food', isNew: true, addedAt: 1 }),
  ];
  const ids = (list: PromptStyle[]) => list.map((entry) => entry.id);
  const all = { search: '', category: 'all', show: 'all', sort: 'featured' } as const;

  test('filters by shelf, new and the trimmed search in title or prompt', () => {
    assert.deepEqual(ids(listedStyles(styles, all)), ['b', 'a', 'c']);
    assert.deepEqual(ids(listedStyles(styles, { ...all, category: 'food' })), ['c']);
    assert.deepEqual(ids(listedStyles(styles, { ...all, show: 'new' })), ['a', 'c']);
    assert.deepEqual(ids(listedStyles(styles, { ...all, search: '  paper ' })), ['b']);
  });

  test('sorts newest first, and by name in the locale\'s collation', () => {
    assert.deepEqual(ids(listedStyles(styles, { ...all, sort: 'newest' })), ['a', 'b', 'c']);
    // Collation puts "Étoile" between "Apple" and "zebra", not after "zebra".
    assert.deepEqual(ids(listedStyles(styles, { ...all, sort: 'name' }, 'en')), ['c', 'b', 'a']);
  });

  test('30 styles show 24 cards and 6 more', () => {
    const many = Array.from({ length: 30 }, (_, i) => style(`s${i}`));
    const shown = shownStyles(many, 24);
    assert.equal(shown.cards.length, 24);
    assert.equal(shown.more, 6);
    assert.equal(shownStyles(many, 48).more, 0);
  });
});

describe('the create page rules', () => {
  test('unknown effects and sounds open as hop and chime.wav', () => {
    assert.equal(knownEffect('wobble'), 'hop');
    assert.equal(knownEffect('spin'), 'spin');
    assert.equal(knownSound('Chime.wav'), 'chime.wav');
    assert.equal(knownSound('none'), 'none');
  });

  test('a name cut to 40 characters never splits a surrogate pair', () => {
    const title = `${'a'.repeat(39)}🎂🎈`;
    const cut = cutToCharacters(title, 40);
    assert.equal(cut, `${'a'.repeat(39)}🎂`);
    assert.equal(cut.length, 41);
    assert.ok(!/[\uD800-\uDBFF]$/.test(cutToCharacters('🎂'.repeat(45), 40)));
    assert.equal(Array.from(cutToCharacters('🎂'.repeat(45), 40)).length, 40);
  });

  test('a sample side is asked once, again after a failure, never when the style lacks it', () => {
    const requests = new SampleRequests();
    const both = style('x', { hasBefore: true, hasAfter: true });
    assert.equal(requests.take(both, 'after'), true);
    assert.equal(requests.take(both, 'after'), false);
    assert.equal(requests.take(both, 'before'), true);
    requests.failed('x', 'after');
    assert.equal(requests.take(both, 'after'), true);
    assert.equal(requests.take(style('y', { hasAfter: true }), 'before'), false);
  });

  test('a reload unchooses a style gone, resets a shelf gone and leaves the make view', () => {
    const shelves = [{ id: 'food', name: 'Food' }];
    const styles = [style('kept', { category: 'food' })];
    assert.deepEqual(keptValid({ view: 'make', chosen: 'gone', category: 'stars' }, styles, shelves), {
      view: 'pick',
      chosen: null,
      category: 'all',
    });
    assert.deepEqual(keptValid({ view: 'make', chosen: 'kept', category: 'food' }, styles, shelves), {
      view: 'make',
      chosen: 'kept',
      category: 'food',
    });
    assert.equal(keptValid({ view: 'mine', chosen: 'gone', category: 'all' }, styles, shelves).view, 'mine');
  });

  test('tab keys', () => {
    assert.equal(tabForKey('pick', 'ArrowRight'), 'mine');
    assert.equal(tabForKey('mine', 'ArrowRight'), 'pick');
    assert.equal(tabForKey('mine', 'ArrowLeft'), 'pick');
    assert.equal(tabForKey('mine', 'Home'), 'pick');
    assert.equal(tabForKey('pick', 'End'), 'mine');
    assert.equal(tabForKey('pick', 'a'), null);
  });

  test('saving sends the trimmed name and the chosen point, else the automatic one', () => {
    const values = { name: '  Ammu  ', effect: 'spin', sound: 'none', size: 'large' };
    assert.deepEqual(charmOptions(values, '#8C6A3F', null, [0.5, 0.1]), {
      name: 'Ammu',
      effect: 'spin',
      sound: 'none',
      size: 'large',
      color: '#8C6A3F',
      attach: [0.5, 0.1],
    });
    assert.deepEqual(charmOptions(values, '#123456', [0.2, 0.3], [0.5, 0.1]).attach, [0.2, 0.3]);
  });
});

describe('the style list reply', () => {
  test('every field is read, with defaults for what is missing or ill-typed', () => {
    const reply = readPrompts({
      categories: [{ id: 'food', name: 'Food' }, { name: 'no id' }],
      prompts: [
        {
          id: 'p',
          title: 'Pie',
          prompt: 'Make a pie',
          hasBefore: true,
          hasAfter: false,
          effect: 'spin',
          sound: 'wood.wav',
          category: 'food',
          isNew: true,
          addedAt: 1700000000,
        },
        { id: 'q', title: 7, category: null, addedAt: 'soon' },
      ],
    });
    assert.deepEqual(reply.categories, [{ id: 'food', name: 'Food' }]);
    assert.deepEqual(reply.prompts, [
      {
        id: 'p',
        title: 'Pie',
        prompt: 'Make a pie',
        hasBefore: true,
        hasAfter: false,
        effect: 'spin',
        sound: 'wood.wav',
        category: 'food',
        isNew: true,
        addedAt: 1700000000,
      },
      {
        id: 'q',
        title: '',
        prompt: '',
        hasBefore: false,
        hasAfter: false,
        effect: 'hop',
        sound: 'chime.wav',
        category: null,
        isNew: false,
        addedAt: 0,
      },
    ]);
  });
});
