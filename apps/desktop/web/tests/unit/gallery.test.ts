import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { readBanners, readCharms, readNews, readPacks } from '../../src/app/replies';
import type { CharmEntry, NewsItem, PackEntry } from '../../src/app/types';
import {
  categoriesOf,
  DEFAULT_FILTERS,
  emptyTextKey,
  followTotal,
  type GalleryFilters,
  groupCharms,
  offersHome,
  openGroup,
  packMembers,
  packSections,
  placeholderWidth,
  showMore,
  startPaging,
  visibleCharms,
} from '../../src/gallery/logic';
import { ageText, badgeText, bellLabel, markedRead, nextBanner } from '../../src/gallery/news';
import { checkResultText } from '../../src/gallery/PageHeader';
import {
  type KeyValueStore,
  newPromptIds,
  SEEN_CHARMS_KEY,
  SeenCharms,
  seenPromptsAfter,
} from '../../src/gallery/seen';

function charm(id: string, fields: Partial<CharmEntry> = {}): CharmEntry {
  return {
    id,
    name: id,
    description: '',
    story: '',
    origin: '',
    category: '',
    categoryName: '',
    categoryOrder: 2147483647,
    selected: false,
    favorite: false,
    image: '',
    country: null,
    ...fields,
  };
}

const luck = { category: 'luck', categoryName: 'Luck', categoryOrder: 5 };
const guard = { category: 'guard', categoryName: 'Protection', categoryOrder: 2 };

// In "list_charms" order; the last is the newest.
const CHARMS: CharmEntry[] = [
  charm('star', { name: 'Lucky star', ...luck }),
  charm('clover', { name: 'Clover', ...luck, favorite: true, country: 'IE' }),
  charm('eye', { name: 'Evil eye', origin: 'Starlit bazaar', ...guard, selected: true, country: 'IN' }),
  charm('lemon', { name: 'Lemon', description: 'Sour STARS', ...guard, country: 'IN' }),
  charm('pebble', { name: 'Pebble' }),
  charm('own-hi', { name: 'Hi', category: 'own', categoryName: 'My sayings', categoryOrder: -2147483648 }),
];

const ids = (list: CharmEntry[]) => list.map((entry) => entry.id);

describe('gallery filters and sort', () => {
  const cases: { name: string; filters: Partial<GalleryFilters>; newIds?: string[]; country?: string; want: string[] }[] = [
    { name: 'newest puts later charms first', filters: {}, country: '', want: ['own-hi', 'pebble', 'lemon', 'eye', 'clover', 'star'] },
    { name: "the user's country comes first in newest", filters: {}, country: 'IN', want: ['lemon', 'eye', 'own-hi', 'pebble', 'clover', 'star'] },
    { name: "the user's country comes first in name order", filters: { sort: 'name' }, country: 'IN', want: ['eye', 'lemon', 'clover', 'own-hi', 'star', 'pebble'] },
    { name: 'a category keeps its own charms', filters: { category: 'luck' }, want: ['clover', 'star'] },
    { name: 'search looks at name, description, origin and category name', filters: { search: '  STAR ' }, want: ['lemon', 'eye', 'star'] },
    { name: 'search finds a category name', filters: { search: 'protect' }, want: ['lemon', 'eye'] },
    { name: 'favourites', filters: { show: 'favorites' }, want: ['clover'] },
    { name: 'new keeps the new ids', filters: { show: 'new' }, newIds: ['star', 'pebble'], want: ['pebble', 'star'] },
    { name: 'home keeps charms of the country', filters: { show: 'home' }, country: 'IE', want: ['clover'] },
    { name: 'home without a country keeps nothing', filters: { show: 'home' }, country: '', want: [] },
    { name: 'filters combine', filters: { category: 'guard', search: 'lemon', show: 'home' }, country: 'IN', want: ['lemon'] },
  ];
  for (const c of cases) {
    test(c.name, () => {
      const filters = { ...DEFAULT_FILTERS, ...c.filters };
      assert.deepEqual(ids(visibleCharms(CHARMS, filters, new Set(c.newIds ?? []), c.country ?? '')), c.want);
    });
  }

  test('"From {country}" is offered only when a charm is from there, or while chosen', () => {
    assert.equal(offersHome(CHARMS, 'IN', 'all'), true);
    assert.equal(offersHome(CHARMS, 'FR', 'all'), false);
    assert.equal(offersHome(CHARMS, 'FR', 'home'), true);
    assert.equal(offersHome(CHARMS, '', 'all'), false);
  });

  const emptyCases: [Partial<GalleryFilters>, string][] = [
    [{}, 'gallery.empty'],
    [{ show: 'new' }, 'new.empty'],
    [{ show: 'favorites' }, 'favorites.empty'],
    [{ show: 'favorites', search: 'x' }, 'gallery.empty'],
    [{ show: 'new', category: 'luck' }, 'gallery.empty'],
    [{ show: 'new', search: '   ' }, 'new.empty'],
    [{ show: 'home' }, 'gallery.empty'],
  ];
  for (const [filters, key] of emptyCases) {
    test(`an empty grid under ${JSON.stringify(filters)} says ${key}`, () => {
      assert.equal(emptyTextKey({ ...DEFAULT_FILTERS, ...filters }), key);
    });
  }
});

