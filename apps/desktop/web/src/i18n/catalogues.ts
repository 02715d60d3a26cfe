// The same four catalogue files that the executable embeds.
import en from '../../../../../components/swaylet-core/data/i18n/en.json';
import hi from '../../../../../components/swaylet-core/data/i18n/hi.json';
import ms from '../../../../../components/swaylet-core/data/i18n/ms.json';
import ta from '../../../../../components/swaylet-core/data/i18n/ta.json';

export type Catalogue = Readonly<Record<string, string>>;

export const LANGUAGES = ['en', 'ta', 'hi', 'ms'] as const;
export type Language = (typeof LANGUAGES)[number];

export const CATALOGUES: Readonly<Record<Language, Catalogue>> = { en, ta, hi, ms };
