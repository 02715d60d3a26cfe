// The fun corner's shared parts: the result box, a text field and sending an
// answer to the charm.
import type { ComponentChildren } from 'preact';

import { showFunText } from '../app/commands';

// Errors of the charm ("hidden", a time-out) change nothing on the page.
export function sendToCharm(text: string, note: string): void {
  showFunText(text, note).catch(() => {});
}

export function ResultBox(props: { big?: string | null; children?: ComponentChildren }) {
  return (
    <div class="fun-result" role="status" aria-live="polite">
      {props.big ? <p class="fun-result__big">{props.big}</p> : null}
      {props.children}
    </div>
  );
}

export function TextField(props: {
  label: string;
  value: string;
  maxLength: number;
  placeholder?: string;
  onInput: (value: string) => void;
  onEnter?: () => void;
}) {
  return (
    <label class="fun-field">
      <span class="fun-field__label">{props.label}</span>
      <input
        type="text"
        value={props.value}
        maxLength={props.maxLength}
        placeholder={props.placeholder}
        onInput={(event) => props.onInput(event.currentTarget.value)}
        onKeyDown={(event) => {
          if (event.key === 'Enter' && props.onEnter) {
            event.preventDefault();
            props.onEnter();
          }
        }}
      />
    </label>
  );
}

