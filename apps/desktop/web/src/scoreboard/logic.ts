// The scoreboard's records as the views read them, the designs and places on
// offer, the row texts of the page and the board's burst rule.

export interface Team {
  short: string;
  name: string;
  colour: string;
}
export interface Innings {
  team: number;
  runs: number;
  wickets: number;
  overs: string;
}
export interface Batter {
  name: string;
  runs: number;
  balls: number;
  fours: number;
  sixes: number;
  onStrike: boolean;
}
export interface Bowler {
  name: string;
  figures: string;
}
export type MomentKind = 'six' | 'four' | 'wicket';
export interface Moment {
  seq: number;
  kind: string;
}
export interface Match {
  id: string;
  title: string;
  format: string;
  status: string;
  startsAt: number | null;
  teams: Team[];
  innings: Innings[];
  note: string;
  batters: Batter[];
  bowler: Bowler | null;
  thisOver: string[];
  moment: Moment | null;
  result: string;
  test: boolean;
}
export interface BoardSettings {
  matchId: string | null;
  design: string;
  place: string;
}
export interface ScoreboardView {
  settings: BoardSettings;
  matches: Match[];
  updatedAt: number;
  error: string | null;
}
export interface ScoreboardPayload {
  match: Match;
  design: string;
  updatedAt: number;
}

type Loose = Record<string, unknown>;

const text = (value: unknown): string => (typeof value === 'string' ? value : '');
const whole = (value: unknown): number => (typeof value === 'number' && Number.isFinite(value) ? value : 0);
const list = (value: unknown): unknown[] => (Array.isArray(value) ? value : []);
const object = (value: unknown): Loose | null =>
  value !== null && typeof value === 'object' && !Array.isArray(value) ? (value as Loose) : null;

function readTeam(value: unknown): Team {
  const o = object(value) ?? {};
  return { short: text(o.short), name: text(o.name), colour: text(o.colour) };
}

// A match as the application writes it; null for anything without an id.
export function readMatch(value: unknown): Match | null {
  const o = object(value);
  if (!o || typeof o.id !== 'string' || o.id === '') return null;
  const teams = list(o.teams).map(readTeam);
  while (teams.length < 2) teams.push({ short: '', name: '', colour: '' });
  const bowler = object(o.bowler);
  const moment = object(o.moment);
  return {
    id: o.id,
    title: text(o.title),
    format: text(o.format),
    status: text(o.status),
    startsAt: typeof o.startsAt === 'number' ? o.startsAt : null,
    teams,
    innings: list(o.innings).map((entry) => {
      const i = object(entry) ?? {};
      return { team: whole(i.team), runs: whole(i.runs), wickets: whole(i.wickets), overs: text(i.overs) };
    }),
    note: text(o.note),
    batters: list(o.batters).map((entry) => {
      const b = object(entry) ?? {};
      return {
        name: text(b.name),
        runs: whole(b.runs),
        balls: whole(b.balls),
        fours: whole(b.fours),
        sixes: whole(b.sixes),
        onStrike: b.onStrike === true,
      };
    }),
    bowler: bowler ? { name: text(bowler.name), figures: text(bowler.figures) } : null,
    thisOver: list(o.thisOver).map(text),
    moment: moment ? { seq: whole(moment.seq), kind: text(moment.kind) } : null,
    result: text(o.result),
    test: o.test === true,
  };
}

export function readSettings(value: unknown): BoardSettings {
  const o = object(value) ?? {};
  return {
    matchId: typeof o.matchId === 'string' ? o.matchId : null,
    design: typeof o.design === 'string' ? o.design : 'classic',
    place: typeof o.place === 'string' ? o.place : 'right',
  };
}

export function readView(value: unknown): ScoreboardView {
  const o = object(value) ?? {};
  return {
    settings: readSettings(o.settings),
    matches: list(o.matches)
      .map(readMatch)
      .filter((match): match is Match => match !== null),
    updatedAt: whole(o.updatedAt),
    error: typeof o.error === 'string' ? o.error : null,
  };
}

export function readPayload(value: unknown): ScoreboardPayload | null {
  const o = object(value);
  const match = o ? readMatch(o.match) : null;
  if (!o || !match) return null;
  return { match, design: text(o.design) || 'classic', updatedAt: whole(o.updatedAt) };
}

