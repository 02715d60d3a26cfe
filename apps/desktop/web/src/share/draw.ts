// Drawing the three share pictures. Each function draws on the canvas it is
// given (sizing it first), so every kind is drawn and checked on its own.
import {
  type Backdrop,
  CORD_COLOUR,
  FONT_STACK,
  GOLD,
  POST_HEIGHT,
  POST_WIDTH,
  type Screen,
  STICKER_SIZE,
  fitScale,
  fitText,
  markText,
  nearest,
  postScale,
  stickerPlacement,
  wallpaperSize,
} from './layout';

export interface Picture {
  image: CanvasImageSource;
  width: number;
  height: number;
}

function context2d(canvas: HTMLCanvasElement, width: number, height: number): CanvasRenderingContext2D {
  canvas.width = width;
  canvas.height = height;
  const context = canvas.getContext('2d');
  if (!context) throw new Error('no 2D canvas');
  context.imageSmoothingEnabled = true;
  context.imageSmoothingQuality = 'high';
  return context;
}

function roundedRect(context: CanvasRenderingContext2D, x: number, y: number, width: number, height: number, radius: number) {
  const r = Math.min(radius, width / 2, height / 2);
  context.beginPath();
  context.moveTo(x + r, y);
  context.arcTo(x + width, y, x + width, y + height, r);
  context.arcTo(x + width, y + height, x, y + height, r);
  context.arcTo(x, y + height, x, y, r);
  context.arcTo(x, y, x + width, y, r);
  context.closePath();
}

export function drawBackdrop(context: CanvasRenderingContext2D, width: number, height: number, theme: Backdrop) {
  const gradient = context.createLinearGradient(0, 0, 0, height);
  gradient.addColorStop(0, theme.top);
  gradient.addColorStop(1, theme.bottom);
  context.fillStyle = gradient;
  context.fillRect(0, 0, width, height);
  context.fillStyle = `rgba(255, 255, 255, ${theme.dark ? 0.1 : 0.45})`;
  const m = Math.min(width, height);
  for (const [cx, cy, cr] of [
    [0.12, 0.18, 0.05],
    [0.86, 0.12, 0.035],
    [0.08, 0.72, 0.03],
    [0.9, 0.8, 0.06],
    [0.6, 0.06, 0.02],
  ]) {
    context.beginPath();
    context.arc(cx * width, cy * height, cr * m, 0, Math.PI * 2);
    context.fill();
  }
}

function drawCord(context: CanvasRenderingContext2D, x: number, y: number, length: number) {
  context.save();
  context.strokeStyle = CORD_COLOUR;
  context.lineWidth = Math.max(2, 0.006 * length);
  context.lineCap = 'round';
  context.beginPath();
  context.moveTo(x, 0);
  context.lineTo(x, y - 0.012 * length);
  context.stroke();
  context.strokeStyle = GOLD;
  context.lineWidth = Math.max(2, 0.005 * length);
  context.beginPath();
  context.arc(x, y - 0.004 * length, 0.01 * length, 0, Math.PI * 2);
  context.stroke();
  context.restore();
}

// The charm hanging from (x, y) by its top edge's middle, turned about that
// point; answers its drawn height.
function drawCharm(context: CanvasRenderingContext2D, picture: Picture, x: number, y: number, scale: number, angle: number, dark: boolean): number {
  const width = picture.width * scale;
  const height = picture.height * scale;
  context.save();
  context.translate(x, y);
  context.rotate(angle);
  context.shadowColor = dark ? 'rgba(0, 0, 0, 0.45)' : 'rgba(80, 50, 10, 0.25)';
  context.shadowBlur = Math.max(8, 0.05 * width);
  context.shadowOffsetY = Math.max(4, 0.02 * width);
  context.drawImage(picture.image, -width / 2, 0, width, height);
  context.restore();
  return height;
}

export type MarkAlign = 'left' | 'right' | 'center';

