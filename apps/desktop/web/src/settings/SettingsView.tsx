// The settings pages: one view, one tab per page. Every change sends the whole
// record; sliders wait until the hand rests, the rest saves at once.
import { useEffect, useRef, useState } from 'preact/hooks';

import { useAnswers } from '../app/answers';
import { getSettings, previewAppearance, resetSettings, updateSettings } from '../app/commands';
import { SettingsSaver } from '../app/saver';
import {
  type MotionPreference,
  type Preferences,
  type SettingsSnapshot,
  SHORTCUT_ACTIONS,
  type ShortcutAction,
} from '../app/types';
import { SETTINGS_PAGES, SETTINGS_TITLE_KEYS, type SettingsPage } from '../frame/pages';
import { t } from '../i18n/i18n';
import { Choice, Row, ShortcutRecorder, Slider, Switch, TimeField } from './controls';
import {
  breezeWordKey,
  currentPlatform,
  INSTANT_SAVE_DELAY_MS,
  isMacPlatform,
  motionReduced,
  percent,
  SLIDER_SAVE_DELAY_MS,
  SLIDERS,
  sizeLabel,
} from './logic';

// One for the window: it outlives the view that started a save.
export const settingsSaver = new SettingsSaver<Preferences, SettingsSnapshot>(updateSettings);

export interface SettingsViewProps {
  page: SettingsPage;
  onNavigate: (page: SettingsPage) => void;
  onOpenGallery: () => void;
  saver?: SettingsSaver<Preferences, SettingsSnapshot>;
  platform?: string;
}

type Change = (patch: Partial<Preferences>, delayMs: number) => void;

export function SettingsView(props: SettingsViewProps) {
  const saver = props.saver ?? settingsSaver;
  const mac = isMacPlatform(props.platform ?? currentPlatform());
  const [snapshot, setSnapshotState] = useState<SettingsSnapshot | null>(null);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const latest = useRef<SettingsSnapshot | null>(null);
  // A reply to an older record must not undo what the user changed after it
  // was sent.
  const answers = useAnswers();

  const show = (next: SettingsSnapshot) => {
    latest.current = next;
    setSnapshotState(next);
  };

  useEffect(() => {
    const asked = answers.ask('load');
    saver
      .flush()
      .then(() => getSettings())
      .then(
        (reply) => {
          if (asked.latest) show(reply);
        },
        (failure: string) => {
          if (asked.latest) setLoadError(t('settings.loadFailed', { error: failure }));
        },
      );
  }, []);

  const change: Change = (patch, delayMs) => {
    const current = latest.current;
    if (!current) return;
    const preferences = { ...current.preferences, ...patch };
    answers.changed();
    const asked = answers.ask('preferences');
    show({ ...current, preferences });
    saver.schedule(
      preferences,
      delayMs,
      (reply) => {
        if (!asked.current) return;
        show(reply);
        setError(null);
      },
      (failure) => {
        if (asked.latest) setError(t('settings.saveFailed', { error: failure }));
      },
    );
  };

  const reset = () => {
    // A change still waiting to be sent would undo part of the reset.
    saver.cancel();
    answers.changed();
    const asked = answers.ask('preferences');
    resetSettings().then(
      (reply) => {
        if (!asked.current) return;
        show(reply);
        setError(null);
      },
      (failure: string) => {
        if (asked.latest) setError(failure);
      },
    );
  };

  return (
    <section class="page settings" aria-labelledby="settings-title">
      <header class="page__head">
        <h1 class="page__title" id="settings-title">
          {t('settings.title')}
        </h1>
      </header>
      <div class="tabs settings__tabs" role="tablist" aria-label={t('settings.title')}>
        {SETTINGS_PAGES.map((tab) => (
          <button
            type="button"
            role="tab"
            key={tab}
            aria-selected={tab === props.page}
            class={tab === props.page ? 'tab tab--on' : 'tab'}
            onClick={() => {
              if (tab !== props.page) props.onNavigate(tab);
            }}
          >
            {t(SETTINGS_TITLE_KEYS[tab])}
          </button>
        ))}
      </div>
      {snapshot === null ? (
        <p class="loading">{loadError ?? t('settings.loading')}</p>
      ) : (
        <div class="settings__body" role="tabpanel" aria-label={t(SETTINGS_TITLE_KEYS[props.page])}>
          <Tab
            page={props.page}
            snapshot={snapshot}
            change={change}
            mac={mac}
            onOpenGallery={props.onOpenGallery}
          />
          <div class="page__status" role="status" aria-live="polite">
            {error ? <div class="notice notice--error page__error">{error}</div> : null}
          </div>
          <div class="page__foot">
            <button type="button" class="link small" onClick={reset}>
              {t('settings.reset')}
            </button>
          </div>
        </div>
      )}
    </section>
  );
}

interface TabProps {
  snapshot: SettingsSnapshot;
  change: Change;
  mac: boolean;
}

