// The release notes that "What's new" shows after an update, newest first.
// Each note may name a feature key; such a note shows only while it is on.
import type { Language } from '../i18n/catalogues';

export interface ReleaseNotes {
  version: string;
  features?: (string | null)[];
  notes: Partial<Record<Language, string[]>>;
}

export const RELEASE_NOTES: readonly ReleaseNotes[] = [];

export function notesFor(
  version: string,
  language: Language,
  isOn: (key: string) => boolean,
  all: readonly ReleaseNotes[] = RELEASE_NOTES,
): string[] {
  const entry = all.find((candidate) => candidate.version === version);
  if (!entry) return [];
  const own = entry.notes[language];
  const notes = own && own.length > 0 ? own : (entry.notes.en ?? []);
  return notes.filter((_, index) => {
    const key = entry.features?.[index];
    return key === undefined || key === null || isOn(key);
  });
}
