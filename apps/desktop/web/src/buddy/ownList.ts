// The buddy page names each own reminder by a key of its own, never by its
// place in the list: a reminder removed elsewhere (answered "Got it", tidied
// away at midnight) moves the later ones up, and an edit begun before must
// still reach the reminder it began on.
import type { BuddySettings } from './buddyData';
import type { OwnReminder } from './reminderText';

// The settings with one key for each own reminder, in the same order.
export interface KeyedSettings {
  settings: BuddySettings;
  keys: number[];
}

// What the user typed and the page has not sent yet: the name, and texts of
// reminders by key.
export interface Typed {
  name?: string;
  texts: Map<number, string>;
}

let lastKey = 0;
export const newKey = (): number => ++lastKey;

export function withNewKeys(settings: BuddySettings): KeyedSettings {
  return { settings, keys: settings.own.map(() => newKey()) };
}

// The application fills in what a reminder leaves out.
function canonical(reminder: OwnReminder): string {
  return JSON.stringify([
    reminder.on,
    reminder.at,
    reminder.text,
    reminder.days ?? 'daily',
    reminder.weekdays ?? [],
    reminder.date ?? '',
    reminder.early ?? 0,
    reminder.repeat ?? 0,
    reminder.until ?? '',
    reminder.kind ?? 'task',
  ]);
}

// Keys for a list the application sent: a reminder equal to one of `known`
// takes its key (each key once, in order), any other a new one.
export function carryKeys(known: KeyedSettings, next: BuddySettings): KeyedSettings {
  const free = known.settings.own.map((reminder, at) => ({ text: canonical(reminder), key: known.keys[at] }));
  const keys = next.own.map((reminder) => {
    const text = canonical(reminder);
    const at = free.findIndex((entry) => entry.text === text);
    if (at < 0) return newKey();
    const [taken] = free.splice(at, 1);
    return taken.key;
  });
  return { settings: next, keys };
}

// Typed text put back over a newer record; a reminder no longer there takes
// none of it.
export function withTyped(list: KeyedSettings, typed: Typed): KeyedSettings {
  const own = list.settings.own.map((reminder, at) => {
    const text = typed.texts.get(list.keys[at]);
    return text === undefined ? reminder : { ...reminder, text };
  });
  const name = typed.name ?? list.settings.name;
  return { settings: { ...list.settings, name, own }, keys: list.keys };
}

export function hasTyped(typed: Typed): boolean {
  return typed.name !== undefined || typed.texts.size > 0;
}