function Tab(props: TabProps & { page: SettingsPage; onOpenGallery: () => void }) {
  switch (props.page) {
    case 'appearance':
      return <AppearanceTab {...props} />;
    case 'behaviour':
      return <BehaviourTab {...props} />;
    case 'sound':
      return <SoundTab {...props} />;
    case 'shortcuts':
      return <ShortcutsTab {...props} />;
    case 'privacy':
      return <PrivacyTab {...props} />;
  }
}

function AppearanceTab({ snapshot, change, onOpenGallery }: TabProps & { onOpenGallery: () => void }) {
  const p = snapshot.preferences;
  const appearance = (patch: Partial<Pick<Preferences, 'sizeScale' | 'cordScale' | 'opacity'>>) => {
    const next = { sizeScale: p.sizeScale, cordScale: p.cordScale, opacity: p.opacity, ...patch };
    previewAppearance(next.sizeScale, next.cordScale, next.opacity).catch(() => {});
    change(patch, SLIDER_SAVE_DELAY_MS);
  };
  return (
    <div class="card">
      <Row id="settings-charm" label={t('settings.charm')}>
        <button type="button" class="btn" onClick={onOpenGallery}>
          {t('settings.openGallery')}
        </button>
      </Row>
      <Row id="settings-size" label={t('settings.size')}>
        <Slider
          labelledBy="settings-size"
          spec={SLIDERS.size}
          value={p.sizeScale}
          text={sizeLabel(p.sizeScale, snapshot.sizes)}
          onInput={(sizeScale) => appearance({ sizeScale })}
        />
      </Row>
      <Row id="settings-cord" label={t('settings.cord')}>
        <Slider
          labelledBy="settings-cord"
          spec={SLIDERS.cord}
          value={p.cordScale}
          text={t('settings.percent', { percent: percent(p.cordScale) })}
          onInput={(cordScale) => appearance({ cordScale })}
        />
      </Row>
      <Row id="settings-opacity" label={t('settings.opacity')}>
        <Slider
          labelledBy="settings-opacity"
          spec={SLIDERS.opacity}
          value={p.opacity}
          text={t('settings.percent', { percent: percent(p.opacity) })}
          onInput={(opacity) => appearance({ opacity })}
        />
      </Row>
    </div>
  );
}

function BehaviourTab({ snapshot, change, mac }: TabProps) {
  const p = snapshot.preferences;
  const reduced = motionReduced(p, snapshot.systemReducedMotion);
  const motionHint =
    p.motion === 'system'
      ? t(snapshot.systemReducedMotion ? 'settings.motionSystemReduced' : 'settings.motionSystemFull')
      : null;
  const now = (patch: Partial<Preferences>) => change(patch, INSTANT_SAVE_DELAY_MS);
  return (
    <>
      <div class="card">
        <Row
          id="settings-breeze"
          label={t('settings.breeze')}
          hint={reduced ? t('settings.breezePaused') : null}
        >
          <Slider
            labelledBy="settings-breeze"
            spec={SLIDERS.breeze}
            value={p.breeze}
            text={t(breezeWordKey(p.breeze))}
            disabled={reduced}
            onInput={(breeze) => change({ breeze }, SLIDER_SAVE_DELAY_MS)}
          />
        </Row>
        <Row id="settings-air" label={t('settings.air')}>
          <Switch labelledBy="settings-air" on={p.mouseAir} onChange={(mouseAir) => now({ mouseAir })} />
        </Row>
        <Row id="settings-motion" label={t('settings.motion')} hint={motionHint}>
          <Choice<MotionPreference>
            labelledBy="settings-motion"
            value={p.motion}
            options={[
              { value: 'system', label: t('settings.motionSystem') },
              { value: 'reduced', label: t('settings.motionReduced') },
              { value: 'full', label: t('settings.motionFull') },
            ]}
            onChange={(motion) => now({ motion })}
          />
        </Row>
      </div>

      <h2 class="card-title">{t('settings.onScreen')}</h2>
      <div class="card">
        <Row
          id="settings-layer"
          label={t('settings.layer')}
          hint={t(p.alwaysOnTop ? 'settings.layerOnTopHint' : 'settings.layerDesktopHint')}
        >
          <Choice<'top' | 'desktop'>
            labelledBy="settings-layer"
            value={p.alwaysOnTop ? 'top' : 'desktop'}
            options={[
              { value: 'top', label: t('settings.layerOnTop') },
              { value: 'desktop', label: t('settings.layerDesktop') },
            ]}
            onChange={(layer) => now({ alwaysOnTop: layer === 'top' })}
          />
        </Row>
        <Row
          id="settings-fullscreen"
          label={t('settings.hideInFullScreen')}
          hint={t(p.alwaysOnTop ? 'settings.hideInFullScreenHint' : 'settings.hideInFullScreenDesktop')}
        >
          <Switch
            labelledBy="settings-fullscreen"
            on={p.alwaysOnTop && p.hideInFullScreen}
            disabled={!p.alwaysOnTop}
            onChange={(hideInFullScreen) => now({ hideInFullScreen })}
          />
        </Row>
        <Row
          id="settings-step-aside"
          label={t('settings.stepAside')}
          hint={t('settings.stepAsideHint', { key: mac ? 'Cmd' : 'Ctrl' })}
        >
          <Switch
            labelledBy="settings-step-aside"
            on={p.stepAside}
            onChange={(stepAside) => now({ stepAside })}
          />
        </Row>
        {mac ? (
          // Only macOS can keep a window out of screen captures; elsewhere the
          // switch would promise something nothing honours.
          <Row
            id="settings-capture"
            label={t('settings.hideFromCapture')}
            hint={t('settings.hideFromCaptureHint')}
          >
            <Switch
              labelledBy="settings-capture"
              on={p.hideFromCapture}
              onChange={(hideFromCapture) => now({ hideFromCapture })}
            />
          </Row>
        ) : null}
      </div>

      <h2 class="card-title">{t('settings.startup')}</h2>
      <div class="card">
        <Row id="settings-login" label={t('settings.launchAtLogin')}>
          <Switch
            labelledBy="settings-login"
            on={p.launchAtLogin}
            onChange={(launchAtLogin) => now({ launchAtLogin })}
          />
        </Row>
      </div>

      <h2 class="card-title">{t('settings.newCharms')}</h2>
      <div class="card">
        <Row id="settings-alerts" label={t('settings.newCharmAlerts')}>
          <Switch
            labelledBy="settings-alerts"
            on={p.newCharmAlerts}
            onChange={(newCharmAlerts) => now({ newCharmAlerts })}
          />
        </Row>
      </div>
    </>
  );
}

