// The create page: choose a style, copy its prompt into an AI assistant,
// upload the picture it made, and save it as a photo charm; then hang,
// share, edit or delete the user's photo charms.
import './create.css';

import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';

import { useAnswers } from '../app/answers';
import { charmPromptImage, deleteOwnCharm, hangCharm, makePhotoCharm, openAiSite } from '../app/commands';
import { errorText } from '../app/bridge';
import type { CharmEntry, PromptStyle } from '../app/types';
import { useFrame } from '../frame/context';
import { FilterSelect } from '../gallery/GalleryPage';
import { PageHeader } from '../gallery/PageHeader';
import { currentLanguage, plural, t } from '../i18n/i18n';
import { ShareMaker } from '../share/ShareMaker';
import { CordPointControls, CordPointPicture } from './CordPoint';
import { EditPhotoCharmDialog } from './EditPhotoCharmDialog';
import {
  CHARM_COLOUR,
  INITIAL_FILTERS,
  INITIAL_OPTIONS,
  NAME_LIMIT,
  type OptionValues,
  PAGE_STEP,
  SampleRequests,
  type Side,
  type StyleFilters,
  type StyleSort,
  type Tab,
  type View,
  cardSide,
  charmOptions,
  cutToCharacters,
  keptValid,
  knownEffect,
  knownSound,
  listedStyles,
  photoCharms,
  sampleKey,
  shownStyles,
  tabForKey,
} from './logic';
import { ACCEPT_ATTRIBUTE, acceptPicture, preparePicture } from './picture';
import { PhotoOptionFields } from './PhotoOptionFields';
import type { CordPoint } from './pixels';

type Samples = Record<string, string>;

function scrollPageTop(element: Element | null) {
  element?.scrollIntoView({ block: 'start' });
}

// The prompt onto the clipboard inside the click; where the clipboard
// interface is missing, through a selected text box and the copy command.
function copyText(text: string): Promise<void> {
  const clipboard = navigator.clipboard as Clipboard | undefined;
  if (typeof clipboard?.writeText === 'function') return clipboard.writeText(text);
  const box = document.createElement('textarea');
  box.value = text;
  box.setAttribute('readonly', '');
  box.style.position = 'fixed';
  box.style.opacity = '0';
  document.body.appendChild(box);
  box.select();
  let copied = false;
  try {
    copied = document.execCommand('copy');
  } catch {
    copied = false;
  }
  box.remove();
  return copied ? Promise.resolve() : Promise.reject(new Error('copy refused'));
}

