// The share picture of a saying: a 1080 × 1350 card laid out as a list of
// drawing steps (so the layout is tested without a canvas), then drawn.
import type { Explanation, Palette } from './logic';

export const CARD_WIDTH = 1080;
export const CARD_HEIGHT = 1350;
const CONTENT_BOTTOM = 1150;
const MOST_LAYOUTS = 14;

export interface ShareInput {
  title: string | null;
  number: string | null;
  lines: string[];
  explanations: Explanation[];
  note: string | null;
  colours: Palette;
  fonts: string;
  footer: string;
}

export type DrawStep =
  | { kind: 'text'; text: string; x: number; y: number; font: string; colour: string; align: 'left' | 'center' }
  | { kind: 'rect'; x: number; y: number; width: number; height: number; colour: string }
  | { kind: 'frame'; x: number; y: number; width: number; height: number; lineWidth: number; colour: string }
  | { kind: 'ring'; x: number; y: number; radius: number; lineWidth: number; colour: string };

// The width of a text in a CSS font ("bold 52px …").
export type Measure = (text: string, font: string) => number;

export function fontOf(weight: 'bold' | 'normal', px: number, fonts: string): string {
  return `${weight} ${px}px ${fonts}`;
}

// Greedy wrapping at white space: runs of white space are one space, a word
// that does not fit starts a line, a word wider than the width keeps a line
// of its own.
export function wrap(text: string, width: number, font: string, measure: Measure): string[] {
  const words = text.split(/\s+/u).filter((word) => word.length > 0);
  const lines: string[] = [];
  let line = '';
  for (const word of words) {
    const candidate = line.length === 0 ? word : `${line} ${word}`;
    if (line.length > 0 && measure(candidate, font) > width) {
      lines.push(line);
      line = word;
    } else {
      line = candidate;
    }
  }
  if (line.length > 0) lines.push(line);
  return lines;
}

interface Layout {
  steps: DrawStep[];
  bottom: number;
}

// Step 4 of the card: the content at scale s, its cursor starting at 120 + offset.
export function layoutContent(input: ShareInput, s: number, offset: number, measure: Measure): Layout {
  const steps: DrawStep[] = [];
  const { colours, fonts } = input;
  const px = (size: number) => Math.round(size * s);
  let y = 120 + offset;
  const block = (text: string, x: number, width: number, font: string, size: number, height: number, colour: string) => {
    for (const line of wrap(text, width, font, measure)) {
      y += size * s * height;
      steps.push({ kind: 'text', text: line, x, y, font, colour, align: 'left' });
    }
  };
  const rule = () => {
    steps.push({ kind: 'rect', x: 90, y, width: 900, height: 2, colour: colours.accent });
    y += 20 * s;
  };

  if (input.title !== null) {
    block(input.title, 90, 900, fontOf('bold', px(34), fonts), 34, 1.35, colours.note);
    y += 20 * s;
  }
  let textX = 90;
  const badgeTop = y;
  if (input.number !== null) {
    const r = 54 * s;
    steps.push({ kind: 'ring', x: 90 + r, y: y + r + 18 * s, radius: r, lineWidth: 4, colour: colours.accent });
    steps.push({
      kind: 'text',
      text: input.number,
      x: 90 + r,
      y: y + r + 30 * s,
      font: fontOf('bold', px(34), fonts),
      colour: colours.text,
      align: 'center',
    });
    textX = 90 + 2 * r + 30 * s;
  }
  const textWidth = 990 - textX;
  let p = 52;
  const tooWide = (size: number) =>
    input.lines.some((line) => measure(line, fontOf('bold', px(size), fonts)) > textWidth);
  while (p > 30 && tooWide(p)) p -= 2;
  for (const line of input.lines) block(line, textX, textWidth, fontOf('bold', px(p), fonts), p, 1.45, colours.text);
  if (input.number !== null) y = Math.max(y, badgeTop + 130 * s);
  y += 30 * s;

  if (input.explanations.length > 0) {
    rule();
    for (const explanation of input.explanations) {
      block(`${explanation.by}: ${explanation.text}`, 90, 900, fontOf('normal', px(32), fonts), 32, 1.35, colours.note);
      y += 14 * s;
    }
  }
  if (input.note !== null) {
    rule();
    block(input.note, 90, 900, fontOf('normal', px(32), fonts), 32, 1.35, colours.note);
  }
  return { steps, bottom: y };
}

export interface SharePlan {
  steps: DrawStep[];
  scale: number;
  layouts: number;
}

// The whole card: ground and border, the content shrunk by 0.9 at a time
// until it ends above the footer (14 layouts at most) and centred in the
// space left, then the footer.
export function planShareCard(input: ShareInput, measure: Measure): SharePlan {
  const { colours, fonts } = input;
  let s = 1.15;
  let layouts = 0;
  let last = layoutContent(input, s, 0, measure);
  layouts += 1;
  while (last.bottom > CONTENT_BOTTOM) {
    s *= 0.9;
    if (layouts >= MOST_LAYOUTS) break;
    last = layoutContent(input, s, 0, measure);
    layouts += 1;
  }
  const offset = Math.max(0, (CONTENT_BOTTOM - last.bottom) / 2);
  const content = layoutContent(input, s, offset, measure);
  const steps: DrawStep[] = [
    { kind: 'rect', x: 0, y: 0, width: CARD_WIDTH, height: CARD_HEIGHT, colour: colours.background },
    { kind: 'frame', x: 30, y: 30, width: 1020, height: 1290, lineWidth: 10, colour: colours.accent },
    ...content.steps,
    { kind: 'rect', x: 90, y: 1180, width: 900, height: 3, colour: colours.accent },
    { kind: 'text', text: 'Swaylet', x: 540, y: 1250, font: fontOf('bold', 40, fonts), colour: colours.text, align: 'center' },
    {
      kind: 'text',
      text: input.footer,
      x: 540,
      y: 1295,
      font: fontOf('normal', 28, fonts),
      colour: colours.note,
      align: 'center',
    },
  ];
  return { steps, scale: s, layouts };
}

export function drawSteps(context: CanvasRenderingContext2D, steps: DrawStep[]): void {
  for (const step of steps) {
    switch (step.kind) {
      case 'rect':
        context.fillStyle = step.colour;
        context.fillRect(step.x, step.y, step.width, step.height);
        break;
      case 'frame':
        context.strokeStyle = step.colour;
        context.lineWidth = step.lineWidth;
        context.strokeRect(step.x, step.y, step.width, step.height);
        break;
      case 'ring':
        context.strokeStyle = step.colour;
        context.lineWidth = step.lineWidth;
        context.beginPath();
        context.arc(step.x, step.y, step.radius, 0, Math.PI * 2);
        context.stroke();
        break;
      case 'text':
        context.fillStyle = step.colour;
        context.font = step.font;
        context.textAlign = step.align;
        context.textBaseline = 'alphabetic';
        context.fillText(step.text, step.x, step.y);
        break;
    }
  }
}

// Draws the card on a canvas and gives it as a PNG data URL.
export function renderShareCard(input: ShareInput, document: Document): string {
  const canvas = document.createElement('canvas');
  canvas.width = CARD_WIDTH;
  canvas.height = CARD_HEIGHT;
  const context = canvas.getContext('2d');
  if (!context) throw new Error('no 2D canvas');
  const measure: Measure = (text, font) => {
    context.font = font;
    return context.measureText(text).width;
  };
  drawSteps(context, planShareCard(input, measure).steps);
  return canvas.toDataURL('image/png');
}
