// The countdown tag's words: what is left to local midnight of the
// festival's date, counted by the view itself once a second.
import { plural, t } from '../i18n/i18n';

export interface CountdownPayload {
  name: string;
  emoji: string;
  date: string;
}

// A payload from the application, or null for anything else.
export function readCountdown(value: unknown): CountdownPayload | null {
  if (typeof value !== 'object' || value === null) return null;
  const { name, emoji, date } = value as Record<string, unknown>;
  if (typeof name !== 'string' || typeof emoji !== 'string' || typeof date !== 'string') return null;
  return { name, emoji, date };
}

// Local midnight at the start of a YYYY-MM-DD date; a month or day that is
// missing or 0 counts as 1. Null when the year does not read.
export function localMidnight(date: string): Date | null {
  const [year, month, day] = date.split('-').map((piece) => Number.parseInt(piece, 10));
  if (year === undefined || !Number.isFinite(year)) return null;
  const start = new Date(2000, 0, 1);
  start.setFullYear(year, (Number.isFinite(month) && month ? month : 1) - 1, Number.isFinite(day) && day ? day : 1);
  start.setHours(0, 0, 0, 0);
  return start;
}

export interface TagWords {
  big: string;
  label: string;
  today: boolean;
}

const two = (n: number) => String(n).padStart(2, '0');

export function tagWords(payload: CountdownPayload, nowMs: number): TagWords | null {
  const target = localMidnight(payload.date);
  if (!target) return null;
  const left = Math.floor((target.getTime() - nowMs) / 1000);
  const emoji = payload.emoji.trim();
  const suffix = emoji ? ` ${emoji}` : '';
  const festival = payload.name;
  if (left <= 0) return { big: t('tag.today', { festival }) + suffix, label: '', today: true };
  const days = Math.floor(left / 86400);
  const clock = `${two(Math.floor((left % 86400) / 3600))}:${two(Math.floor((left % 3600) / 60))}:${two(left % 60)}`;
  return {
    big: days > 0 ? `${plural('tag.days', days)} ${clock}` : clock,
    label: t(days > 0 ? 'tag.to' : 'tag.tomorrow', { festival }) + suffix,
    today: false,
  };
}
