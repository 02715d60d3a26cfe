// Shapes of the application's replies that the views read. Replies of
// commands whose views are not here yet stay `unknown` until they arrive.

export type MotionPreference = 'system' | 'reduced' | 'full';

export const SHORTCUT_ACTIONS = [
  'toggleCharm',
  'performRitual',
  'nextCharm',
  'previousCharm',
  'addReminder',
  'clockAlarm',
] as const;
export type ShortcutAction = (typeof SHORTCUT_ACTIONS)[number];
export type Shortcuts = Record<ShortcutAction, string>;

export interface Preferences {
  breeze: number;
  mouseAir: boolean;
  motion: MotionPreference;
  muted: boolean;
  volume: number;
  shortcuts: Shortcuts;
  launchAtLogin: boolean;
  autoUpdate: boolean;
  newCharmAlerts: boolean;
  shareInstallInfo: boolean;
  language: string;
  sizeScale: number;
  cordScale: number;
  opacity: number;
  alwaysOnTop: boolean;
  hideInFullScreen: boolean;
  hideFromCapture: boolean;
  stepAside: boolean;
  stepAsideTipShown: boolean;
  bannerCloses: Record<string, number>;
  newsRead: string[];
  newsNotified: string[];
  newsNotifiedDay: number;
  luckyDay: number;
  clockChime: boolean;
  clockAlarmOn: boolean;
  clockAlarmAt: string;
  clockTipShown: boolean;
}

export type UpdateStatus =
  | { state: 'notConfigured' | 'idle' | 'checking' | 'upToDate' | 'installing' }
  | { state: 'available'; version: string }
  | { state: 'failed'; message: string };

export type ShortcutError = 'duplicate' | 'invalid' | 'taken';

export interface SettingsSnapshot {
  preferences: Preferences;
  size: string;
  sizes: { key: string; label: string }[];
  systemReducedMotion: boolean;
  shortcutErrors: Partial<Record<ShortcutAction, ShortcutError | string>>;
  version: string;
  updateStatus: UpdateStatus;
  language: string;
  systemLanguage: string;
  languages: [string, string][];
}

export interface AboutInfo {
  name: string;
  version: string;
  publisher: string;
  links: [string, string][];
}

export interface FeaturesReply {
  on: Record<string, boolean>;
}

export const ROTATION_SOURCES = ['pack', 'favorites', 'allMine', 'photos'] as const;
export type RotationSource = (typeof ROTATION_SOURCES)[number];
export const ROTATION_EVERY = ['15m', '30m', '1h', '3h', 'daily', 'startup', 'times'] as const;
export type RotationEvery = (typeof ROTATION_EVERY)[number];

// The charm timer's status ("rotation_status"); null while no charm timer is set.
export interface RotationStatus {
  source: RotationSource;
  pack: string;
  // The pack's name, or the name of the source.
  packName: string;
  // The table in force: the timer's own, else its pack's.
  times: PackTime[];
  members: number;
  every: RotationEvery;
  shuffle: boolean;
  paused: boolean;
  // Unix seconds of the next planned change.
  nextChange: number | null;
}

// What "rotation_start" takes; "pack" only for the pack source.
export interface RotationRequest {
  source: RotationSource;
  pack?: string;
  every: RotationEvery;
  shuffle: boolean;
  times: PackTime[];
}

// One charm of "list_charms".
export interface CharmEntry {
  id: string;
  name: string;
  description: string;
  story: string;
  origin: string;
  category: string;
  categoryName: string;
  categoryOrder: number;
  selected: boolean;
  favorite: boolean;
  image: string;
  country: string | null;
}

// One emoji of "list_emoji".
export interface EmojiEntry {
  character: string;
  name: string;
  image: string;
  selected: boolean;
}

export interface PackTime {
  charm: string;
  at: string;
}

// One pack of "list_packs".
export interface PackEntry {
  id: string;
  name: string;
  description: string;
  charms: string[];
  totalCharms: number;
  endsAt: number | null;
  seasonal: boolean;
  free: boolean;
  canRotate: boolean;
  times: PackTime[];
}

export type BannerKind = 'charms' | 'buddy';
export type BannerTarget = 'pack' | 'charm' | 'character' | 'none';

// One banner of "gallery_banners".
export interface GalleryBanner {
  id: string;
  kind: BannerKind;
  title: string;
  text: string;
  button: string;
  target: BannerTarget;
  targetId: string;
  pictures: string[];
  daysLeft: number;
}

// One item of "news_items": a banner of today, or the update item.
export interface NewsItem {
  id: string;
  kind: BannerKind | 'update';
  title: string;
  text: string;
  target: BannerTarget | 'update';
  targetId: string;
  daysLeft: number;
  ageDays: number;
  read: boolean;
}

// The parts of a prompt style of "list_charm_prompts" that the main window reads.
// A style of "list_charm_prompts": the prompt to give an AI assistant, with
// the effect and sound a charm made from it starts with.
export interface PromptStyle {
  id: string;
  title: string;
  prompt: string;
  hasBefore: boolean;
  hasAfter: boolean;
  effect: string;
  sound: string;
  // The shelf's id, or null for a style on no shelf.
  category: string | null;
  isNew: boolean;
  addedAt: number;
}

export interface PromptShelf {
  id: string;
  name: string;
}

export interface CharmPromptsReply {
  prompts: PromptStyle[];
  categories: PromptShelf[];
}

export interface NewCharmsReply {
  newCharms: string[];
}
