import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import {
  labelParts,
  nextShrink,
  palette,
  PLAIN,
  readPayload,
  remainingSeconds,
  type SayingPayload,
  showsNote,
  sizeRow,
  textLines,
} from '../../src/saying/logic';
import { layoutContent, type Measure, planShareCard, type ShareInput, wrap } from '../../src/saying/shareCard';

const base: SayingPayload = {
  text: 'Hi',
  note: null,
  label: null,
  explanations: [],
  style: null,
  serial: 1,
  seconds: 15,
};

describe('payload', () => {
  test('reads what the application sends and leaves out unknown values', () => {
    const read = readPayload({
      text: 'a',
      note: 'n',
      label: null,
      explanations: [{ by: 'x', text: 'y' }, 'junk'],
      style: { size: 'large', text: '#112233', note: 5 },
      serial: 4,
      festive: 'someday',
      clock: 'tip',
      seconds: 20,
      lucky: true,
    });
    assert.deepEqual(read, {
      text: 'a',
      note: 'n',
      label: null,
      explanations: [{ by: 'x', text: 'y' }],
      style: { size: 'large', text: '#112233' },
      serial: 4,
      clock: 'tip',
      seconds: 20,
      lucky: true,
    });
    assert.equal(readPayload(null), null);
    assert.equal(readPayload({ note: 'no text' }), null);
  });
});

describe('text lines', () => {
  const cases: [string, string[]][] = [
    ['One.\nTwo...', ['One.', 'Two']],
    ['  a  \r\n\r\n b।। ', ['a', 'b']],
    ['Dots. in. the. middle.', ['Dots. in. the. middle']],
    ['\n\n', []],
    ['kept!', ['kept!']],
  ];
  for (const [text, lines] of cases) test(JSON.stringify(text), () => assert.deepEqual(textLines(text), lines));
});

describe('label and badge', () => {
  const cases: [string | null, string | null, string | null][] = [
    ['Virtue · Kural 12', 'Virtue', '12'],
    ['Virtue•kural 3', 'Virtue', '3'],
    ['Love | KURAL 1330', 'Love', '1330'],
    ['அறம் - குறள் 5', 'அறம்', '5'],
    ['kural 7', null, '7'],
    ['  Kural   8 ', null, '8'],
    ['Virtue · Chapter 12', 'Virtue · Chapter 12', null],
    ['Kural of the day', 'Kural of the day', null],
    [null, null, null],
  ];
  for (const [label, line, badge] of cases) {
    test(JSON.stringify(label), () => assert.deepEqual(labelParts(label), { line, badge }));
  }
});

describe('note', () => {
  const withBoth: SayingPayload = { ...base, note: 'meaning', explanations: [{ by: 'P', text: 't' }] };
  test('shown in English beside explanations', () => assert.equal(showsNote(withBoth, 'en'), true));
  test('hidden in Tamil beside explanations', () => assert.equal(showsNote(withBoth, 'ta'), false));
  test('shown in Tamil without explanations', () =>
    assert.equal(showsNote({ ...withBoth, explanations: [] }, 'ta'), true));
  test('nothing without a note', () => assert.equal(showsNote(base, 'en'), false));
});

describe('colours and sizes', () => {
  test('a style colour counts only as # and six hexadecimal digits', () => {
    const colours = palette({
      ...base,
      style: { size: 'medium', background: '#abc', text: 'red', note: '#AbCdEf', accent: '#12345g' },
    });
    assert.deepEqual(colours, { ...PLAIN, note: '#AbCdEf' });
  });
  test('festive uses the festive palette', () => assert.equal(palette({ ...base, festive: 'soon' }).background, '#FFF1D6'));
  test('an unknown size is medium', () => {
    assert.equal(sizeRow({ size: 'huge' }).minWidth, 380);
    assert.equal(sizeRow(null).text, 15);
    assert.equal(sizeRow({ size: 'small' }).badge, 34);
    assert.equal(sizeRow({ size: 'large' }).pad, 14);
  });
});

