// Closes a pop-up on a mouse press outside the given elements or on Escape.
// It listens from the render that opens the pop-up, not a frame later, so an
// Escape pressed straight after the click that opened it is heard.
import type { RefObject } from 'preact';
import { useLayoutEffect } from 'preact/hooks';

export function useDismiss(open: boolean, inside: RefObject<HTMLElement>[], close: () => void): void {
  useLayoutEffect(() => {
    if (!open) return undefined;
    const onPress = (event: MouseEvent) => {
      const target = event.target as Node | null;
      if (target && inside.some((ref) => ref.current?.contains(target))) return;
      close();
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') close();
    };
    document.addEventListener('mousedown', onPress, true);
    window.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('mousedown', onPress, true);
      window.removeEventListener('keydown', onKey);
    };
  }, [open]);
}
