// Which controls of a dialog the keyboard visits, and in what order.

const CANDIDATES =
  'a[href], button, input, select, textarea, [tabindex]:not([tabindex="-1"]), [contenteditable="true"]';

function isVisible(element: HTMLElement): boolean {
  if (element.getClientRects().length === 0) return false;
  return getComputedStyle(element).visibility !== 'hidden';
}

function isEnabled(element: HTMLElement): boolean {
  return !(element as HTMLButtonElement).disabled && !element.closest('fieldset:disabled');
}

// A choice group is one stop: its selected choice, or its first choice while
// none is selected, as browsers do.
function isGroupStop(input: HTMLInputElement, within: HTMLElement): boolean {
  if (input.type !== 'radio' || !input.name) return true;
  if (input.checked) return true;
  const group = [...within.querySelectorAll<HTMLInputElement>('input[type="radio"]')].filter(
    (other) => other.name === input.name && other.form === input.form,
  );
  return !group.some((other) => other.checked) && group[0] === input;
}

// The enabled, visible controls inside `within`, in document order.
export function focusStops(within: HTMLElement): HTMLElement[] {
  return [...within.querySelectorAll<HTMLElement>(CANDIDATES)].filter(
    (element) =>
      element.tabIndex >= 0 &&
      isEnabled(element) &&
      isVisible(element) &&
      (!(element instanceof HTMLInputElement) || isGroupStop(element, within)),
  );
}

// Where Tab (or Shift+Tab) goes from `current`, wrapping at either end; from
// outside the list it enters at the first (or last) stop.
export function nextStop(stops: readonly HTMLElement[], current: Element | null, backwards: boolean): HTMLElement | null {
  if (stops.length === 0) return null;
  let at = stops.findIndex((stop) => stop === current);
  if (at < 0 && current instanceof HTMLInputElement && current.type === 'radio') {
    // An unselected choice of a group, reached by a click: its group's stop.
    at = stops.findIndex((stop) => stop instanceof HTMLInputElement && stop.name === current.name);
  }
  if (at < 0) return backwards ? stops[stops.length - 1] : stops[0];
  const step = backwards ? stops.length - 1 : 1;
  return stops[(at + step) % stops.length];
}

// Tab or Shift+Tab. WebKitGTK names the key that Shift+Tab sends (ISO_Left_Tab)
// "Unidentified"; its code is still the Tab key's.
export function isTabKey(event: KeyboardEvent): boolean {
  return event.key === 'Tab' || (event.key === 'Unidentified' && event.code === 'Tab');
}
