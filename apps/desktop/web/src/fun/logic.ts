// The games of the fun corner as plain computations: the page draws them and
// sends their answers to the charm. Nothing here reads the clock or the
// random source by itself; both come in as arguments.

// A whole number below `n`; the page passes one drawn from the browser's
// random source.
export type RandomBelow = (n: number) => number;

// The letters of a name: lower case, composed, letters only, in order.
export function lettersOf(text: string): string[] {
  return Array.from(text.toLowerCase().normalize('NFC')).filter((ch) => /\p{L}/u.test(ch));
}

// 32-bit FNV-1a over code points (not UTF-16 units), so a letter outside the
// basic plane counts once.
export function nameHash(text: string): number {
  let hash = 2166136261;
  for (const ch of text) {
    hash = (hash ^ ch.codePointAt(0)!) >>> 0;
    hash = Math.imul(hash, 16777619) >>> 0;
  }
  return hash;
}

// ---- FLAMES ----------------------------------------------------------------

export const FLAMES = ['friends', 'lovers', 'affection', 'marriage', 'enemies', 'siblings'] as const;
export type FlamesResult = (typeof FLAMES)[number];

export interface FlamesOutcome {
  count: number;
  result: FlamesResult;
  // The entries crossed out, in the order they went.
  crossed: FlamesResult[];
}

// Null when either name has no letters.
export function flames(you: string, them: string): FlamesOutcome | null {
  const mine = lettersOf(you);
  const theirs = lettersOf(them);
  if (mine.length === 0 || theirs.length === 0) return null;
  let count = 0;
  for (const letter of mine) {
    const at = theirs.indexOf(letter);
    if (at >= 0) theirs.splice(at, 1);
    else count += 1;
  }
  count += theirs.length;
  if (count === 0) return { count, result: 'siblings', crossed: [] };
  const entries: FlamesResult[] = [...FLAMES];
  const crossed: FlamesResult[] = [];
  let position = 0;
  while (entries.length > 1) {
    position = (position + count - 1) % entries.length;
    crossed.push(entries.splice(position, 1)[0]);
    if (position === entries.length) position = 0;
  }
  return { count, result: entries[0], crossed };
}

// ---- love & friendship meter -----------------------------------------------

export type MeterMode = 'love' | 'friends';

// 40..99, the same whichever name comes first; null without letters.
export function meterScore(mode: MeterMode, you: string, them: string): number | null {
  const a = lettersOf(you).join('');
  const b = lettersOf(them).join('');
  if (a === '' || b === '') return null;
  const pair = [a, b].sort().join('+');
  return 40 + (nameHash(`${mode}:${pair}`) % 60);
}

export function meterLine(score: number): number {
  if (score >= 85) return 4;
  if (score >= 70) return 3;
  if (score >= 55) return 2;
  return 1;
}

// ---- ask the charm -----------------------------------------------------------

export const ASK_ANSWERS = 12;

// 1..12, never the previous answer of this visit.
export function askAnswer(previous: number | null, random: RandomBelow): number {
  const answer = random(ASK_ANSWERS) + 1;
  if (answer !== previous) return answer;
  return answer === ASK_ANSWERS ? 1 : answer + 1;
}

// ---- lucky of the day --------------------------------------------------------

export const LUCKY_COLOURS = [
  { name: 'red', hex: '#e53935' },
  { name: 'orange', hex: '#fb8c00' },
  { name: 'yellow', hex: '#fdd835' },
  { name: 'green', hex: '#43a047' },
  { name: 'blue', hex: '#1e88e5' },
  { name: 'purple', hex: '#8e24aa' },
  { name: 'pink', hex: '#ec407a' },
  { name: 'white', hex: '#f5f5f5' },
  { name: 'gold', hex: '#d4a017' },
  { name: 'silver', hex: '#b0b7bf' },
] as const;

export interface Lucky {
  number: number;
  colour: (typeof LUCKY_COLOURS)[number];
}

// For the local date of `today`: the same all day, new after midnight.
export function luckyOfTheDay(name: string, today: Date): Lucky {
  const day = `${today.getFullYear()}-${today.getMonth() + 1}-${today.getDate()}`;
  const hash = nameHash(`${day}:${lettersOf(name).join('')}`);
  return { number: (hash % 99) + 1, colour: LUCKY_COLOURS[(hash >>> 8) % 10] };
}

// ---- catch the charm ---------------------------------------------------------

export const CATCH_START_SPEED = 0.8;
export const CATCH_MAX_SPEED = 3.2;
export const CATCH_STEP = 0.18;
export const CATCH_ZONE_DEGREES = 9;

export function catchAngle(elapsedSeconds: number, speed: number): number {
  return Math.sin(elapsedSeconds * Math.PI * speed) * 50;
}

export interface CatchRound {
  speed: number;
  score: number;
}

// A press at `angle`: the next round after a catch, or null when it missed.
export function catchPress(round: CatchRound, angle: number): CatchRound | null {
  if (Math.abs(angle) > CATCH_ZONE_DEGREES) return null;
  return { speed: Math.min(CATCH_MAX_SPEED, round.speed + CATCH_STEP), score: round.score + 1 };
}

export const CATCH_BEST_KEY = 'swaylet.fun.catchBest';

// The stored record, or 0 when it is missing or not a number.
export function readCatchBest(stored: string | null): number {
  if (stored === null) return 0;
  const value = Number(stored);
  return Number.isFinite(value) && value > 0 ? Math.floor(value) : 0;
}

// ---- who pays? ------------------------------------------------------------------

export const PAYS_MAX_NAMES = 20;

export function paysNames(text: string): string[] {
  return text
    .split(/\r\n|\r|\n|,/)
    .map((name) => name.trim())
    .filter((name) => name !== '')
    .slice(0, PAYS_MAX_NAMES);
}

// How far the bottle turns further to point at `index` of `count` names.
export function bottleTurn(count: number, index: number): number {
  return 1080 + (360 / count) * index;
}

// ---- rock paper scissors -----------------------------------------------------

export const HANDS = ['rock', 'paper', 'scissors'] as const;
export type Hand = (typeof HANDS)[number];
export const HAND_SIGNS: Readonly<Record<Hand, string>> = { rock: '✊', paper: '✋', scissors: '✌️' };

const BEATS: Readonly<Record<Hand, Hand>> = { rock: 'scissors', paper: 'rock', scissors: 'paper' };

export function rpsOutcome(mine: Hand, charm: Hand): 'win' | 'lose' | 'draw' {
  if (mine === charm) return 'draw';
  return BEATS[mine] === charm ? 'win' : 'lose';
}

// ---- dice & coin -----------------------------------------------------------------

export const DIE_FACES = ['⚀', '⚁', '⚂', '⚃', '⚄', '⚅'] as const;

export function rollDice(count: 1 | 2, random: RandomBelow): number[] {
  return Array.from({ length: count }, () => random(6) + 1);
}
