// Rules of the news bell and the banner strip.
import type { NewsItem } from '../app/types';
import { t } from '../i18n/i18n';

export const BANNER_TURN_MS = 6000;

export function unreadCount(items: readonly NewsItem[]): number {
  return items.filter((item) => !item.read).length;
}

export function badgeText(unread: number): string {
  return unread > 9 ? '9+' : String(unread);
}

export function bellLabel(unread: number): string {
  return unread > 0 ? `${t('news.bell')} · ${t('news.unread', { n: unread })}` : t('news.bell');
}

export function ageText(ageDays: number): string {
  if (ageDays <= 0) return t('news.today');
  if (ageDays === 1) return t('news.yesterday');
  return t('news.daysAgo', { n: ageDays });
}

export function itemTooltip(item: NewsItem): string {
  return item.text === '' ? item.title : `${item.title}\n${item.text}`;
}

export const ITEM_ICONS: Readonly<Record<NewsItem['kind'], string>> = {
  charms: '✦',
  buddy: '☺',
  update: '↓',
};

export function markedRead(items: readonly NewsItem[], ids: readonly string[]): NewsItem[] {
  const marking = new Set(ids);
  return items.map((item) => (marking.has(item.id) && !item.read ? { ...item, read: true } : item));
}

// The banner shown after the one at `index` when the strip moves on.
export function nextBanner(index: number, total: number): number {
  return total === 0 ? 0 : (index + 1) % total;
}
