// The desk buddy's walker window: the character (or the charm's picture)
// walking in, its bubble with the visit's text and buttons, the answer and
// its reply, and the walk out. The window itself slides on the native side;
// this view only draws and talks to the visit.
import './buddy.css';

import { useEffect, useRef, useState } from 'preact/hooks';

import {
  answerBuddy,
  buddyLeave,
  currentBuddyVisit,
  onBuddyArrived,
  onBuddyVisit,
  tapBuddy,
} from '../app/commands';
import { watchContentBoxes } from '../app/contentBoxes';
import { Sprite } from './Sprite';
import {
  bubbleBottom,
  type BuddyVisit,
  characterScale,
  clipFor,
  leaveAfterReplyMillis,
  type Pose,
  readingMillis,
  readVisit,
} from './walkLogic';

const SPARKLES = [0, 1, 2, 3, 4];
// How far the picture's step and hop lift and turn it beyond its box, and
// how far a sparkle flies (CSS pixels).
const PICTURE_REACH = 32;
const SPARKLE_REACH = 110;

export function BuddyWalkView() {
  const [visit, setVisit] = useState<BuddyVisit | null>(null);
  const [here, setHere] = useState(false);
  const [leaving, setLeaving] = useState(false);
  const [bubble, setBubble] = useState<string | null>(null);
  const [replied, setReplied] = useState(false);
  const [cheer, setCheer] = useState(false);
  const [pose, setPose] = useState<Pose>(null);
  const [taps, setTaps] = useState(0);
  const [choicesOpen, setChoicesOpen] = useState(false);

  // What the timers and replies act on: always the visit shown now.
  const shown = useRef<BuddyVisit | null>(null);
  const arrived = useRef(false);
  const answering = useRef(false);
  const timers = useRef<number[]>([]);

  const cancelTimers = () => {
    for (const id of timers.current) window.clearTimeout(id);
    timers.current = [];
  };
  const after = (millis: number, then: () => void) => {
    timers.current.push(window.setTimeout(then, millis));
  };

  const leave = () => {
    const v = shown.current;
    if (!v) return;
    cancelTimers();
    setBubble(null);
    setLeaving(true);
    buddyLeave(v.serial).catch(() => undefined);
  };

  const answer = (text: string) => {
    const v = shown.current;
    if (!v || answering.current) return;
    answering.current = true;
    cancelTimers();
    answerBuddy(v.serial, text).then(
      (reply) => {
        if (shown.current !== v) return;
        const line = typeof reply === 'string' ? reply : '';
        setReplied(true);
        setBubble(line === '' ? null : line);
        setChoicesOpen(false);
        setCheer(text === 'done');
        setPose(text === 'done' ? 'happy' : 'wave');
        after(leaveAfterReplyMillis(line), leave);
      },
      () => {
        if (shown.current === v) leave();
      },
    );
  };

  const waitForAnswer = (v: BuddyVisit) => after(v.wait * 1000, () => answer('timeout'));

  const arrive = (v: BuddyVisit) => {
    if (arrived.current) return;
    arrived.current = true;
    setHere(true);
    setBubble(v.text);
    if (v.done !== null) waitForAnswer(v);
    else after(readingMillis(v.text), leave);
  };

  const show = (v: BuddyVisit) => {
    cancelTimers();
    answering.current = false;
    arrived.current = false;
    shown.current = v;
    setVisit(v);
    setHere(false);
    setLeaving(false);
    setReplied(false);
    setCheer(false);
    setPose(null);
    setBubble(null);
    setChoicesOpen(false);
    if (v.here) arrive(v);
  };

  useEffect(() => {
    document.documentElement.classList.add('buddy-page');
    const unlistenVisit = onBuddyVisit((payload) => {
      const v = readVisit(payload);
      if (v) show(v);
    });
    const unlistenArrived = onBuddyArrived((serial) => {
      const v = shown.current;
      if (v && serial === v.serial) arrive(v);
    });
    const unwatch = watchContentBoxes();
    currentBuddyVisit().then(
      (reply) => {
        const v = readVisit(reply);
        if (v && shown.current === null) show(v);
      },
      () => undefined,
    );
    return () => {
      unlistenVisit();
      unlistenArrived();
      unwatch();
      cancelTimers();
    };
  }, []);

  if (!visit) return null;

  const walking = !here || leaving;
  const clip = clipFor(walking, pose);
  const buttons = here && !leaving && !replied && visit.done !== null;

  const tap = () => {
    setTaps((n) => n + 1);
    if (here && !leaving && (visit.done === null || answering.current)) {
      tapBuddy().then(
        (line) => {
          if (shown.current === visit && typeof line === 'string') setBubble(line);
        },
        () => undefined,
      );
    }
  };

  const second = () => {
    if (visit.laterChoices.length === 0) {
      answer('later');
      return;
    }
    setChoicesOpen((open) => !open);
    cancelTimers();
    waitForAnswer(visit);
  };

  return (
    <div class="buddy-walk" data-walking={walking ? 'yes' : 'no'}>
      {bubble !== null && (
        <div
          class={replied ? 'buddy-bubble buddy-bubble--reply' : 'buddy-bubble'}
          style={{ bottom: `${bubbleBottom(visit, clip)}px` }}
          data-content
        >
          <span class="buddy-bubble__tail" data-content data-content-margin="3" aria-hidden="true" />
          <div class="buddy-bubble__name">{visit.buddyName}</div>
          <div class="buddy-bubble__text">{bubble}</div>
          {buttons && (
            <div class="buddy-bubble__buttons">
              <button type="button" class="buddy-button buddy-button--done" onClick={() => answer('done')}>
                {visit.done}
              </button>
              <button type="button" class="buddy-button buddy-button--later" onClick={second}>
                {visit.later}
              </button>
            </div>
          )}
          {buttons && choicesOpen && (
            <div class="buddy-bubble__choices">
              {visit.laterChoices.map((choice) => (
                <button
                  type="button"
                  key={choice.minutes}
                  class="buddy-button buddy-button--choice"
                  onClick={() => answer(`later:${choice.minutes}`)}
                >
                  {choice.label}
                </button>
              ))}
            </div>
          )}
        </div>
      )}
      <div class="buddy-strip" style={{ height: `${visit.height + 8}px` }}>
        {visit.character ? (
          <Sprite
            class="buddy-figure"
            clip={visit.character[clip]}
            walk={visit.character.walk}
            scale={characterScale(visit.character, visit.height)}
            loops={clip === 'walk' || clip === 'talk'}
            onClick={tap}
            content
          />
        ) : (
          <div
            class={walking ? 'buddy-picture buddy-picture--walking' : 'buddy-picture'}
            onClick={tap}
            data-content
            data-content-margin={PICTURE_REACH}
          >
            <img
              key={taps}
              class={taps > 0 ? 'buddy-picture__img buddy-picture__img--hop' : 'buddy-picture__img'}
              src={visit.image}
              alt=""
              draggable={false}
              style={{ height: `${visit.height}px` }}
            />
          </div>
        )}
        {cheer && (
          <div class="buddy-sparkles" aria-hidden="true">
            {SPARKLES.map((i) => (
              <span
                key={i}
                class={`buddy-sparkle buddy-sparkle--${i}`}
                data-content
                data-content-margin={SPARKLE_REACH}
              >
                ✦
              </span>
            ))}
          </div>
        )}
      </div>
    </div>
  );
}
