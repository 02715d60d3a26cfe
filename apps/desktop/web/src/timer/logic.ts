// The charm timer's views without the DOM: the timer page's form, which
// charms would take turns, the time tables, the request to start and the
// pack box's choices.
import type {
  CharmEntry,
  PackEntry,
  PackTime,
  RotationEvery,
  RotationRequest,
  RotationSource,
  RotationStatus,
} from '../app/types';

export const MAX_ROWS = 96;

// The page's form. `rows` are the page's own rows; without any, the pack's
// table shows.
export interface TimerForm {
  source: RotationSource;
  pack: string;
  every: RotationEvery;
  shuffle: boolean;
  rows: PackTime[];
}

export function rotatablePacks(packs: readonly PackEntry[]): PackEntry[] {
  return packs.filter((pack) => pack.canRotate);
}

// The pack a form names, looked up among the packs that can rotate.
export function chosenPack(packId: string, packs: readonly PackEntry[]): PackEntry | undefined {
  return rotatablePacks(packs).find((pack) => pack.id === packId);
}

export function formFromStatus(status: RotationStatus | null, packs: readonly PackEntry[]): TimerForm {
  return {
    source: status?.source ?? 'favorites',
    pack: status && status.pack !== '' ? status.pack : (rotatablePacks(packs)[0]?.id ?? ''),
    every: status?.every ?? '1h',
    shuffle: status?.shuffle ?? false,
    rows: status ? sortRows(status.times.map((row) => ({ charm: row.charm, at: row.at }))) : [],
  };
}

// The charms that would take turns, as far as the charm list tells.
export function previewMembers(
  source: RotationSource,
  packId: string,
  charms: readonly CharmEntry[],
  packs: readonly PackEntry[],
): CharmEntry[] {
  switch (source) {
    case 'favorites':
      return charms.filter((charm) => charm.favorite);
    case 'allMine':
      return [...charms];
    case 'photos':
      return charms.filter((charm) => charm.category === 'photo');
    case 'pack': {
      const pack = chosenPack(packId, packs);
      if (!pack) return [];
      const byId = new Map(charms.map((charm) => [charm.id, charm]));
      return pack.charms.flatMap((id) => {
        const charm = byId.get(id);
        return charm ? [charm] : [];
      });
    }
  }
}

// The minute of the day of a time as the application reads it: one or two
// hour characters, a colon and two minute characters, each number allowed a
// leading plus; null for anything else.
export function minuteOf(at: string): number | null {
  const text = at.trim();
  const colon = text.indexOf(':');
  if (colon < 0) return null;
  const hoursText = text.slice(0, colon);
  const minutesText = text.slice(colon + 1);
  if (hoursText.length < 1 || hoursText.length > 2 || minutesText.length !== 2) return null;
  const number = (part: string) => (/^\+?\d+$/.test(part) ? Number(part.replace('+', '')) : null);
  const hours = number(hoursText);
  const minutes = number(minutesText);
  return hours !== null && minutes !== null && hours <= 23 && minutes <= 59 ? hours * 60 + minutes : null;
}

// Rows in order of the day; times that do not read go last, as written.
export function sortRows(rows: readonly PackTime[]): PackTime[] {
  const key = (row: PackTime) => minuteOf(row.at) ?? Number.MAX_SAFE_INTEGER;
  return [...rows].sort((a, b) => key(a) - key(b) || (a.at < b.at ? -1 : a.at > b.at ? 1 : 0));
}

// The chosen pack's table in order of its times; empty for other sources.
export function packTable(form: TimerForm, packs: readonly PackEntry[]): PackTime[] {
  if (form.source !== 'pack') return [];
  return sortRows((chosenPack(form.pack, packs)?.times ?? []).map((row) => ({ charm: row.charm, at: row.at })));
}

export function shownRows(form: TimerForm, packs: readonly PackEntry[]): PackTime[] {
  return form.rows.length > 0 ? form.rows : packTable(form, packs);
}

// "HH:MM" within the day, as the time fields take it.
export function isTimeText(at: string): boolean {
  const match = /^(\d\d):(\d\d)$/.exec(at);
  return match !== null && Number(match[1]) <= 23 && Number(match[2]) <= 59;
}

export function canStart(form: TimerForm, charms: readonly CharmEntry[], packs: readonly PackEntry[]): boolean {
  const members = previewMembers(form.source, form.pack, charms, packs);
  if (members.length < 2) return false;
  if (form.source === 'pack' && !chosenPack(form.pack, packs)) return false;
  if (form.every === 'times') {
    const ids = new Set(members.map((charm) => charm.id));
    return shownRows(form, packs).some((row) => isTimeText(row.at) && ids.has(row.charm));
  }
  return true;
}

function tableText(rows: readonly PackTime[]): string {
  return JSON.stringify(rows.map((row) => ({ charm: row.charm, at: row.at })));
}

