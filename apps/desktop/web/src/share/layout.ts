// The share pictures' numbers: kinds, backdrops, sizes and the text rule,
// apart from any canvas so they are tested as plain logic.

export const SHARE_KINDS = ['sticker', 'post', 'wallpaper'] as const;
export type ShareKind = (typeof SHARE_KINDS)[number];

export interface Backdrop {
  top: string;
  bottom: string;
  text: string;
  dark: boolean;
}

export const BACKDROPS = {
  cream: { top: '#FFF8EA', bottom: '#F5D7A1', text: '#5A3A12', dark: false },
  rose: { top: '#FFF0F4', bottom: '#F3B3C6', text: '#6A1F3A', dark: false },
  mint: { top: '#EEFBF5', bottom: '#A6E0C8', text: '#1D4D3C', dark: false },
  night: { top: '#24284A', bottom: '#47306E', text: '#F4ECFF', dark: true },
} as const satisfies Record<string, Backdrop>;
export type BackdropKey = keyof typeof BACKDROPS;
export const BACKDROP_KEYS = Object.keys(BACKDROPS) as BackdropKey[];

export const CORD_COLOUR = '#8C6A3F';
export const GOLD = '#C9A227';
export const FONT_STACK = "system-ui, 'Segoe UI', 'Nirmala UI', -apple-system, sans-serif";

export const STICKER_SIZE = 512;
export const POST_WIDTH = 1080;
export const POST_HEIGHT = 1350;

// The whole number nearest to v, halves going up.
export function nearest(v: number): number {
  return Math.floor(v + 0.5);
}

// The scale that fits a pw × ph picture in a bw × bh box, enlarging as well.
export function fitScale(boxWidth: number, boxHeight: number, pw: number, ph: number): number {
  return Math.min(boxWidth / pw, boxHeight / ph);
}

export interface Screen {
  width: number;
  height: number;
  ratio: number;
}

// The wallpaper at the screen's size in device pixels, within 3840 × 2160,
// and at least 1920 wide (a portrait screen grows taller than 2160).
export function wallpaperSize(screen: Partial<Screen>): { width: number; height: number } {
  const ratio = screen.ratio && screen.ratio > 0 ? screen.ratio : 1;
  const known = (screen.width ?? 0) > 0 && (screen.height ?? 0) > 0;
  let width = nearest((known ? screen.width! : 1920) * ratio);
  let height = nearest((known ? screen.height! : 1080) * ratio);
  const f = Math.min(1, 3840 / width, 2160 / height);
  width = nearest(width * f);
  height = nearest(height * f);
  if (width < 1920) {
    height = nearest((height * 1920) / width);
    width = 1920;
  }
  return { width, height };
}

export interface Placed {
  scale: number;
  width: number;
  height: number;
  x: number;
  y: number;
}

// The charm on the sticker: fitted to 460 × 420, centred above the mark.
export function stickerPlacement(pw: number, ph: number): Placed {
  const scale = fitScale(460, 420, pw, ph);
  const width = nearest(pw * scale);
  const height = nearest(ph * scale);
  return { scale, width, height, x: nearest((STICKER_SIZE - width) / 2), y: nearest((472 - height) / 2) };
}

export const postScale = (pw: number, ph: number) => fitScale(720, 760, pw, ph);

// A text cut to `max` wide: characters go from the end while it is wider
// (one always stays); a cut text loses its trailing white space and ends in "…".
export function fitText(text: string, max: number, measure: (text: string) => number): string {
  let characters = Array.from(text);
  let cut = false;
  while (characters.length > 1 && measure(characters.join('')) > max) {
    characters = characters.slice(0, -1);
    cut = true;
  }
  const kept = characters.join('');
  return cut ? `${kept.trimEnd()}…` : kept;
}

// The mark's words: the product's web address after two spaces, a middle
// dot and two spaces, when there is one.
export function markText(address: string | null): string {
  return address ? `Made with Swaylet  ·  ${address}` : 'Made with Swaylet';
}

// The product page as the mark shows it: without "https://" or a final "/".
export function shownAddress(url: string | null | undefined): string | null {
  if (!url) return null;
  const shown = url.replace(/^https?:\/\//i, '').replace(/\/$/, '');
  return shown.length > 0 ? shown : null;
}
