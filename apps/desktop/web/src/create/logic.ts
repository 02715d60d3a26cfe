// The create page's rules apart from the page: which styles show and in what
// order, the option lists, names counted in characters, which sample
// pictures to ask for, and the state kept valid when the data reloads.
import type { CharmEntry, PromptShelf, PromptStyle } from '../app/types';
import { searchTerm } from '../gallery/logic';

export const EFFECTS = [
  { value: 'hop', key: 'create.effect.hop' },
  { value: 'sparkle', key: 'create.effect.sparkle' },
  { value: 'spin', key: 'create.effect.spin' },
  { value: 'shake', key: 'create.effect.shake' },
  { value: 'celebrate', key: 'create.effect.celebrate' },
] as const;

export const SOUNDS = [
  { value: 'chime.wav', key: 'create.sound.chime' },
  { value: 'temple-bell.wav', key: 'create.sound.templeBell' },
  { value: 'tiny-bell.wav', key: 'create.sound.tinyBell' },
  { value: 'wood.wav', key: 'create.sound.wood' },
  { value: 'clink.wav', key: 'create.sound.clink' },
  { value: 'none', key: 'create.sound.none' },
] as const;

export const SIZES = [
  { value: 'small', key: 'create.size.small' },
  { value: 'medium', key: 'create.size.medium' },
  { value: 'large', key: 'create.size.large' },
] as const;

export const CHARM_COLOUR = '#8C6A3F';
export const NAME_LIMIT = 40;
export const PAGE_STEP = 24;

export interface OptionValues {
  name: string;
  effect: string;
  sound: string;
  size: string;
}

export const INITIAL_OPTIONS: OptionValues = { name: '', effect: 'hop', sound: 'chime.wav', size: 'medium' };

export function knownEffect(effect: string): string {
  return EFFECTS.some((entry) => entry.value === effect) ? effect : 'hop';
}

export function knownSound(sound: string): string {
  return SOUNDS.some((entry) => entry.value === sound) ? sound : 'chime.wav';
}

export function knownSize(size: string): string {
  return SIZES.some((entry) => entry.value === size) ? size : 'medium';
}

// The first `limit` characters (code points) of a text, never half of a
// surrogate pair, which would make the command's argument unreadable.
export function cutToCharacters(text: string, limit: number): string {
  return Array.from(text).slice(0, limit).join('');
}

export function characterCount(text: string): number {
  return Array.from(text).length;
}

// ---- the style list ---------------------------------------------------------

export type ShowFilter = 'all' | 'new';
export type StyleSort = 'featured' | 'newest' | 'name';

export interface StyleFilters {
  search: string;
  category: string;
  show: ShowFilter;
  sort: StyleSort;
}

export const INITIAL_FILTERS: StyleFilters = { search: '', category: 'all', show: 'all', sort: 'featured' };

export function listedStyles(styles: readonly PromptStyle[], filters: StyleFilters, locale?: string): PromptStyle[] {
  const term = searchTerm(filters.search);
  const kept = styles.filter(
    (style) =>
      (filters.category === 'all' || style.category === filters.category) &&
      (filters.show === 'all' || style.isNew) &&
      (term === '' || style.title.toLowerCase().includes(term) || style.prompt.toLowerCase().includes(term)),
  );
  if (filters.sort === 'newest') return kept.sort((a, b) => b.addedAt - a.addedAt);
  if (filters.sort === 'name') {
    const collator = new Intl.Collator(locale);
    return kept.sort((a, b) => collator.compare(a.title, b.title));
  }
  return kept;
}

// The cards shown and how many more the button adds.
export function shownStyles(listed: readonly PromptStyle[], visible: number): { cards: PromptStyle[]; more: number } {
  return { cards: listed.slice(0, visible), more: Math.max(0, listed.length - visible) };
}

// ---- sample pictures --------------------------------------------------------

export type Side = 'before' | 'after';

export function sampleKey(id: string, side: Side): string {
  return `${id}\n${side}`;
}

// The side a card shows: after, else before, else none.
export function cardSide(style: PromptStyle): Side | null {
  if (style.hasAfter) return 'after';
  if (style.hasBefore) return 'before';
  return null;
}

export function hasSide(style: PromptStyle, side: Side): boolean {
  return side === 'after' ? style.hasAfter : style.hasBefore;
}

// Each side of each style is asked for at most once at a time; a failed
// request is forgotten so that a later occasion asks again.
export class SampleRequests {
  private readonly asked = new Set<string>();

  // Whether to ask now (and the side is then taken as asked).
  take(style: PromptStyle, side: Side): boolean {
    if (!hasSide(style, side)) return false;
    const key = sampleKey(style.id, side);
    if (this.asked.has(key)) return false;
    this.asked.add(key);
    return true;
  }

  failed(id: string, side: Side) {
    this.asked.delete(sampleKey(id, side));
  }
}

// ---- the page's state when the data reloads ---------------------------------

export type View = 'pick' | 'make' | 'mine';

export interface KeptState {
  view: View;
  chosen: string | null;
  category: string;
}

export function keptValid(state: KeptState, styles: readonly PromptStyle[], shelves: readonly PromptShelf[]): KeptState {
  const chosenListed = state.chosen !== null && styles.some((style) => style.id === state.chosen);
  return {
    chosen: chosenListed ? state.chosen : null,
    category: state.category === 'all' || shelves.some((shelf) => shelf.id === state.category) ? state.category : 'all',
    view: state.view === 'make' && !chosenListed ? 'pick' : state.view,
  };
}

// ---- the user's photo charms ------------------------------------------------

export function photoCharms(charms: readonly CharmEntry[] | null): CharmEntry[] {
  return (charms ?? []).filter((charm) => charm.category === 'photo');
}

// The tabs in order; arrow keys go to the other one, Home and End to the ends.
export const TABS = ['pick', 'mine'] as const;
export type Tab = (typeof TABS)[number];

export function tabForKey(current: Tab, key: string): Tab | null {
  if (key === 'ArrowLeft' || key === 'ArrowRight') return current === 'pick' ? 'mine' : 'pick';
  if (key === 'Home') return 'pick';
  if (key === 'End') return 'mine';
  return null;
}

// The options sent for a charm: the trimmed name and the chosen cord point,
// else the automatic one.
export function charmOptions(
  values: OptionValues,
  color: string,
  chosen: [number, number] | null,
  automatic: [number, number] | null,
): Record<string, unknown> {
  return {
    name: values.name.trim(),
    effect: values.effect,
    sound: values.sound,
    size: values.size,
    color,
    attach: chosen ?? automatic,
  };
}
