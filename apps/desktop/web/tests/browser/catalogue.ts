// A small catalogue for the gallery's browser tests: charms in three
// catalogue categories, own and photo charms, one without a category, packs
// and the day's banners and news.
import type { Catalogue, FixtureCharm } from './harness';

// A charm picture: a coloured drop on a ring, drawn as SVG.
export function picture(colour: string, mark = ''): string {
  const svg =
    `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 64 64">` +
    `<circle cx="32" cy="8" r="5" fill="none" stroke="#9a8f6a" stroke-width="3"/>` +
    `<path d="M32 13c12 12 20 21 20 31a20 20 0 0 1-40 0c0-10 8-19 20-31z" fill="${colour}"/>` +
    `<circle cx="25" cy="38" r="5" fill="#fff" opacity=".35"/>` +
    (mark ? `<text x="32" y="52" font-size="16" text-anchor="middle" fill="#fff" font-family="sans-serif">${mark}</text>` : '') +
    `</svg>`;
  return `data:image/svg+xml;base64,${Buffer.from(svg).toString('base64')}`;
}

export const LUCK_CATEGORY = { category: 'luck', categoryName: 'Luck', categoryOrder: 1 };
export const PHOTO_CATEGORY = { category: 'photo', categoryName: 'My photo charms', categoryOrder: -2147483647 };
const LUCK = LUCK_CATEGORY;
const PROTECTION = { category: 'protection', categoryName: 'Protection', categoryOrder: 2 };
const DEVOTIONAL = { category: 'devotional', categoryName: 'Devotional', categoryOrder: 3 };

// In "list_charms" order: later entries are newer.
export const CHARMS: FixtureCharm[] = [
  { id: 'lucky-star', name: 'Lucky star', origin: 'Built in', description: 'A star for good days.', ...LUCK, image: picture('#f0a818', '★') },
  { id: 'clover', name: 'Four-leaf clover', origin: 'Ireland', description: 'Rare and lucky.', ...LUCK, image: picture('#2f9e58'), country: 'IE' },
  { id: 'horseshoe', name: 'Horseshoe', origin: 'Old farms', description: 'Hung points up.', ...LUCK, image: picture('#8a6d3b') },
  { id: 'nazar', name: 'Evil eye', origin: 'Starlit bazaars', description: 'Keeps envy away.', story: 'Glass beads like this one hang over doors and cradles.', ...PROTECTION, image: picture('#1f5bb5', '◉'), country: 'TR' },
  { id: 'lemon-chilli', name: 'Lemon and chillies', origin: 'Shop doors', description: 'Bitter for bad luck.', ...PROTECTION, image: picture('#d8c31c'), country: 'IN' },
  { id: 'diya', name: 'Diya', origin: 'Festival of lights', description: 'A small clay lamp.', ...DEVOTIONAL, image: picture('#e07a1f', '✹'), country: 'IN' },
  { id: 'bell', name: 'Temple bell', origin: 'Hill temples', description: 'Rings at dawn.', ...DEVOTIONAL, image: picture('#b8860b') },
  { id: 'pebble', name: 'Smooth pebble', origin: 'A quiet river', description: 'Just a nice stone.', image: picture('#7d7a8c') },
  { id: 'own-hello', name: 'Hello there', origin: 'My sayings', category: 'own', categoryName: 'My sayings', categoryOrder: -2147483648, image: picture('#c2418a', '“') },
  { id: 'own-cat', name: 'My cat', origin: 'My photo', ...PHOTO_CATEGORY, image: picture('#5b4de0') },
];

export const PACKS = [
  { id: 'festival', name: 'Festival lights', description: 'Lamps and bells for the season.', charms: ['diya', 'bell'], seasonal: true, endsAt: Date.UTC(2031, 0, 31, 12) / 1000 },
  { id: 'starter', name: 'Starter pack', description: 'The first charms everyone gets.', charms: ['clover', 'horseshoe', 'pebble'], free: true },
  { id: 'guard', name: 'Guardians', description: 'Charms that watch over you.', charms: ['nazar'], canRotate: false },
];

export const BANNERS = [
  {
    id: 'festival-2030',
    kind: 'charms',
    title: 'Festival lights are here',
    text: 'Two new charms for the season of lamps.',
    button: 'See the pack',
    target: 'pack',
    targetId: 'festival',
    pictures: [picture('#e07a1f', '✹'), picture('#b8860b')],
    daysLeft: 12,
  },
  {
    id: 'buddy-owl',
    kind: 'buddy',
    title: 'Meet Hoot, the desk owl',
    text: 'A new desk buddy to remind you of water and breaks.',
    button: 'Say hello',
    target: 'character',
    targetId: 'hoot',
    pictures: [],
    daysLeft: 3,
  },
];

export const NEWS = [
  { id: 'update-0.2.0', kind: 'update', title: 'Swaylet 0.2.0 is ready', text: 'Faster gallery.', target: 'update', targetId: '', daysLeft: 0, ageDays: 0, read: false },
  { id: 'festival-2030', kind: 'charms', title: 'Festival lights are here', text: 'Two new charms for the season of lamps.', target: 'pack', targetId: 'festival', daysLeft: 12, ageDays: 1, read: false },
  { id: 'buddy-owl', kind: 'buddy', title: 'Meet Hoot, the desk owl', text: '', target: 'character', targetId: 'hoot', daysLeft: 3, ageDays: 4, read: true },
];

export function catalogue(extra: Partial<Catalogue> = {}): Catalogue {
  return { charms: CHARMS, packs: PACKS, selected: 'nazar', favorites: ['clover'], country: 'IN', ...extra };
}

// Charm fixtures c-000 … c-(n-1), all without a category.
export function manyCharms(n: number): FixtureCharm[] {
  return Array.from({ length: n }, (_, i) => {
    const id = `c-${String(i).padStart(3, '0')}`;
    return { id, name: `Charm ${id}`, origin: 'Test shelf', image: picture(`hsl(${(i * 37) % 360} 60% 50%)`) };
  });
}
