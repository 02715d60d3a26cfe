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

// The charm timer's status as the frame and the packs page read it; null
// while no charm timer is set.
export interface RotationStatus {
  pack?: string | null;
  paused: boolean;
  [key: string]: unknown;
}

export interface CharmEntry {
  id: string;
  [key: string]: unknown;
}
