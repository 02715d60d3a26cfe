// Text lookup by key, following the same rules as the native catalogues:
// the current language's text, else English, else the key itself.
import { CATALOGUES, type Catalogue, LANGUAGES, type Language } from './catalogues';

export type Values = Record<string, string | number>;

let current: Language = 'en';
let catalogues: Readonly<Record<Language, Catalogue>> = CATALOGUES;

export function isLanguage(code: unknown): code is Language {
  return typeof code === 'string' && (LANGUAGES as readonly string[]).includes(code);
}

export function currentLanguage(): Language {
  return current;
}

// Anything but one of the four catalogue codes keeps the language as it is.
export function setLanguage(code: unknown): void {
  if (isLanguage(code)) current = code;
}

// Tests swap in small catalogues; `undefined` restores the real ones.
export function useCataloguesForTesting(replacement?: Record<Language, Catalogue>): void {
  catalogues = replacement ?? CATALOGUES;
  current = 'en';
}

function lookup(key: string): string {
  const own = catalogues[current][key];
  if (own) return own;
  const english = catalogues.en[key];
  if (english) return english;
  return key;
}

function fill(text: string, values: Values | undefined): string {
  if (!values) return text;
  let result = text;
  for (const [name, value] of Object.entries(values)) {
    result = result.split(`{${name}}`).join(String(value));
  }
  return result;
}

export function t(key: string, values?: Values): string {
  return fill(lookup(key), values);
}

export function plural(base: string, count: number, values?: Values): string {
  return t(count === 1 ? `${base}_one` : `${base}_other`, { count, ...values });
}

export function formatDate(date: Date, options?: Intl.DateTimeFormatOptions): string {
  try {
    return date.toLocaleDateString(current, options);
  } catch {
    return date.toLocaleDateString(undefined, options);
  }
}
