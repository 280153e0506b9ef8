// Builds the six question banks content/Category/<Category>.json from public country facts
// (countries-list), land borders computed from Natural Earth outlines (world-atlas), and the
// reviewed corrections in corrections.json. Output is byte-for-byte reproducible: every
// random choice is seeded from the question's own id, and ids come from kind + country code,
// so adding one country never changes another question.
//
// Usage: node bank/make-banks.mjs <repository root>
import { createRequire } from 'node:module';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { geoCentroid, geoDistance } from 'd3-geo';
import * as topojson from 'topojson-client';

const require = createRequire(import.meta.url);
const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(process.argv[2] || path.join(here, '..', '..'));

const cl = require('countries-list');
const iso = require('i18n-iso-countries');
const atlas = require('world-atlas/countries-10m.json');
const fix = JSON.parse(fs.readFileSync(path.join(here, 'corrections.json'), 'utf8'));
const version = (name) =>
  JSON.parse(fs.readFileSync(path.join(here, '..', 'node_modules', name, 'package.json'), 'utf8')).version;
const factSource = `countries-list ${version('countries-list')} with tools/bank/corrections.json`;
const borderSource = `world-atlas ${version('world-atlas')} (Natural Earth 1:10m admin 0) with tools/bank/corrections.json`;

const categories = { AF: 'Africa', AS: 'Asia', OC: 'Australia', EU: 'Europe', NA: 'NorthAmerica', SA: 'SouthAmerica' };

// Places that are not sovereign states (or whose status is disputed) are left out of the
// questions, except the Oceania territories in corrections.json, which are named as such.
const notSovereign = new Set(('AC AI AQ AS AW AX BL BM BQ BV CC CK CW CX EH FK FO GF GG GI GL GP GS GU HK HM IM IO ' +
  'JE KY MF MO MP MQ MS NC NF NU PF PM PN PR PS RE SH SJ SX TA TC TF TK TW UM VG VI WF XK YT').split(' '));

// ---------------------------------------------------------------- deterministic randomness
function hash32(text) {
  let h = 0x811c9dc5;
  for (const ch of Buffer.from(text, 'utf8')) {
    h ^= ch;
    h = Math.imul(h, 0x01000193) >>> 0;
  }
  return h;
}
function rng(seedText) {
  let a = hash32(`brainvoy:${seedText}`);
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}
function pick(list, n, random) {
  const pool = [...list];
  const out = [];
  while (out.length < n && pool.length > 0) out.push(pool.splice(Math.floor(random() * pool.length), 1)[0]);
  return out;
}

// ---------------------------------------------------------------- countries
const fold = (s) => s.normalize('NFD').replace(/[\u0300-\u036f]/g, '').toLowerCase();
const countries = {};
for (const [code, raw] of Object.entries(cl.countries)) {
  const isTerritory = fix.territories[code] !== undefined;
  if (notSovereign.has(code) && !isTerritory) continue;
  const continent = fix.continent[code]?.to ?? raw.continent;
  if (!categories[continent]) continue;
  const name = fix.displayName[code] ?? raw.name;
  const drop = new Set(fix.currencyDropCodes.codes);
  const removed = new Set(fix.currencyRemove[code]?.codes ?? []);
  const currencies = raw.currency.filter((c) => !drop.has(c) && !removed.has(c))
    .concat(fix.currencyExtra[code]?.add ?? []);
  countries[code] = {
    code, name, continent, isTerritory,
    aliases: (raw.alias ?? []).concat([raw.native ?? '']),
    capital: fix.capital[code]?.city ?? raw.capital,
    currencies,
    languages: raw.languages.concat(fix.languageExtra[code] ?? []),
    listedLanguages: raw.languages,
  };
}
const withThe = new Set(fix.withThe.codes);
const inSentence = (c) => (withThe.has(c.code) ? `the ${c.name}` : c.name);
const subject = (c) => (c.isTerritory ? fix.territories[c.code] : inSentence(c));
const capitalise = (s) => s.charAt(0).toUpperCase() + s.slice(1);