describe('countdown and shrinking', () => {
  test('whole seconds elapsed count', () => {
    assert.equal(remainingSeconds(15, 0), 15);
    assert.equal(remainingSeconds(15, 999), 15);
    assert.equal(remainingSeconds(15, 14_000), 1);
    assert.equal(remainingSeconds(15, 16_000), 0);
  });
  test('an over-wide line lowers the text by half pixels, four at most', () => {
    assert.equal(nextShrink(0, true), 0.5);
    assert.equal(nextShrink(3.5, true), 4);
    assert.equal(nextShrink(4, true), null);
    assert.equal(nextShrink(1, false), null);
  });
});

// Every character is as wide as the font's size times 0.5.
const measure: Measure = (text, font) => {
  const px = Number(/(\d+)px/.exec(font)?.[1] ?? 10);
  return text.length * px * 0.5;
};

const input = (lines: string[], more: Partial<ShareInput> = {}): ShareInput => ({
  title: null,
  number: null,
  lines,
  explanations: [],
  note: null,
  colours: PLAIN,
  fonts: 'sans-serif',
  footer: 'footer',
  ...more,
});

describe('share card', () => {
  test('wraps greedily at white space and keeps a long word whole', () => {
    assert.deepEqual(wrap('aa  bb\tcc', 30, '10px x', measure), ['aa bb', 'cc']);
    assert.deepEqual(wrap('abcdefghijklmnop q', 30, '10px x', measure), ['abcdefghijklmnop', 'q']);
    assert.deepEqual(wrap('   ', 30, '10px x', measure), []);
  });

  test('a short saying is centred above the footer at the first scale', () => {
    const plan = planShareCard(input(['Make today count']), measure);
    assert.equal(plan.layouts, 1);
    assert.equal(plan.scale, 1.15);
    const first = plan.steps.find((step) => step.kind === 'text');
    // One line of 52 × 1.15 × 1.45 below 120, then 30 × 1.15: the content
    // ends at 241.2, so it moves down by (1150 - 241.2) / 2.
    const lineHeight = 52 * 1.15 * 1.45;
    const bottom = 120 + lineHeight + 30 * 1.15;
    assert.ok(first && first.kind === 'text');
    assert.equal(first.font, 'bold 60px sans-serif');
    assert.ok(Math.abs(first.y - (120 + (1150 - bottom) / 2 + lineHeight)) < 1e-9);
  });

  test('a very long saying shrinks by 0.9 until it fits, 14 layouts at most', () => {
    const long = Array.from({ length: 12 }, (_, i) => `line ${i} ` + 'word '.repeat(30));
    const plan = planShareCard(input(long), measure);
    assert.ok(plan.layouts > 1 && plan.layouts <= 14);
    const fitted = layoutContent(input(long), plan.scale, 0, measure);
    assert.ok(fitted.bottom <= 1150 || plan.layouts === 14);
    for (const step of plan.steps) {
      if (step.kind === 'text' && step.text !== 'Swaylet' && step.text !== 'footer') assert.ok(step.y <= 1150);
    }
    const endless = Array.from({ length: 400 }, () => 'x');
    const capped = planShareCard(input(endless), measure);
    assert.equal(capped.layouts, 14);
    assert.ok(Math.abs(capped.scale - 1.15 * 0.9 ** 14) < 1e-12);
  });

  test('the badge pushes the text right and keeps the text below its circle', () => {
    const laid = layoutContent(input(['short'], { title: 'Virtue', number: '12' }), 1, 0, measure);
    const ring = laid.steps.find((step) => step.kind === 'ring');
    const text = laid.steps.find((step) => step.kind === 'text' && step.text === 'short');
    assert.ok(ring && ring.kind === 'ring' && text && text.kind === 'text');
    assert.equal(ring.radius, 54);
    assert.equal(text.x, 90 + 108 + 30);
    const badgeTop = 120 + 34 * 1.35 + 20;
    assert.equal(laid.bottom, badgeTop + 130 + 30);
  });

  test('explanations and the note each come below an accent rule', () => {
    const laid = layoutContent(
      input(['a'], { explanations: [{ by: 'P', text: 'says' }], note: 'noted' }),
      1,
      0,
      measure,
    );
    const rules = laid.steps.filter((step) => step.kind === 'rect');
    assert.equal(rules.length, 2);
    const texts = laid.steps.filter((step) => step.kind === 'text').map((step) => (step.kind === 'text' ? step.text : ''));
    assert.deepEqual(texts, ['a', 'P: says', 'noted']);
  });
});