describe('gallery groups', () => {
  test('categories sort by order, then name; a missing name shows the id', () => {
    const list = [
      charm('a', { category: 'zeta', categoryName: 'Zeta', categoryOrder: 1 }),
      charm('b', { category: 'alpha', categoryName: '', categoryOrder: 1 }),
      charm('c', { category: 'own', categoryName: 'My sayings', categoryOrder: -2147483648 }),
      charm('d'),
      charm('e', { category: 'zeta', categoryName: 'Zeta', categoryOrder: 1 }),
    ];
    assert.deepEqual(
      categoriesOf(list).map((c) => [c.id, c.name]),
      [
        ['own', 'My sayings'],
        ['alpha', 'alpha'],
        ['zeta', 'Zeta'],
      ],
    );
  });

  test('groups follow the categories, charms without one last, empty groups left out', () => {
    const categories = categoriesOf(CHARMS);
    const groups = groupCharms(
      CHARMS.filter((c) => c.id !== 'own-hi'),
      categories,
    );
    assert.deepEqual(
      groups.map((g) => [g.key, ids(g.charms)]),
      [
        ['guard', ['eye', 'lemon']],
        ['luck', ['star', 'clover']],
        ['', ['pebble']],
      ],
    );
  });

  test('the open group is the chosen one, else the hanging charm\'s, else the first', () => {
    const groups = groupCharms(CHARMS, categoriesOf(CHARMS));
    assert.equal(openGroup(groups, 'luck'), 'luck');
    assert.equal(openGroup(groups, null), 'guard');
    assert.equal(openGroup(groups, 'gone'), 'guard');
    const noneHanging = groupCharms(
      CHARMS.map((c) => ({ ...c, selected: false })),
      categoriesOf(CHARMS),
    );
    assert.equal(openGroup(noneHanging, null), 'own');
  });

  test('a charm in two packs goes to the first pack only; the rest stay loose', () => {
    const pack = (id: string, charms: string[]) => ({ id, charms }) as PackEntry;
    const { loose, sections } = packSections(CHARMS, [
      pack('empty', ['nothing']),
      pack('p1', ['lemon', 'star']),
      pack('p2', ['star', 'clover']),
    ]);
    assert.deepEqual(ids(loose), ['eye', 'pebble', 'own-hi']);
    assert.deepEqual(
      sections.map((s) => [s.pack.id, ids(s.charms)]),
      [
        ['p1', ['star', 'lemon']],
        ['p2', ['clover']],
      ],
    );
  });

  test("a pack's members follow the pack's order and skip unlisted ids", () => {
    const pack = { id: 'p', charms: ['pebble', 'gone', 'star'] } as PackEntry;
    assert.deepEqual(ids(packMembers(pack, CHARMS)), ['pebble', 'star']);
  });
});

describe('tile paging', () => {
  test('a grid of 150 shows 60, then 120, then all 150', () => {
    let paging = startPaging(150);
    const shown = [paging.shown];
    for (let i = 0; i < 3; i++) {
      paging = showMore(paging);
      shown.push(paging.shown);
    }
    assert.deepEqual(shown, [60, 120, 150, 150]);
  });

  test('a change in the number of charms starts again at 60', () => {
    const grown = showMore(startPaging(150));
    assert.equal(followTotal(grown, 150), grown);
    assert.deepEqual(followTotal(grown, 149), { total: 149, shown: 60 });
    assert.deepEqual(followTotal(grown, 12), { total: 12, shown: 12 });
  });

  test('placeholder name bars', () => {
    assert.deepEqual([0, 1, 2, 3, 11].map(placeholderWidth), [50, 67, 84, 66, 62]);
  });
});

