// The fun corner: tiles of the games and tools that the catalogue switches
// on; one opens in place of the tiles. Many end by showing their answer at
// the charm, which hops and opens its bubble.
import { useEffect, useRef, useState } from 'preact/hooks';

import { getBuddy } from '../app/commands';
import { readBuddyView } from '../buddy/buddyData';
import { useFrame } from '../frame/context';
import { plural, t } from '../i18n/i18n';
import './fun.css';
import { PersonContext, ResultBox, sendToCharm, TextField, usePersonField } from './parts';
import {
  AgeTool,
  DaysTool,
  FocusTool,
  NumberTool,
  SplitTool,
  UnitsTool,
} from './FunTools';
import {
  askAnswer,
  bottleTurn,
  CATCH_BEST_KEY,
  CATCH_START_SPEED,
  catchAngle,
  catchPress,
  DIE_FACES,
  FLAMES,
  flames,
  HAND_SIGNS,
  HANDS,
  type Hand,
  luckyOfTheDay,
  meterLine,
  type MeterMode,
  meterScore,
  paysNames,
  readCatchBest,
  rollDice,
  rpsOutcome,
  type FlamesOutcome,
} from './logic';

// The games' random source. It stays in the page: the logic above takes its
// random numbers from its caller, so its tests run without a browser's crypto.
function randomBelow(n: number): number {
  const value = new Uint32Array(1);
  crypto.getRandomValues(value);
  return value[0] % n;
}

export const FUN_GAMES = [
  { id: 'flames', icon: '🔥' },
  { id: 'meter', icon: '💕' },
  { id: 'ask', icon: '🔮' },
  { id: 'lucky', icon: '🍀' },
  { id: 'catch', icon: '🎯' },
  { id: 'pays', icon: '🍾' },
  { id: 'rps', icon: '✊' },
  { id: 'dice', icon: '🎲' },
] as const;

export const FUN_TOOLS = [
  { id: 'age', icon: '🎂' },
  { id: 'days', icon: '📅' },
  { id: 'number', icon: '🔢' },
  { id: 'split', icon: '🧾' },
  { id: 'units', icon: '📏' },
  { id: 'focus', icon: '⏱️' },
] as const;

type FunId = (typeof FUN_GAMES)[number]['id'] | (typeof FUN_TOOLS)[number]['id'];
type FunEntry = { id: FunId; icon: string };

export function FunPage() {
  const { isOn } = useFrame();
  const [open, setOpen] = useState<FunId | null>(null);
  const [person, setPerson] = useState('');
  useEffect(() => {
    let alive = true;
    getBuddy().then(
      (reply) => {
        if (alive) setPerson(readBuddyView(reply).person);
      },
      () => {},
    );
    return () => {
      alive = false;
    };
  }, []);
  const games = FUN_GAMES.filter((entry) => isOn(`fun.${entry.id}`));
  const tools = FUN_TOOLS.filter((entry) => isOn(`fun.${entry.id}`));
  const openOn = open !== null && isOn(`fun.${open}`);
  useEffect(() => {
    if (open !== null && !openOn) setOpen(null);
  }, [open, openOn]);
  const entry = [...FUN_GAMES, ...FUN_TOOLS].find((item) => item.id === open);

  return (
    <section class="page page--fun" data-page="fun">
      <header class="page__head page-header">
        <div class="page-header__words">
          <h1 class="page__title">{t('fun.title')}</h1>
          <p class="page__subtitle">{t('fun.lead')}</p>
        </div>
      </header>
      {entry && openOn ? (
        <div class="fun-open" data-fun={entry.id}>
          <button type="button" class="btn fun-back" onClick={() => setOpen(null)}>
            {`← ${t('fun.back')}`}
          </button>
          <h2 class="fun-open__title">
            <span aria-hidden="true">{entry.icon}</span> {t(`fun.${entry.id}.title`)}
          </h2>
          <div class="card fun-body">
            <PersonContext.Provider value={person}>
              <FunBody id={entry.id} />
            </PersonContext.Provider>
          </div>
        </div>
      ) : (
        <>
          <TileGroup heading="fun.games" entries={games} onOpen={setOpen} />
          <TileGroup heading="fun.tools" entries={tools} onOpen={setOpen} />
        </>
      )}
    </section>
  );
}

function TileGroup(props: { heading: string; entries: readonly FunEntry[]; onOpen: (id: FunId) => void }) {
  if (props.entries.length === 0) return null;
  return (
    <>
      <h2 class="card-title">{t(props.heading)}</h2>
      <div class="fun-tiles">
        {props.entries.map((entry) => (
          <button
            key={entry.id}
            type="button"
            class="fun-tile"
            data-fun={entry.id}
            onClick={() => props.onOpen(entry.id)}
          >
            <span class="fun-tile__icon" aria-hidden="true">
              {entry.icon}
            </span>
            <span class="fun-tile__title">{t(`fun.${entry.id}.title`)}</span>
            <span class="fun-tile__line">{t(`fun.${entry.id}.tile`)}</span>
          </button>
        ))}
      </div>
    </>
  );
}

