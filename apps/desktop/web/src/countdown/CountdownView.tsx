// The countdown tag under the charm: the festival comes by command when the
// view mounts and by event afterwards; the seconds are counted here. The
// tag is a dark pill of its own, so it reads on any backdrop; the window
// covers the pill alone and lets every click through.
import './countdown.css';

import { useEffect, useState } from 'preact/hooks';

import { currentCountdown, onCountdown } from '../app/commands';
import { watchContentBoxes } from '../app/contentBoxes';
import { type CountdownPayload, readCountdown, tagWords } from './logic';

export function CountdownView() {
  const [payload, setPayload] = useState<CountdownPayload | null>(null);
  const [now, setNow] = useState(() => Date.now());

  useEffect(() => {
    document.documentElement.classList.add('countdown-page');
    let mounted = true;
    // An event is newer than the answer to a question asked before it.
    let heard = false;
    currentCountdown().then(
      (reply) => {
        const read = readCountdown(reply);
        if (read && mounted && !heard) setPayload(read);
      },
      () => {},
    );
    const unlisten = onCountdown((value) => {
      const read = readCountdown(value);
      if (!read) return;
      heard = true;
      setPayload(read);
    });
    const unwatch = watchContentBoxes();
    const timer = window.setInterval(() => setNow(Date.now()), 1000);
    return () => {
      mounted = false;
      unlisten();
      unwatch();
      window.clearInterval(timer);
    };
  }, []);

  if (!payload) return null;
  const words = tagWords(payload, now);
  if (!words) return null;
  return (
    <div class={words.today ? 'countdown countdown--today' : 'countdown'} role="timer" aria-live="off" data-content>
      <div class="countdown__big">{words.big}</div>
      {words.label && <div class="countdown__label">{words.label}</div>}
    </div>
  );
}
