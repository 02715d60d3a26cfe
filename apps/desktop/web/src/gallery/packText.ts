// Texts of a pack shared by the packs page, a pack's page and the pack dialog.
import type { PackEntry } from '../app/types';
import { formatDate, plural, t } from '../i18n/i18n';

export function charmCountText(count: number): string {
  return plural('unlock.packCharms', count);
}

// "Available until {date}" for a seasonal pack with an end, else null.
export function untilText(pack: PackEntry): string | null {
  if (!pack.seasonal || pack.endsAt === null) return null;
  const date = formatDate(new Date(pack.endsAt * 1000), { day: 'numeric', month: 'long' });
  return t('unlock.until', { date });
}
