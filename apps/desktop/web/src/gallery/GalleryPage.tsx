// The gallery page: every listable charm, searchable and filterable, grouped
// by category and pack.
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';

import type { BannerTarget, CharmEntry, NewsItem, PackEntry } from '../app/types';
import { useFrame } from '../frame/context';
import { ICONS } from '../frame/icons';
import { plural, t } from '../i18n/i18n';
import { type TileActions, useTileActions } from './actions';
import { BannerStrip } from './BannerStrip';
import {
  categoriesOf,
  type CharmGroup,
  DEFAULT_FILTERS,
  emptyTextKey,
  type GalleryFilters,
  groupCharms,
  offersHome,
  openGroup,
  OTHER_GROUP,
  packSections,
  searchTerm,
  type ShowFilter,
  type SortOrder,
  visibleCharms,
} from './logic';
import { NewsBell } from './NewsBell';
import { PackDialog } from './PackDialog';
import { PageHeader } from './PageHeader';
import { BusyGrid, CharmPicture, TileGrid } from './TileGrid';

function countryName(code: string): string {
  try {
    return new Intl.DisplayNames(['en'], { type: 'region' }).of(code) ?? code;
  } catch {
    return code;
  }
}

export function GalleryPage() {
  const frame = useFrame();
  const { data } = frame;
  const [filters, setFilters] = useState<GalleryFilters>(DEFAULT_FILTERS);
  const [dialogPack, setDialogPack] = useState<string | null>(null);
  const actions = useTileActions({ marksSeen: true });

  useEffect(() => {
    if (frame.takeFavoritesRequest()) setFilters((f) => ({ ...f, category: 'all', show: 'favorites' }));
  }, [frame.favoritesRequest]);

  const change = (patch: Partial<GalleryFilters>) => setFilters((f) => ({ ...f, ...patch }));

  // Banners and news name packs and charms by id; only listed ones open.
  const openTarget = (target: BannerTarget | NewsItem['target'], id: string) => {
    if (target === 'pack') {
      if (data.packs.some((pack) => pack.id === id)) setDialogPack(id);
    } else if (target === 'charm') {
      const charm = data.charms?.find((entry) => entry.id === id);
      if (charm) actions.hang(charm);
    } else if (target === 'character') {
      frame.goTo('buddy');
    }
  };

  const charms = data.charms;
  const newIds = frame.newCharmIds;
  const country = data.region.country;
  const categories = useMemo(() => categoriesOf(charms ?? []), [charms]);
  const list = useMemo(
    () => visibleCharms(charms ?? [], filters, new Set(newIds), country),
    [charms, filters, newIds, country],
  );
  const pack = dialogPack === null ? undefined : data.packs.find((entry) => entry.id === dialogPack);

  return (
    <section class="page page--gallery" data-page="gallery">
      <PageHeader
        title={t('nav.gallery')}
        subtitle={t('gallery.subtitle')}
        bell={<NewsBell reloadKey={charms} onOpen={openTarget} />}
      />
      <Tools filters={filters} change={change} categories={categories} newCount={newIds.length}
        offerHome={offersHome(charms ?? [], country, filters.show)} country={country}
        onMarkSeen={() => frame.markSeen()} />
      <BannerStrip reloadKey={charms} onOpen={openTarget} />
      <Body
        charms={charms}
        error={data.error}
        list={list}
        filters={filters}
        groups={filters.category === 'all' && categories.length > 0 ? groupCharms(list, categories) : null}
        packs={data.packs}
        actions={actions}
        onSeePack={setDialogPack}
      />
      {pack ? <PackDialog pack={pack} charms={charms ?? []} onClose={() => setDialogPack(null)} /> : null}
    </section>
  );
}

function Tools(props: {
  filters: GalleryFilters;
  change: (patch: Partial<GalleryFilters>) => void;
  categories: { id: string; name: string }[];
  newCount: number;
  offerHome: boolean;
  country: string;
  onMarkSeen: () => void;
}) {
  const { filters, change } = props;
  return (
    <div class="gallery-tools">
      <label class="search">
        {ICONS.search!()}
        <input
          type="search"
          value={filters.search}
          placeholder={t('gallery.search')}
          aria-label={t('gallery.search')}
          onInput={(event) => change({ search: (event.currentTarget as HTMLInputElement).value })}
        />
      </label>
      {props.categories.length > 0 ? (
        <FilterSelect
          label={t('gallery.category')}
          value={filters.category}
          options={[['all', t('gallery.allCategories')], ...props.categories.map((c): [string, string] => [c.id, c.name])]}
          onChange={(category) => change({ category })}
        />
      ) : null}
      <FilterSelect<ShowFilter>
        label={t('gallery.show')}
        value={filters.show}
        options={[
          ['all', t('filter.all')],
          ['new', t('filter.new') + (props.newCount > 0 ? ` (${props.newCount})` : '')],
          ['favorites', t('filter.favorites')],
          ...(props.offerHome
            ? [['home', t('region.fromCountry', { country: countryName(props.country) })] as [ShowFilter, string]]
            : []),
        ]}
        onChange={(show) => change({ show })}
      />
      <FilterSelect<SortOrder>
        label={t('gallery.sortBy')}
        value={filters.sort}
        options={[
          ['newest', t('sort.newest')],
          ['name', t('sort.name')],
        ]}
        onChange={(sort) => change({ sort })}
      />
      {filters.show === 'new' && props.newCount > 0 ? (
        <button type="button" class="btn" onClick={props.onMarkSeen}>
          {t('new.markSeen')}
        </button>
      ) : null}
    </div>
  );
}

