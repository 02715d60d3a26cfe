// The floating windows cover and catch only what their page draws inside
// the boxes it names here: each element marked data-content is a box, as
// laid out (its own animations' transforms aside), with its corners'
// radii. data-content-margin (CSS pixels) widens a box by the reach of the
// animations that move or turn it; the window leaves out whatever of the
// margin the page does not draw.
import { setContentBoxes } from './commands';

export interface ContentBox {
  x: number;
  y: number;
  width: number;
  height: number;
  // Top left, top right, bottom right, bottom left.
  radii: [number, number, number, number];
}

const SELECTOR = '[data-content]';

// A corner's radius in pixels: "12px", "12px 8px" (the smaller counts) or a
// percentage of the box's shorter side.
export function radiusOf(value: string, width: number, height: number): number {
  const parts = value.trim().split(/\s+/).filter((part) => part !== '');
  let smallest = Number.POSITIVE_INFINITY;
  for (const part of parts) {
    const number = Number.parseFloat(part);
    if (!Number.isFinite(number)) continue;
    const pixels = part.endsWith('%') ? (number / 100) * Math.min(width, height) : number;
    smallest = Math.min(smallest, pixels);
  }
  return Number.isFinite(smallest) ? Math.max(smallest, 0) : 0;
}

// Where an element is laid out in the page, whatever transforms turn or
// move it on the screen.
function layoutBox(element: HTMLElement): { x: number; y: number; width: number; height: number } {
  let x = 0;
  let y = 0;
  for (let at: HTMLElement | null = element; at; at = at.offsetParent as HTMLElement | null) {
    x += at.offsetLeft;
    y += at.offsetTop;
  }
  return { x, y, width: element.offsetWidth, height: element.offsetHeight };
}

export function contentBoxes(root: ParentNode = document): ContentBox[] {
  const boxes: ContentBox[] = [];
  for (const element of root.querySelectorAll<HTMLElement>(SELECTOR)) {
    const box = layoutBox(element);
    if (box.width <= 0 || box.height <= 0) continue;
    const margin = Math.max(Number.parseFloat(element.dataset.contentMargin ?? '0') || 0, 0);
    const style = getComputedStyle(element);
    const corner = (value: string) => {
      const r = radiusOf(value, box.width, box.height);
      return r > 0 ? r + margin : 0;
    };
    boxes.push({
      x: box.x - margin,
      y: box.y - margin,
      width: box.width + 2 * margin,
      height: box.height + 2 * margin,
      radii: [
        corner(style.borderTopLeftRadius),
        corner(style.borderTopRightRadius),
        corner(style.borderBottomRightRadius),
        corner(style.borderBottomLeftRadius),
      ],
    });
  }
  return boxes;
}

// Tells the window the boxes now and whenever they may have changed: a
// change of the page's elements, their classes or styles, or their sizes.
// Returns the function that stops it.
export function watchContentBoxes(send: (boxes: ContentBox[]) => Promise<unknown> = setContentBoxes): () => void {
  let last = '';
  let frame = 0;
  const resized = new ResizeObserver(() => later());
  const observeAll = () => {
    resized.disconnect();
    resized.observe(document.documentElement);
    for (const element of document.querySelectorAll<HTMLElement>(SELECTOR)) resized.observe(element);
  };
  const report = () => {
    frame = 0;
    observeAll();
    const boxes = contentBoxes();
    const text = JSON.stringify(boxes);
    if (text === last) return;
    last = text;
    send(boxes).catch(() => {});
  };
  function later() {
    if (frame === 0) frame = requestAnimationFrame(report);
  }
  const changed = new MutationObserver(() => later());
  changed.observe(document.documentElement, {
    subtree: true,
    childList: true,
    characterData: true,
    attributes: true,
    attributeFilter: ['class', 'style', 'data-content', 'data-content-margin'],
  });
  window.addEventListener('resize', later);
  void document.fonts?.ready.then(later);
  later();
  return () => {
    if (frame !== 0) cancelAnimationFrame(frame);
    changed.disconnect();
    resized.disconnect();
    window.removeEventListener('resize', later);
  };
}
