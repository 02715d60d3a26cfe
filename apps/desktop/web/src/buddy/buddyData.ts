// The buddy page's data apart from drawing: reading "buddy_get", the
// settings it sends back whole, the habit rows' places in them, the limits
// and error texts, and the texts that describe one own reminder.
import { formatDate, t } from '../i18n/i18n';
import { hhmm, isoDate, type OwnReminder, type ReminderDays } from './reminderText';
import { readClip, type VisitClip } from './walkLogic';

export interface Every {
  on: boolean;
  every: number;
}

export interface BuddySettings {
  on: boolean;
  charm: string | null;
  name: string;
  size: string;
  water: Every;
  stretch: Every;
  eyes: Every;
  own: OwnReminder[];
  health?: Record<string, Every>;
  start: string;
  end: string;
  weekdaysOnly: boolean;
}

export interface CharacterEntry {
  id: string;
  name: string;
  image: string;
  talk: VisitClip | null;
}

export interface HealthRow {
  id: string;
  emoji: string;
  name: string;
  every: Every;
}

export interface ComingReminder {
  text: string;
  at: number;
  meeting: boolean;
}

export interface BuddyView {
  settings: BuddySettings;
  today: { day: number; water: number; done: number; streak: number; streakDay: number };
  goal: number;
  paused: boolean;
  person: string;
  characters: CharacterEntry[];
  health: HealthRow[];
  coming: ComingReminder[];
}

export const HABIT_INTERVALS = [15, 20, 30, 45, 60, 90, 120] as const;
export const SIZES = [
  ['small', 'buddy.page.sizeSmall'],
  ['medium', 'buddy.page.sizeMedium'],
  ['large', 'buddy.page.sizeLarge'],
] as const;
export const DAY_CHOICES: ReadonlyArray<[ReminderDays, string]> = [
  ['daily', 'buddy.page.daily'],
  ['weekdays', 'buddy.page.weekdays'],
  ['weekends', 'buddy.page.weekends'],
  ['choose', 'buddy.page.chooseDays'],
  ['once', 'buddy.page.once'],
];
export const MAX_OWN = 10;
export const NAME_LENGTH = 20;
export const TEXT_LENGTH = 80;
export const QUICK_TEXT_LENGTH = 120;

const ERROR_KEYS: Readonly<Record<string, string>> = {
  bad_interval: 'buddy.err.badTime',
  bad_time: 'buddy.err.badTime',
  bad_hours: 'buddy.err.badHours',
  too_many: 'buddy.err.tooMany',
  no_text: 'buddy.err.noText',
  too_long: 'buddy.err.tooLong',
  no_days: 'buddy.err.noDays',
  bad_until: 'buddy.err.badUntil',
  bad_date: 'buddy.err.badDate',
  charm: 'buddy.err.charm',
};

// A refusal's code as the page words it; any other error as it came.
export function errorText(error: unknown): string {
  const text = String(error);
  return Object.prototype.hasOwnProperty.call(ERROR_KEYS, text) ? t(ERROR_KEYS[text]) : text;
}

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);
const num = (v: unknown, fallback = 0) => (typeof v === 'number' && Number.isFinite(v) ? v : fallback);
const str = (v: unknown, fallback = '') => (typeof v === 'string' ? v : fallback);
const bool = (v: unknown, fallback: boolean) => (typeof v === 'boolean' ? v : fallback);

function readEvery(v: unknown, fallback: Every): Every {
  return isRecord(v) ? { on: bool(v.on, fallback.on), every: num(v.every, fallback.every) } : { ...fallback };
}

// The settings as the application sent them: own reminders and habits go
// back as they came, the rest with its defaults where something is missing.
export function readSettings(v: unknown): BuddySettings {
  const s = isRecord(v) ? v : {};
  const settings: BuddySettings = {
    on: bool(s.on, false),
    charm: typeof s.charm === 'string' ? s.charm : null,
    name: str(s.name),
    size: str(s.size, 'medium'),
    water: readEvery(s.water, { on: true, every: 60 }),
    stretch: readEvery(s.stretch, { on: false, every: 45 }),
    eyes: readEvery(s.eyes, { on: false, every: 20 }),
    own: Array.isArray(s.own) ? (s.own.filter(isRecord) as unknown as OwnReminder[]) : [],
    start: str(s.start, '09:00'),
    end: str(s.end, '18:00'),
    weekdaysOnly: bool(s.weekdaysOnly, true),
  };
  if (isRecord(s.health)) {
    const health: Record<string, Every> = {};
    for (const [id, every] of Object.entries(s.health)) health[id] = readEvery(every, { on: false, every: 60 });
    settings.health = health;
  }
  return settings;
}

export function readBuddyView(reply: unknown): BuddyView {
  const r = isRecord(reply) ? reply : {};
  const today = isRecord(r.today) ? r.today : {};
  return {
    settings: readSettings(r.settings),
    today: {
      day: num(today.day),
      water: num(today.water),
      done: num(today.done),
      streak: num(today.streak),
      streakDay: num(today.streakDay),
    },
    goal: num(r.goal, 8),
    paused: r.paused === true,
    person: str(r.person),
    characters: (Array.isArray(r.characters) ? r.characters : []).filter(isRecord).map((c) => ({
      id: str(c.id),
      name: str(c.name),
      image: str(c.image),
      talk: readClip(c.talk),
    })),
    health: (Array.isArray(r.health) ? r.health : []).filter(isRecord).map((h) => ({
      id: str(h.id),
      emoji: str(h.emoji),
      name: str(h.name),
      every: readEvery(h.every, { on: false, every: 60 }),
    })),
    coming: (Array.isArray(r.coming) ? r.coming : []).filter(isRecord).map((c) => ({
      text: str(c.text),
      at: num(c.at),
      meeting: c.meeting === true,
    })),
  };
}