// ---------------------------------------------------------------- geography: centroids and borders
const geometries = atlas.objects.countries.geometries;
const mergeInto = { Somaliland: 'SO', 'N. Cyprus': 'CY', 'Cyprus U.N. Buffer Zone': 'CY', Baikonur: 'KZ', 'Siachen Glacier': 'IN' };
const codeOf = geometries.map((g) => (g.id ? iso.numericToAlpha2(g.id) : mergeInto[g.properties.name]) ?? null);
const centroid = {};
for (let i = 0; i < geometries.length; ++i) {
  const code = codeOf[i];
  if (code && !centroid[code]) centroid[code] = geoCentroid(topojson.feature(atlas, geometries[i]));
}
const pairKey = (a, b) => [a, b].sort().join('-');
const disputed = new Set(fix.borders.neverAsk.map(([a, b]) => pairKey(a, b)));
const neighbours = {};
const link = (a, b) => {
  if (!a || !b || a === b) return;
  (neighbours[a] ??= new Set()).add(b);
  (neighbours[b] ??= new Set()).add(a);
};
topojson.neighbors(geometries).forEach((list, i) => list.forEach((j) => link(codeOf[i], codeOf[j])));
fix.borders.add.forEach(([a, b]) => link(a, b));
// Only borders inside one category are asked, which also drops overseas parts (France in South America).
const bordersOf = (c) => [...(neighbours[c.code] ?? [])]
  .filter((n) => countries[n] && !countries[n].isTerritory && countries[n].continent === c.continent)
  .filter((n) => !disputed.has(pairKey(c.code, n))).sort();
const isNeighbour = (a, b) => neighbours[a]?.has(b) || disputed.has(pairKey(a, b));

function distance(a, b) {
  if (!centroid[a] || !centroid[b]) return 10;
  return geoDistance(centroid[a], centroid[b]);
}
// Countries of the same category, nearest first (ties by code), for plausible wrong options.
function nearby(c, filter = () => true, { territories = false } = {}) {
  return Object.values(countries)
    .filter((o) => o.code !== c.code && o.continent === c.continent && (territories || !o.isTerritory) && filter(o))
    .sort((x, y) => distance(c.code, x.code) - distance(c.code, y.code) || (x.code < y.code ? -1 : 1));
}

// ---------------------------------------------------------------- give-away tests
const stop = new Set(['city', 'saint', 'san', 'santo', 'port', 'the', 'and', 'of', 'la', 'de', 'el', 'new', 'north', 'south',
  'east', 'west', 'republic', 'islands', 'st', 'fort', 'city']);
const words = (s) => fold(s).split(/[^a-z]+/).filter((w) => w.length >= 3 && !stop.has(w));
function sharesStem(a, b, len = 4) {
  for (const x of words(a)) for (const y of words(b)) {
    const n = Math.min(len, x.length, y.length);
    if (x.slice(0, n) === y.slice(0, n) && n >= 3) return true;
  }
  return false;
}
// Capitals need four letters in common ("Tunis", "Kuwait City"); language and currency names
// three ("Polish", "Swiss franc").
const givesAway = (answer, c, len = 4) => sharesStem(answer, c.name, len);

// ---------------------------------------------------------------- currencies and languages
function currencyInfo(code) {
  const entry = fix.currencyNames[code];
  if (!entry) throw new Error(`currency ${code} has no name in corrections.json`);
  const [bare, family, qualified] = entry;
  return { code, bare, family, qualified };
}
// The name shown for a country's currency: a currency issued by the country itself is shown by
// its bare name ("Dollar" for Australia), one borrowed from elsewhere by its qualified name.
function currencyLabel(code, userCode) {
  const info = currencyInfo(code);
  const issuer = fix.currencyIssuer[code];
  const label = info.qualified && issuer !== userCode ? info.qualified : info.bare;
  return capitalise(label);
}
const familiesOf = (c) => new Set(c.currencies.map((k) => currencyInfo(k).family));
function languageName(code) {
  return fix.languageNames[code] ?? cl.languages[code]?.name ?? null;
}

