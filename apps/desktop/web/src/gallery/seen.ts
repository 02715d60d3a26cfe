// The charms and prompt styles the user has already seen, kept in the web
// view's local storage, and the "new" ids that follow from them.
import type { CharmEntry, PromptStyle } from '../app/types';

export const SEEN_CHARMS_KEY = 'swaylet.seenCharms';
export const SEEN_PROMPTS_KEY = 'swaylet.seenPrompts';
export const SEEN_PROMPTS_LIMIT = 1000;

// The part of the Web Storage interface used here; tests hand in their own.
export interface KeyValueStore {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}

export function browserStore(): KeyValueStore | null {
  try {
    return typeof window === 'undefined' ? null : window.localStorage;
  } catch {
    return null;
  }
}

// A list of ids, or null when the key is absent, unreadable or holds
// something other than a JSON list.
export function readIds(store: KeyValueStore | null, key: string): string[] | null {
  if (!store) return null;
  try {
    const raw = store.getItem(key);
    if (raw === null) return null;
    const value: unknown = JSON.parse(raw);
    if (!Array.isArray(value)) return null;
    return value.filter((id): id is string => typeof id === 'string');
  } catch {
    return null;
  }
}

// A failed write is skipped: the caller keeps its list unsaved.
export function writeIds(store: KeyValueStore | null, key: string, ids: readonly string[]): void {
  if (!store) return;
  try {
    store.setItem(key, JSON.stringify(ids));
  } catch {
    // Nothing more to do: the record stays as it was.
  }
}

// Photo charms and sayings are the user's own making, never news.
function canBeNew(charm: CharmEntry): boolean {
  return charm.category !== 'photo' && charm.category !== 'own';
}

// The ids of the loaded charms not in the record, in list order; none while
// the charms are not loaded or there is no record.
export function newCharmIds(charms: readonly CharmEntry[] | null, record: readonly string[] | null): string[] {
  if (!charms || !record) return [];
  const seen = new Set(record);
  return charms.filter((charm) => canBeNew(charm) && !seen.has(charm.id)).map((charm) => charm.id);
}

export function withIds(record: readonly string[], ids: readonly string[]): string[] {
  const seen = new Set(record);
  const result = [...record];
  for (const id of ids) {
    if (seen.has(id)) continue;
    seen.add(id);
    result.push(id);
  }
  return result;
}

// The seen-charms record as the main window keeps it.
export class SeenCharms {
  private record: string[] | null;
  // Without a readable storage nothing counts as new.
  private readonly usable: boolean;

  constructor(private readonly store: KeyValueStore | null) {
    this.usable = store !== null && canRead(store);
    this.record = this.usable ? readIds(store, SEEN_CHARMS_KEY) : null;
  }

  // Called whenever the charms load: a first run takes every charm as seen.
  loaded(charms: readonly CharmEntry[]): void {
    if (!this.usable || this.record !== null) return;
    this.record = charms.map((charm) => charm.id);
    writeIds(this.store, SEEN_CHARMS_KEY, this.record);
  }

  newIds(charms: readonly CharmEntry[] | null): string[] {
    return newCharmIds(charms, this.record);
  }

  // Adds the given ids, or every new id when none are given.
  mark(charms: readonly CharmEntry[] | null, ids?: readonly string[]): void {
    if (this.record === null) return;
    const adding = ids && ids.length > 0 ? ids : this.newIds(charms);
    const next = withIds(this.record, adding);
    if (next.length === this.record.length) return;
    this.record = next;
    writeIds(this.store, SEEN_CHARMS_KEY, next);
  }
}

function canRead(store: KeyValueStore): boolean {
  try {
    store.getItem(SEEN_CHARMS_KEY);
    return true;
  } catch {
    return false;
  }
}

// The prompt styles marked new by the catalogue that the user has not seen.
export function newPromptIds(
  prompts: readonly Pick<PromptStyle, 'id' | 'isNew'>[] | null,
  record: readonly string[],
): string[] {
  if (!prompts) return [];
  const seen = new Set(record);
  return prompts.filter((prompt) => prompt.isNew === true && !seen.has(prompt.id)).map((prompt) => prompt.id);
}

// The record after the user has seen `ids`: newest last, at most 1000.
export function seenPromptsAfter(record: readonly string[], ids: readonly string[]): string[] {
  return withIds(record, ids).slice(-SEEN_PROMPTS_LIMIT);
}
