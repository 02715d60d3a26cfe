// Turning typed English into an own reminder: the quick box's free-text
// reader and the in-N-minutes maker. Plain functions over a given `now`, in
// local time.

export type ReminderDays = 'daily' | 'weekdays' | 'weekends' | 'choose' | 'once';
export type ReminderKind = 'task' | 'event';

export interface OwnReminder {
  on: boolean;
  at: string;
  text: string;
  days: ReminderDays;
  weekdays?: number[];
  date?: string;
  early?: number;
  repeat?: number;
  until?: string;
  kind?: ReminderKind;
}

export const EARLY_CHOICES = [0, 5, 10, 15, 30, 60] as const;
export const REPEAT_CHOICES = [0, 30, 60, 90, 120, 180, 240] as const;

const pad2 = (n: number) => String(n).padStart(2, '0');

export const hhmm = (minuteOfDay: number) => `${pad2(Math.floor(minuteOfDay / 60))}:${pad2(minuteOfDay % 60)}`;

export const isoDate = (d: Date) => `${d.getFullYear()}-${pad2(d.getMonth() + 1)}-${pad2(d.getDate())}`;

export const addMinutes = (d: Date, minutes: number) => new Date(d.getTime() + minutes * 60_000);

// Whole local days: safe across a change of summer time.
export function addDays(d: Date, days: number): Date {
  return new Date(d.getFullYear(), d.getMonth(), d.getDate() + days, d.getHours(), d.getMinutes());
}

// A reminder for once, N minutes from now.
export function inMinutes(text: string, minutes: number, now: Date): OwnReminder {
  const at = addMinutes(now, minutes);
  return { on: true, at: `${pad2(at.getHours())}:${pad2(at.getMinutes())}`, text, days: 'once', date: isoDate(at) };
}

// The allowed value nearest to n; the smaller one on a tie.
function nearest(values: readonly number[], n: number): number {
  let best = values[0];
  for (const v of values) if (Math.abs(v - n) < Math.abs(best - n)) best = v;
  return best;
}

const UNIT = '(minutes|mins|min|m|hours|hour|hrs|hr|h)';
const TIME = '(\\d{1,2})(?:[:.](\\d{2}))?\\s*(a\\.m\\.|p\\.m\\.|am|pm)?(?=\\W)';
const DAY_NAMES = ['monday', 'tuesday', 'wednesday', 'thursday', 'friday', 'saturday', 'sunday'];
const MONTHS = ['jan', 'feb', 'mar', 'apr', 'may', 'jun', 'jul', 'aug', 'sep', 'oct', 'nov', 'dec'];
const MONTH = `(${MONTHS.join('|')})[a-z]*`;
const EVENT_WORDS =
  /\b(meeting|meet|call with|appointment|interview|class|webinar|standup|stand-up|demo|presentation|session|flight|train|bus)\b/i;

interface ReadTime {
  minute: number;
  valid: boolean;
}

// A time as written: pm adds 12 below noon, 12 am is midnight, and a bare
// hour from 1 to 6 is taken as the afternoon.
function readTime(hour: string, minutes: string | undefined, suffix: string | undefined): ReadTime {
  let h = Number(hour);
  const m = minutes === undefined ? 0 : Number(minutes);
  const mark = suffix?.toLowerCase()[0];
  if (mark === 'p' && h < 12) h += 12;
  else if (mark === 'a' && h === 12) h = 0;
  else if (mark === undefined && minutes === undefined && h >= 1 && h <= 6) h += 12;
  return { minute: h * 60 + m, valid: h < 24 && m < 60 };
}

const dayOf = (d: Date) => new Date(d.getFullYear(), d.getMonth(), d.getDate());