export function drawMark(
  context: CanvasRenderingContext2D,
  x: number,
  y: number,
  size: number,
  align: MarkAlign,
  dark: boolean,
  address: string | null,
) {
  const text = markText(address);
  context.save();
  context.font = `600 ${size}px ${FONT_STACK}`;
  const textWidth = context.measureText(text).width;
  const padding = 0.8 * size;
  const width = textWidth + 2 * padding + 1.2 * size;
  const left = align === 'left' ? x : align === 'right' ? x - width : x - width / 2;
  context.fillStyle = `rgba(255, 255, 255, ${dark ? 0.14 : 0.78})`;
  roundedRect(context, left, y - size, width, 2 * size, size);
  context.fill();
  context.fillStyle = GOLD;
  context.beginPath();
  context.arc(left + padding + 0.35 * size, y + 0.05 * size, 0.35 * size, 0, Math.PI * 2);
  context.fill();
  context.fillStyle = dark ? '#FFFFFF' : '#4A3512';
  context.textAlign = 'left';
  context.textBaseline = 'middle';
  context.fillText(text, left + padding + 1.1 * size, y + 0.05 * size);
  context.restore();
}

// 512 × 512, see-through, the charm in a soft white outline.
export function drawSticker(canvas: HTMLCanvasElement, picture: Picture) {
  const context = context2d(canvas, STICKER_SIZE, STICKER_SIZE);
  const place = stickerPlacement(picture.width, picture.height);
  const shape = canvas.ownerDocument.createElement('canvas');
  const shapeContext = context2d(shape, place.width, place.height);
  shapeContext.drawImage(picture.image, 0, 0, place.width, place.height);
  shapeContext.globalCompositeOperation = 'source-in';
  shapeContext.fillStyle = '#FFFFFF';
  shapeContext.fillRect(0, 0, place.width, place.height);
  context.save();
  context.shadowColor = 'rgba(0, 0, 0, 0.25)';
  context.shadowBlur = 6;
  for (let k = 0; k < 24; k += 1) {
    const angle = (k / 24) * Math.PI * 2;
    context.drawImage(shape, place.x + 10 * Math.cos(angle), place.y + 10 * Math.sin(angle));
  }
  context.restore();
  context.drawImage(picture.image, place.x, place.y, place.width, place.height);
  drawMark(context, 256, 476, 15, 'center', false, null);
}

// 1080 × 1350: the charm on its cord over the backdrop, its name beneath.
export function drawPost(canvas: HTMLCanvasElement, picture: Picture, name: string, theme: Backdrop, address: string | null) {
  const context = context2d(canvas, POST_WIDTH, POST_HEIGHT);
  drawBackdrop(context, POST_WIDTH, POST_HEIGHT, theme);
  const scale = postScale(picture.width, picture.height);
  drawCord(context, 540, 230, 1080);
  const hung = drawCharm(context, picture, 540, 230, scale, -0.05, theme.dark);
  const font = `700 56px ${FONT_STACK}`;
  context.font = font;
  const shown = fitText(name, 920, (text) => context.measureText(text).width);
  context.fillStyle = theme.text;
  context.textAlign = 'center';
  context.textBaseline = 'top';
  context.fillText(shown, 540, Math.min(230 + hung + 60, 1120));
  drawMark(context, 540, 1260, 26, 'center', theme.dark, address);
}

// The screen's size: the charm hanging right of the middle.
export function drawWallpaper(canvas: HTMLCanvasElement, picture: Picture, theme: Backdrop, address: string | null, screen: Partial<Screen>) {
  const { width, height } = wallpaperSize(screen);
  const context = context2d(canvas, width, height);
  drawBackdrop(context, width, height, theme);
  const m = Math.min(width, height);
  const x = 0.7 * width;
  const y = 0.2 * height;
  drawCord(context, x, y, 1.4 * m);
  drawCharm(context, picture, x, y, fitScale(0.3 * width, 0.55 * height, picture.width, picture.height), -0.04, theme.dark);
  drawMark(context, width - 0.04 * m, height - 0.09 * m, nearest(0.017 * m), 'right', theme.dark, address);
}
