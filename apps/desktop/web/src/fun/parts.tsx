// The fun corner's shared parts: the result box, a text field and sending an
// answer to the charm.
import { type ComponentChildren, createContext } from 'preact';
import { useContext, useEffect, useState } from 'preact/hooks';

import { showFunText } from '../app/commands';

// The user's first name, which the name fields start with; empty without one.
export const PersonContext = createContext('');

// A name field's value: the user's name until it is typed over, also when
// the name arrives after the field showed.
export function usePersonField(): [string, (value: string) => void] {
  const person = useContext(PersonContext);
  const [value, setValue] = useState(person);
  const [touched, setTouched] = useState(false);
  useEffect(() => {
    if (!touched) setValue(person);
  }, [person]);
  return [
    value,
    (next: string) => {
      setTouched(true);
      setValue(next);
    },
  ];
}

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