export function requestOf(form: TimerForm, packs: readonly PackEntry[]): RotationRequest {
  const times = form.every === 'times';
  const own = sortRows(form.rows);
  const request: RotationRequest = {
    source: form.source,
    every: form.every,
    shuffle: times ? false : form.shuffle,
    // Rows that only repeat the pack's table are left to the pack, so that
    // the timer follows the pack's times when the catalogue changes them.
    times: times && tableText(own) !== tableText(packTable(form, packs)) ? own : [],
  };
  if (form.source === 'pack') request.pack = form.pack;
  return request;
}

// A table as the application keeps it, for comparing: valid times written
// "HH:MM", charms trimmed, one row a minute (the later wins), in day order.
export function cleanTable(rows: readonly PackTime[]): PackTime[] {
  const byMinute = new Map<number, string>();
  for (const row of rows) {
    const minute = minuteOf(row.at);
    const charm = row.charm.trim();
    if (minute !== null && charm !== '') byMinute.set(minute, charm);
  }
  return [...byMinute.entries()]
    .sort(([a], [b]) => a - b)
    .slice(0, MAX_ROWS)
    .map(([minute, charm]) => ({ charm, at: `${pad(Math.floor(minute / 60))}:${pad(minute % 60)}` }));
}

function pad(n: number): string {
  return String(n).padStart(2, '0');
}

// Whether starting the form would change the running timer. Tables are
// compared as the timer would run them: a request without rows of its own
// runs its pack's table.
export function differsFromStatus(form: TimerForm, status: RotationStatus, packs: readonly PackEntry[]): boolean {
  const request = requestOf(form, packs);
  if (request.source !== status.source) return true;
  if (request.source === 'pack' && request.pack !== status.pack) return true;
  if (request.every !== status.every || request.shuffle !== status.shuffle) return true;
  const runs = request.times.length > 0 ? request.times : packTable(form, packs);
  return tableText(cleanTable(runs)) !== tableText(cleanTable(status.times));
}

// A new row: an hour after the last shown row (08:00 for the first), with
// the first member no row names yet.
export function addedRow(rows: readonly PackTime[], members: readonly CharmEntry[]): PackTime {
  const last = rows[rows.length - 1];
  let at = '08:00';
  const match = last ? /^(\d{1,2}):(\d\d)$/.exec(last.at.trim()) : null;
  if (match) at = `${pad((Number(match[1]) + 1) % 24)}:${match[2]}`;
  const used = new Set(rows.map((row) => row.charm));
  const charm = members.find((member) => !used.has(member.id)) ?? members[0];
  return { charm: charm?.id ?? '', at };
}

export function everyLabelKey(every: RotationEvery, page: 'timer' | 'pack'): string {
  return every === 'times' && page === 'timer' ? 'timer.every.times' : `rotate.every.${every}`;
}

// The status when it is this pack's timer.
export function packTimerOf(status: RotationStatus | null, pack: PackEntry): RotationStatus | null {
  return status !== null && status.source === 'pack' && status.pack === pack.id ? status : null;
}

export function packEveryChoices(pack: PackEntry): RotationEvery[] {
  const all: RotationEvery[] = ['15m', '30m', '1h', '3h', 'daily', 'startup', 'times'];
  return pack.times.length > 0 ? all : all.filter((every) => every !== 'times');
}

export function packBoxEvery(timer: RotationStatus | null, pack: PackEntry): RotationEvery {
  return timer?.every ?? (pack.times.length > 0 ? 'times' : '1h');
}

// The pack box's request. A running timer's own rows go with it; rows that
// are only the pack's table stay the pack's.
export function packBoxRequest(
  pack: PackEntry,
  every: RotationEvery,
  shuffle: boolean,
  timer: RotationStatus | null,
): RotationRequest {
  const own = timer && tableText(cleanTable(timer.times)) !== tableText(cleanTable(pack.times)) ? timer.times : [];
  return {
    source: 'pack',
    pack: pack.id,
    every,
    shuffle: every === 'times' ? false : shuffle,
    times: own.map((row) => ({ charm: row.charm, at: row.at })),
  };
}

// When the next change comes: the time alone today, else with the weekday.
export function nextChangeText(unixSeconds: number, now: Date, language: string): string {
  const when = new Date(unixSeconds * 1000);
  const sameDay =
    when.getFullYear() === now.getFullYear() && when.getMonth() === now.getMonth() && when.getDate() === now.getDate();
  const options: Intl.DateTimeFormatOptions = sameDay
    ? { hour: 'numeric', minute: '2-digit' }
    : { weekday: 'short', hour: 'numeric', minute: '2-digit' };
  try {
    return when.toLocaleString(language, options);
  } catch {
    return when.toLocaleString(undefined, options);
  }
}