export function CreatePage() {
  const frame = useFrame();
  const { data, notify, reloadData } = frame;
  const styles = data.prompts;
  const shelves = data.promptCategories;

  const [view, setView] = useState<View>('pick');
  const [chosen, setChosen] = useState<string | null>(null);
  const [filters, setFilters] = useState<StyleFilters>(INITIAL_FILTERS);
  const [visible, setVisible] = useState(PAGE_STEP);
  const [samples, setSamples] = useState<Samples>({});
  const requests = useRef(new SampleRequests());
  const [busy, setBusy] = useState(false);
  const [share, setShare] = useState<{ charm: CharmEntry; opener: HTMLElement | null } | null>(null);
  const [edit, setEdit] = useState<{ charm: CharmEntry; opener: HTMLElement | null } | null>(null);
  const [options, setOptions] = useState<OptionValues>(INITIAL_OPTIONS);
  const root = useRef<HTMLElement>(null);
  const alive = useRef(true);
  useEffect(
    () => () => {
      alive.current = false;
    },
    [],
  );

  // A file dropped anywhere but the drop area must not open in the view.
  useEffect(() => {
    const refuse = (event: DragEvent) => event.preventDefault();
    window.addEventListener('dragover', refuse);
    window.addEventListener('drop', refuse);
    return () => {
      window.removeEventListener('dragover', refuse);
      window.removeEventListener('drop', refuse);
    };
  }, []);

  const askSample = (style: PromptStyle, side: Side) => {
    if (!requests.current.take(style, side)) return;
    charmPromptImage(style.id, side).then(
      (url) => {
        if (alive.current && typeof url === 'string') setSamples((all) => ({ ...all, [sampleKey(style.id, side)]: url }));
      },
      () => requests.current.failed(style.id, side),
    );
  };

  // Kept valid when the styles arrive again.
  useEffect(() => {
    if (!styles) return;
    const kept = keptValid({ view, chosen, category: filters.category }, styles, shelves);
    if (kept.chosen !== chosen) setChosen(kept.chosen);
    if (kept.view !== view) setView(kept.view);
    if (kept.category !== filters.category) setFilters((now) => ({ ...now, category: kept.category }));
  }, [styles, shelves]);

  const style = styles?.find((entry) => entry.id === chosen) ?? null;

  const choose = (entry: PromptStyle) => {
    setChosen(entry.id);
    askSample(entry, 'before');
    askSample(entry, 'after');
  };

  const [pictureKey, setPictureKey] = useState(0);
  const openMake = (entry: PromptStyle) => {
    choose(entry);
    setOptions((now) => ({ ...now, name: '', effect: knownEffect(entry.effect), sound: knownSound(entry.sound) }));
    setPictureKey((key) => key + 1);
    setView('make');
    scrollPageTop(root.current);
  };

  const mine = photoCharms(data.charms);

  // Both tab buttons are always there, so the focus moves with the key, not a
  // frame later: a key pressed straight after would go to the old tab.
  const changeTab = (tab: Tab) => {
    setView(tab);
    root.current?.querySelector<HTMLElement>(`[data-tab="${tab}"]`)?.focus();
  };

  const closeShare = () => {
    const opener = share?.opener;
    setShare(null);
    requestAnimationFrame(() => opener?.isConnected && opener.focus());
  };
  const closeEdit = (saved: boolean) => {
    const opener = edit?.opener;
    setEdit(null);
    requestAnimationFrame(() => opener?.isConnected && opener.focus());
    if (saved) {
      notify('info', t('create.updated'));
      reloadData();
    }
  };

  return (
    <section class="page page--create" data-page="create" ref={root}>
      <PageHeader title={t('create.title')} subtitle={t('create.subtitle')} />
      {view !== 'make' ? (
        <div class="create-tabs" role="tablist">
          {(['pick', 'mine'] as const).map((tab) => (
            <button
              key={tab}
              type="button"
              role="tab"
              data-tab={tab}
              class={view === tab ? 'create-tab is-active' : 'create-tab'}
              aria-selected={view === tab}
              tabIndex={view === tab ? 0 : -1}
              aria-label={tab === 'mine' ? `${t('create.mine')}, ${plural('create.mineCount', mine.length, { count: mine.length })}` : undefined}
              onClick={() => setView(tab)}
              onKeyDown={(event) => {
                const next = tabForKey(tab, event.key);
                if (next) {
                  event.preventDefault();
                  changeTab(next);
                }
              }}
            >
              {tab === 'pick' ? t('create.tabStyles') : t('create.mine')}
              {tab === 'mine' ? <span class="create-tab__count">{mine.length}</span> : null}
            </button>
          ))}
        </div>
      ) : null}
      {view === 'pick' ? (
        <PickView
          styles={styles}
          shelves={shelves}
          filters={filters}
          visible={visible}
          chosen={style}
          samples={samples}
          onFilters={(patch) => {
            setFilters((now) => ({ ...now, ...patch }));
            setVisible(PAGE_STEP);
          }}
          onMore={() => setVisible((count) => count + PAGE_STEP)}
          onSeen={(entry) => {
            const side = cardSide(entry);
            if (side) askSample(entry, side);
          }}
          onChoose={choose}
          onOpen={openMake}
        />
      ) : null}
      {view === 'make' && style ? (
        <MakeView
          key={pictureKey}
          style={style}
          samples={samples}
          busy={busy}
          options={options}
          onOptions={setOptions}
          onBack={() => {
            setView('pick');
            scrollPageTop(root.current);
          }}
          onSave={(png, attach) => {
            setBusy(true);
            makePhotoCharm(png, charmOptions(options, CHARM_COLOUR, attach, null)).then(
              () => {
                if (!alive.current) return;
                setBusy(false);
                notify('info', t('create.made'));
                setOptions((now) => ({ ...now, name: '' }));
                reloadData();
                setView('pick');
                scrollPageTop(root.current);
              },
              (error: unknown) => {
                if (!alive.current) return;
                setBusy(false);
                notify('error', errorText(error));
              },
            );
          }}
        />
      ) : null}
      {view === 'mine' ? (
        <MineView
          charms={mine}
          busy={busy}
          setBusy={setBusy}
          onShare={(charm, opener) => setShare({ charm, opener })}
          onEdit={(charm, opener) => setEdit({ charm, opener })}
        />
      ) : null}
      {share ? <ShareMaker name={share.charm.name} image={share.charm.image} onClose={closeShare} /> : null}
      {edit ? <EditPhotoCharmDialog charm={edit.charm} onClose={closeEdit} /> : null}
    </section>
  );
}

