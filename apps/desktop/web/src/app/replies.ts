// Reads the gallery's command replies into the shapes the views use. A field
// of the wrong type takes its empty value and an entry without an id is left
// out, so one odd entry can neither break a page nor hide the others.
import type {
  BannerKind,
  BannerTarget,
  CharmEntry,
  CharmPromptsReply,
  GalleryBanner,
  NewsItem,
  PackEntry,
  PackTime,
  PromptShelf,
  PromptStyle,
  RotationStatus,
} from './types';
import { ROTATION_EVERY, ROTATION_SOURCES } from './types';

type Fields = Record<string, unknown>;

const INT32_MAX = 2147483647;

function isObject(value: unknown): value is Fields {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function text(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

function flag(value: unknown): boolean {
  return value === true;
}

function count(value: unknown): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : 0;
}

function texts(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((item): item is string => typeof item === 'string') : [];
}

function entries<T>(reply: unknown, read: (fields: Fields) => T | null): T[] {
  if (!Array.isArray(reply)) return [];
  const result: T[] = [];
  for (const item of reply) {
    if (!isObject(item) || typeof item.id !== 'string' || item.id === '') continue;
    const entry = read(item);
    if (entry) result.push(entry);
  }
  return result;
}

export function readCharms(reply: unknown): CharmEntry[] {
  return entries(reply, (f) => ({
    id: f.id as string,
    name: text(f.name),
    description: text(f.description),
    story: text(f.story),
    origin: text(f.origin),
    category: text(f.category),
    categoryName: text(f.categoryName),
    // A charm without a usable order sorts with the charms without a category.
    categoryOrder: typeof f.categoryOrder === 'number' && Number.isFinite(f.categoryOrder) ? f.categoryOrder : INT32_MAX,
    selected: flag(f.selected),
    favorite: flag(f.favorite),
    image: text(f.image),
    country: typeof f.country === 'string' && f.country !== '' ? f.country : null,
  }));
}

function readTimes(value: unknown): PackTime[] {
  if (!Array.isArray(value)) return [];
  return value
    .filter(isObject)
    .filter((row) => typeof row.charm === 'string' && typeof row.at === 'string')
    .map((row) => ({ charm: row.charm as string, at: row.at as string }));
}

export function readPacks(reply: unknown): PackEntry[] {
  return entries(reply, (f) => {
    const charms = texts(f.charms);
    return {
      id: f.id as string,
      name: text(f.name),
      description: text(f.description),
      charms,
      totalCharms: typeof f.totalCharms === 'number' ? f.totalCharms : charms.length,
      endsAt: typeof f.endsAt === 'number' && Number.isFinite(f.endsAt) ? f.endsAt : null,
      seasonal: flag(f.seasonal),
      free: flag(f.free),
      canRotate: flag(f.canRotate),
      times: readTimes(f.times),
    };
  });
}

// The charm timer's status; anything but an object is "no timer", and a
// source or interval outside the known names takes the default.
export function readRotationStatus(reply: unknown): RotationStatus | null {
  if (!isObject(reply)) return null;
  const source = (ROTATION_SOURCES as readonly unknown[]).includes(reply.source)
    ? (reply.source as RotationStatus['source'])
    : 'pack';
  const every = (ROTATION_EVERY as readonly unknown[]).includes(reply.every)
    ? (reply.every as RotationStatus['every'])
    : '1h';
  return {
    source,
    pack: text(reply.pack),
    packName: text(reply.packName),
    times: readTimes(reply.times),
    members: count(reply.members),
    every,
    shuffle: flag(reply.shuffle),
    paused: flag(reply.paused),
    nextChange: typeof reply.nextChange === 'number' && Number.isFinite(reply.nextChange) ? reply.nextChange : null,
  };
}

const BANNER_KINDS: readonly string[] = ['charms', 'buddy'];
const BANNER_TARGETS: readonly string[] = ['pack', 'charm', 'character', 'none'];

export function readBanners(reply: unknown): GalleryBanner[] {
  return entries(reply, (f) => {
    if (!BANNER_KINDS.includes(text(f.kind))) return null;
    const target = BANNER_TARGETS.includes(text(f.target)) ? (f.target as BannerTarget) : 'none';
    return {
      id: f.id as string,
      kind: f.kind as BannerKind,
      title: text(f.title),
      text: text(f.text),
      button: text(f.button),
      target,
      targetId: text(f.targetId),
      pictures: texts(f.pictures).filter((picture) => picture !== ''),
      daysLeft: count(f.daysLeft),
    };
  });
}

export function readNews(reply: unknown): NewsItem[] {
  return entries(reply, (f) => {
    const kind = text(f.kind);
    if (kind !== 'update' && !BANNER_KINDS.includes(kind)) return null;
    const target = text(f.target);
    return {
      id: f.id as string,
      kind: kind as NewsItem['kind'],
      title: text(f.title),
      text: text(f.text),
      target: target === 'update' || BANNER_TARGETS.includes(target) ? (target as NewsItem['target']) : 'none',
      targetId: text(f.targetId),
      daysLeft: count(f.daysLeft),
      ageDays: count(f.ageDays),
      read: flag(f.read),
    };
  });
}

export function readPrompts(reply: unknown): CharmPromptsReply {
  const fields = isObject(reply) ? reply : {};
  const prompts = entries<PromptStyle>(fields.prompts, (f) => ({
    id: f.id as string,
    title: text(f.title),
    prompt: text(f.prompt),
    hasBefore: flag(f.hasBefore),
    hasAfter: flag(f.hasAfter),
    effect: typeof f.effect === 'string' && f.effect !== '' ? f.effect : 'hop',
    sound: typeof f.sound === 'string' && f.sound !== '' ? f.sound : 'chime.wav',
    category: typeof f.category === 'string' && f.category !== '' ? f.category : null,
    isNew: flag(f.isNew),
    addedAt: count(f.addedAt),
  }));
  const categories = entries<PromptShelf>(fields.categories, (f) => ({ id: f.id as string, name: text(f.name) }));
  return { prompts, categories };
}

// The names of "check_for_new_charms".
export function readNewCharms(reply: unknown): string[] {
  return isObject(reply) ? texts(reply.newCharms) : [];
}
