// The greetings page's rules: reading the application's reply, the next
// time to add, the texts of the commands' error codes and the local forms
// of times, dates and countries.
import { currentLanguage, plural, t } from '../i18n/i18n';

export const MAX_TIMES = 8;
export const MESSAGE_LIMIT = 140;
export const TYPING_PAUSE_MS = 600;
export const FESTIVAL_DAYS = [3, 7, 14, 30] as const;

export interface GreetingTime {
  at: string;
  on: boolean;
  text: string;
}

// The stored record as the application sends it; the bookkeeping fields
// travel back untouched (the application keeps its own).
export interface Greetings {
  on: boolean;
  times: GreetingTime[];
  festivals: boolean;
  festivalCountry: string;
  festivalDays: number;
  festivalTag: boolean;
  [bookkeeping: string]: unknown;
}

export interface ComingFestival {
  id: string;
  name: string;
  date: string;
  days: number;
}

export interface GreetingsInfo {
  greetings: Greetings;
  name: string;
  myCountry: string;
  festivalCountries: string[];
  coming: ComingFestival[];
}

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);
const text = (value: unknown) => (typeof value === 'string' ? value : '');

function readTime(value: unknown): GreetingTime | null {
  if (!isObject(value)) return null;
  return { at: text(value.at), on: value.on === true, text: text(value.text) };
}

export function readInfo(value: unknown): GreetingsInfo | null {
  if (!isObject(value) || !isObject(value.greetings)) return null;
  const g = value.greetings;
  const times = Array.isArray(g.times) ? g.times.map(readTime).filter((time) => time !== null) : [];
  const greetings: Greetings = {
    ...g,
    on: g.on === true,
    times,
    festivals: g.festivals === true,
    festivalCountry: text(g.festivalCountry),
    festivalDays: typeof g.festivalDays === 'number' ? g.festivalDays : 14,
    festivalTag: g.festivalTag === true,
  };
  const coming = Array.isArray(value.coming)
    ? value.coming.filter(isObject).map((row) => ({
        id: text(row.id),
        name: text(row.name),
        date: text(row.date),
        days: typeof row.days === 'number' ? row.days : 0,
      }))
    : [];
  return {
    greetings,
    name: text(value.name),
    myCountry: text(value.myCountry),
    festivalCountries: Array.isArray(value.festivalCountries)
      ? value.festivalCountries.filter((code): code is string => typeof code === 'string')
      : [],
    coming,
  };
}

const two = (n: number) => String(n).padStart(2, '0');

// The time an added row gets: the hour after the last listed time (08:00
// when none is), moved on past hours already taken at that minute.
export function nextTime(times: readonly GreetingTime[]): string {
  const last = times.length > 0 ? times[times.length - 1]!.at : '08:00';
  const [hourText = '', minuteText = ''] = last.split(':');
  const hour = Number.parseInt(hourText, 10) || 0;
  const minute = two(Number.parseInt(minuteText, 10) || 0);
  const taken = new Set(times.map((time) => time.at));
  let next = (hour + 1) % 24;
  for (let step = 0; step < 24 && taken.has(`${two(next)}:${minute}`); step++) next = (next + 1) % 24;
  return `${two(next)}:${minute}`;
}

const ERROR_KEYS: Readonly<Record<string, string>> = {
  same_time: 'greet.err.sameTime',
  bad_time: 'greet.err.badTime',
  too_long: 'greet.err.tooLong',
  too_many: 'greet.max',
  hidden: 'greet.hidden',
  bad_country: 'greet.err.badCountry',
  no_festival: 'greet.fest.nothing',
  no_list: 'greet.fest.noList',
};

// The text shown for a command's failure: its code's text, else as received.
export function errorText(error: unknown): string {
  const code = String(error);
  const key = ERROR_KEYS[code];
  return key ? t(key) : code;
}

const isNumber = (piece: string) => /^\d+$/.test(piece.trim());

// "HH:MM" as the engine writes a time of day (9:00 AM); unchanged when it
// does not read.
export function localTime(at: string): string {
  const parts = at.split(':');
  if (parts.length !== 2 || !parts.every(isNumber)) return at;
  const when = new Date();
  when.setHours(Number(parts[0]), Number(parts[1]), 0, 0);
  return when.toLocaleTimeString(undefined, { hour: 'numeric', minute: '2-digit' });
}

// "YYYY-MM-DD" as a short local date (14 Dec); unchanged when it does not
// split into three non-zero numbers.
export function localShortDate(date: string): string {
  const parts = date.split('-');
  if (parts.length !== 3 || !parts.every(isNumber)) return date;
  const [year, month, day] = parts.map(Number) as [number, number, number];
  if (year === 0 || month === 0 || day === 0) return date;
  const when = new Date(2000, 0, 1);
  when.setFullYear(year, month - 1, day);
  return when.toLocaleDateString(undefined, { day: 'numeric', month: 'short' });
}

// A region's name in the interface language, English as the fallback; the
// code itself when the engine cannot name it.
export function countryName(code: string): string {
  if (!code) return '';
  try {
    return new Intl.DisplayNames([currentLanguage(), 'en'], { type: 'region' }).of(code) ?? code;
  } catch {
    return code;
  }
}

// The country choice: the user's own country first (as ""), then every
// listed code but that one, which stays only while it is the chosen value.
export function countryOptions(info: GreetingsInfo): { value: string; label: string }[] {
  const first = info.myCountry
    ? t('greet.fest.countryMine', { country: countryName(info.myCountry) })
    : t('greet.fest.countryAll');
  const rest = info.festivalCountries
    .filter((code) => code !== info.myCountry || code === info.greetings.festivalCountry)
    .map((code) => ({ value: code, label: countryName(code) }));
  return [{ value: '', label: first }, ...rest];
}

export function comingWhen(days: number): string {
  if (days === 0) return t('greet.fest.today');
  if (days === 1) return t('greet.fest.tomorrow');
  return plural('greet.fest.in', days);
}