class MemoryStore implements KeyValueStore {
  values = new Map<string, string>();
  writes = 0;
  constructor(
    initial: Record<string, string> = {},
    private readonly failing: { read?: boolean; write?: boolean } = {},
  ) {
    for (const [key, value] of Object.entries(initial)) this.values.set(key, value);
  }
  getItem(key: string): string | null {
    if (this.failing.read) throw new Error('denied');
    return this.values.get(key) ?? null;
  }
  setItem(key: string, value: string): void {
    if (this.failing.write) throw new Error('full');
    this.writes++;
    this.values.set(key, value);
  }
}

describe('seen charms', () => {
  const photo = charm('own-cat', { category: 'photo' });
  const loaded = [...CHARMS, photo];

  test('a first run takes every charm as seen', () => {
    const store = new MemoryStore();
    const seen = new SeenCharms(store);
    assert.deepEqual(seen.newIds(loaded), []);
    seen.loaded(loaded);
    assert.deepEqual(JSON.parse(store.values.get(SEEN_CHARMS_KEY)!), ids(loaded));
    assert.deepEqual(seen.newIds([...loaded, charm('fresh')]), ['fresh']);
  });

  test('charms added later are new, own and photo charms never', () => {
    const store = new MemoryStore({ [SEEN_CHARMS_KEY]: JSON.stringify(['star', 'eye']) });
    const seen = new SeenCharms(store);
    seen.loaded(loaded);
    assert.deepEqual(seen.newIds(loaded), ['clover', 'lemon', 'pebble']);
    seen.mark(loaded, ['lemon']);
    assert.deepEqual(seen.newIds(loaded), ['clover', 'pebble']);
    seen.mark(loaded);
    assert.deepEqual(seen.newIds(loaded), []);
    assert.deepEqual(JSON.parse(store.values.get(SEEN_CHARMS_KEY)!), ['star', 'eye', 'lemon', 'clover', 'pebble']);
  });

  test('marking an id twice stores it once', () => {
    const store = new MemoryStore({ [SEEN_CHARMS_KEY]: '["star"]' });
    const seen = new SeenCharms(store);
    seen.mark(loaded, ['eye', 'eye', 'star']);
    assert.deepEqual(JSON.parse(store.values.get(SEEN_CHARMS_KEY)!), ['star', 'eye']);
  });

  const broken: [string, Record<string, string>][] = [
    ['not JSON', { [SEEN_CHARMS_KEY]: '[star' }],
    ['not a list', { [SEEN_CHARMS_KEY]: '{"star":1}' }],
  ];
  for (const [name, initial] of broken) {
    test(`a record that is ${name} counts as no record and is replaced`, () => {
      const store = new MemoryStore(initial);
      const seen = new SeenCharms(store);
      seen.loaded(loaded);
      assert.deepEqual(seen.newIds(loaded), []);
      assert.deepEqual(JSON.parse(store.values.get(SEEN_CHARMS_KEY)!), ids(loaded));
    });
  }

  test('an unreadable storage leaves no record: nothing is new, nothing is written', () => {
    const store = new MemoryStore({}, { read: true });
    const seen = new SeenCharms(store);
    seen.loaded(CHARMS);
    assert.deepEqual(seen.newIds([...CHARMS, charm('fresh')]), []);
    assert.equal(store.writes, 0);
  });

  test('an unwritable storage keeps the record unsaved for this window', () => {
    const seen = new SeenCharms(new MemoryStore({}, { write: true }));
    seen.loaded(CHARMS);
    assert.deepEqual(seen.newIds([...CHARMS, charm('fresh')]), ['fresh']);
  });
});

describe('seen prompt styles', () => {
  test('only styles marked new and not seen count', () => {
    const prompts = [
      { id: 'a', title: 'A', isNew: true },
      { id: 'b', title: 'B', isNew: false },
      { id: 'c', title: 'C', isNew: true },
    ];
    assert.deepEqual(newPromptIds(prompts, ['c']), ['a']);
    assert.deepEqual(newPromptIds(null, []), []);
  });

  test('the record keeps its newest 1000 ids', () => {
    const record = Array.from({ length: 999 }, (_, i) => `p${i}`);
    const next = seenPromptsAfter(record, ['p5', 'x', 'y']);
    assert.equal(next.length, 1000);
    assert.equal(next[0], 'p1');
    assert.deepEqual(next.slice(-2), ['x', 'y']);
  });
});