function SoundTab({ snapshot, change }: TabProps) {
  const p = snapshot.preferences;
  const now = (patch: Partial<Preferences>) => change(patch, INSTANT_SAVE_DELAY_MS);
  return (
    <div class="card">
      <Row id="settings-ritual-sounds" label={t('settings.ritualSounds')}>
        <Switch
          labelledBy="settings-ritual-sounds"
          on={!p.muted}
          onChange={(on) => now({ muted: !on })}
        />
      </Row>
      <Row id="settings-volume" label={t('settings.volume')}>
        <Slider
          labelledBy="settings-volume"
          spec={SLIDERS.volume}
          value={p.volume}
          text={`${percent(p.volume)}%`}
          disabled={p.muted}
          onInput={(volume) => change({ volume }, SLIDER_SAVE_DELAY_MS)}
        />
      </Row>
      <Row id="settings-chime" label={t('settings.clockChime')} hint={t('settings.clockHint')}>
        <Switch labelledBy="settings-chime" on={p.clockChime} onChange={(clockChime) => now({ clockChime })} />
      </Row>
      <Row id="settings-alarm" label={t('settings.clockAlarm')} hint={t('settings.clockAlarmHint')}>
        <div class="row__pair">
          <TimeField
            label={t('settings.clockAlarmTime')}
            value={p.clockAlarmAt}
            disabled={!p.clockAlarmOn}
            onTime={(clockAlarmAt) => change({ clockAlarmAt }, SLIDER_SAVE_DELAY_MS)}
          />
          <Switch
            labelledBy="settings-alarm"
            on={p.clockAlarmOn}
            onChange={(clockAlarmOn) => now({ clockAlarmOn })}
          />
        </div>
      </Row>
    </div>
  );
}

function ShortcutsTab({ snapshot, change, mac }: TabProps) {
  const p = snapshot.preferences;
  const setShortcut = (action: ShortcutAction, accelerator: string) =>
    change({ shortcuts: { ...p.shortcuts, [action]: accelerator } }, INSTANT_SAVE_DELAY_MS);
  return (
    <>
      <p class="muted page__note">{t('settings.shortcutsNote')}</p>
      <div class="card">
        {SHORTCUT_ACTIONS.map((action) => {
          const label = t(`settings.shortcut.${action}`);
          const failure = snapshot.shortcutErrors?.[action];
          return (
            <Row
              key={action}
              id={`settings-shortcut-${action}`}
              label={label}
              hint={failure ? t(`settings.shortcutError.${failure}`) : null}
              warn
            >
              <ShortcutRecorder
                label={label}
                accelerator={p.shortcuts[action] ?? ''}
                mac={mac}
                onChange={(accelerator) => setShortcut(action, accelerator)}
              />
            </Row>
          );
        })}
      </div>
    </>
  );
}

function PrivacyTab({ snapshot, change }: TabProps) {
  const p = snapshot.preferences;
  return (
    <div class="card">
      <Row
        id="settings-install-info"
        label={t('settings.shareInstallInfo')}
        hint={t('settings.shareInstallInfoHint')}
      >
        <Switch
          labelledBy="settings-install-info"
          on={p.shareInstallInfo}
          onChange={(shareInstallInfo) => change({ shareInstallInfo }, INSTANT_SAVE_DELAY_MS)}
        />
      </Row>
    </div>
  );
}