export function readReminderText(typed: string, now: Date): OwnReminder | null {
  let rest = ` ${typed.trim()} `;
  // Finds a phrase and cuts it out, so later rules don't see it again.
  const take = (pattern: RegExp): RegExpExecArray | null => {
    const found = pattern.exec(rest);
    if (found) rest = `${rest.slice(0, found.index)} ${rest.slice(found.index + found[0].length)}`;
    return found;
  };

  const reminder: OwnReminder = { on: true, at: '09:00', text: '', days: 'once' };
  let time: number | null = null;
  let date: Date | null = null;
  let repeat = 0;
  let until: number | null = null;
  let early = 0;
  const today = dayOf(now);
  const nowMinute = now.getHours() * 60 + now.getMinutes();

  const inN = take(new RegExp(`(?<!\\w)in\\s+(\\d{1,3})\\s*${UNIT}(?=\\W)`, 'i'));
  if (inN) {
    const minutes = Number(inN[1]) * (inN[2].toLowerCase().startsWith('h') ? 60 : 1);
    const at = addMinutes(now, minutes);
    time = at.getHours() * 60 + at.getMinutes();
    date = dayOf(at);
  }

  const before = take(/(?<!\w)(\d{1,2})\s*(minutes|mins|min|m)\s+(before|earlier|early)(?=\W)/i);
  if (before) early = nearest(EARLY_CHOICES, Number(before[1]));

  const every = take(new RegExp(`(?<!\\w)every\\s+(?:(\\d{1,3})\\s*)?${UNIT}(?=\\W)`, 'i'));
  if (every) {
    const count = every[1] === undefined ? 1 : Number(every[1]);
    const minutes = count * (every[2].toLowerCase().startsWith('h') ? 60 : 1);
    repeat = nearest(
      REPEAT_CHOICES.filter((v) => v > 0),
      minutes,
    );
  }

  const from = take(new RegExp(`(?<!\\w)from\\s+${TIME}`, 'i'));
  if (from) {
    const read = readTime(from[1], from[2], from[3]);
    time = read.valid ? read.minute : null;
  }

  const to = take(new RegExp(`(?<!\\w)(?:until|till|to)\\s+${TIME}`, 'i'));
  if (to) {
    const read = readTime(to[1], to[2], to[3]);
    if (repeat > 0 && read.valid) until = read.minute;
  }

  if (take(/(?<!\w)(every\s?day|daily)(?!\w)/i)) reminder.days = 'daily';
  else if (take(/(?<!\w)(weekdays|mon\s*-\s*fri|monday\s+to\s+friday)(?!\w)/i)) reminder.days = 'weekdays';
  else if (take(/(?<!\w)weekends?(?!\w)/i)) reminder.days = 'weekends';

  const names = new RegExp(
    `(?<!\\w)(every\\s+|on\\s+)?(${DAY_NAMES.join('|')}|${DAY_NAMES.map((d) => d.slice(0, 3)).join('|')})(s)?(?!\\w)`,
    'i',
  );
  const weekdays: number[] = [];
  let plural = false;
  for (let found = take(names); found; found = take(names)) {
    const day = DAY_NAMES.findIndex((d) => d.startsWith(found![2].toLowerCase().slice(0, 3)));
    if (!weekdays.includes(day)) weekdays.push(day);
    if (found[3] !== undefined || (found[1] ?? '').toLowerCase().startsWith('every')) plural = true;
  }
  weekdays.sort((a, b) => a - b);
  if (plural || weekdays.length > 1) {
    reminder.days = 'choose';
    reminder.weekdays = weekdays;
  } else if (weekdays.length === 1 && date === null) {
    // Monday is 0; getDay() counts from Sunday.
    const ahead = (weekdays[0] - ((today.getDay() + 6) % 7) + 7) % 7;
    date = addDays(today, ahead);
  }

  if (take(/(?<!\w)tomorrow(?!\w)/i)) date = addDays(today, 1);
  else if (take(/(?<!\w)today(?!\w)/i)) date = today;

  // A day that the month doesn't have is left in the text.
  for (const [pattern, dayFirst] of [
    [new RegExp(`(?<!\\w)(\\d{1,2})(?:st|nd|rd|th)?\\s+${MONTH}(?!\\w)`, 'i'), true],
    [new RegExp(`(?<!\\w)${MONTH}\\s+(\\d{1,2})(?:st|nd|rd|th)?(?!\\w)`, 'i'), false],
  ] as const) {
    const found = pattern.exec(rest);
    if (!found) continue;
    const day = Number(dayFirst ? found[1] : found[2]);
    const month = MONTHS.indexOf((dayFirst ? found[2] : found[1]).toLowerCase().slice(0, 3));
    let year = today.getFullYear();
    if (new Date(year, month, day) < today) year += 1;
    const dated = new Date(year, month, day);
    if (day >= 1 && dated.getMonth() === month) {
      date = dated;
      take(pattern);
    }
    break;
  }

  if (time === null) {
    const pattern = new RegExp(`(?<![\\w:.])(at\\s+)?${TIME}`, 'gi');
    for (const found of rest.matchAll(pattern)) {
      if (found[1] === undefined && found[3] === undefined && found[4] === undefined) continue;
      const read = readTime(found[2], found[3], found[4]);
      if (!read.valid) continue;
      time = read.minute;
      const index = found.index ?? 0;
      rest = `${rest.slice(0, index)} ${rest.slice(index + found[0].length)}`;
      break;
    }
  }

  if (time === null && repeat === 0) time = Math.min(now.getHours() + 1, 23) * 60;
  if (time !== null) reminder.at = hhmm(time);

  if (repeat > 0) {
    reminder.repeat = repeat;
    if (reminder.days === 'once' && date === null && weekdays.length === 0) reminder.days = 'daily';
    if (until === null) until = Math.min(Math.max((time ?? 9 * 60) + repeat, 18 * 60), 23 * 60 + 59);
    reminder.until = hhmm(until);
  }
  if (early > 0) reminder.early = early;

  if (reminder.days === 'once') {
    reminder.date = isoDate(date ?? (time !== null && time <= nowMinute ? addDays(today, 1) : today));
  }

  const text = cleanText(rest);
  if (!text) return null;
  reminder.text = text[0].toUpperCase() + text.slice(1);
  reminder.kind = early > 0 || EVENT_WORDS.test(reminder.text) ? 'event' : 'task';
  return reminder;
}

function cleanText(rest: string): string {
  let text = rest
    .replace(/(?<!\w)(remind me to|remind me|reminder to|reminder)(?!\w)/gi, ' ')
    .replace(/\s+/g, ' ');
  for (;;) {
    const before = text;
    text = text
      .trim()
      .replace(/(?:^|\s)(at|on|by|and|from)$/i, '')
      .replace(/,+$/, '')
      .replace(/,\s*,/g, ',')
      .replace(/\s+,/g, ',')
      .replace(/^[\s,;.–-]+|[\s,;.–-]+$/g, '');
    if (text === before) break;
  }
  return text.replace(/\s+/g, ' ');
}
