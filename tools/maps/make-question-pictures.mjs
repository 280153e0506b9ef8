// Draws the pictures of the outline and map questions from the Natural Earth country outlines
// that world-atlas ships:
//   assets/outlines/<CODE>.png  the country's shape alone ("Which country has this shape?"), its
//                               far-off parts left out (Alaska, overseas departments);
//   assets/locator/<CODE>.png   the country filled on a map of its continent, ringed when it is
//                               too small to see ("Which country is highlighted on the map?").
// Only shapes a player can tell apart get an outline: at least 8,000 km² and filling a fair
// share of the box around them (not a spray of atolls). Both are 360x270 (the question picture's 4:3
// frame), palette PNGs. Needs rsvg-convert and pngquant. Usage: node maps/make-question-pictures.mjs <repository root>
import { createRequire } from 'node:module';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { geoArea, geoAzimuthalEqualArea, geoBounds, geoCentroid, geoDistance, geoPath } from 'd3-geo';
import * as topojson from 'topojson-client';

const require = createRequire(import.meta.url);
const root = path.resolve(process.argv[2] || '.');
const atlas50 = require('world-atlas/countries-50m.json');
const atlas10 = require('world-atlas/countries-10m.json');
const iso = require('i18n-iso-countries');
const cl = require('countries-list');
const fix = JSON.parse(fs.readFileSync(new URL('../bank/corrections.json', import.meta.url), 'utf8'));

const W = 360;
const H = 270;
const EARTH_KM = 6371;
const KM2_PER_STERADIAN = EARTH_KM * EARTH_KM;
const byName = { Somaliland: 'SO', 'N. Cyprus': 'CY', 'Cyprus U.N. Buffer Zone': 'CY', Baikonur: 'KZ',
  'Siachen Glacier': 'IN', Dhekelia: 'CY', Akrotiri: 'CY', 'USNB Guantanamo Bay': 'CU' };
const continentOf = (code) => fix.continent[code]?.to ?? cl.countries[code]?.continent;
// The frames of the locator maps (west, south, east, north; east past 180 runs on), wider than
// the loading screen's so that every island state of a continent is on its map.
const frames = {
  AF: { centre: [18, 2], box: [-26, -36, 60, 38] },
  AS: { centre: [90, 28], box: [25, -12, 150, 55] },
  EU: { centre: [15, 54], box: [-25, 34, 45, 71] },
  NA: { centre: [-95, 35], box: [-170, 6, -52, 72] },
  SA: { centre: [-60, -20], box: [-82, -56, -34, 13] },
  OC: { centre: [165, -12], box: [112, -48, 215, 22] },
};

// One MultiPolygon per code, the parts of a code merged (Somaliland into Somalia).
function shapes(atlas) {
  const geometries = atlas.objects.countries.geometries;
  const groups = {};
  for (const g of geometries) {
    const code = g.id ? iso.numericToAlpha2(g.id) : byName[g.properties.name];
    if (code) (groups[code] ??= []).push(g);
  }
  const out = {};
  for (const [code, list] of Object.entries(groups)) {
    const mp = topojson.merge(atlas, list);
    // A ring wound the wrong way round encloses the rest of the globe (the Maldives in 1:10m).
    mp.coordinates = mp.coordinates.map((rings) =>
      (geoArea({ type: 'Polygon', coordinates: rings }) > 2 * Math.PI ? rings.map((r) => [...r].reverse()) : rings));
    out[code] = mp;
  }
  return out;
}
const fine = shapes(atlas10);
const coarse = shapes(atlas50);
const world50 = topojson.feature(atlas50, atlas50.objects.countries).features
  .filter((f) => f.properties.name !== 'Antarctica');

const polygonsOf = (mp) => mp.coordinates.map((coordinates) => ({ type: 'Polygon', coordinates }));
const km2 = (g) => geoArea(g) * KM2_PER_STERADIAN;
const km = (a, b) => geoDistance(a, b) * EARTH_KM;

// The parts that make up the shape people know: the largest part, the small parts near it, and
// the sizeable parts (2 % of the largest or more) a strait of at most 400 km from a kept one;
// far-off parts (Alaska, Hawaii, Svalbard, Réunion) are left out.
function mainShape(mp) {
  const parts = polygonsOf(mp).map((p) => {
    const ring = p.coordinates[0];
    const step = Math.max(1, Math.floor(ring.length / 150));
    return { p, area: km2(p), c: geoCentroid(p), edge: ring.filter((_, i) => i % step === 0) };
  }).sort((a, b) => b.area - a.area);
  const [largest] = parts;
  const radius = Math.max(...largest.edge.map((pt) => km(pt, largest.c)));
  const sizeable = (x) => x.area >= 0.02 * largest.area;
  const gap = (a, b) => Math.min(...a.edge.map((pa) => Math.min(...b.edge.map((pb) => km(pa, pb)))));
  const kept = [largest];
  let grew = true;
  while (grew) {
    grew = false;
    for (const x of parts) {
      if (kept.includes(x) || !sizeable(x)) continue;
      if (kept.some((k) => sizeable(k) && gap(k, x) <= 400)) {
        kept.push(x);
        grew = true;
      }
    }
  }
  const core = [...kept];
  for (const x of parts) {
    if (!kept.includes(x) && core.some((k) => km(x.c, k.c) <= (k === largest ? radius + 200 : 300))) kept.push(x);
  }
  return { type: 'MultiPolygon', coordinates: kept.map((k) => k.p.coordinates), area: kept.reduce((s, k) => s + k.area, 0) };
}