// ---- the style list -----------------------------------------------------------

function PickView(props: {
  styles: PromptStyle[] | null;
  shelves: { id: string; name: string }[];
  filters: StyleFilters;
  visible: number;
  chosen: PromptStyle | null;
  samples: Samples;
  onFilters: (patch: Partial<StyleFilters>) => void;
  onMore: () => void;
  onSeen: (style: PromptStyle) => void;
  onChoose: (style: PromptStyle) => void;
  onOpen: (style: PromptStyle) => void;
}) {
  const { styles, filters } = props;
  const listed = useMemo(
    () => listedStyles(styles ?? [], filters, currentLanguage()),
    [styles, filters],
  );
  if (styles === null) return <p class="create-empty">{t('gallery.loading')}</p>;
  if (styles.length === 0) return <p class="create-empty">{t('create.noPrompts')}</p>;
  const { cards, more } = shownStyles(listed, props.visible);
  const anyNew = styles.some((entry) => entry.isNew);

  return (
    <div class="create-pick">
      <div class="gallery-tools">
        <label class="search">
          <input
            type="search"
            value={filters.search}
            placeholder={t('create.search')}
            aria-label={t('create.search')}
            onInput={(event) => props.onFilters({ search: (event.currentTarget as HTMLInputElement).value })}
          />
        </label>
        {props.shelves.length > 0 ? (
          <FilterSelect
            label={t('gallery.category')}
            value={filters.category}
            options={[['all', t('gallery.allCategories')], ...props.shelves.map((s): [string, string] => [s.id, s.name])]}
            onChange={(category) => props.onFilters({ category })}
          />
        ) : null}
        {anyNew ? (
          <FilterSelect<'all' | 'new'>
            label={t('gallery.show')}
            value={filters.show}
            options={[
              ['all', t('filter.all')],
              ['new', t('filter.new')],
            ]}
            onChange={(show) => props.onFilters({ show })}
          />
        ) : null}
        <FilterSelect<StyleSort>
          label={t('gallery.sortBy')}
          value={filters.sort}
          options={[
            ['featured', t('create.sort.featured')],
            ['newest', t('sort.newest')],
            ['name', t('sort.name')],
          ]}
          onChange={(sort) => props.onFilters({ sort })}
        />
      </div>
      <div class="create-step">
        <h2>{t('create.step1')}</h2>
        <p class="create-step__status" role="status">
          {props.chosen ? t('create.chosen', { name: props.chosen.title }) : t('create.pickFirst')}
        </p>
        <button
          type="button"
          class="btn btn--primary"
          disabled={!props.chosen}
          onClick={() => props.chosen && props.onOpen(props.chosen)}
        >
          {t('create.makeIt')}
        </button>
      </div>
      {listed.length === 0 ? (
        <p class="create-empty">{t('create.noMatch')}</p>
      ) : (
        <div class="style-grid">
          {cards.map((entry) => (
            <StyleCard
              key={entry.id}
              style={entry}
              chosen={props.chosen?.id === entry.id}
              picture={
                props.samples[sampleKey(entry.id, 'after')] ?? props.samples[sampleKey(entry.id, 'before')] ?? null
              }
              onSeen={props.onSeen}
              onChoose={props.onChoose}
              onOpen={props.onOpen}
            />
          ))}
        </div>
      )}
      {more > 0 ? (
        <button type="button" class="btn create-more" onClick={props.onMore}>
          {t('create.showMore', { count: more })}
        </button>
      ) : null}
    </div>
  );
}

function scrollingBox(element: HTMLElement): HTMLElement | null {
  for (let box = element.parentElement; box; box = box.parentElement) {
    if (/(auto|scroll)/.test(getComputedStyle(box).overflowY)) return box;
  }
  return null;
}

