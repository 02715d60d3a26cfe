// A modal dialog: the keyboard stays inside it, Escape or a press on the
// dimmed area around it closes it, and the focus goes back where it was.
import type { ComponentChildren } from 'preact';
import { useLayoutEffect, useRef } from 'preact/hooks';

import { focusStops, isTabKey, nextStop } from './focus';

export interface ModalDialogProps {
  // The id of the element that names the dialog.
  labelledBy: string;
  class?: string;
  onClose: () => void;
  // What gets the focus on opening; the first control when not given.
  initialFocus?: (box: HTMLElement) => HTMLElement | null;
  children: ComponentChildren;
}

export function ModalDialog(props: ModalDialogProps) {
  const box = useRef<HTMLDivElement>(null);
  const onClose = useRef(props.onClose);
  onClose.current = props.onClose;

  // From the render that shows the dialog, not a frame later: a key pressed
  // straight after the click that opened it must find the focus inside.
  useLayoutEffect(() => {
    const opener = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    const dialog = box.current;
    if (dialog) {
      const first = props.initialFocus?.(dialog) ?? focusStops(dialog)[0] ?? dialog;
      first.focus();
    }
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') {
        event.preventDefault();
        onClose.current();
      } else if (isTabKey(event) && box.current) {
        event.preventDefault();
        nextStop(focusStops(box.current), document.activeElement, event.shiftKey)?.focus();
      }
    };
    window.addEventListener('keydown', onKey);
    return () => {
      window.removeEventListener('keydown', onKey);
      // Back to where the user was, unless the closer has put it elsewhere.
      const now = document.activeElement;
      const lost = now === null || now === document.body || (dialog?.contains(now) ?? false);
      if (opener?.isConnected && lost) opener.focus();
    };
  }, []);

  return (
    <div
      class="backdrop"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onClose.current();
      }}
    >
      <div
        class={props.class ? `dialog ${props.class}` : 'dialog'}
        role="dialog"
        aria-modal="true"
        aria-labelledby={props.labelledBy}
        tabIndex={-1}
        ref={box}
      >
        {props.children}
      </div>
    </div>
  );
}
