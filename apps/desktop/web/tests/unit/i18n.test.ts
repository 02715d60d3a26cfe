import assert from 'node:assert/strict';
import { after, beforeEach, describe, test } from 'node:test';

import { CATALOGUES, LANGUAGES } from '../../src/i18n/catalogues';
import {
  currentLanguage,
  plural,
  setLanguage,
  t,
  useCataloguesForTesting,
} from '../../src/i18n/i18n';

describe('text lookup', () => {
  beforeEach(() =>
    useCataloguesForTesting({
      en: {
        both: 'English both',
        onlyEnglish: 'Only English',
        emptyEverywhere: '',
        emptyInTamil: 'English fallback',
        'tag.days_one': '{count} day',
        'tag.days_other': '{count} days',
        pair: '{a} and {b}',
      },
      ta: { both: 'தமிழ் both', emptyInTamil: '' },
      hi: {},
      ms: {},
    }),
  );
  after(() => useCataloguesForTesting());

  test('own text, else English, else the key', () => {
    setLanguage('ta');
    assert.equal(t('both'), 'தமிழ் both');
    assert.equal(t('onlyEnglish'), 'Only English');
    assert.equal(t('emptyInTamil'), 'English fallback');
    assert.equal(t('emptyEverywhere'), 'emptyEverywhere');
    assert.equal(t('nowhere.atAll'), 'nowhere.atAll');
  });

  test('only the four catalogue codes change the language', () => {
    for (const code of ['fr', 'EN', 'ta-IN', null, 7]) {
      setLanguage(code);
      assert.equal(currentLanguage(), 'en', String(code));
    }
    setLanguage('ms');
    assert.equal(currentLanguage(), 'ms');
  });

  test('placeholders are filled in the order given, every occurrence, and unknown ones stay', () => {
    assert.equal(t('pair', { a: '{b}', b: 'x' }), 'x and x');
    assert.equal(t('pair', { a: 1 }), '1 and {b}');
  });

  test('plural picks _one only for exactly one', () => {
    assert.equal(plural('tag.days', 1), '1 day');
    assert.equal(plural('tag.days', 0), '0 days');
    assert.equal(plural('tag.days', 2), '2 days');
    assert.equal(plural('tag.days', 1, { count: 'one' }), 'one day');
  });
});

describe('shared catalogues', () => {
  const placeholders = (text: string) => (text.match(/\{\w+\}/g) ?? []).sort();

  test('every language has exactly the English keys, each text kept non-empty', () => {
    const english = Object.keys(CATALOGUES.en).sort();
    for (const language of LANGUAGES) {
      assert.deepEqual(Object.keys(CATALOGUES[language]).sort(), english, language);
      for (const [key, text] of Object.entries(CATALOGUES[language])) {
        assert.equal(typeof text, 'string', `${language} ${key}`);
        assert.notEqual(text.trim(), '', `${language} ${key}`);
      }
    }
  });

  test('translations keep every placeholder of the English text', () => {
    for (const language of LANGUAGES) {
      for (const [key, text] of Object.entries(CATALOGUES.en)) {
        assert.deepEqual(placeholders(CATALOGUES[language][key]!), placeholders(text), `${language} ${key}`);
      }
    }
  });

  test('every counted text has both plural keys', () => {
    for (const key of Object.keys(CATALOGUES.en)) {
      const base = key.replace(/_(one|other)$/, '');
      if (base === key) continue;
      assert.ok(CATALOGUES.en[`${base}_one`] && CATALOGUES.en[`${base}_other`], base);
    }
  });
});