// ---------------------------------------------------------------- question building
const banks = Object.fromEntries(Object.values(categories).map((n) => [n, []]));
const problems = [];
function add(c, kind, id, question, link, correct, wrong, source) {
  if (wrong.length < 3) {
    problems.push(`${id}: only ${wrong.length} wrong options`);
    return;
  }
  const options = [correct, ...wrong];
  if (new Set(options.map(fold)).size !== 4) {
    problems.push(`${id}: repeated option ${options.join(' | ')}`);
    return;
  }
  banks[categories[c.continent]].push({ Id: id, Question: question, Link: link, Op1: options[0], Op2: options[1],
    Op3: options[2], Op4: options[3], Kind: kind, Source: source });
}
const NEAR = 9; // wrong options come from this many nearest candidates

for (const c of Object.values(countries).sort((a, b) => (a.code < b.code ? -1 : 1))) {
  const capFix = fix.capital[c.code] ?? {};
  const capitalOk = c.capital && !fix.skipCapital[c.code] && !givesAway(c.capital, c);

  // The capital of a country.
  if (capitalOk) {
    const id = `capital-${c.code}`;
    const cands = nearby(c, (o) => o.capital && fold(o.capital) !== fold(c.capital), { territories: c.isTerritory });
    const wrong = pick(cands.slice(0, NEAR).map((o) => o.capital), 3, rng(id));
    const q = capFix.ask ?? `What is the capital of ${subject(c)}?`;
    add(c, 'capital', id, q, '', c.capital, wrong, factSource);
  }

  // The country of a capital.
  if (capitalOk && !capFix.noReverse) {
    const id = `capital-of-${c.code}`;
    const cands = nearby(c, (o) => !givesAway(c.capital, o), { territories: c.isTerritory });
    const wrong = pick(cands.slice(0, NEAR).map((o) => o.name), 3, rng(id));
    const q = capFix.reverse ?? (c.isTerritory ? `${c.capital} is the capital of which of these places?`
      : `${c.capital} is the capital of which country?`);
    add(c, 'country-of-capital', id, q, '', c.name, wrong, factSource);
  }

  // The country of a flag (picture question).
  {
    const id = `flag-${c.code}`;
    const alike = new Set(fix.flagLookAlike.groups.filter((g) => g.includes(c.code)).flat());
    const cands = nearby(c, (o) => !alike.has(o.code), { territories: c.isTerritory });
    const wrong = pick(cands.slice(0, NEAR).map((o) => o.name), 3, rng(id));
    const q = c.isTerritory ? 'Which of these places does this flag belong to?' : 'Which country does this flag belong to?';
    add(c, 'flag', id, q, `res://flags/${c.code}.png`, c.name, wrong,
      `flag-icons ${version('flag-icons')}`);
  }

  // The currency of a country.
  if (!c.isTerritory && !fix.skipCurrency[c.code] && c.currencies.length > 0) {
    const id = `currency-${c.code}`;
    const answer = currencyLabel(c.currencies[0], c.code);
    if (!givesAway(answer, c, 3)) {
      const own = familiesOf(c);
      const seen = new Set(own);
      const cands = [];
      for (const o of nearby(c)) {
        for (const k of o.currencies) {
          const info = currencyInfo(k);
          if (seen.has(info.family) || fix.skipCurrency[o.code]) continue;
          seen.add(info.family);
          const label = currencyLabel(k, o.code);
          if (!givesAway(label, c, 3)) cands.push(label);
        }
      }
      add(c, 'currency', id, `What is the currency of ${inSentence(c)}?`, '', answer,
        pick(cands.slice(0, NEAR), 3, rng(id)), factSource);
    }
  }

  // An official language.
  if (!c.isTerritory && !fix.skipLanguage[c.code] && c.listedLanguages.length > 0) {
    const langCode = fix.languageAnswer[c.code] ?? c.listedLanguages[0];
    const answer = languageName(langCode);
    const onlyEnglish = c.listedLanguages.every((l) => l === 'en') && (c.continent === 'NA' || c.continent === 'OC');
    if (answer && !givesAway(answer, c, 3) && !onlyEnglish) {
      const id = `language-${c.code}`;
      // Wrong languages come from countries that do not border this one: regional official
      // languages mostly come from a neighbour's minority.
      const exclude = new Set(c.languages);
      const cands = [];
      for (const o of nearby(c, (o) => !isNeighbour(c.code, o.code))) {
        for (const l of o.listedLanguages) {
          const name = languageName(l);
          if (exclude.has(l) || !name || ['nb', 'nn', 'la'].includes(l)) continue;
          exclude.add(l);
          cands.push(name);
        }
      }
      // Small categories: neighbours' languages, then a few world languages, fill the rest.
      const extra = nearby(c).flatMap((o) => o.listedLanguages).concat(fix.languageFallback[c.continent] ?? []);
      for (const l of extra) {
        if (cands.length >= 3) break;
        const name = languageName(l);
        if (exclude.has(l) || !name || ['nb', 'nn', 'la'].includes(l)) continue;
        exclude.add(l);
        cands.push(name);
      }
      add(c, 'language', id, `Which of these is an official language of ${inSentence(c)}?`, '', answer,
        pick(cands.slice(0, NEAR), 3, rng(id)), factSource);
    }
  }

  // Neighbours.
  if (!c.isTerritory) {
    const near = bordersOf(c);
    if (near.length > 0) {
      const id = `border-${c.code}`;
      const random = rng(id);
      const answer = countries[pick(near, 1, random)[0]];
      const cands = nearby(c, (o) => !isNeighbour(c.code, o.code));
      add(c, 'border', id, `Which of these countries shares a land border with ${inSentence(c)}?`, '', answer.name,
        pick(cands.slice(0, NEAR), 3, random).map((o) => o.name), borderSource);
    }
    if (near.length >= 3) {
      const id = `no-border-${c.code}`;
      const random = rng(id);
      const cands = nearby(c, (o) => !isNeighbour(c.code, o.code));
      const answer = pick(cands.slice(0, 4), 1, random)[0];
      if (answer) {
        add(c, 'not-border', id, `Which of these countries does NOT share a land border with ${inSentence(c)}?`, '',
          answer.name, pick(near, 3, random).map((n) => countries[n].name), borderSource);
      }
    }
  }
}