describe('news bell and strip', () => {
  const cases: [number, string, string][] = [
    [0, '0', 'News'],
    [1, '1', 'News · 1 new'],
    [9, '9', 'News · 9 new'],
    [12, '9+', 'News · 12 new'],
  ];
  for (const [unread, badge, label] of cases) {
    test(`${unread} unread: badge ${badge}, label ${label}`, () => {
      assert.equal(badgeText(unread), badge);
      assert.equal(bellLabel(unread), label);
    });
  }

  test('age lines', () => {
    assert.deepEqual([0, 1, 2, 30].map(ageText), ['Today', 'Yesterday', '2 days ago', '30 days ago']);
  });

  test('marking read touches only the given items', () => {
    const item = (id: string, read: boolean) => ({ id, read }) as NewsItem;
    const after = markedRead([item('a', false), item('b', false), item('c', true)], ['a', 'c']);
    assert.deepEqual(
      after.map((i) => [i.id, i.read]),
      [
        ['a', true],
        ['b', false],
        ['c', true],
      ],
    );
  });

  test('the strip wraps around', () => {
    assert.deepEqual([nextBanner(0, 3), nextBanner(2, 3), nextBanner(0, 1), nextBanner(0, 0)], [1, 0, 0, 0]);
  });

  test('the check toast names new charms and new styles, or says there are none', () => {
    assert.equal(checkResultText(['Owl', 'Kite'], []), 'New: Owl, Kite');
    assert.equal(
      checkResultText(['Owl'], ['Watercolour']),
      'New: Owl New styles in Create with AI: Watercolour.',
    );
    assert.equal(checkResultText([], []), 'No new charms. You have them all.');
  });
});

describe('reply readers', () => {
  test('charm entries of the wrong shape are left out or take empty values', () => {
    const charms = readCharms([
      { id: 'ok', name: 'Ok', categoryOrder: -2147483648, selected: true, country: 'IN' },
      { id: '', name: 'no id' },
      { name: 'missing id' },
      'text',
      { id: 'odd', name: 7, favorite: 'yes', categoryOrder: 'first', country: '' },
    ]);
    assert.deepEqual(ids(charms), ['ok', 'odd']);
    assert.equal(charms[0]!.categoryOrder, -2147483648);
    assert.equal(charms[0]!.country, 'IN');
    assert.deepEqual(
      [charms[1]!.name, charms[1]!.favorite, charms[1]!.categoryOrder, charms[1]!.country],
      ['', false, 2147483647, null],
    );
    assert.deepEqual(readCharms({ not: 'a list' }), []);
  });

  test('packs keep only text ids and well-formed time rows', () => {
    const [pack] = readPacks([
      { id: 'p', name: 'P', charms: ['a', 3, 'b'], endsAt: 100, times: [{ charm: 'a', at: '08:00' }, { charm: 'b' }] },
    ]);
    assert.deepEqual(pack!.charms, ['a', 'b']);
    assert.equal(pack!.totalCharms, 2);
    assert.deepEqual(pack!.times, [{ charm: 'a', at: '08:00' }]);
  });

  test('banners of an unknown kind are left out; an unknown target acts as none', () => {
    const banners = readBanners([
      { id: 'a', kind: 'charms', title: 'A', target: 'somewhere', button: 'Go' },
      { id: 'b', kind: 'poster', title: 'B', target: 'none' },
    ]);
    assert.deepEqual(
      banners.map((b) => [b.id, b.target]),
      [['a', 'none']],
    );
  });

  test('news keeps the update item and banner kinds', () => {
    const news = readNews([
      { id: 'update-1.0.0', kind: 'update', target: 'update', title: 'U' },
      { id: 'x', kind: 'charms', target: 'pack', targetId: 'p', ageDays: 2, read: true },
      { id: 'y', kind: 'other' },
    ]);
    assert.deepEqual(
      news.map((n) => [n.id, n.kind, n.target, n.read]),
      [
        ['update-1.0.0', 'update', 'update', false],
        ['x', 'charms', 'pack', true],
      ],
    );
  });
});
