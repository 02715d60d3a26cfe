// The uploaded picture: checked and loaded, then prepared on canvases into a
// charm's artwork (the pixel work itself is in pixels.ts).
import { type CordPoint, OUTPUT_SIZE, WORKING_SIZE, autoCordPoint, fitWithin, prepareWorking } from './pixels';

export const ACCEPTED_TYPES = ['image/png', 'image/jpeg', 'image/webp'] as const;
export const ACCEPT_ATTRIBUTE = ACCEPTED_TYPES.join(',');
const ACCEPTED_ENDINGS = /\.(png|jpe?g|webp)$/i;
export const FILE_LIMIT = 20_971_520;
// What a canvas here can hold: a picture declaring more is refused before it
// is drawn, however small its file.
export const MAX_SIDE = 16_384;
export const MAX_PIXELS = 100_000_000;

export type Refusal = 'not-image' | 'too-big';

// Why a file is refused before it is read, or null.
export function fileRefusal(file: { type: string; name: string; size: number }): Refusal | null {
  const typed = (ACCEPTED_TYPES as readonly string[]).includes(file.type);
  if (!typed && !(file.type === '' && ACCEPTED_ENDINGS.test(file.name))) return 'not-image';
  if (file.size > FILE_LIMIT) return 'too-big';
  return null;
}

export function drawable(width: number, height: number): boolean {
  return width > 0 && height > 0 && width <= MAX_SIDE && height <= MAX_SIDE && width * height <= MAX_PIXELS;
}

export type Accepted = { ok: true; image: HTMLImageElement } | { ok: false; reason: Refusal };

function readAsDataUrl(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => (typeof reader.result === 'string' ? resolve(reader.result) : reject(new Error('unread')));
    reader.onerror = () => reject(reader.error ?? new Error('unread'));
    reader.readAsDataURL(file);
  });
}

export function loadImage(source: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const image = new Image();
    image.onload = () => resolve(image);
    image.onerror = () => reject(new Error('unreadable picture'));
    image.src = source;
  });
}

export async function acceptPicture(file: File): Promise<Accepted> {
  const refusal = fileRefusal(file);
  if (refusal) return { ok: false, reason: refusal };
  try {
    const image = await loadImage(await readAsDataUrl(file));
    if (!drawable(image.naturalWidth, image.naturalHeight)) return { ok: false, reason: 'not-image' };
    return { ok: true, image };
  } catch {
    return { ok: false, reason: 'not-image' };
  }
}

export interface PreparedPicture {
  png: string;
  attach: CordPoint;
  removed: boolean;
  busyBackground: boolean;
  screen: boolean;
}

function canvasOf(width: number, height: number): { canvas: HTMLCanvasElement; context: CanvasRenderingContext2D } | null {
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  const context = canvas.getContext('2d', { willReadFrequently: true });
  return context ? { canvas, context } : null;
}

export function preparePicture(
  image: HTMLImageElement,
  options: { strength: number; remove: boolean; despill: boolean },
): PreparedPicture | null {
  const working = fitWithin(image.naturalWidth, image.naturalHeight, WORKING_SIZE);
  const work = canvasOf(working.width, working.height);
  if (!work) return null;
  work.context.drawImage(image, 0, 0, working.width, working.height);
  const pixels = work.context.getImageData(0, 0, working.width, working.height);
  const prepared = prepareWorking(pixels, options);
  if (!prepared) return null;
  work.context.putImageData(pixels, 0, 0);

  const { box } = prepared;
  const size = fitWithin(box.width, box.height, OUTPUT_SIZE);
  const out = canvasOf(size.width, size.height);
  if (!out) return null;
  out.context.imageSmoothingEnabled = true;
  out.context.imageSmoothingQuality = 'high';
  out.context.drawImage(work.canvas, box.left, box.top, box.width, box.height, 0, 0, size.width, size.height);
  const attach = autoCordPoint(out.context.getImageData(0, 0, size.width, size.height)) ?? [0.5, 0];
  return {
    png: out.canvas.toDataURL('image/png'),
    attach,
    removed: prepared.removed,
    busyBackground: prepared.busyBackground,
    screen: prepared.screen,
  };
}

// The pixels of a loaded picture at its natural size, or null where they
// cannot be read.
export function pixelsOf(image: HTMLImageElement): ImageData | null {
  if (!(image.naturalWidth > 0 && image.naturalHeight > 0)) return null;
  const drawn = canvasOf(image.naturalWidth, image.naturalHeight);
  if (!drawn) return null;
  try {
    drawn.context.drawImage(image, 0, 0);
    return drawn.context.getImageData(0, 0, image.naturalWidth, image.naturalHeight);
  } catch {
    return null;
  }
}