function render(svg, file) {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'brainvoy-pictures-'));
  const svgFile = path.join(work, 'picture.svg');
  fs.writeFileSync(svgFile, svg);
  execFileSync('rsvg-convert', [svgFile, '-o', path.join(work, 'picture.png')]);
  // Flat colours: a 16-colour palette looks the same at a fifth of the bytes.
  execFileSync('pngquant', ['--speed', '1', '--strip', '-f', '-o', file, '16', path.join(work, 'picture.png')]);
  fs.rmSync(work, { recursive: true, force: true });
}

const codes = Object.keys(cl.countries).filter((code) => frames[continentOf(code)] && (fine[code] || coarse[code])).sort();
const outlineDir = path.join(root, 'assets', 'outlines');
const locatorDir = path.join(root, 'assets', 'locator');
for (const dir of [outlineDir, locatorDir]) {
  fs.rmSync(dir, { recursive: true, force: true });
  fs.mkdirSync(dir, { recursive: true });
}

let outlines = 0;
for (const code of codes) {
  const shape = mainShape(fine[code] ?? coarse[code]);
  if (shape.area < 8000) continue;
  const projection = geoAzimuthalEqualArea().rotate([-geoCentroid(shape)[0], -geoCentroid(shape)[1]])
    .fitExtent([[18, 18], [W - 18, H - 18]], shape);
  const draw = geoPath(projection);
  const [[x0, y0], [x1, y1]] = draw.bounds(shape);
  // A shape that covers little of its own frame is scattered islands: nothing to recognise.
  const fill = draw.area(shape) / ((x1 - x0) * (y1 - y0));
  if (fill < 0.045) continue;
  render(`<svg xmlns='http://www.w3.org/2000/svg' width='${W}' height='${H}' viewBox='0 0 ${W} ${H}'>
  <rect width='${W}' height='${H}' fill='#e6f4ff'/>
  <path d='${draw(shape)}' fill='#ff8a3d' stroke='#2b1b5a' stroke-width='2' stroke-linejoin='round'/>
</svg>`, path.join(outlineDir, `${code}.png`));
  ++outlines;
}

let maps = 0;
for (const code of codes) {
  const frame = frames[continentOf(code)];
  const projection = geoAzimuthalEqualArea().rotate([-frame.centre[0], -frame.centre[1]]);
  const [w, s, e, n] = frame.box;
  const edge = [];
  for (let i = 0; i <= 20; ++i) {
    const x = w + ((e - w) * i) / 20;
    const y = s + ((n - s) * i) / 20;
    edge.push([x, s], [x, n], [w, y], [e, y]);
  }
  projection.fitExtent([[6, 6], [W - 6, H - 6]], { type: 'MultiPoint', coordinates: edge });
  projection.clipExtent([[0, 0], [W, H]]);
  const draw = geoPath(projection);
  const shape = coarse[code] ?? fine[code];
  const [cx, cy] = projection(geoCentroid(mainShape(shape)));
  if (!(cx > 0 && cx < W && cy > 0 && cy < H)) continue;
  const [[x0, y0], [x1, y1]] = draw.bounds(mainShape(shape));
  const ring = x1 - x0 < 12 || y1 - y0 < 12
    ? `<circle cx='${cx.toFixed(1)}' cy='${cy.toFixed(1)}' r='11' fill='none' stroke='#e8112d' stroke-width='3'/>` : '';
  const land = world50.map((f) => draw(f)).filter(Boolean).map((d) => `<path d='${d}'/>`).join('');
  render(`<svg xmlns='http://www.w3.org/2000/svg' width='${W}' height='${H}' viewBox='0 0 ${W} ${H}' shape-rendering='crispEdges'>
  <rect width='${W}' height='${H}' fill='#8ccfff'/>
  <g fill='#f4f1e6' stroke='#8a8fa8' stroke-width='0.6'>${land}</g>
  <path d='${draw(shape)}' fill='#e8112d' stroke='#7a0010' stroke-width='0.8'/>${ring}
</svg>`, path.join(locatorDir, `${code}.png`));
  ++maps;
}
console.log(`make-question-pictures: ${outlines} outlines, ${maps} maps, ` +
  `${execFileSync('du', ['-sh', outlineDir]).toString().split('\t')[0]} and ${execFileSync('du', ['-sh', locatorDir]).toString().split('\t')[0]}`);
