// A grid of charm tiles that grows by a page each time its end scrolls into view.
import { useEffect, useRef, useState } from 'preact/hooks';

import type { CharmEntry } from '../app/types';
import { ICONS } from '../frame/icons';
import { t } from '../i18n/i18n';
import type { TileActions } from './actions';
import { followTotal, type Paging, placeholderWidth, PLACEHOLDER_TILES, showMore, startPaging } from './logic';

export function TileGrid(props: { charms: readonly CharmEntry[]; actions: TileActions }) {
  const { charms, actions } = props;
  const [paging, setPaging] = useState<Paging>(() => startPaging(charms.length));
  const current = followTotal(paging, charms.length);
  useEffect(() => {
    if (current !== paging) setPaging(current);
  }, [charms.length]);
  const marker = useRef<HTMLDivElement>(null);

  // A fresh observer after every growth reports at once whether the end is
  // still in view, so a tall window keeps filling.
  useEffect(() => {
    const element = marker.current;
    if (!element || current.shown >= current.total || typeof IntersectionObserver === 'undefined') {
      return undefined;
    }
    const observer = new IntersectionObserver((records) => {
      if (records.some((record) => record.isIntersecting)) {
        observer.disconnect();
        setPaging((previous) => showMore(followTotal(previous, charms.length)));
      }
    });
    observer.observe(element);
    return () => observer.disconnect();
  }, [current.shown, current.total]);

  return (
    <>
      <ul class="tiles">
        {charms.slice(0, current.shown).map((charm) => (
          <Tile key={charm.id} charm={charm} actions={actions} />
        ))}
      </ul>
      {current.shown < current.total ? <div class="tiles__more" ref={marker} aria-hidden="true" /> : null}
    </>
  );
}

export function CharmPicture(props: { charm: CharmEntry; class?: string }) {
  const { charm } = props;
  if (charm.image === '') {
    return <span class={`${props.class ?? ''} charm-pic charm-pic--none`} aria-hidden="true" />;
  }
  return (
    <img
      class={`${props.class ?? ''} charm-pic`}
      src={charm.image}
      alt=""
      loading="lazy"
      draggable={false}
    />
  );
}

function Tile(props: { charm: CharmEntry; actions: TileActions }) {
  const { charm, actions } = props;
  const swing = charm.selected && actions.justHung === charm.id;
  const heart = t(charm.favorite ? 'gallery.unfavorite' : 'gallery.favorite', { name: charm.name });
  return (
    <li class={`tile${charm.selected ? ' is-selected' : ''}`} data-charm={charm.id}>
      <button
        type="button"
        class="tile__hang"
        aria-label={t(charm.selected ? 'gallery.hangingNowAction' : 'gallery.hangAction', { name: charm.name })}
        aria-pressed={charm.selected}
        title={charm.description}
        onClick={() => actions.hang(charm)}
      >
        <span class={`tile__art${swing ? ' swing' : ''}`}>
          <CharmPicture charm={charm} class="tile__img" />
        </span>
        {charm.selected ? <span class="tile__check">{ICONS.check!()}</span> : null}
        <span class="tile__name">{charm.name}</span>
        <span class="tile__meta">{charm.selected ? t('gallery.hangingNow') : charm.origin}</span>
      </button>
      <button
        type="button"
        class={`tile__heart${charm.favorite ? ' is-on' : ''}`}
        aria-pressed={charm.favorite}
        aria-label={heart}
        title={heart}
        onClick={() => actions.toggleFavorite(charm)}
      >
        {ICONS.heart!()}
      </button>
    </li>
  );
}

// What the grid shows while the charms load.
export function BusyGrid() {
  return (
    <ul class="tiles tiles--busy" aria-busy="true" aria-label={t('gallery.loading')}>
      {Array.from({ length: PLACEHOLDER_TILES }, (_, i) => (
        <li key={i} class="tile tile--placeholder" aria-hidden="true">
          <span class="tile__art" />
          <span class="tile__bar" style={{ width: `${placeholderWidth(i)}%` }} />
        </li>
      ))}
    </ul>
  );
}