function FunBody(props: { id: FunId }) {
  switch (props.id) {
    case 'flames':
      return <FlamesGame />;
    case 'meter':
      return <MeterGame />;
    case 'ask':
      return <AskGame />;
    case 'lucky':
      return <LuckyGame />;
    case 'catch':
      return <CatchGame />;
    case 'pays':
      return <PaysGame />;
    case 'rps':
      return <RpsGame />;
    case 'dice':
      return <DiceGame />;
    case 'age':
      return <AgeTool />;
    case 'days':
      return <DaysTool />;
    case 'number':
      return <NumberTool />;
    case 'split':
      return <SplitTool />;
    case 'units':
      return <UnitsTool />;
    case 'focus':
      return <FocusTool />;
  }
}

function JustForFun() {
  return <p class="fun-note">{t('fun.justForFun')}</p>;
}

function pairNote(you: string, them: string): string {
  return `${you.trim()} + ${them.trim()}`;
}

// ---- the games ---------------------------------------------------------------------

function FlamesGame() {
  const [you, setYou] = usePersonField();
  const [them, setThem] = useState('');
  const [outcome, setOutcome] = useState<FlamesOutcome | 'needNames' | null>(null);
  const play = () => {
    const result = flames(you, them);
    setOutcome(result ?? 'needNames');
    if (result) sendToCharm(t(`fun.flames.${result.result}`), pairNote(you, them));
  };
  return (
    <>
      <div class="fun-fields">
        <TextField label={t('fun.flames.you')} value={you} maxLength={40} onInput={setYou} />
        <TextField label={t('fun.flames.them')} value={them} maxLength={40} onInput={setThem} onEnter={play} />
      </div>
      <button type="button" class="btn btn--primary" onClick={play}>
        {t('fun.flames.play')}
      </button>
      {outcome === 'needNames' ? (
        <ResultBox big={t('fun.needNames')} />
      ) : outcome ? (
        <ResultBox big={t(`fun.flames.${outcome.result}`)}>
          <p class="fun-flames" aria-hidden="true">
            {FLAMES.map((entry) => (
              <span
                key={entry}
                class={
                  entry === outcome.result ? 'fun-flames__letter is-result' : outcome.crossed.includes(entry) ? 'fun-flames__letter is-out' : 'fun-flames__letter'
                }
              >
                {entry[0].toUpperCase()}
              </span>
            ))}
          </p>
          <p>{plural('fun.flames.left', outcome.count)}</p>
          <JustForFun />
        </ResultBox>
      ) : null}
    </>
  );
}

function MeterGame() {
  const [mode, setMode] = useState<MeterMode>('love');
  const [you, setYou] = usePersonField();
  const [them, setThem] = useState('');
  const [score, setScore] = useState<number | 'needNames' | null>(null);
  const check = () => {
    const result = meterScore(mode, you, them);
    setScore(result ?? 'needNames');
    if (result !== null) sendToCharm(`${result}% ${mode === 'love' ? '💕' : '🤝'}`, pairNote(you, them));
  };
  return (
    <>
      <div class="fun-choice" role="radiogroup">
        {(['love', 'friends'] as const).map((value) => (
          <label key={value} class="fun-choice__option">
            <input
              type="radio"
              name="fun-meter-mode"
              checked={mode === value}
              onChange={() => {
                setMode(value);
                setScore(null);
              }}
            />
            {t(`fun.meter.${value}`)}
          </label>
        ))}
      </div>
      <div class="fun-fields">
        <TextField label={t('fun.flames.you')} value={you} maxLength={40} onInput={setYou} />
        <TextField label={t('fun.flames.them')} value={them} maxLength={40} onInput={setThem} onEnter={check} />
      </div>
      <button type="button" class="btn btn--primary" onClick={check}>
        {t('fun.meter.check')}
      </button>
      {score === 'needNames' ? (
        <ResultBox big={t('fun.needNames')} />
      ) : score !== null ? (
        <ResultBox big={`${score}%`}>
          <div class="fun-bar" aria-hidden="true">
            <span class="fun-bar__fill" style={{ width: `${score}%` }} />
          </div>
          <p>{t(`fun.meter.line.${meterLine(score)}`)}</p>
          <JustForFun />
        </ResultBox>
      ) : null}
    </>
  );
}

