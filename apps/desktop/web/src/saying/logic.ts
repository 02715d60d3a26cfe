// The saying bubble's rules, apart from drawing: reading the payload, the
// text lines, the label and its number badge, the note, colours, sizes and
// fonts.

export interface Explanation {
  by: string;
  text: string;
}

export interface MessageStyle {
  size: string;
  background?: string;
  text?: string;
  note?: string;
  accent?: string;
}

export type Festive = 'day' | 'soon';
export type ClockKind = 'alarm' | 'tip';

export interface SayingPayload {
  text: string;
  note: string | null;
  label: string | null;
  explanations: Explanation[];
  style: MessageStyle | null;
  serial: number;
  festive?: Festive;
  clock?: ClockKind;
  seconds: number;
  lucky?: boolean;
}

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);
const textOr = <T>(value: unknown, fallback: T): string | T => (typeof value === 'string' ? value : fallback);
const wholeOr = (value: unknown, fallback: number): number =>
  typeof value === 'number' && Number.isFinite(value) && value >= 0 ? Math.floor(value) : fallback;

// The application's payload as the page uses it; null for anything that is
// not one. Unknown values of the optional keys are left out.
export function readPayload(value: unknown): SayingPayload | null {
  if (!isObject(value) || typeof value.text !== 'string') return null;
  const explanations = Array.isArray(value.explanations)
    ? value.explanations.filter(isObject).map((entry) => ({ by: textOr(entry.by, ''), text: textOr(entry.text, '') }))
    : [];
  let style: MessageStyle | null = null;
  if (isObject(value.style)) {
    style = { size: textOr(value.style.size, 'medium') };
    for (const key of ['background', 'text', 'note', 'accent'] as const) {
      const colour = value.style[key];
      if (typeof colour === 'string') style[key] = colour;
    }
  }
  const payload: SayingPayload = {
    text: value.text,
    note: textOr(value.note, null),
    label: textOr(value.label, null),
    explanations,
    style,
    serial: wholeOr(value.serial, 0),
    seconds: wholeOr(value.seconds, 0),
  };
  if (value.festive === 'day' || value.festive === 'soon') payload.festive = value.festive;
  if (value.clock === 'alarm' || value.clock === 'tip') payload.clock = value.clock;
  if (value.lucky === true) payload.lucky = true;
  return payload;
}

// The saying's lines: split at line breaks, trimmed, empty ones dropped, and
// trailing full stops (Latin and Devanagari) taken off the last line only.
export function textLines(text: string): string[] {
  const lines = text
    .split(/\r\n|\r|\n/)
    .map((line) => line.trim())
    .filter((line) => line.length > 0);
  if (lines.length > 0) {
    const last = lines.length - 1;
    lines[last] = lines[last].replace(/[.।]+$/u, '');
  }
  return lines;
}

export interface LabelParts {
  line: string | null; // shown above the text
  badge: string | null; // the number, in a round badge
}

// "Virtue · Kural 12" is the line "Virtue" and the badge 12; "kural 7" is the
// badge alone; any other label is shown whole.
export function labelParts(label: string | null): LabelParts {
  if (label === null) return { line: null, badge: null };
  const numbered = /^\s*(.*?)\s*[·•|-]\s*(?:kural|குறள்)\s*(\d+)\s*$/iu.exec(label);
  if (numbered && numbered[1].length > 0) return { line: numbered[1], badge: numbered[2] };
  const alone = /^\s*(?:kural|குறள்)\s*(\d+)\s*$/iu.exec(label);
  if (alone) return { line: null, badge: alone[1] };
  return { line: label, badge: null };
}

// In Tamil a note beside explanations is left out: the explanations say it.
export function showsNote(payload: SayingPayload, language: string): boolean {
  return payload.note !== null && (payload.explanations.length === 0 || language !== 'ta');
}

export function hasTamil(text: string): boolean {
  return /[\u0B80-\u0BFF]/u.test(text);
}

export const TAMIL_FONTS = '"Noto Sans Tamil", "Nirmala UI", "Tamil Sangam MN", Latha, "Tamil MN", sans-serif';
export const SYSTEM_FONTS = 'system-ui, -apple-system, "Segoe UI", sans-serif';
export const SHARE_TAMIL_FONTS = '"Noto Sans Tamil", "Nirmala UI", Latha, "Tamil MN", sans-serif';

export interface SizeRow {
  minWidth: number;
  text: number;
  note: number;
  badge: number;
  gap: number;
  pad: number;
}

const SIZES: Readonly<Record<'small' | 'medium' | 'large', SizeRow>> = {
  small: { minWidth: 340, text: 13.5, note: 11.5, badge: 34, gap: 10, pad: 10 },
  medium: { minWidth: 380, text: 15, note: 12.5, badge: 40, gap: 12, pad: 12 },
  large: { minWidth: 440, text: 17, note: 13.5, badge: 46, gap: 14, pad: 14 },
};

export function sizeRow(style: MessageStyle | null): SizeRow {
  const size = style?.size;
  return size === 'small' || size === 'large' ? SIZES[size] : SIZES.medium;
}

export interface Palette {
  background: string;
  text: string;
  note: string;
  accent: string;
}

export const PLAIN: Readonly<Palette> = { background: '#FFFAF0', text: '#1F1404', note: '#4F3D20', accent: '#D9BC78' };
export const FESTIVE: Readonly<Palette> = { background: '#FFF1D6', text: '#3A1D00', note: '#6B4511', accent: '#E09A2B' };

const COLOUR = /^#[0-9a-fA-F]{6}$/;

// The festive or plain palette, each colour replaced by the style's own when
// it is "#" and six hexadecimal digits.
export function palette(payload: SayingPayload): Palette {
  const base = payload.festive ? FESTIVE : PLAIN;
  const result: Palette = { ...base };
  for (const key of ['background', 'text', 'note', 'accent'] as const) {
    const own = payload.style?.[key];
    if (own !== undefined && COLOUR.test(own)) result[key] = own;
  }
  return result;
}

// Seconds left of the bubble's time: whole seconds elapsed taken off.
export function remainingSeconds(seconds: number, elapsedMs: number): number {
  return Math.max(0, seconds - Math.floor(Math.max(0, elapsedMs) / 1000));
}

// How far an over-wide line may shrink the text before it is cut with an
// ellipsis: half a pixel at a time, four pixels at most.
export const SHRINK_STEP = 0.5;
export const SHRINK_MOST = 4;

export function nextShrink(current: number, overflowing: boolean): number | null {
  if (!overflowing || current + SHRINK_STEP > SHRINK_MOST) return null;
  return current + SHRINK_STEP;
}
