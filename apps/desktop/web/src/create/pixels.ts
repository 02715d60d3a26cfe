// The picture work of the create page over plain RGBA pixel arrays: the cord
// point the page proposes, a click snapped to the figure, and the removal of
// a plain background. No canvas here, so each step is checked on small
// generated pictures.
import { nearest } from '../share/layout';

export interface Pixels {
  width: number;
  height: number;
  // Four bytes a pixel, row by row from the top left.
  data: Uint8ClampedArray;
}

export type CordPoint = [number, number];

// A pixel the cord can tie to.
const SOLID_ALPHA = 128;

export function clamp01(value: number): number {
  return Math.min(1, Math.max(0, value));
}

export function round3(value: number): number {
  return nearest(value * 1000) / 1000;
}

function alphaAt(pixels: Pixels, x: number, y: number): number {
  return pixels.data[(y * pixels.width + x) * 4 + 3];
}

function isSolid(pixels: Pixels, x: number, y: number): boolean {
  return alphaAt(pixels, x, y) > SOLID_ALPHA;
}

// Which pixels are solid, row by row; what the editor keeps of a picture.
export interface AlphaMask {
  width: number;
  height: number;
  solid: Uint8Array;
}

export function alphaMask(pixels: Pixels): AlphaMask {
  const solid = new Uint8Array(pixels.width * pixels.height);
  for (let i = 0; i < solid.length; i++) solid[i] = pixels.data[i * 4 + 3] > SOLID_ALPHA ? 1 : 0;
  return { width: pixels.width, height: pixels.height, solid };
}

// The run of solid pixels whose middle is nearest the picture's middle, in
// the first row (from the top) that has one at least `minRun` wide and solid
// for `depth` rows below its middle.
function searchRows(
  pixels: Pixels,
  from: number,
  to: number,
  rows: number,
  minRun: number,
  depth: number,
): { middle: number; row: number } | null {
  const { width: w, height: h } = pixels;
  for (let row = 0; row < rows; row++) {
    let best: number | null = null;
    let x = from;
    while (x < to) {
      if (!isSolid(pixels, x, row)) {
        x++;
        continue;
      }
      const start = x;
      while (x < to && isSolid(pixels, x, row)) x++;
      if (x - start < minRun) continue;
      const middle = nearest((start + x) / 2);
      let deep = true;
      for (let d = 1; d <= depth && deep; d++) {
        const below = Math.min(h - 1, row + d);
        deep = middle < w && isSolid(pixels, middle, below);
      }
      if (deep && (best === null || Math.abs(middle - w / 2) < Math.abs(best - w / 2))) best = middle;
    }
    if (best !== null) return { middle: best, row };
  }
  return null;
}

// Where the cord ties on by itself: near the top edge of the figure, on a
// part wide and deep enough to hold, as near the middle as it can be.
export function autoCordPoint(pixels: Pixels): CordPoint | null {
  const { width: w, height: h } = pixels;
  if (w <= 0 || h <= 0) return null;
  const drop = Math.max(1, nearest(h * 0.015));
  const minRun = Math.max(3, nearest(w * 0.03));
  const depth = Math.max(2, nearest(h * 0.006));
  const found =
    searchRows(pixels, Math.floor(w * 0.4), Math.ceil(w * 0.6), Math.max(1, Math.floor(h * 0.6)), minRun, depth) ??
    searchRows(pixels, Math.floor(w * 0.2), Math.ceil(w * 0.8), Math.max(1, Math.floor(h * 0.45)), minRun, depth);
  if (found) return [clamp01(found.middle / w), clamp01((found.row + drop) / h)];

  let top = -1;
  for (let y = 0; y < h && top < 0; y++) {
    for (let x = 0; x < w; x++) {
      if (isSolid(pixels, x, y)) {
        top = y;
        break;
      }
    }
  }
  if (top < 0) return [0.5, 0];
  const band = Math.max(2, nearest(h * 0.03));
  let sum = 0;
  let count = 0;
  for (let y = top; y < Math.min(h, top + band); y++) {
    for (let x = 0; x < w; x++) {
      if (isSolid(pixels, x, y)) {
        sum += x;
        count++;
      }
    }
  }
  return [clamp01(sum / count / w), clamp01((top + 1) / h)];
}

