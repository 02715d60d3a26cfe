// The gallery's rules, kept free of the DOM: categories, filters, sorting,
// grouping by category and pack, and paging of the tile grids.
import type { CharmEntry, PackEntry } from '../app/types';

export const PAGE_SIZE = 60;
export const PLACEHOLDER_TILES = 12;
export const MAX_FAVORITES = 5;

export type ShowFilter = 'all' | 'new' | 'favorites' | 'home';
export type SortOrder = 'newest' | 'name';

export interface GalleryFilters {
  search: string;
  // "all" or a category id.
  category: string;
  show: ShowFilter;
  sort: SortOrder;
}

export const DEFAULT_FILTERS: GalleryFilters = { search: '', category: 'all', show: 'all', sort: 'newest' };

export interface Category {
  id: string;
  name: string;
  order: number;
}

function compareText(a: string, b: string): number {
  return a.localeCompare(b);
}

// Every distinct category of the charms, in the order the catalogue gives
// them, ties broken by name. Charms without a category are not a category.
export function categoriesOf(charms: readonly CharmEntry[]): Category[] {
  const byId = new Map<string, Category>();
  for (const charm of charms) {
    if (charm.category === '' || byId.has(charm.category)) continue;
    byId.set(charm.category, {
      id: charm.category,
      name: charm.categoryName || charm.category,
      order: charm.categoryOrder,
    });
  }
  return [...byId.values()].sort((a, b) => a.order - b.order || compareText(a.name, b.name));
}

export function searchTerm(search: string): string {
  return search.trim().toLowerCase();
}

function matches(charm: CharmEntry, term: string): boolean {
  return [charm.name, charm.description, charm.origin, charm.categoryName].some((field) =>
    field.toLowerCase().includes(term),
  );
}

export function isFromCountry(charm: CharmEntry, country: string): boolean {
  return country !== '' && charm.country === country;
}

// The charms the grid shows, in the order it shows them. `newIds` are the
// charms not seen yet; `country` is the user's, "" when unknown.
export function visibleCharms(
  charms: readonly CharmEntry[],
  filters: GalleryFilters,
  newIds: ReadonlySet<string>,
  country: string,
): CharmEntry[] {
  const term = searchTerm(filters.search);
  const kept = charms
    .map((charm, position) => ({ charm, position }))
    .filter(({ charm }) => filters.category === 'all' || charm.category === filters.category)
    .filter(({ charm }) => {
      switch (filters.show) {
        case 'new':
          return newIds.has(charm.id);
        case 'favorites':
          return charm.favorite;
        case 'home':
          return isFromCountry(charm, country);
        case 'all':
          return true;
      }
    })
    .filter(({ charm }) => term === '' || matches(charm, term));
  kept.sort((a, b) => {
    const home = Number(isFromCountry(b.charm, country)) - Number(isFromCountry(a.charm, country));
    if (home !== 0) return home;
    if (filters.sort === 'name') {
      const byName = compareText(a.charm.name, b.charm.name);
      if (byName !== 0) return byName;
    }
    // "Newest": the catalogue lists newer charms later.
    return b.position - a.position;
  });
  return kept.map(({ charm }) => charm);
}

// What an empty grid says, by the filters that emptied it.
export function emptyTextKey(filters: GalleryFilters): string {
  if (searchTerm(filters.search) !== '' || filters.category !== 'all' || filters.show === 'home') {
    return 'gallery.empty';
  }
  if (filters.show === 'new') return 'new.empty';
  if (filters.show === 'favorites') return 'favorites.empty';
  return 'gallery.empty';
}

// Whether the show filter offers "From {country}".
export function offersHome(charms: readonly CharmEntry[], country: string, show: ShowFilter): boolean {
  return show === 'home' || charms.some((charm) => isFromCountry(charm, country));
}

export const OTHER_GROUP = '';

export interface CharmGroup {
  // The category id, or OTHER_GROUP for the charms without one.
  key: string;
  // The category's name; empty for OTHER_GROUP (the view names it).
  name: string;
  charms: CharmEntry[];
}

// One group per category in category order, then the charms without a
// category; empty groups are left out.
export function groupCharms(list: readonly CharmEntry[], categories: readonly Category[]): CharmGroup[] {
  const groups: CharmGroup[] = categories.map((category) => ({
    key: category.id,
    name: category.name,
    charms: list.filter((charm) => charm.category === category.id),
  }));
  groups.push({ key: OTHER_GROUP, name: '', charms: list.filter((charm) => charm.category === '') });
  return groups.filter((group) => group.charms.length > 0);
}

// The group open when the user has not chosen one: the hanging charm's, else the first.
export function defaultOpenGroup(groups: readonly CharmGroup[]): string | null {
  const hanging = groups.find((group) => group.charms.some((charm) => charm.selected));
  return (hanging ?? groups[0])?.key ?? null;
}

export function openGroup(groups: readonly CharmGroup[], chosen: string | null): string | null {
  if (chosen !== null && groups.some((group) => group.key === chosen)) return chosen;
  return defaultOpenGroup(groups);
}

export interface PackSection {
  pack: PackEntry;
  charms: CharmEntry[];
}

// Inside an open group: the charms of no pack, then one section per pack in
// pack order; a charm in several packs goes to the first only.
export function packSections(
  charms: readonly CharmEntry[],
  packs: readonly PackEntry[],
): { loose: CharmEntry[]; sections: PackSection[] } {
  const sections: PackSection[] = packs.map((pack) => ({ pack, charms: [] }));
  const loose: CharmEntry[] = [];
  for (const charm of charms) {
    const section = sections.find((candidate) => candidate.pack.charms.includes(charm.id));
    if (section) section.charms.push(charm);
    else loose.push(charm);
  }
  return { loose, sections: sections.filter((section) => section.charms.length > 0) };
}

// The listed charms of a pack, in the pack's order.
export function packMembers(pack: PackEntry, charms: readonly CharmEntry[]): CharmEntry[] {
  const byId = new Map(charms.map((charm) => [charm.id, charm]));
  return pack.charms.flatMap((id) => byId.get(id) ?? []);
}

// The width of the name bar of placeholder tile i, in per cent.
export function placeholderWidth(i: number): number {
  return 50 + ((i * 17) % 35);
}

// How many tiles a grid shows: 60 more each time its end comes into view,
// back to 60 whenever the number of its charms changes.
export interface Paging {
  total: number;
  shown: number;
}

export function startPaging(total: number): Paging {
  return { total, shown: Math.min(total, PAGE_SIZE) };
}

export function showMore(paging: Paging): Paging {
  return { ...paging, shown: Math.min(paging.total, paging.shown + PAGE_SIZE) };
}

export function followTotal(paging: Paging, total: number): Paging {
  return total === paging.total ? paging : startPaging(total);
}