// The country of a currency: one question per currency name and category, so that the same
// text never asks twice. No wrong option uses a currency of the same family.
for (const continent of Object.keys(categories)) {
  const users = {};
  for (const c of Object.values(countries)) {
    if (c.continent !== continent || c.isTerritory || fix.skipCurrency[c.code]) continue;
    for (const k of c.currencies) {
      const label = currencyInfo(k).qualified ?? currencyInfo(k).bare;
      (users[label] ??= []).push({ c, k });
    }
  }
  for (const label of Object.keys(users).sort()) {
    // A country whose name the currency's name gives away is never the answer (Australia, Swiss franc).
    const fair = users[label].filter(({ c, k }) => !givesAway(label, c, 3) && fix.currencyIssuer[k] !== c.code)
      .sort((x, y) => (x.c.code < y.c.code ? -1 : 1));
    if (fair.length === 0) continue;
    const random = rng(`currency-user-${continent}-${label}`);
    const { c, k } = pick(fair, 1, random)[0];
    const family = currencyInfo(k).family;
    const cands = nearby(c, (o) => ![...familiesOf(o)].includes(family) && !fix.skipCurrency[o.code]);
    const id = `currency-user-${c.code}-${k}`;
    const q = currencyInfo(k).qualified ? `Which of these countries uses the ${label} as its currency?`
      : `Which of these countries has a currency called the ${label}?`;
    add(c, 'country-of-currency', id, q, '', c.name,
      pick(cands.slice(0, NEAR), 3, random).map((o) => o.name), factSource);
  }
}

// ---------------------------------------------------------------- output
if (problems.length > 0) console.log(`make-banks: not asked (too few fair options)\n  ${problems.join('\n  ')}`);
const outDir = path.join(root, 'content', 'Category');
fs.mkdirSync(outDir, { recursive: true });
for (const [category, items] of Object.entries(banks)) {
  items.sort((a, b) => (a.Id < b.Id ? -1 : a.Id > b.Id ? 1 : 0));
  fs.writeFileSync(path.join(outDir, `${category}.json`), `${JSON.stringify(items, null, 1)}\n`);
  console.log(`make-banks: ${category} ${items.length} questions`);
}
