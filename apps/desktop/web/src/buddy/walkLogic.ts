// The walker view's rules apart from drawing: reading the visit the
// application sends, how long the buddy stays, and where a sprite's frame
// sits on its sheet.

export interface VisitClip {
  url: string;
  frames: number;
  columns: number;
  fps: number;
  width: number;
  height: number;
  bottom: number;
}

export interface BuddyCharacter {
  walk: VisitClip;
  talk: VisitClip;
  happy: VisitClip;
  wave: VisitClip;
}

export interface LaterChoice {
  minutes: number;
  label: string;
}

export interface BuddyVisit {
  serial: number;
  image: string;
  character: BuddyCharacter | null;
  buddyName: string;
  height: number;
  text: string;
  done: string | null;
  later: string | null;
  wait: number;
  laterChoices: LaterChoice[];
  here: boolean;
}

export type ClipName = keyof BuddyCharacter;
export type Pose = 'happy' | 'wave' | null;

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null;
const num = (v: unknown, fallback = 0) => (typeof v === 'number' && Number.isFinite(v) ? v : fallback);
const str = (v: unknown) => (typeof v === 'string' ? v : '');
const textOrNull = (v: unknown) => (typeof v === 'string' ? v : null);

export function readClip(v: unknown): VisitClip | null {
  if (!isRecord(v) || typeof v.url !== 'string') return null;
  return {
    url: v.url,
    frames: Math.max(1, Math.floor(num(v.frames, 1))),
    columns: Math.max(1, Math.floor(num(v.columns, 1))),
    fps: num(v.fps),
    width: num(v.width),
    height: num(v.height),
    bottom: num(v.bottom),
  };
}

function readCharacter(v: unknown): BuddyCharacter | null {
  if (!isRecord(v)) return null;
  const walk = readClip(v.walk);
  const talk = readClip(v.talk);
  const happy = readClip(v.happy);
  const wave = readClip(v.wave);
  return walk && talk && happy && wave ? { walk, talk, happy, wave } : null;
}

// The payload of "buddy-visit" or "buddy_current"; null for anything that is
// not a visit.
export function readVisit(v: unknown): BuddyVisit | null {
  if (!isRecord(v) || typeof v.serial !== 'number') return null;
  const choices = Array.isArray(v.laterChoices) ? v.laterChoices : [];
  return {
    serial: v.serial,
    image: str(v.image),
    character: readCharacter(v.character),
    buddyName: str(v.buddyName),
    height: num(v.height, 128),
    text: str(v.text),
    done: textOrNull(v.done),
    later: textOrNull(v.later),
    wait: num(v.wait, 60),
    laterChoices: choices.flatMap((c: unknown) =>
      isRecord(c) && typeof c.minutes === 'number' && typeof c.label === 'string'
        ? [{ minutes: c.minutes, label: c.label }]
        : [],
    ),
    here: v.here === true,
  };
}

// How long a visit without buttons stays once it has arrived: longer texts
// get longer to read (UTF-16 code units, as the text's length counts them).
export function readingMillis(text: string): number {
  return Math.max(5500, 75 * text.length);
}

// How long the buddy lingers after its reply before it walks out.
export function leaveAfterReplyMillis(reply: string): number {
  return reply === '' ? 300 : 2600;
}

export function clipFor(walking: boolean, pose: Pose): ClipName {
  if (walking) return 'walk';
  return pose ?? 'talk';
}

// The frame shown `seconds` after the clip started: looping clips wrap, the
// poses hold their last frame.
export function frameIndex(clip: VisitClip, seconds: number, loops: boolean): number {
  const raw = Math.max(0, Math.floor(seconds * clip.fps));
  return loops ? raw % clip.frames : Math.min(raw, clip.frames - 1);
}

export interface SpriteBox {
  width: number;
  height: number;
  marginBottom: number;
  sheetWidth: number;
  sheetHeight: number;
  x: number;
  y: number;
}

// The sprite element's size and its sheet's offset for one frame, at the
// scale that makes the walk clip `height` pixels high.
export function spriteBox(clip: VisitClip, walk: VisitClip, scale: number, frame: number): SpriteBox {
  const width = clip.width * scale;
  const height = clip.height * scale;
  const rows = Math.ceil(clip.frames / clip.columns);
  return {
    width,
    height,
    marginBottom: (clip.bottom - walk.bottom) * scale,
    sheetWidth: clip.columns * width,
    sheetHeight: rows * height,
    x: -(frame % clip.columns) * width,
    y: -Math.floor(frame / clip.columns) * height,
  };
}

export function characterScale(character: BuddyCharacter, height: number): number {
  return height / Math.max(1, character.walk.height);
}

// How far above the strip's bottom the bubble sits: 20 pixels over the
// figure's top.
export function bubbleBottom(visit: BuddyVisit, clip: ClipName): number {
  if (!visit.character) return visit.height + 20;
  const c = visit.character[clip];
  const scale = characterScale(visit.character, visit.height);
  return Math.max((c.height + c.bottom - visit.character.walk.bottom) * scale, visit.height) + 20;
}