export function StyleCard(props: {
  style: PromptStyle;
  chosen: boolean;
  picture: string | null;
  onSeen: (style: PromptStyle) => void;
  onChoose: (style: PromptStyle) => void;
  onOpen: (style: PromptStyle) => void;
}) {
  const { style } = props;
  const button = useRef<HTMLButtonElement>(null);
  const seen = useRef(props.onSeen);
  seen.current = props.onSeen;

  // Asks for its picture once it comes within 200 px of the visible area.
  useEffect(() => {
    const element = button.current;
    if (!element) return;
    if (typeof IntersectionObserver === 'undefined') {
      seen.current(style);
      return;
    }
    // The margin counts from the scrolling box the card sits in.
    const observer = new IntersectionObserver(
      (entries) => {
        if (entries.some((entry) => entry.isIntersecting)) seen.current(style);
      },
      { root: scrollingBox(element), rootMargin: '200px' },
    );
    observer.observe(element);
    return () => observer.disconnect();
  }, [style]);

  const name = style.isNew ? `${style.title} (${t('create.new')})` : style.title;
  return (
    <button
      type="button"
      ref={button}
      class={props.chosen ? 'style-card is-chosen' : 'style-card'}
      aria-pressed={props.chosen}
      aria-label={name}
      data-style={style.id}
      onClick={() => props.onChoose(style)}
      onDblClick={() => props.onOpen(style)}
      onKeyDown={(event) => {
        if (event.key === 'Enter' && props.chosen) {
          event.preventDefault();
          props.onOpen(style);
        }
      }}
    >
      {props.picture ? (
        <img class="style-card__picture" src={props.picture} alt="" />
      ) : (
        <span class="style-card__picture style-card__picture--waiting" aria-hidden="true" />
      )}
      {style.isNew ? <span class="style-card__new">{t('create.new')}</span> : null}
      <span class="style-card__title">{style.title}</span>
    </button>
  );
}

// ---- making a charm ---------------------------------------------------------------

