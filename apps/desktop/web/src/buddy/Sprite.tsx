// One clip of a buddy character, drawn by moving the background of a single
// element over the whole sheet; shared by the walker and the buddy page.
import { useEffect, useState } from 'preact/hooks';

import { frameIndex, spriteBox, type VisitClip } from './walkLogic';

interface SpriteProps {
  clip: VisitClip;
  // The clip the character's feet are measured against.
  walk: VisitClip;
  scale: number;
  loops: boolean;
  playing?: boolean;
  class?: string;
  onClick?: () => void;
  // A box of the window's content (contentBoxes.ts).
  content?: boolean;
}

const cssUrl = (url: string) => `url("${url.replace(/["\\\n]/g, (c) => encodeURIComponent(c))}")`;

export function Sprite({ clip, walk, scale, loops, playing = true, class: className, onClick, content }: SpriteProps) {
  const [frame, setFrame] = useState(0);
  useEffect(() => {
    setFrame(0);
    if (!playing) return;
    const started = performance.now();
    let request = requestAnimationFrame(function step(now: number) {
      setFrame(frameIndex(clip, (now - started) / 1000, loops));
      request = requestAnimationFrame(step);
    });
    return () => cancelAnimationFrame(request);
  }, [clip, loops, playing]);
  const box = spriteBox(clip, walk, scale, frame);
  return (
    <div
      class={className ? `sprite ${className}` : 'sprite'}
      data-frame={frame}
      data-content={content ? '' : undefined}
      onClick={onClick}
      style={{
        width: `${box.width}px`,
        height: `${box.height}px`,
        marginBottom: `${box.marginBottom}px`,
        backgroundImage: cssUrl(clip.url),
        backgroundSize: `${box.sheetWidth}px ${box.sheetHeight}px`,
        backgroundPosition: `${box.x}px ${box.y}px`,
        backgroundRepeat: 'no-repeat',
      }}
    />
  );
}
