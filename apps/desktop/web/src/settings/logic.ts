// The rules of the settings view that do not need the page: slider words,
// motion, the alarm time field, and the shortcut recorder's keys.
import type { Preferences, SettingsSnapshot } from '../app/types';

export interface SliderSpec {
  min: number;
  max: number;
  step: number;
}

export const SLIDERS = {
  size: { min: 1, max: 2.6, step: 0.05 },
  cord: { min: 0.1, max: 2, step: 0.05 },
  opacity: { min: 0.3, max: 1, step: 0.05 },
  breeze: { min: 0, max: 2, step: 0.1 },
  volume: { min: 0, max: 1, step: 0.05 },
} as const satisfies Record<string, SliderSpec>;

// Sliders and the alarm time wait for the hand to rest; everything else saves at once.
export const SLIDER_SAVE_DELAY_MS = 250;
export const INSTANT_SAVE_DELAY_MS = 0;

export const SIZE_SCALES = [1, 1.4, 1.8, 2.3] as const;

// The label of the size nearest to the value; a tie goes to the smaller size.
export function sizeLabel(value: number, sizes: SettingsSnapshot['sizes'] | undefined): string {
  let best = 0;
  for (let i = 1; i < SIZE_SCALES.length; i++) {
    if (Math.abs(value - SIZE_SCALES[i]!) < Math.abs(value - SIZE_SCALES[best]!)) best = i;
  }
  return sizes?.[best]?.label ?? '';
}

export function breezeWordKey(value: number): string {
  if (value === 0) return 'settings.breezeStill';
  if (value < 0.7) return 'settings.breezeGentle';
  if (value <= 1.3) return 'settings.breezeNatural';
  return 'settings.breezeLively';
}

export function motionReduced(preferences: Preferences, systemReducedMotion: boolean): boolean {
  return (
    preferences.motion === 'reduced' || (preferences.motion === 'system' && systemReducedMotion)
  );
}

export function percent(value: number): number {
  return Math.round(value * 100);
}

// The alarm field's text as a time of day ("HH:MM"), or null while it is not one.
export function parseAlarmTime(text: string): string | null {
  const match = /^\s*(\d{1,2})\s*:\s*(\d{2})\s*$/.exec(text);
  if (!match) return null;
  const hours = Number(match[1]);
  const minutes = Number(match[2]);
  if (hours > 23 || minutes > 59) return null;
  return `${String(hours).padStart(2, '0')}:${String(minutes).padStart(2, '0')}`;
}

export function isMacPlatform(platform: string): boolean {
  return platform.toLowerCase().includes('mac');
}

export function currentPlatform(): string {
  if (typeof navigator === 'undefined') return '';
  const data = (navigator as Navigator & { userAgentData?: { platform?: string } }).userAgentData;
  return data?.platform || navigator.platform || '';
}

// Shortcut recorder -----------------------------------------------------------

export interface RecorderKey {
  key: string;
  code: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
}

export type RecorderOutcome =
  | { kind: 'cancel' }
  | { kind: 'clear' }
  | { kind: 'ignore' }
  | { kind: 'set'; accelerator: string };

const NAMED_CODES: Readonly<Record<string, string>> = {
  ArrowLeft: 'Left',
  ArrowRight: 'Right',
  ArrowUp: 'Up',
  ArrowDown: 'Down',
  Space: 'Space',
  Home: 'Home',
  End: 'End',
  PageUp: 'PageUp',
  PageDown: 'PageDown',
};

// The key's name from its physical position, so the layout and Shift do not
// change which shortcut is recorded.
export function keyName(code: string): string | null {
  let match = /^Key([A-Z])$/.exec(code);
  if (match) return match[1]!;
  match = /^Digit([0-9])$/.exec(code);
  if (match) return match[1]!;
  if (/^F([1-9]|1[0-2])$/.test(code)) return code;
  return NAMED_CODES[code] ?? null;
}

export function recordKey(event: RecorderKey): RecorderOutcome {
  if (event.key === 'Escape' || event.code === 'Escape') return { kind: 'cancel' };
  if (event.key === 'Backspace' || event.key === 'Delete') return { kind: 'clear' };
  const name = keyName(event.code);
  if (name === null) return { kind: 'ignore' };
  const command = event.ctrlKey || event.metaKey;
  if (!command && !event.altKey) return { kind: 'ignore' };
  const parts: string[] = [];
  if (command) parts.push('CommandOrControl');
  if (event.altKey) parts.push('Alt');
  if (event.shiftKey) parts.push('Shift');
  parts.push(name);
  return { kind: 'set', accelerator: parts.join('+') };
}

const MAC_SIGNS: Readonly<Record<string, string>> = {
  CommandOrControl: '⌘',
  Alt: '⌥',
  Shift: '⇧',
  Left: '←',
  Right: '→',
  Up: '↑',
  Down: '↓',
};

const OTHER_SIGNS: Readonly<Record<string, string>> = {
  CommandOrControl: 'Ctrl',
  Left: '←',
  Right: '→',
  Up: '↑',
  Down: '↓',
};

// Display form of an accelerator; null for "no shortcut", which the view words.
export function displayAccelerator(accelerator: string, mac: boolean): string | null {
  const trimmed = accelerator.trim();
  if (trimmed === '') return null;
  const signs = mac ? MAC_SIGNS : OTHER_SIGNS;
  return trimmed
    .split('+')
    .map((part) => signs[part] ?? part)
    .join(mac ? ' ' : ' + ');
}