// The designs in the order the page offers them, with the catalogue switch
// a design needs.
export const BOARD_DESIGNS: readonly { id: string; feature: string | null; labelKey: string }[] = [
  { id: 'classic', feature: null, labelKey: 'score.design.classic' },
  { id: 'minimal', feature: null, labelKey: 'score.design.minimal' },
  { id: 'neon', feature: 'scoreboard.neon', labelKey: 'score.design.neon' },
  { id: 'gold', feature: 'scoreboard.gold', labelKey: 'score.design.gold' },
];

// A switched design is offered while its switch is on, or while it is the
// current one (so the user sees what is hung).
export function offeredDesigns(isOn: (key: string) => boolean, current: string) {
  return BOARD_DESIGNS.filter((design) => design.feature === null || isOn(design.feature) || design.id === current);
}

export const PLACES: readonly { id: string; labelKey: string }[] = [
  { id: 'left', labelKey: 'score.place.left' },
  { id: 'middle', labelKey: 'score.place.middle' },
  { id: 'right', labelKey: 'score.place.right' },
];

export const sampleMatch: Match = {
  id: 'sample',
  title: 'T20 · 2nd innings',
  format: 't20',
  status: 'live',
  startsAt: null,
  teams: [
    { short: 'CHE', name: '', colour: '#fdd835' },
    { short: 'MUM', name: '', colour: '#1e63c7' },
  ],
  innings: [
    { team: 1, runs: 189, wickets: 6, overs: '20.0' },
    { team: 0, runs: 168, wickets: 4, overs: '17.2' },
  ],
  note: 'Need 22 from 16 balls',
  batters: [],
  bowler: null,
  thisOver: ['1', '4', '•', '6'],
  moment: null,
  result: '',
  test: false,
};

// Only a colour of the feed's own form reaches a style; anything else is grey.
export const NO_COLOUR = '#999';
export function dotColour(colour: string): string {
  return /^#[0-9a-fA-F]{6}$/.test(colour) ? colour : NO_COLOUR;
}

export const score = (innings: Innings): string => `${innings.runs}/${innings.wickets}`;

export function lastInnings(match: Match): Innings | null {
  return match.innings.length > 0 ? match.innings[match.innings.length - 1] : null;
}

export function inningsTeam(match: Match, innings: Innings): Team {
  return match.teams[innings.team] ?? { short: '', name: '', colour: '' };
}

// The note a board shows: the result once the match is done.
export function chosenNote(match: Match): string {
  return match.status === 'done' ? match.result : match.note;
}

// The part of a page row after the team names.
export function rowDetail(match: Match): string {
  let detail = '';
  if (match.format !== '') detail += ` · ${match.format.toUpperCase()}`;
  const last = lastInnings(match);
  if (match.status === 'live' && last) {
    detail += ` · ${inningsTeam(match, last).short} ${score(last)} (${last.overs})`;
  }
  return detail;
}

export type RowStatus =
  | { kind: 'live' }
  | { kind: 'result'; text: string }
  | { kind: 'done' }
  | { kind: 'starts'; at: number }
  | { kind: 'soon' };

export function rowStatus(match: Match): RowStatus {
  if (match.status === 'live') return { kind: 'live' };
  if (match.status === 'done') return match.result !== '' ? { kind: 'result', text: match.result } : { kind: 'done' };
  if (match.startsAt !== null && match.startsAt !== 0) return { kind: 'starts', at: match.startsAt };
  return { kind: 'soon' };
}

// Seconds since the feed was written, as the page shows them.
export function secondsAgo(nowMs: number, updatedAt: number): number {
  return Math.max(0, Math.round(nowMs / 1000 - updatedAt));
}

// The board bursts when a match it has seen before brings a higher moment
// number; the first payload of a match never does. `seen` is updated.
export function burstFor(seen: Map<string, number>, payload: ScoreboardPayload): { kind: string; n: number } | null {
  const moment = payload.match.moment;
  const n = moment ? moment.seq : 0;
  const before = seen.get(payload.match.id);
  seen.set(payload.match.id, n);
  if (before !== undefined && moment && n > before) return { kind: moment.kind, n };
  return null;
}

export const BURST_MS = 2600;

export function burstTextKey(kind: string): string {
  if (kind === 'six') return 'score.six';
  if (kind === 'four') return 'score.four';
  return 'score.out';
}

export function ballClass(ball: string): string {
  if (ball === '4') return 'ball ball--four';
  if (ball === '6') return 'ball ball--six';
  if (ball === 'W') return 'ball ball--out';
  return 'ball';
}