function AskGame() {
  const [question, setQuestion] = useState('');
  const [answer, setAnswer] = useState<{ number: number; question: string } | null>(null);
  const ask = () => {
    const number = askAnswer(answer?.number ?? null, randomBelow);
    const asked = question.trim();
    setAnswer({ number, question: asked });
    sendToCharm(t(`fun.ask.answer.${number}`), asked);
  };
  return (
    <>
      <TextField
        label={t('fun.ask.question')}
        value={question}
        maxLength={120}
        placeholder={t('fun.ask.placeholder')}
        onInput={setQuestion}
        onEnter={ask}
      />
      <button type="button" class="btn btn--primary" onClick={ask}>
        {t('fun.ask.ask')}
      </button>
      {answer ? (
        <ResultBox big={t(`fun.ask.answer.${answer.number}`)}>
          {answer.question !== '' ? <p class="fun-quote">{`“${answer.question}”`}</p> : null}
          <JustForFun />
        </ResultBox>
      ) : null}
    </>
  );
}

function LuckyGame() {
  const [name, setName] = usePersonField();
  const lucky = luckyOfTheDay(name, new Date());
  const colourName = t(`fun.colour.${lucky.colour.name}`);
  return (
    <>
      <TextField label={t('fun.lucky.name')} value={name} maxLength={40} onInput={setName} />
      <ResultBox big={String(lucky.number)}>
        <p class="fun-lucky__label">{t('fun.lucky.number')}</p>
        <p class="fun-lucky__colour">
          <span class="fun-swatch" style={{ background: lucky.colour.hex }} aria-hidden="true" />
          {`${t('fun.lucky.colour')}: ${colourName}`}
        </p>
        <p>{t('fun.lucky.same')}</p>
        <JustForFun />
      </ResultBox>
      <button
        type="button"
        class="btn btn--primary"
        onClick={() => sendToCharm(`🍀 ${lucky.number} · ${colourName}`, t('fun.lucky.title'))}
      >
        {t('fun.showOnCharm')}
      </button>
    </>
  );
}

function storedBest(): number {
  try {
    return readCatchBest(localStorage.getItem(CATCH_BEST_KEY));
  } catch {
    return 0;
  }
}

function CatchGame() {
  const { data } = useFrame();
  const picture = data.charms?.find((charm) => charm.selected)?.image ?? '';
  const [best, setBest] = useState(storedBest);
  const [round, setRound] = useState({ speed: CATCH_START_SPEED, score: 0 });
  const [playing, setPlaying] = useState(false);
  const [missed, setMissed] = useState<number | null>(null);
  const [angle, setAngle] = useState(0);
  const startedAt = useRef(0);

  useEffect(() => {
    if (!playing) return;
    let frame = requestAnimationFrame(function step() {
      setAngle(catchAngle((performance.now() - startedAt.current) / 1000, round.speed));
      frame = requestAnimationFrame(step);
    });
    return () => cancelAnimationFrame(frame);
  }, [playing, round.speed]);

  const press = () => {
    const now = performance.now();
    if (!playing) {
      startedAt.current = now;
      setRound({ speed: CATCH_START_SPEED, score: 0 });
      setMissed(null);
      setAngle(0);
      setPlaying(true);
      return;
    }
    const at = catchAngle((now - startedAt.current) / 1000, round.speed);
    const next = catchPress(round, at);
    if (next) {
      startedAt.current = now;
      setRound(next);
      return;
    }
    setPlaying(false);
    setAngle(at);
    setMissed(round.score);
    if (round.score > best) {
      setBest(round.score);
      try {
        localStorage.setItem(CATCH_BEST_KEY, String(round.score));
      } catch {
        // A record that cannot be kept is only this visit's.
      }
    }
  };

  return (
    <>
      <p class="fun-note">{t('fun.catch.how')}</p>
      <div
        class="fun-swing"
        role="button"
        tabIndex={0}
        aria-label={t('fun.catch.title')}
        onClick={press}
        onKeyDown={(event) => {
          if (event.key === ' ' || event.key === 'Enter') {
            event.preventDefault();
            press();
          }
        }}
      >
        <span class="fun-swing__zone" aria-hidden="true" />
        <span class="fun-swing__pendulum" style={{ transform: `rotate(${angle}deg)` }} data-angle={angle.toFixed(2)}>
          <span class="fun-swing__cord" />
          {picture ? <img class="fun-swing__charm" src={picture} alt="" draggable={false} /> : <span class="fun-swing__charm">⭐</span>}
        </span>
      </div>
      <div class="fun-row">
        <button type="button" class="btn btn--primary fun-catch__button" onClick={press}>
          {playing ? t('fun.catch.button') : t(missed === null ? 'fun.catch.start' : 'fun.catch.again')}
        </button>
        <span class="fun-catch__score">{t('fun.catch.score', { n: round.score })}</span>
        <span class="fun-catch__best">{t('fun.catch.best', { n: best })}</span>
      </div>
      {missed !== null ? <ResultBox big={t('fun.catch.miss', { n: missed })} /> : null}
    </>
  );
}

