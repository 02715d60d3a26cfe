// Where the cord ties on: the picture with its marker, moved by a click, and
// the sliders with the way back to the automatic point.
import { useEffect, useState } from 'preact/hooks';

import { t } from '../i18n/i18n';
import { pixelsOf, loadImage } from './picture';
import {
  type AlphaMask,
  CORD_Y_SLIDER_MAX,
  type CordPoint,
  alphaMask,
  autoCordPoint,
  clickedPoint,
  movedPoint,
  percent,
  sliderY,
} from './pixels';

export interface PictureFacts {
  width: number;
  height: number;
  automatic: CordPoint | null;
  // Null where the picture's pixels cannot be read.
  mask: AlphaMask | null;
}

// What a picture's pixels say, worked out once per picture; null while it
// loads (or when it does not).
export function usePictureFacts(source: string | null): PictureFacts | null {
  return useWorkedOutFacts(source).facts;
}

// The same, and whether the work is over: the facts are there, or the
// picture did not load.
export function useWorkedOutFacts(source: string | null): { facts: PictureFacts | null; settled: boolean } {
  const [state, setState] = useState<{ facts: PictureFacts | null; settled: boolean }>({ facts: null, settled: false });
  useEffect(() => {
    setState({ facts: null, settled: !source });
    if (!source) return;
    let current = true;
    loadImage(source).then(
      (image) => {
        if (!current) return;
        const pixels = pixelsOf(image);
        setState({
          facts: {
            width: image.naturalWidth,
            height: image.naturalHeight,
            automatic: pixels ? autoCordPoint(pixels) : null,
            mask: pixels ? alphaMask(pixels) : null,
          },
          settled: true,
        });
      },
      () => {
        if (current) setState({ facts: null, settled: true });
      },
    );
    return () => {
      current = false;
    };
  }, [source]);
  return state;
}

export interface CordPointPictureProps {
  src: string;
  alt: string;
  chosen: CordPoint | null;
  automatic: CordPoint | null;
  onChange: (point: CordPoint) => void;
}

export function CordPointPicture(props: CordPointPictureProps) {
  const facts = usePictureFacts(props.src);
  const w = facts?.width ?? 100;
  const h = facts?.height ?? 100;
  const automatic = props.automatic ?? facts?.automatic ?? null;
  const shown = props.chosen ?? automatic;
  const u = Math.max(w, h) / 34;

  const onClick = (event: MouseEvent) => {
    const box = (event.currentTarget as HTMLElement).getBoundingClientRect();
    if (box.width <= 0 || box.height <= 0) return;
    const point = clickedPoint(
      (event.clientX - box.left) / box.width,
      (event.clientY - box.top) / box.height,
      facts?.mask ?? null,
    );
    if (point) props.onChange(point);
  };

  return (
    <div class="cord-picture" title={t('create.cordPointClick')} onClick={onClick}>
      <img src={props.src} alt={props.alt} draggable={false} />
      <svg class="cord-picture__marker" viewBox={`0 0 ${w} ${h}`} preserveAspectRatio="none" aria-hidden="true">
        {props.chosen && automatic ? (
          <circle
            class="cord-picture__auto"
            cx={automatic[0] * w}
            cy={automatic[1] * h}
            r={0.8 * u}
            fill="none"
            stroke="#98A2B3"
            stroke-width={u / 6}
            stroke-dasharray={`${u / 2} ${u / 3}`}
          />
        ) : null}
        {shown ? (
          <g class="cord-picture__point">
            <line
              x1={shown[0] * w}
              y1={shown[1] * h - u * 2.4}
              x2={shown[0] * w}
              y2={shown[1] * h - u}
              stroke="#8C6A3F"
              stroke-width={u / 4}
              stroke-linecap="round"
            />
            <circle cx={shown[0] * w} cy={shown[1] * h} r={u} fill="none" stroke="#FFFFFF" stroke-width={u / 2.5} />
            <circle cx={shown[0] * w} cy={shown[1] * h} r={u} fill="none" stroke="#D92D20" stroke-width={u / 5} />
            <circle cx={shown[0] * w} cy={shown[1] * h} r={u / 3.5} fill="#D92D20" />
          </g>
        ) : null}
      </svg>
    </div>
  );
}

export interface CordPointControlsProps {
  chosen: CordPoint | null;
  automatic: CordPoint | null;
  onChange: (point: CordPoint | null) => void;
}

export function CordPointControls(props: CordPointControlsProps) {
  const shown = props.chosen ?? props.automatic;
  if (!shown) return null;
  const slide = (axis: 0 | 1) => (event: Event) =>
    props.onChange(movedPoint(shown, axis, Number((event.currentTarget as HTMLInputElement).value)));
  return (
    <fieldset class="cord-controls">
      <legend>{t('create.cordPoint')}</legend>
      <p class="cord-controls__note">{t(props.chosen ? 'create.cordPointChosen' : 'create.cordPointAuto')}</p>
      <label class="cord-controls__slider">
        <span>{t('create.cordPointX')}</span>
        <input type="range" min={0} max={1} step={0.002} value={shown[0]} onInput={slide(0)} />
        <output>{percent(shown[0])}</output>
      </label>
      <label class="cord-controls__slider">
        <span>{t('create.cordPointY')}</span>
        <input type="range" min={0} max={CORD_Y_SLIDER_MAX} step={0.002} value={sliderY(shown[1])} onInput={slide(1)} />
        <output>{percent(shown[1])}</output>
      </label>
      {props.chosen ? (
        <button type="button" class="btn" onClick={() => props.onChange(null)}>
          {t('create.cordPointReset')}
        </button>
      ) : null}
    </fieldset>
  );
}