function MakeView(props: {
  style: PromptStyle;
  samples: Samples;
  busy: boolean;
  options: OptionValues;
  onOptions: (options: OptionValues) => void;
  onBack: () => void;
  onSave: (png: string, attach: CordPoint) => void;
}) {
  const { style, busy, options } = props;
  const { notify, dismiss } = useFrame();
  const [copied, setCopied] = useState(false);
  const [picture, setPicture] = useState<HTMLImageElement | null>(null);
  const [remove, setRemove] = useState(true);
  const [strength, setStrength] = useState(40);
  const [despill, setDespill] = useState(true);
  const [point, setPoint] = useState<CordPoint | null>(null);
  const [dragging, setDragging] = useState(false);
  const fileField = useRef<HTMLInputElement>(null);
  const editor = useRef<HTMLDivElement>(null);
  const optionsNow = useRef(options);
  optionsNow.current = options;
  // The last file chosen wins, however long an earlier one takes to load;
  // its refusal is taken back once a picture loads.
  const answers = useAnswers();
  const refusal = useRef<number | null>(null);
  useEffect(
    () => () => {
      if (refusal.current !== null) dismiss(refusal.current);
    },
    [],
  );

  const prepared = useMemo(
    () => (picture ? preparePicture(picture, { strength, remove, despill }) : null),
    [picture, strength, remove, despill],
  );

  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(false), 2500);
    return () => clearTimeout(timer);
  }, [copied]);

  const load = (file: File | undefined) => {
    if (!file) return;
    const asked = answers.ask('picture');
    acceptPicture(file).then((accepted) => {
      if (!asked.latest) return;
      if (!accepted.ok) {
        refusal.current = notify('error', t(accepted.reason === 'too-big' ? 'create.tooBig' : 'create.notImage'));
        return;
      }
      if (refusal.current !== null) dismiss(refusal.current);
      refusal.current = null;
      setPicture(accepted.image);
      setPoint(null);
      setRemove(true);
      setStrength(40);
      setDespill(true);
      const now = optionsNow.current;
      if (now.name.trim() === '') props.onOptions({ ...now, name: cutToCharacters(style.title, NAME_LIMIT) });
      setTimeout(() => editor.current?.scrollIntoView({ behavior: 'smooth', block: 'start' }), 50);
    });
  };

  const resetFile = () => {
    if (fileField.current) fileField.current.value = '';
  };

  const save = () => {
    if (!prepared) return;
    if (options.name.trim() === '') {
      notify('error', t('create.nameFirst'));
      return;
    }
    props.onSave(prepared.png, point ?? prepared.attach);
  };

  const before = props.samples[sampleKey(style.id, 'before')];
  const after = props.samples[sampleKey(style.id, 'after')];

  return (
    <div class="create-make">
      <div class="create-make__head">
        <button type="button" class="link" onClick={props.onBack}>
          {'← '}
          {t('create.allStyles')}
        </button>
        <h2 class="create-make__title">{style.title}</h2>
      </div>
      <div class="create-samples">
        <figure>
          {before ? <img src={before} alt="" /> : <span class="create-samples__waiting" aria-hidden="true" />}
          <figcaption>{t('create.before')}</figcaption>
        </figure>
        <span class="create-samples__arrow" aria-hidden="true">
          →
        </span>
        <figure>
          {after ? <img src={after} alt="" /> : <span class="create-samples__waiting" aria-hidden="true" />}
          <figcaption>{t('create.after')}</figcaption>
        </figure>
      </div>

      <section class="create-stage">
        <h3>
          <span class="create-stage__number">1</span> {t('create.step2')}
        </h3>
        <textarea
          class="create-prompt"
          readOnly
          rows={6}
          value={style.prompt}
          aria-label={t('create.step2')}
          onFocus={(event) => (event.currentTarget as HTMLTextAreaElement).select()}
        />
        <div class="create-stage__buttons">
          <button
            type="button"
            class="btn btn--primary"
            onClick={() =>
              copyText(style.prompt).then(
                () => setCopied(true),
                () => notify('error', t('create.copyFailed')),
              )
            }
          >
            {copied ? t('create.copied') : t('create.copy')}
          </button>
          {(['chatgpt', 'gemini'] as const).map((site) => (
            <button
              key={site}
              type="button"
              class="btn"
              onClick={() => openAiSite(site).catch((error: unknown) => notify('error', errorText(error)))}
            >
              {t(site === 'chatgpt' ? 'create.openChatgpt' : 'create.openGemini')}
            </button>
          ))}
        </div>
        <ol class="create-how">
          <li>{t('create.how1')}</li>
          <li>{t('create.how2')}</li>
          <li>{t('create.how3')}</li>
        </ol>
      </section>

      <section class="create-stage">
        <h3>
          <span class="create-stage__number">2</span> {t('create.step3')}
        </h3>
        <div
          class={dragging ? 'create-drop is-over' : 'create-drop'}
          onDragOver={(event) => {
            event.preventDefault();
            setDragging(true);
          }}
          onDragLeave={() => setDragging(false)}
          onDrop={(event) => {
            event.preventDefault();
            setDragging(false);
            load(event.dataTransfer?.files?.[0]);
          }}
        >
          <button type="button" class="btn btn--primary" disabled={busy} onClick={() => fileField.current?.click()}>
            {t('create.upload')}
          </button>
          <input
            ref={fileField}
            type="file"
            accept={ACCEPT_ATTRIBUTE}
            class="create-drop__field"
            tabIndex={-1}
            aria-hidden="true"
            onChange={(event) => load((event.currentTarget as HTMLInputElement).files?.[0])}
          />
          <p class="create-drop__hint">{t('create.dropHint')}</p>
        </div>
      </section>

      {picture ? (
        <section class="create-stage create-editor" ref={editor}>
          <div class="create-editor__preview">
            {prepared ? (
              <CordPointPicture
                src={prepared.png}
                alt={t('create.preview')}
                chosen={point}
                automatic={prepared.attach}
                onChange={setPoint}
              />
            ) : (
              <p class="create-editor__nothing" role="alert">
                {t('create.nothingLeft')}
              </p>
            )}
          </div>
          <div class="create-editor__controls">
            <h3>
              <span class="create-stage__number">3</span> {t('create.step4')}
            </h3>
            <label class="create-check">
              <input
                type="checkbox"
                checked={remove}
                onChange={(event) => {
                  setRemove((event.currentTarget as HTMLInputElement).checked);
                  setPoint(null);
                }}
              />
              {t('create.removeBg')}
            </label>
            {remove ? (
              <label class="create-slider">
                <span>{t('create.strength')}</span>
                <input
                  type="range"
                  min={0}
                  max={100}
                  value={strength}
                  onInput={(event) => setStrength(Number((event.currentTarget as HTMLInputElement).value))}
                />
              </label>
            ) : null}
            {remove && prepared?.screen ? (
              <>
                <label class="create-check" title={t('create.despillHint')}>
                  <input
                    type="checkbox"
                    checked={despill}
                    onChange={(event) => setDespill((event.currentTarget as HTMLInputElement).checked)}
                  />
                  {t('create.despill')}
                </label>
                <p class="create-hint">{t('create.despillHint')}</p>
              </>
            ) : null}
            {prepared?.busyBackground ? <p class="create-warning">{t('create.busyBackground')}</p> : null}
            {prepared ? <CordPointControls chosen={point} automatic={prepared.attach} onChange={setPoint} /> : null}
            <PhotoOptionFields value={options} prefix="make" onChange={props.onOptions} />
            <div class="create-stage__buttons">
              <button type="button" class="btn btn--primary" disabled={busy || !prepared} onClick={save}>
                {t('create.save')}
              </button>
              <button
                type="button"
                class="btn"
                disabled={busy}
                onClick={() => {
                  setPicture(null);
                  resetFile();
                }}
              >
                {t('create.startOver')}
              </button>
            </div>
            <p class="create-private">{t('create.private')}</p>
          </div>
        </section>
      ) : null}
    </div>
  );
}

