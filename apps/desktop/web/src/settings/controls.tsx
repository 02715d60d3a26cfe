// The building blocks of the settings cards.
import type { ComponentChildren } from 'preact';
import { useEffect, useLayoutEffect, useState } from 'preact/hooks';

import { t } from '../i18n/i18n';
import type { SliderSpec } from './logic';
import { displayAccelerator, parseAlarmTime, recordKey } from './logic';

export function Row(props: {
  id: string;
  label: string;
  hint?: string | null;
  warn?: boolean;
  children: ComponentChildren;
}) {
  return (
    <div class="row">
      <div class="row__text">
        <div class="row__label" id={props.id}>
          {props.label}
        </div>
        {props.hint ? (
          <div class={props.warn ? 'row__hint row__hint--warn' : 'row__hint'}>{props.hint}</div>
        ) : null}
      </div>
      <div class="row__control">{props.children}</div>
    </div>
  );
}

export function Switch(props: {
  labelledBy: string;
  on: boolean;
  disabled?: boolean;
  onChange: (on: boolean) => void;
}) {
  return (
    <button
      type="button"
      role="switch"
      class="switch"
      aria-checked={props.on}
      aria-labelledby={props.labelledBy}
      disabled={props.disabled}
      onClick={() => props.onChange(!props.on)}
    >
      <span class="switch__knob" />
    </button>
  );
}

export function Slider(props: {
  labelledBy: string;
  spec: SliderSpec;
  value: number;
  text: string;
  disabled?: boolean;
  onInput: (value: number) => void;
}) {
  const { min, max, step } = props.spec;
  const fill = ((props.value - min) / (max - min)) * 100;
  return (
    <div class="slider">
      <input
        type="range"
        min={min}
        max={max}
        step={step}
        value={props.value}
        aria-labelledby={props.labelledBy}
        aria-valuetext={props.text}
        disabled={props.disabled}
        style={{ '--fill': `${Math.max(0, Math.min(100, fill))}%` }}
        onInput={(event) => {
          const value = Number(event.currentTarget.value);
          if (Number.isFinite(value)) props.onInput(value);
        }}
      />
      <output class="slider__value">{props.text}</output>
    </div>
  );
}

export function Choice<T extends string>(props: {
  labelledBy: string;
  value: T;
  options: { value: T; label: string }[];
  onChange: (value: T) => void;
}) {
  return (
    <div class="choice" role="radiogroup" aria-labelledby={props.labelledBy}>
      {props.options.map((option) => {
        const on = option.value === props.value;
        return (
          <button
            type="button"
            role="radio"
            key={option.value}
            aria-checked={on}
            class={on ? 'choice__option choice__option--on' : 'choice__option'}
            onClick={() => {
              if (!on) props.onChange(option.value);
            }}
          >
            {option.label}
          </button>
        );
      })}
    </div>
  );
}

// A 24-hour "HH:MM" field. Only a complete time is passed on; an emptied or
// half-typed field changes nothing, and leaving it shows the stored time again.
export function TimeField(props: {
  label: string;
  value: string;
  disabled?: boolean;
  onTime: (time: string) => void;
}) {
  const [text, setText] = useState(props.value);
  useEffect(() => setText(props.value), [props.value]);
  const valid = parseAlarmTime(text) !== null;
  return (
    <input
      class="time-field"
      type="text"
      inputMode="numeric"
      maxLength={5}
      placeholder="07:00"
      aria-label={props.label}
      aria-invalid={!valid && text !== ''}
      disabled={props.disabled}
      value={text}
      onInput={(event) => {
        const next = event.currentTarget.value;
        setText(next);
        const time = parseAlarmTime(next);
        if (time !== null) props.onTime(time);
      }}
      onBlur={() => setText(props.value)}
    />
  );
}

export function ShortcutRecorder(props: {
  label: string;
  accelerator: string;
  mac: boolean;
  onChange: (accelerator: string) => void;
}) {
  const [recording, setRecording] = useState(false);
  // Listening starts with the render that says so, not a frame later: keys
  // pressed straight after the click would otherwise reach the page.
  useLayoutEffect(() => {
    if (!recording) return undefined;
    const onKey = (event: KeyboardEvent) => {
      event.preventDefault();
      event.stopPropagation();
      const outcome = recordKey(event);
      if (outcome.kind === 'ignore') return;
      if (outcome.kind === 'clear') props.onChange('');
      if (outcome.kind === 'set') props.onChange(outcome.accelerator);
      setRecording(false);
    };
    window.addEventListener('keydown', onKey, { capture: true });
    return () => window.removeEventListener('keydown', onKey, { capture: true });
  }, [recording, props.onChange]);

  const shown = displayAccelerator(props.accelerator, props.mac) ?? t('settings.shortcutNone');
  const spoken = recording ? t('settings.shortcutPress') : shown;
  return (
    <button
      type="button"
      class={recording ? 'btn shortcut shortcut--recording' : 'btn shortcut'}
      aria-label={`${props.label}: ${spoken}`}
      onClick={() => setRecording((now) => !now)}
      onBlur={() => setRecording(false)}
    >
      {recording ? t('settings.shortcutRecording') : shown}
    </button>
  );
}
