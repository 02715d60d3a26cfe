// Keeps browser behaviour out of an application window: no reload, print,
// find, view-source or developer keys, no page context menu, no zoom, and no
// navigation by dropping a file or dragging a link away.

// What the rules need to know of an event's target; a DOM element has it all.
export interface TargetLike {
  tagName?: string;
  type?: string;
  readOnly?: boolean;
  disabled?: boolean;
  isContentEditable?: boolean;
}

export interface KeyLike {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
}

const EDITABLE_INPUT_TYPES = new Set(['text', 'search', 'email', 'url', 'tel', 'number', 'password']);
const TEXT_INPUT_TYPES = new Set(['text', 'search', 'email', 'url', 'tel', 'number']);

function tag(target: TargetLike | null | undefined): string {
  return (target?.tagName ?? '').toLowerCase();
}

function inputType(target: TargetLike): string {
  return (target.type ?? 'text').toLowerCase();
}

export function isEditable(target: TargetLike | null | undefined): boolean {
  if (!target) return false;
  if (target.isContentEditable) return true;
  const name = tag(target);
  const writable = !target.readOnly && !target.disabled;
  if (name === 'textarea') return writable;
  if (name === 'input') return writable && EDITABLE_INPUT_TYPES.has(inputType(target));
  return false;
}

// Text fields keep their menu even when read-only, so their text can be copied.
export function allowsContextMenu(target: TargetLike | null | undefined, hasSelection: boolean): boolean {
  if (hasSelection || isEditable(target)) return true;
  if (!target) return false;
  const name = tag(target);
  if (name === 'textarea') return true;
  return name === 'input' && TEXT_INPUT_TYPES.has(inputType(target));
}

const BLOCKED_KEYS = new Set(['f5', 'f3', 'f7', 'f12', 'browserback', 'browserforward', 'browserrefresh']);
const ALT_BLOCKED = new Set(['arrowleft', 'arrowright', 'home']);
const COMMAND_BLOCKED = new Set(['r', 'p', 's', 'f', 'g', 'u', 'o', 'n', 'j', 'h', '[', ']']);
const COMMAND_SHIFT_BLOCKED = new Set(['i', 'c', 'j', 'delete']);

export function blocksKey(event: KeyLike, targetEditable: boolean): boolean {
  const key = event.key.toLowerCase();
  const command = event.ctrlKey || event.metaKey;
  if (BLOCKED_KEYS.has(key)) return true;
  if (event.altKey && ALT_BLOCKED.has(key)) return true;
  if (command && !event.altKey && COMMAND_BLOCKED.has(key)) return true;
  if (command && event.shiftKey && COMMAND_SHIFT_BLOCKED.has(key)) return true;
  return key === 'backspace' && !targetEditable;
}

function hasSelection(win: Window): boolean {
  const selection = win.getSelection();
  return !!selection && !selection.isCollapsed && selection.toString().length > 0;
}

function draggedAway(target: EventTarget | null): boolean {
  const element = target as Element | null;
  if (!element || typeof element.closest !== 'function') return false;
  return element.closest('img, a[href]') !== null || tag(element) === 'img';
}

export function installHardening(win: Window = window): void {
  win.addEventListener(
    'contextmenu',
    (event) => {
      if (!allowsContextMenu(event.target as TargetLike | null, hasSelection(win))) {
        event.preventDefault();
      }
    },
    { capture: true },
  );
  win.addEventListener(
    'keydown',
    (event) => {
      if (blocksKey(event, isEditable(event.target as TargetLike | null))) event.preventDefault();
    },
    { capture: true },
  );
  // Bubble phase: a view that takes drops (the create page) prevents the
  // default itself, and its choice of drop effect stands.
  const refuseDrop = (event: DragEvent) => {
    if (event.defaultPrevented) return;
    event.preventDefault();
    if (event.dataTransfer) event.dataTransfer.dropEffect = 'none';
  };
  win.addEventListener('dragover', refuseDrop);
  win.addEventListener('drop', refuseDrop);
  win.addEventListener(
    'dragstart',
    (event) => {
      if (draggedAway(event.target)) event.preventDefault();
    },
    { capture: true },
  );
  win.addEventListener(
    'wheel',
    (event) => {
      if (event.ctrlKey) event.preventDefault();
    },
    { capture: true, passive: false },
  );
}