// A click on the picture moved onto the figure: straight down (or up) to the
// nearest solid pixel of the nearest column that has one, a little inside
// the edge. A click on the figure, or on a picture with no figure, stays.
export function snapToFigure(point: CordPoint, mask: AlphaMask): CordPoint {
  const { width: w, height: h, solid } = mask;
  if (w <= 0 || h <= 0) return point;
  const at = (x: number, y: number) => solid[y * w + x] === 1;
  const px = Math.min(w - 1, nearest(point[0] * (w - 1)));
  const py = Math.min(h - 1, nearest(point[1] * (h - 1)));
  if (at(px, py)) return point;
  const inset = Math.max(1, nearest(h * 0.01));
  const across = Math.max(1, w - 1);
  const down = Math.max(1, h - 1);
  for (let distance = 0; distance <= w - 1; distance++) {
    const columns = distance === 0 ? [px] : [px - distance, px + distance];
    for (const col of columns) {
      if (col < 0 || col >= w) continue;
      for (let r = py; r < h; r++) {
        if (at(col, r)) return [round3(col / across), round3(Math.min(h - 1, r + inset) / down)];
      }
      for (let r = py; r >= 0; r--) {
        if (at(col, r)) return [round3(col / across), round3(Math.max(0, r - inset) / down)];
      }
    }
  }
  return point;
}

// A click at fractions of the shown picture: ignored outside it, else
// clamped, rounded and, where the picture's pixels are known, snapped.
export function clickedPoint(fx: number, fy: number, mask: AlphaMask | null): CordPoint | null {
  if (!(fx >= 0 && fx <= 1 && fy >= 0 && fy <= 1)) return null;
  const point: CordPoint = [round3(clamp01(fx)), round3(clamp01(fy))];
  return mask ? snapToFigure(point, mask) : point;
}

// The sliders: y shows at most 0.6 while its percentage tells the true
// value; moving one keeps the other coordinate.
export const CORD_Y_SLIDER_MAX = 0.6;

export function sliderY(y: number): number {
  return Math.min(y, CORD_Y_SLIDER_MAX);
}

export function percent(value: number): string {
  return `${nearest(value * 100)}%`;
}

export function movedPoint(shown: CordPoint, axis: 0 | 1, value: number): CordPoint {
  const moved: CordPoint = [shown[0], shown[1]];
  moved[axis] = round3(clamp01(value));
  return moved;
}

// ---- background removal ---------------------------------------------------

export interface CornerSample {
  // The mean of the four corners' RGB averages.
  colour: [number, number, number];
  // Every corner's average alpha is below 20.
  seeThrough: boolean;
  // The largest RGB distance of a corner's average from the corner colour.
  spread: number;
}

