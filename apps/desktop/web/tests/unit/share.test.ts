import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import {
  fitScale,
  fitText,
  markText,
  nearest,
  postScale,
  shownAddress,
  stickerPlacement,
  wallpaperSize,
} from '../../src/share/layout';

describe('share picture sizes', () => {
  test('nearest takes halves up', () => {
    assert.deepEqual([0.5, 1.49, 2.5, -0.5, 3413.33].map(nearest), [1, 1, 3, 0, 3413]);
  });

  test('a small sticker picture is enlarged and a wide post picture shrunk', () => {
    assert.deepEqual(stickerPlacement(100, 100), { scale: 4.2, width: 420, height: 420, x: 46, y: 26 });
    const wide = stickerPlacement(920, 100);
    assert.equal(wide.scale, 0.5);
    assert.deepEqual([wide.width, wide.height, wide.x, wide.y], [460, 50, 26, 211]);
    assert.equal(postScale(2000, 500), 0.36);
    assert.equal(fitScale(100, 100, 50, 400), 0.25);
  });

  test('the wallpaper follows the screen within 3840 × 2160 and at least 1920 wide', () => {
    const cases: [Parameters<typeof wallpaperSize>[0], { width: number; height: number }][] = [
      [{ width: 1440, height: 900, ratio: 2 }, { width: 2880, height: 1800 }],
      [{ width: 1280, height: 800, ratio: 1 }, { width: 1920, height: 1200 }],
      [{ width: 2560, height: 1440, ratio: 2 }, { width: 3840, height: 2160 }],
      [{ width: 1080, height: 1920, ratio: 1 }, { width: 1920, height: 3413 }],
      [{ width: 5000, height: 1000, ratio: 1 }, { width: 3840, height: 768 }],
      [{}, { width: 1920, height: 1080 }],
      [{ width: 0, height: 0, ratio: 0 }, { width: 1920, height: 1080 }],
      [{ width: 1366, height: 768, ratio: Number.NaN }, { width: 1920, height: 1079 }],
    ];
    for (const [screen, size] of cases) assert.deepEqual(wallpaperSize(screen), size, JSON.stringify(screen));
  });
});

describe('share picture texts', () => {
  // Every character is 10 wide.
  const measure = (text: string) => Array.from(text).length * 10;

  test('a name too wide loses characters, then its trailing space, and ends in …', () => {
    assert.equal(fitText('Short', 100, measure), 'Short');
    assert.equal(fitText('Exactly ten', 110, measure), 'Exactly ten');
    assert.equal(fitText('Mango Lassi', 60, measure), 'Mango…');
    assert.equal(fitText('🥭🥭🥭🥭', 20, measure), '🥭🥭…');
    // One character always stays.
    assert.equal(fitText('Wide', 5, measure), 'W…');
    assert.equal(fitText('', 5, measure), '');
  });

  test('the mark names the product page when there is one', () => {
    assert.equal(markText(null), 'Made with Swaylet');
    assert.equal(markText('swaylet.example'), 'Made with Swaylet  ·  swaylet.example');
    assert.equal(shownAddress('https://swaylet.example'), 'swaylet.example');
    assert.equal(shownAddress('https://swaylet.example/app/'), 'swaylet.example/app');
    assert.equal(shownAddress(''), null);
    assert.equal(shownAddress(undefined), null);
  });
});
