// A photo charm's name, tap effect, sound (with a play button) and size, as
// the create page and its edit dialog both show them.
import { useRef, useState } from 'preact/hooks';

import { previewSound } from '../app/commands';
import { t } from '../i18n/i18n';
import { EFFECTS, NAME_LIMIT, type OptionValues, SIZES, SOUNDS, cutToCharacters } from './logic';

export interface PhotoOptionFieldsProps {
  value: OptionValues;
  // "make" or "edit": the start of the fields' ids.
  prefix: string;
  onChange: (value: OptionValues) => void;
  autoFocusName?: boolean;
}

// Plays the shared sound as the application hands it over, at its volume;
// a failure to play is not the user's concern.
function playPreview(file: string, onMuted: (muted: boolean) => void, last: { current: HTMLAudioElement | null }) {
  previewSound(file).then(
    (reply) => {
      const { url, volume } = (reply ?? {}) as { url?: unknown; volume?: unknown };
      if (typeof volume !== 'number' || volume <= 0) {
        onMuted(true);
        return;
      }
      onMuted(false);
      if (typeof url !== 'string') return;
      last.current?.pause();
      const audio = new Audio(url);
      audio.volume = Math.min(1, volume);
      last.current = audio;
      audio.play().catch(() => {});
    },
    () => {},
  );
}

export function PhotoOptionFields(props: PhotoOptionFieldsProps) {
  const { value, prefix, onChange } = props;
  const [muted, setMuted] = useState(false);
  const audio = useRef<HTMLAudioElement | null>(null);
  const change = (patch: Partial<OptionValues>) => onChange({ ...value, ...patch });
  const soundLabel = t(SOUNDS.find((sound) => sound.value === value.sound)?.key ?? 'create.sound.none');

  return (
    <div class="photo-fields">
      <label class="photo-fields__row" for={`${prefix}-name`}>
        <span>{t('create.name')}</span>
      </label>
      <input
        id={`${prefix}-name`}
        class="photo-fields__name"
        type="text"
        required
        value={value.name}
        placeholder={t('create.namePlaceholder')}
        autoFocus={props.autoFocusName}
        onInput={(event) => {
          // Counted in characters: maxLength would count UTF-16 units.
          const input = event.currentTarget as HTMLInputElement;
          const cut = cutToCharacters(input.value, NAME_LIMIT);
          if (cut !== input.value) input.value = cut;
          change({ name: cut });
        }}
      />
      <label class="photo-fields__row" for={`${prefix}-effect`}>
        <span>{t('create.effect')}</span>
      </label>
      <select
        id={`${prefix}-effect`}
        value={value.effect}
        onChange={(event) => change({ effect: (event.currentTarget as HTMLSelectElement).value })}
      >
        {EFFECTS.map((effect) => (
          <option key={effect.value} value={effect.value}>
            {t(effect.key)}
          </option>
        ))}
      </select>
      <label class="photo-fields__row" for={`${prefix}-sound`}>
        <span>{t('create.sound')}</span>
      </label>
      <div class="photo-fields__sound">
        <select
          id={`${prefix}-sound`}
          value={value.sound}
          onChange={(event) => change({ sound: (event.currentTarget as HTMLSelectElement).value })}
        >
          {SOUNDS.map((sound) => (
            <option key={sound.value} value={sound.value}>
              {t(sound.key)}
            </option>
          ))}
        </select>
        <button
          type="button"
          class="btn photo-fields__play"
          disabled={value.sound === 'none'}
          aria-label={t('create.playNamed', { name: soundLabel })}
          onClick={() => playPreview(value.sound, setMuted, audio)}
        >
          ▶ {t('create.play')}
        </button>
      </div>
      {muted ? (
        <p class="photo-fields__status" role="status">
          {t('create.soundsOff')}
        </p>
      ) : null}
      <fieldset class="photo-fields__sizes">
        <legend>{t('create.size')}</legend>
        {SIZES.map((size) => (
          <label key={size.value} class="photo-fields__size">
            <input
              type="radio"
              name={`${prefix}-size`}
              value={size.value}
              checked={value.size === size.value}
              onChange={() => change({ size: size.value })}
            />
            {t(size.key)}
          </label>
        ))}
      </fieldset>
    </div>
  );
}