function distance(a: readonly number[], b: readonly number[]): number {
  return Math.hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

export function sampleCorners(pixels: Pixels): CornerSample {
  const { width: w, height: h, data } = pixels;
  const q = Math.min(w, h, Math.max(2, nearest(Math.min(w, h) * 0.04)));
  const corners = [
    [0, 0],
    [w - q, 0],
    [0, h - q],
    [w - q, h - q],
  ];
  const averages = corners.map(([x0, y0]) => {
    const sum = [0, 0, 0, 0];
    for (let y = y0; y < y0 + q; y++) {
      for (let x = x0; x < x0 + q; x++) {
        const i = (y * w + x) * 4;
        for (let c = 0; c < 4; c++) sum[c] += data[i + c];
      }
    }
    return sum.map((value) => value / (q * q));
  });
  const colour: [number, number, number] = [0, 1, 2].map(
    (c) => averages.reduce((total, average) => total + average[c], 0) / 4,
  ) as [number, number, number];
  return {
    colour,
    seeThrough: averages.every((average) => average[3] < 20),
    spread: Math.max(...averages.map((average) => distance(average, colour))),
  };
}

export type Screen = 'green' | 'blue' | null;

export function screenOf([r, g, b]: readonly number[]): Screen {
  if (g > r + 30 && g > b + 30) return 'green';
  if (b > r + 30 && b > g + 30) return 'blue';
  return null;
}

// The inner radius and feather of the removal at a strength of 0 to 100.
export function removalRadii(strength: number): { inner: number; feather: number } {
  return { inner: 10 + 1.6 * strength, feather: 18 + 0.5 * strength };
}

// Makes the pixels near the corner colour see-through, in place; edge pixels
// lose the screen's tint, and every kept pixel does with `despill`.
export function removeBackground(pixels: Pixels, colour: readonly number[], strength: number, despill: boolean) {
  const { inner, feather } = removalRadii(strength);
  const screen = screenOf(colour);
  const { data } = pixels;
  for (let i = 0; i < data.length; i += 4) {
    const p = distance([data[i], data[i + 1], data[i + 2]], colour);
    let m = p <= inner ? 0 : p >= inner + feather ? 1 : (p - inner) / feather;
    m = (m * data[i + 3]) / 255;
    data[i + 3] = nearest(m * 255);
    if (m > 0 && (m < 1 || despill)) {
      if (screen === 'green') data[i + 1] = Math.min(data[i + 1], Math.max(data[i], data[i + 2]));
      else if (screen === 'blue') data[i + 2] = Math.min(data[i + 2], Math.max(data[i], data[i + 1]));
    }
  }
}

export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

// The smallest box around the pixels with alpha above 60, grown by a margin
// of 2 % of its longer side and cut at the picture's edges; none when that
// box is narrower or lower than 8 pixels.
export function keptBox(pixels: Pixels): Box | null {
  const { width: w, height: h, data } = pixels;
  let left = w;
  let right = -1;
  let top = h;
  let bottom = -1;
  for (let y = 0; y < h; y++) {
    for (let x = 0; x < w; x++) {
      if (data[(y * w + x) * 4 + 3] > 60) {
        if (x < left) left = x;
        if (x > right) right = x;
        if (y < top) top = y;
        if (y > bottom) bottom = y;
      }
    }
  }
  if (right < 0) return null;
  const boxWidth = right - left + 1;
  const boxHeight = bottom - top + 1;
  if (boxWidth < 8 || boxHeight < 8) return null;
  const c = nearest(Math.max(boxWidth, boxHeight) * 0.02);
  const grownLeft = Math.max(0, left - c);
  const grownTop = Math.max(0, top - c);
  return {
    left: grownLeft,
    top: grownTop,
    width: Math.min(w - grownLeft, boxWidth + 2 * c),
    height: Math.min(h - grownTop, boxHeight + 2 * c),
  };
}

export const WORKING_SIZE = 1024;
export const OUTPUT_SIZE = 512;

// A size scaled so its longer side is at most `limit`, never enlarged.
export function fitWithin(width: number, height: number, limit: number): { width: number; height: number } {
  const scale = Math.min(1, limit / Math.max(width, height, 1));
  return { width: Math.max(1, nearest(width * scale)), height: Math.max(1, nearest(height * scale)) };
}

export interface Prepared {
  // The working pixels after removal, and the box to keep of them.
  box: Box;
  removed: boolean;
  busyBackground: boolean;
  screen: boolean;
}

// The steps of the preparation between the working copy and the output:
// corner sampling, removal (in place) and the box to keep; none when nothing
// usable is left.
export function prepareWorking(
  pixels: Pixels,
  options: { strength: number; remove: boolean; despill: boolean },
): Prepared | null {
  const corners = sampleCorners(pixels);
  const removed = options.remove && !corners.seeThrough;
  if (removed) removeBackground(pixels, corners.colour, options.strength, options.despill);
  const box = keptBox(pixels);
  if (!box) return null;
  return {
    box,
    removed,
    busyBackground: removed && corners.spread > 40,
    screen: removed && screenOf(corners.colour) !== null,
  };
}