export function FilterSelect<T extends string>(props: {
  label: string;
  value: T;
  options: [T, string][];
  onChange: (value: T) => void;
}) {
  return (
    <label class="select">
      <span class="select__label">{props.label}</span>
      <select
        aria-label={props.label}
        value={props.value}
        onChange={(event) => props.onChange((event.currentTarget as HTMLSelectElement).value as T)}
      >
        {props.options.map(([value, text]) => (
          <option key={value} value={value}>
            {text}
          </option>
        ))}
      </select>
    </label>
  );
}

interface ListingProps {
  list: CharmEntry[];
  filters: GalleryFilters;
  groups: CharmGroup[] | null;
  packs: PackEntry[];
  actions: TileActions;
  onSeePack: (id: string) => void;
}

function Body(props: ListingProps & { charms: CharmEntry[] | null; error: string | null }) {
  // A failed reload keeps the list that was shown before it.
  const failure =
    props.error !== null ? (
      <p class="notice-inline notice-inline--error" role="alert">
        {t('gallery.loadFailed', { error: props.error })}
      </p>
    ) : null;
  if (props.charms === null) return failure ?? <BusyGrid />;
  return (
    <>
      {failure}
      <Listing {...props} />
    </>
  );
}

function Listing(props: ListingProps) {
  if (props.list.length === 0) return <p class="gallery-empty">{t(emptyTextKey(props.filters))}</p>;
  if (!props.groups) return <TileGrid charms={props.list} actions={props.actions} />;
  return (
    <Groups
      groups={props.groups}
      searching={searchTerm(props.filters.search) !== ''}
      packs={props.packs}
      actions={props.actions}
      onSeePack={props.onSeePack}
    />
  );
}

function Groups(props: {
  groups: CharmGroup[];
  searching: boolean;
  packs: PackEntry[];
  actions: TileActions;
  onSeePack: (id: string) => void;
}) {
  const [chosen, setChosen] = useState<string | null>(null);
  const open = openGroup(props.groups, chosen);
  const heads = useRef(new Map<string, HTMLElement>());
  const scrollTo = useRef<string | null>(null);

  useEffect(() => {
    const key = scrollTo.current;
    scrollTo.current = null;
    if (key !== null) heads.current.get(key)?.scrollIntoView({ behavior: 'smooth', block: 'start' });
  }, [chosen]);

  const toggle = (key: string) => {
    if (key === open) {
      setChosen(null);
    } else {
      scrollTo.current = key;
      setChosen(key);
    }
  };

  return (
    <div class="groups">
      {props.groups.map((group) => {
        const isOpen = props.searching || group.key === open;
        const name = group.key === OTHER_GROUP ? t('category.other') : group.name;
        return (
          <section
            key={group.key}
            class={isOpen ? 'group is-open' : 'group'}
            data-group={group.key}
            ref={(element) => {
              if (element) heads.current.set(group.key, element);
              else heads.current.delete(group.key);
            }}
          >
            <button
              type="button"
              class="group__head"
              aria-expanded={isOpen}
              disabled={props.searching}
              onClick={() => toggle(group.key)}
            >
              <span class="group__chevron">{ICONS.chevron!()}</span>
              <span class="group__name">{name}</span>
              <span class="group__count">{group.charms.length}</span>
              {isOpen ? null : (
                <span class="group__peek" aria-hidden="true">
                  {group.charms.slice(0, 5).map((charm) => (
                    <CharmPicture key={charm.id} charm={charm} />
                  ))}
                </span>
              )}
            </button>
            {isOpen ? (
              <GroupBody charms={group.charms} packs={props.packs} actions={props.actions} onSeePack={props.onSeePack} />
            ) : null}
          </section>
        );
      })}
    </div>
  );
}

function GroupBody(props: {
  charms: CharmEntry[];
  packs: PackEntry[];
  actions: TileActions;
  onSeePack: (id: string) => void;
}) {
  const { loose, sections } = packSections(props.charms, props.packs);
  return (
    <div class="group__body">
      {loose.length > 0 ? <TileGrid charms={loose} actions={props.actions} /> : null}
      {sections.map(({ pack, charms }) => (
        <div key={pack.id} class="pack-section" data-pack={pack.id}>
          <div class="pack-section__head">
            <span class="pack-section__icon">{ICONS.packs!()}</span>
            <span class="pack-section__name">{pack.name}</span>
            {pack.free ? <span class="tag tag--free">{t('packs.free')}</span> : null}
            <span class="pack-section__count">{plural('unlock.packCharms', pack.charms.length)}</span>
            <button type="button" class="link pack-section__see" onClick={() => props.onSeePack(pack.id)}>
              {t('packs.view')}
            </button>
          </div>
          <TileGrid charms={charms} actions={props.actions} />
        </div>
      ))}
    </div>
  );
}
