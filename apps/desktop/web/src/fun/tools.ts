// The handy tools of the fun corner as plain computations. Dates are calendar
// dates (year, month, day) compared by day numbers, so daylight-saving
// changes never shift a count.
import { lettersOf } from './logic';

export interface CalendarDate {
  year: number;
  month: number; // 1..12
  day: number;
}

export function isLeapYear(year: number): boolean {
  return (year % 4 === 0 && year % 100 !== 0) || year % 400 === 0;
}

export function daysInMonth(year: number, month: number): number {
  if (month === 2) return isLeapYear(year) ? 29 : 28;
  return [4, 6, 9, 11].includes(month) ? 30 : 31;
}

// "YYYY-MM-DD" as a date field gives it; null for anything else and for a
// date that does not exist (February 30).
export function parseDate(text: string): CalendarDate | null {
  const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text.trim());
  if (!match) return null;
  const [year, month, day] = [Number(match[1]), Number(match[2]), Number(match[3])];
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return null;
  return { year, month, day };
}

export function dateText(date: CalendarDate): string {
  const pad = (n: number, width: number) => String(n).padStart(width, '0');
  return `${pad(date.year, 4)}-${pad(date.month, 2)}-${pad(date.day, 2)}`;
}

export function localToday(now: Date): CalendarDate {
  return { year: now.getFullYear(), month: now.getMonth() + 1, day: now.getDate() };
}

// Days since 1970-01-01 in the proleptic Gregorian calendar, for every year
// (Date.UTC would read the years 0 to 99 as 1900 to 1999).
export function dayNumber(date: CalendarDate): number {
  const year = date.month <= 2 ? date.year - 1 : date.year;
  const era = Math.floor(year / 400);
  const yearOfEra = year - era * 400;
  const dayOfYear = Math.floor((153 * ((date.month + 9) % 12) + 2) / 5) + date.day - 1;
  const dayOfEra = yearOfEra * 365 + Math.floor(yearOfEra / 4) - Math.floor(yearOfEra / 100) + dayOfYear;
  return era * 146_097 + dayOfEra - 719_468;
}

function compare(a: CalendarDate, b: CalendarDate): number {
  return dayNumber(a) - dayNumber(b);
}

// ---- age calculator ------------------------------------------------------------

export type AgeResult =
  | { kind: 'future' }
  | {
      kind: 'age';
      years: number;
      months: number;
      days: number;
      totalDays: number;
      birthdayToday: boolean;
      nextBirthdayInDays: number;
      turning: number;
    };

// The birthday in `year`; 29 February falls on 1 March in other years.
function birthdayIn(born: CalendarDate, year: number): CalendarDate {
  if (born.month === 2 && born.day === 29 && !isLeapYear(year)) return { year, month: 3, day: 1 };
  return { year, month: born.month, day: born.day };
}

export function age(born: CalendarDate, today: CalendarDate): AgeResult {
  if (compare(born, today) > 0) return { kind: 'future' };
  let years = today.year - born.year;
  let months = today.month - born.month;
  let days = today.day - born.day;
  if (days < 0) {
    months -= 1;
    const before = today.month === 1 ? { year: today.year - 1, month: 12 } : { year: today.year, month: today.month - 1 };
    days += daysInMonth(before.year, before.month);
  }
  if (months < 0) {
    years -= 1;
    months += 12;
  }
  let next = birthdayIn(born, today.year);
  if (compare(next, today) < 0) next = birthdayIn(born, today.year + 1);
  const inDays = compare(next, today);
  return {
    kind: 'age',
    years,
    months,
    days,
    totalDays: compare(today, born),
    birthdayToday: inDays === 0,
    nextBirthdayInDays: inDays,
    turning: next.year - born.year,
  };
}

// ---- days between dates ----------------------------------------------------------

export interface DaysBetween {
  days: number; // signed: to − from
  weeks: number;
  restDays: number;
  workingDays: number;
}

export function daysBetween(from: CalendarDate, to: CalendarDate): DaysBetween {
  const days = compare(to, from);
  const span = Math.abs(days);
  const start = Math.min(dayNumber(from), dayNumber(to));
  let workingDays = 0;
  for (let n = start; n < start + span; n++) {
    // Day 0 (1970-01-01) was a Thursday.
    const weekday = (((n + 4) % 7) + 7) % 7; // 0 = Sunday
    if (weekday >= 1 && weekday <= 5) workingDays += 1;
  }
  return { days, weeks: Math.floor(span / 7), restDays: span % 7, workingDays };
}

// ---- name number -------------------------------------------------------------------

