// The news bell in the gallery's header: today's banners and the update item.
import { useEffect, useRef, useState } from 'preact/hooks';

import { markNewsRead, newsItems, openUpdatePage } from '../app/commands';
import { readNews } from '../app/replies';
import type { NewsItem } from '../app/types';
import { ICONS } from '../frame/icons';
import { t } from '../i18n/i18n';
import { useDismiss } from './dismiss';
import { ageText, badgeText, bellLabel, ITEM_ICONS, itemTooltip, markedRead, unreadCount } from './news';

export function NewsBell(props: {
  // Changes whenever the gallery's charm list is reloaded.
  reloadKey: unknown;
  onOpen: (target: NewsItem['target'], targetId: string) => void;
}) {
  const [items, setItems] = useState<NewsItem[]>([]);
  const [open, setOpen] = useState(false);
  const bell = useRef<HTMLDivElement>(null);
  useDismiss(open, [bell], () => setOpen(false));

  useEffect(() => {
    let alive = true;
    newsItems().then(
      (reply) => alive && setItems(readNews(reply)),
      () => alive && setItems([]),
    );
    return () => {
      alive = false;
    };
  }, [props.reloadKey]);

  const markRead = (ids: string[]) => {
    if (ids.length === 0) return;
    markNewsRead(ids).catch(() => {});
    setItems((previous) => markedRead(previous, ids));
  };

  const choose = (item: NewsItem) => {
    markRead([item.id]);
    setOpen(false);
    if (item.target === 'update') openUpdatePage().catch(() => {});
    else if (item.target !== 'none') props.onOpen(item.target, item.targetId);
  };

  const unread = unreadCount(items);
  return (
    <div class="news" ref={bell}>
      <button
        type="button"
        class="news__bell"
        aria-label={bellLabel(unread)}
        title={t('news.bell')}
        aria-expanded={open}
        aria-haspopup="dialog"
        onClick={() => setOpen(!open)}
      >
        {ICONS.bell!()}
        {unread > 0 ? (
          <span class="news__badge" aria-hidden="true">
            {badgeText(unread)}
          </span>
        ) : null}
      </button>
      {open ? (
        <div class="news__panel" role="dialog" aria-label={t('news.title')}>
          <div class="news__head">
            <span class="news__title">{t('news.title')}</span>
            {unread > 0 ? (
              <button
                type="button"
                class="link news__mark"
                onClick={() => markRead(items.filter((item) => !item.read).map((item) => item.id))}
              >
                {t('news.markRead')}
              </button>
            ) : null}
          </div>
          {items.length === 0 ? (
            <p class="news__empty">{t('news.empty')}</p>
          ) : (
            <ul class="news__list">
              {items.map((item) => (
                <li key={item.id}>
                  <button
                    type="button"
                    class={item.read ? 'news__item' : 'news__item is-new'}
                    title={itemTooltip(item)}
                    onClick={() => choose(item)}
                  >
                    <span class={`news__icon news__icon--${item.kind}`} aria-hidden="true">
                      {ITEM_ICONS[item.kind]}
                    </span>
                    <span class="news__words">
                      <strong class="news__item-title">{item.title}</strong>
                      {item.text !== '' ? <span class="news__text">{item.text}</span> : null}
                      <span class="news__age">{ageText(item.ageDays)}</span>
                    </span>
                    {item.read ? null : (
                      <span class="news__dot" role="img" aria-label={t('news.unread', { n: 1 })} />
                    )}
                  </button>
                </li>
              ))}
            </ul>
          )}
        </div>
      ) : null}
    </div>
  );
}