// ---- the user's photo charms ----------------------------------------------------------

function MineView(props: {
  charms: CharmEntry[];
  busy: boolean;
  setBusy: (busy: boolean) => void;
  onShare: (charm: CharmEntry, opener: HTMLElement | null) => void;
  onEdit: (charm: CharmEntry, opener: HTMLElement | null) => void;
}) {
  const { notify, reloadData } = useFrame();
  const [confirming, setConfirming] = useState<string | null>(null);
  const { busy, setBusy } = props;
  if (props.charms.length === 0) return <p class="create-empty">{t('create.mineEmpty')}</p>;

  const hang = (charm: CharmEntry) =>
    hangCharm(charm.id).then(reloadData, (error: unknown) => notify('error', errorText(error)));
  const remove = (charm: CharmEntry) => {
    setBusy(true);
    deleteOwnCharm(charm.id).then(
      () => {
        setBusy(false);
        setConfirming(null);
        notify('info', t('create.deleted'));
        reloadData();
      },
      (error: unknown) => {
        setBusy(false);
        setConfirming(null);
        notify('error', errorText(error));
      },
    );
  };

  return (
    <ul class="mine-list">
      {props.charms.map((charm) => (
        <li key={charm.id} class={charm.selected ? 'mine-row is-hanging' : 'mine-row'} data-charm={charm.id}>
          <img class="mine-row__picture" src={charm.image} alt="" />
          <span class="mine-row__name">{charm.name}</span>
          <span class="mine-row__actions">
            {charm.selected ? (
              <span class="tag">{t('sayings.hanging')}</span>
            ) : (
              <button
                type="button"
                class="btn"
                disabled={busy}
                aria-label={t('create.hangNamed', { name: charm.name })}
                onClick={() => hang(charm)}
              >
                {t('sayings.hang')}
              </button>
            )}
            <button
              type="button"
              class="btn"
              disabled={busy}
              aria-label={t('create.shareNamed', { name: charm.name })}
              onClick={(event) => props.onShare(charm, event.currentTarget as HTMLElement)}
            >
              {t('create.share')}
            </button>
            <button
              type="button"
              class="btn"
              disabled={busy}
              aria-label={t('create.editNamed', { name: charm.name })}
              onClick={(event) => props.onEdit(charm, event.currentTarget as HTMLElement)}
            >
              {t('create.edit')}
            </button>
            {confirming === charm.id ? (
              <>
                <ConfirmDelete name={charm.name} disabled={busy} onConfirm={() => remove(charm)} />
                <button type="button" class="btn" disabled={busy} onClick={() => setConfirming(null)}>
                  {t('sayings.cancel')}
                </button>
              </>
            ) : (
              <button
                type="button"
                class="btn"
                disabled={busy}
                aria-label={t('create.deleteNamed', { name: charm.name })}
                onClick={() => setConfirming(charm.id)}
              >
                {t('sayings.delete')}
              </button>
            )}
          </span>
        </li>
      ))}
    </ul>
  );
}

// The question's yes, focused as it appears (not a frame later, so an Enter
// pressed straight after the Delete click answers it).
function ConfirmDelete(props: { name: string; disabled: boolean; onConfirm: () => void }) {
  const button = useRef<HTMLButtonElement>(null);
  useLayoutEffect(() => button.current?.focus(), []);
  return (
    <button
      type="button"
      class="btn btn--danger"
      ref={button}
      disabled={props.disabled}
      aria-label={t('create.confirmDeleteNamed', { name: props.name })}
      onClick={props.onConfirm}
    >
      {t('sayings.confirmDelete')}
    </button>
  );
}