export type NameNumber = { kind: 'none' } | { kind: 'latin' } | { kind: 'number'; number: number };

export function nameNumber(name: string): NameNumber {
  let sum = 0;
  let any = false;
  for (const letter of lettersOf(name)) {
    const base = letter.normalize('NFD')[0];
    const code = base.charCodeAt(0);
    if (code < 97 || code > 122) continue;
    any = true;
    sum += ((code - 97) % 9) + 1;
  }
  if (!any) return name.trim() === '' ? { kind: 'none' } : { kind: 'latin' };
  while (sum > 9 && sum !== 11 && sum !== 22) {
    sum = String(sum)
      .split('')
      .reduce((total, digit) => total + Number(digit), 0);
  }
  return { kind: 'number', number: sum };
}

// ---- bill splitter -------------------------------------------------------------------

export const TIP_CHOICES = [0, 5, 10, 15] as const;
export const ROUND_CHOICES = [0, 1, 5, 10] as const; // 0: no rounding

export interface Bill {
  each: number;
  tip: number;
  all: number;
  extra: number;
}

// The people field's value: a whole number from 1 to 100, 1 when unreadable.
export function peopleCount(text: string): number {
  const value = Math.trunc(Number(text));
  if (text.trim() === '' || !Number.isFinite(value)) return 1;
  return Math.min(100, Math.max(1, value));
}

export function splitBill(total: number, tipPercent: number, people: number, roundTo: number): Bill | null {
  if (!(total > 0) || !(people >= 1)) return null;
  const tip = (total * tipPercent) / 100;
  const all = total + tip;
  let each = all / people;
  if (roundTo > 0) each = Math.ceil(each / roundTo - 0.000000001) * roundTo;
  return { each, tip, all, extra: each * people - all };
}

// ---- unit converter ---------------------------------------------------------------------

export type UnitKind = 'length' | 'weight' | 'area' | 'temperature';

export const UNITS: Readonly<Record<UnitKind, readonly (readonly [string, number])[]>> = {
  length: [
    ['mm', 0.001],
    ['cm', 0.01],
    ['m', 1],
    ['km', 1000],
    ['inch', 0.0254],
    ['ft', 0.3048],
    ['yard', 0.9144],
    ['mile', 1609.344],
  ],
  weight: [
    ['g', 0.001],
    ['kg', 1],
    ['tonne', 1000],
    ['oz', 0.028349523125],
    ['lb', 0.45359237],
  ],
  area: [
    ['sq m', 1],
    ['sq ft', 0.09290304],
    ['sq yard', 0.83612736],
    ['acre', 4046.8564224],
    ['hectare', 10000],
    ['cent', 40.468564224],
  ],
  temperature: [
    ['°C', 1],
    ['°F', 1],
    ['K', 1],
  ],
};

export const UNIT_KINDS = Object.keys(UNITS) as UnitKind[];

// NaN for a unit the kind does not have.
export function convert(kind: UnitKind, value: number, from: string, to: string): number {
  if (kind === 'temperature') {
    const celsius = from === '°C' ? value : from === '°F' ? ((value - 32) * 5) / 9 : from === 'K' ? value - 273.15 : NaN;
    if (to === '°C') return celsius;
    if (to === '°F') return (celsius * 9) / 5 + 32;
    if (to === 'K') return celsius + 273.15;
    return NaN;
  }
  const factor = (unit: string) => UNITS[kind].find(([name]) => name === unit)?.[1] ?? NaN;
  return (value * factor(from)) / factor(to);
}

// The result line: "1 cm = 0.393701 inch"; null without a finite value.
export function unitsLine(kind: UnitKind, valueText: string, from: string, to: string): string | null {
  if (valueText.trim() === '') return null;
  const value = Number(valueText);
  if (!Number.isFinite(value)) return null;
  const result = convert(kind, value, from, to);
  if (!Number.isFinite(result)) return null;
  const shown = new Intl.NumberFormat(undefined, { maximumSignificantDigits: 6 }).format(result);
  return `${exactly(value)} ${from} = ${shown} ${to}`;
}

// The number as typed, in the locale's form: as many significant digits as
// its shortest exact writing has, so 0.0005 stays 0.0005 (not 0.001).
function exactly(value: number): string {
  const mantissa = Math.abs(value).toExponential().split('e')[0].replace('.', '');
  const digits = Math.min(21, Math.max(1, mantissa.replace(/0+$/, '').length));
  return new Intl.NumberFormat(undefined, { maximumSignificantDigits: digits }).format(value);
}