// The built-in habits keep their own fields; a catalogue habit lives in
// `health` under its id.
const BUILT_IN: Readonly<Record<string, 'water' | 'stretch' | 'eyes'>> = {
  water: 'water',
  break: 'stretch',
  eyes: 'eyes',
};

export function habitSetting(settings: BuddySettings, row: HealthRow): Every {
  const field = BUILT_IN[row.id];
  if (field) return settings[field];
  return settings.health?.[row.id] ?? row.every;
}

export function withHabit(settings: BuddySettings, id: string, every: Every): BuddySettings {
  const field = BUILT_IN[id];
  if (field) return { ...settings, [field]: every };
  return { ...settings, health: { ...(settings.health ?? {}), [id]: every } };
}

// A once-reminder dated before today is over; it no longer counts.
export function isPast(reminder: OwnReminder, today: string): boolean {
  return reminder.days === 'once' && !!reminder.date && reminder.date < today;
}

export function currentCount(own: readonly OwnReminder[], today: string): number {
  return own.filter((reminder) => !isPast(reminder, today)).length;
}

export function chosenCharacter(view: BuddyView, settings: BuddySettings): CharacterEntry | null {
  return view.characters.find((c) => c.id === settings.charm) ?? view.characters[0] ?? null;
}

export function displayName(settings: BuddySettings, chosen: CharacterEntry | null): string {
  const name = settings.name.trim();
  return name || chosen?.name || t('buddy.defaultName');
}

// "hh:mm" as a local time in the system's format; the text itself when it
// doesn't read.
export function localTime(at: string): string {
  const found = /^\s*(\d{1,2}):(\d{2})\s*$/.exec(at);
  if (!found) return at;
  const moment = new Date(2000, 0, 1, Number(found[1]), Number(found[2]));
  return moment.toLocaleTimeString([], { hour: 'numeric', minute: '2-digit' });
}

export const minuteTime = (minuteOfDay: number) => localTime(hhmm(minuteOfDay));

function shortWeekday(index: number): string {
  // 5 January 2026 was a Monday.
  return formatDate(new Date(2026, 0, 5 + index), { weekday: 'short' });
}

export const weekdayName = shortWeekday;

function dateOf(text: string): Date | null {
  const found = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text.trim());
  return found ? new Date(Number(found[1]), Number(found[2]) - 1, Number(found[3])) : null;
}

const shortDate = (d: Date) => formatDate(d, { weekday: 'short', day: 'numeric', month: 'short' });

function daysLabel(days: ReminderDays | undefined): string {
  const choice = DAY_CHOICES.find(([value]) => value === days);
  return t(choice ? choice[1] : 'buddy.page.daily');
}

export function intervalText(minutes: number): string {
  return minutes < 60 ? t('buddy.page.minutes', { n: minutes }) : t('buddy.page.hoursN', { n: minutes / 60 });
}

function repeatText(reminder: OwnReminder): string {
  if (!reminder.repeat || reminder.repeat <= 0) return '';
  const until = localTime(reminder.until || '18:00');
  return ` · ${t('buddy.page.repeatSummary', { every: intervalText(reminder.repeat), until })}`;
}

// The card's when line.
export function whenLine(reminder: OwnReminder, now: Date): string {
  if (isPast(reminder, isoDate(now))) return t('buddy.page.missed');
  let days: string;
  const date = reminder.date ? dateOf(reminder.date) : null;
  if (reminder.days === 'once' && date) days = shortDate(date);
  else if (reminder.days === 'choose') days = (reminder.weekdays ?? []).map(shortWeekday).join(', ');
  else days = daysLabel(reminder.days);
  return days + repeatText(reminder);
}

// The quick-add box's summary of its pending reminder.
export function summary(reminder: OwnReminder, now: Date): string {
  let days: string;
  const date = reminder.date ? dateOf(reminder.date) : null;
  if (reminder.days === 'once' && date) {
    const today = new Date(now.getFullYear(), now.getMonth(), now.getDate());
    const tomorrow = new Date(now.getFullYear(), now.getMonth(), now.getDate() + 1);
    if (date.getTime() === today.getTime()) days = t('buddy.page.today');
    else if (date.getTime() === tomorrow.getTime()) days = t('buddy.page.tomorrow');
    else days = shortDate(date);
  } else if (reminder.days === 'choose') {
    days = (reminder.weekdays ?? []).map(shortWeekday).join(', ');
  } else {
    days = daysLabel(reminder.days);
  }
  if (reminder.kind === 'event') days = `📅 ${days}`;
  let line = `${localTime(reminder.at)} · ${days}${repeatText(reminder)}`;
  if (reminder.early && reminder.early > 0) line += ` · ${t('buddy.page.earlyMin', { n: reminder.early })}`;
  return line;
}

// The quick-add box's first reminder: the next whole hour, dated by it.
export function startingReminder(now: Date): OwnReminder {
  const next = new Date(now.getFullYear(), now.getMonth(), now.getDate(), now.getHours() + 1, 0);
  return {
    on: true,
    text: '',
    at: hhmm(next.getHours() * 60),
    days: 'once',
    date: isoDate(next),
    kind: 'task',
  };
}
