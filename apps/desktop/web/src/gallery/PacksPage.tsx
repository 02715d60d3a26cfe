// The packs page: one card per pack, and a page per pack with its charms.
import type { CharmEntry, PackEntry, RotationStatus } from '../app/types';
import { useFrame } from '../frame/context';
import { ICONS } from '../frame/icons';
import { t } from '../i18n/i18n';
import { PackTimerBox } from '../timer/PackTimerBox';
import { useTileActions } from './actions';
import { packMembers } from './logic';
import { charmCountText, untilText } from './packText';
import { PageHeader } from './PageHeader';
import { CharmPicture, TileGrid } from './TileGrid';

export function PacksPage() {
  const frame = useFrame();
  const { data } = frame;
  const charms = data.charms ?? [];
  const opened = frame.openPack === null ? undefined : data.packs.find((pack) => pack.id === frame.openPack);
  if (opened) return <PackPage pack={opened} charms={charms} onBack={() => frame.setOpenPack(null)} />;
  return (
    <section class="page page--packs" data-page="packs">
      <PageHeader title={t('nav.packs')} subtitle={t('packs.subtitle')} />
      {data.packs.length === 0 ? (
        <p class="gallery-empty">{t('packs.empty')}</p>
      ) : (
        <ul class="pack-cards">
          {data.packs.map((pack) => (
            <li key={pack.id}>
              <PackCard
                pack={pack}
                members={packMembers(pack, charms)}
                rotation={data.rotation}
                onOpen={() => frame.setOpenPack(pack.id)}
              />
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

// Whether the charm timer takes its charms from this pack.
export function timerUsesPack(rotation: RotationStatus | null, pack: PackEntry): boolean {
  return rotation !== null && rotation.source === 'pack' && rotation.pack === pack.id;
}

function PackBadges(props: { pack: PackEntry }) {
  return (
    <>
      {props.pack.seasonal ? <span class="tag tag--limited">{t('unlock.limited')}</span> : null}
      {props.pack.free ? <span class="tag tag--free">{t('packs.free')}</span> : null}
    </>
  );
}

function PackCard(props: {
  pack: PackEntry;
  members: CharmEntry[];
  rotation: RotationStatus | null;
  onOpen: () => void;
}) {
  const { pack, members, rotation } = props;
  const until = pack.free ? null : untilText(pack);
  const paused = rotation?.paused === true;
  return (
    <button type="button" class="pack-card" data-pack={pack.id} onClick={props.onOpen}>
      <span class="pack-card__pics" aria-hidden="true">
        {members.slice(0, 4).map((charm) => (
          <CharmPicture key={charm.id} charm={charm} />
        ))}
      </span>
      <span class="pack-card__words">
        <span class="pack-card__name">
          <span class="pack-card__title">{pack.name}</span>
          <PackBadges pack={pack} />
        </span>
        {timerUsesPack(rotation, pack) ? (
          <span class={paused ? 'pack-card__timer is-paused' : 'pack-card__timer'}>
            {ICONS.timer!()}
            {t(paused ? 'rotate.paused' : 'rotate.active')}
          </span>
        ) : null}
        <span class="pack-card__meta">
          {charmCountText(members.length)}
          {until ? ` · ${until}` : ''}
        </span>
      </span>
    </button>
  );
}

function PackPage(props: { pack: PackEntry; charms: CharmEntry[]; onBack: () => void }) {
  const { pack } = props;
  const frame = useFrame();
  const actions = useTileActions({ marksSeen: false });
  const members = packMembers(pack, props.charms);
  return (
    <section class="page page--packs page--pack" data-page="packs" data-pack={pack.id}>
      <PageHeader title={pack.name} subtitle={pack.description} />
      <div class="gallery-tools pack-tools">
        <button type="button" class="link" onClick={props.onBack}>
          {`← ${t('packs.back')}`}
        </button>
        <span class="pack-tools__count">{charmCountText(members.length)}</span>
        <PackBadges pack={pack} />
      </div>
      {/* The charm timer's own card for this pack, for packs it can take turns with. */}
      {pack.canRotate && frame.isOn('timer') ? (
        <div class="pack-timer" data-slot="pack-timer" data-pack={pack.id}>
          <PackTimerBox pack={pack} charms={props.charms} />
        </div>
      ) : null}
      <TileGrid charms={members} actions={actions} />
    </section>
  );
}