function PaysGame() {
  const [text, setText] = useState('');
  const [turn, setTurn] = useState(0);
  const [result, setResult] = useState<string | null>(null);
  const [needMore, setNeedMore] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(
    () => () => {
      if (timer.current !== null) clearTimeout(timer.current);
    },
    [],
  );
  const spin = () => {
    const names = paysNames(text);
    setResult(null);
    if (names.length < 2) {
      setNeedMore(true);
      return;
    }
    setNeedMore(false);
    const index = randomBelow(names.length);
    setTurn((now) => now + bottleTurn(names.length, index));
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = setTimeout(() => {
      const line = t('fun.pays.result', { name: names[index] });
      setResult(line);
      sendToCharm(line, '');
    }, 1600);
  };
  return (
    <>
      <label class="fun-field">
        <span class="fun-field__label">{t('fun.pays.names')}</span>
        <textarea
          rows={4}
          maxLength={400}
          value={text}
          placeholder={t('fun.pays.placeholder')}
          onInput={(event) => setText(event.currentTarget.value)}
        />
      </label>
      <div class="fun-bottle" aria-hidden="true" style={{ transform: `rotate(${turn}deg)` }}>
        🍾
      </div>
      <button type="button" class="btn btn--primary" onClick={spin}>
        {t('fun.pays.spin')}
      </button>
      {needMore ? <ResultBox big={t('fun.pays.need')} /> : result ? <ResultBox big={result} /> : null}
    </>
  );
}

function RpsGame() {
  const [played, setPlayed] = useState<{ mine: Hand; charm: Hand } | null>(null);
  const [score, setScore] = useState({ me: 0, charm: 0 });
  const play = (mine: Hand) => {
    const charm = HANDS[randomBelow(3)];
    const outcome = rpsOutcome(mine, charm);
    setPlayed({ mine, charm });
    setScore((now) => ({
      me: now.me + (outcome === 'win' ? 1 : 0),
      charm: now.charm + (outcome === 'lose' ? 1 : 0),
    }));
  };
  return (
    <>
      <div class="fun-row">
        {HANDS.map((hand) => (
          <button key={hand} type="button" class="btn" onClick={() => play(hand)}>
            {t(`fun.rps.${hand}`)}
          </button>
        ))}
      </div>
      {played ? (
        <ResultBox big={`${HAND_SIGNS[played.mine]}  vs  ${HAND_SIGNS[played.charm]}`}>
          <p>{t('fun.rps.charmChose', { hand: t(`fun.rps.${played.charm}`) })}</p>
          <p class="fun-rps__outcome">{t(`fun.rps.${rpsOutcome(played.mine, played.charm)}`)}</p>
        </ResultBox>
      ) : null}
      <p class="fun-note">{t('fun.rps.score', { me: score.me, charm: score.charm })}</p>
    </>
  );
}

function DiceGame() {
  const [count, setCount] = useState<1 | 2>(1);
  const [shown, setShown] = useState<{ big: string; line: string | null } | null>(null);
  const roll = () => {
    const dice = rollDice(count, randomBelow);
    const faces = dice.map((value) => DIE_FACES[value - 1]).join(' ');
    const total = dice.reduce((sum, value) => sum + value, 0);
    setShown({ big: faces, line: count === 2 ? t('fun.dice.total', { n: total }) : String(total) });
  };
  const toss = () => setShown({ big: t(randomBelow(2) === 0 ? 'fun.dice.heads' : 'fun.dice.tails'), line: null });
  return (
    <>
      <div class="fun-choice" role="radiogroup">
        {([1, 2] as const).map((value) => (
          <label key={value} class="fun-choice__option">
            <input type="radio" name="fun-dice-count" checked={count === value} onChange={() => setCount(value)} />
            {t(value === 1 ? 'fun.dice.one' : 'fun.dice.two')}
          </label>
        ))}
      </div>
      <div class="fun-row">
        <button type="button" class="btn btn--primary" onClick={roll}>
          {`🎲 ${t('fun.dice.roll')}`}
        </button>
        <button type="button" class="btn" onClick={toss}>
          {`🪙 ${t('fun.dice.coin')}`}
        </button>
      </div>
      {shown ? <ResultBox big={shown.big}>{shown.line ? <p>{shown.line}</p> : null}</ResultBox> : null}
    </>
  );
}
