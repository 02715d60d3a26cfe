// The banner strip at the top of the gallery: up to three news banners that
// take turns while the pointer is elsewhere.
import { useEffect, useState } from 'preact/hooks';

import { galleryBanners, hideBanner } from '../app/commands';
import { readBanners } from '../app/replies';
import type { BannerTarget, GalleryBanner } from '../app/types';
import { ICONS } from '../frame/icons';
import { t } from '../i18n/i18n';
import { BANNER_TURN_MS, nextBanner } from './news';

// Banners closed since the page loaded; they stay away until the next load.
const closedThisLoad = new Set<string>();

export function BannerStrip(props: {
  // Changes whenever the gallery's charm list is reloaded.
  reloadKey: unknown;
  onOpen: (target: BannerTarget, targetId: string) => void;
}) {
  const [banners, setBanners] = useState<GalleryBanner[]>([]);
  const [index, setIndex] = useState(0);
  const [hovered, setHovered] = useState(false);

  useEffect(() => {
    let alive = true;
    galleryBanners().then(
      (reply) => {
        if (!alive) return;
        setBanners(readBanners(reply).filter((banner) => !closedThisLoad.has(banner.id)));
        setIndex(0);
      },
      () => alive && setBanners([]),
    );
    return () => {
      alive = false;
    };
  }, [props.reloadKey]);

  const total = banners.length;
  useEffect(() => {
    if (total < 2 || hovered) return undefined;
    const timer = setInterval(() => setIndex((at) => nextBanner(at, total)), BANNER_TURN_MS);
    return () => clearInterval(timer);
  }, [total, hovered, index]);

  if (total === 0) return null;
  const at = Math.min(index, total - 1);
  const banner = banners[at]!;

  const close = () => {
    closedThisLoad.add(banner.id);
    hideBanner(banner.id).catch(() => {});
    setBanners((previous) => previous.filter((entry) => entry.id !== banner.id));
    setIndex(0);
  };

  return (
    <section
      class="banners"
      aria-label={t('banner.label')}
      onMouseEnter={() => setHovered(true)}
      onMouseLeave={() => setHovered(false)}
    >
      <div class={`banner banner--${banner.kind}`} key={banner.id} data-banner={banner.id}>
        {banner.pictures.length > 0 ? (
          <div class="banner__pics" aria-hidden="true">
            {banner.pictures.map((picture, i) => (
              <img key={i} src={picture} alt="" draggable={false} />
            ))}
          </div>
        ) : null}
        <div class="banner__words">
          <span class="banner__tag">{t(`banner.kind.${banner.kind}`)}</span>
          <span class="banner__title">{banner.title}</span>
          {banner.text !== '' ? <span class="banner__text">{banner.text}</span> : null}
        </div>
        {banner.target !== 'none' && banner.button !== '' ? (
          <button
            type="button"
            class="banner__button"
            onClick={() => props.onOpen(banner.target, banner.targetId)}
          >
            {banner.button}
          </button>
        ) : null}
        <button type="button" class="banner__hide" aria-label={t('banner.hide')} title={t('banner.hide')} onClick={close}>
          {ICONS.close!()}
        </button>
      </div>
      {total > 1 ? (
        <div class="banners__dots">
          {banners.map((entry, i) => (
            <button
              type="button"
              key={entry.id}
              class={i === at ? 'is-on' : undefined}
              aria-label={t('banner.show', { n: i + 1, total })}
              aria-current={i === at ? 'true' : undefined}
              onClick={() => setIndex(i)}
            />
          ))}
        </div>
      ) : null}
    </section>
  );
}
