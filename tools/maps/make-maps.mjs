// Draws the six continent maps of the loading screen, assets/maps/<skin>.png, from the Natural
// Earth country outlines that world-atlas ships (1:50m). The continent's countries are filled
// bright, the rest of the world pale, on a sea-coloured disc. Each map uses an azimuthal
// equal-area projection centred on its continent.
//
// Usage: node maps/make-maps.mjs <repository root>
import { createRequire } from 'node:module';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { geoAzimuthalEqualArea, geoPath } from 'd3-geo';
import * as topojson from 'topojson-client';

const require = createRequire(import.meta.url);
const root = path.resolve(process.argv[2] || '.');
const atlas = require('world-atlas/countries-50m.json');
const iso = require('i18n-iso-countries');
const cl = require('countries-list');
const fix = JSON.parse(fs.readFileSync(new URL('../bank/corrections.json', import.meta.url), 'utf8'));

const SIZE = 640;
const skins = {
  // box: west, south, east, north (degrees) that the map frames.
  africa: { continent: 'AF', centre: [18, 2], box: [-18, -35, 52, 38], fill: '#ffb23f' },
  asia: { continent: 'AS', centre: [88, 30], box: [26, -11, 146, 55], fill: '#ff5f6d' },
  europe: { continent: 'EU', centre: [15, 53], box: [-11, 35, 40, 71], fill: '#a77bff' },
  'north-america': { continent: 'NA', centre: [-98, 40], box: [-168, 7, -52, 72], fill: '#2ecc71' },
  'south-america': { continent: 'SA', centre: [-60, -18], box: [-82, -56, -34, 13], fill: '#ff7ac0' },
  oceania: { continent: 'OC', centre: [152, -20], box: [112, -47, 180, 2], fill: '#ffe14d' },
};
const continentOf = (code) => fix.continent[code]?.to ?? cl.countries[code]?.continent;

const countries = topojson.feature(atlas, atlas.objects.countries).features
  .filter((f) => f.properties.name !== 'Antarctica');
// Outlines without an ISO number take the colour of the place they belong to.
const byName = { Kosovo: 'XK', Somaliland: 'SO', 'N. Cyprus': 'CY', 'Cyprus U.N. Buffer Zone': 'CY', Baikonur: 'KZ',
  'Siachen Glacier': 'IN', Dhekelia: 'CY', Akrotiri: 'CY', 'USNB Guantanamo Bay': 'CU' };
const codeOf = (f) => (f.id ? iso.numericToAlpha2(f.id) : byName[f.properties.name] ?? null);

const outDir = path.join(root, 'assets', 'maps');
fs.rmSync(outDir, { recursive: true, force: true });
fs.mkdirSync(outDir, { recursive: true });
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'brainvoy-maps-'));
for (const [skin, skinInfo] of Object.entries(skins)) {
  const own = countries.filter((f) => continentOf(codeOf(f)) === skinInfo.continent && !(skinInfo.continent === 'EU' && codeOf(f) === 'RU'));
  const projection = geoAzimuthalEqualArea().rotate([-skinInfo.centre[0], -skinInfo.centre[1]]);
  // Frame the box (its edges sampled, as they curve under the projection); overseas parts of a
  // country fall outside and are clipped.
  const [w, s, e, n] = skinInfo.box;
  const edge = [];
  for (let i = 0; i <= 20; ++i) {
    const x = w + ((e - w) * i) / 20;
    const y = s + ((n - s) * i) / 20;
    edge.push([x, s], [x, n], [w, y], [e, y]);
  }
  projection.fitExtent([[40, 40], [SIZE - 40, SIZE - 40]], { type: 'MultiPoint', coordinates: edge });
  projection.clipAngle(90).clipExtent([[0, 0], [SIZE, SIZE]]);
  const draw = geoPath(projection);
  const others = countries.filter((f) => !own.includes(f));
  const pathsOf = (list, fill) => list.map((f) => draw(f)).filter(Boolean)
    .map((d) => `<path d='${d}' fill='${fill}' stroke='#2b1b5a' stroke-width='1.4' stroke-linejoin='round'/>`).join('');
  const highlight = skinInfo.continent === 'EU'
    ? countries.filter((f) => codeOf(f) === 'RU')
    : [];
  const svg = `<svg xmlns='http://www.w3.org/2000/svg' width='${SIZE}' height='${SIZE}' viewBox='0 0 ${SIZE} ${SIZE}'>
  <defs><radialGradient id='sea' cx='0.5' cy='0.4' r='0.7'><stop offset='0' stop-color='#8fd8ff'/><stop offset='1' stop-color='#3a8fe0'/></radialGradient>
  <clipPath id='disc'><circle cx='${SIZE / 2}' cy='${SIZE / 2}' r='${SIZE / 2 - 10}'/></clipPath></defs>
  <circle cx='${SIZE / 2}' cy='${SIZE / 2}' r='${SIZE / 2 - 10}' fill='url(#sea)' stroke='#2b1b5a' stroke-width='8'/>
  <g clip-path='url(#disc)'>${pathsOf(others, '#eef3ff')}${pathsOf(highlight, skinInfo.fill)}${pathsOf(own, skinInfo.fill)}</g>
  <circle cx='${SIZE / 2}' cy='${SIZE / 2}' r='${SIZE / 2 - 10}' fill='none' stroke='#2b1b5a' stroke-width='8'/>
  <ellipse cx='${SIZE * 0.33}' cy='${SIZE * 0.2}' rx='${SIZE * 0.16}' ry='${SIZE * 0.06}' fill='#ffffff' opacity='0.18' transform='rotate(-30 ${SIZE * 0.33} ${SIZE * 0.2})'/>
</svg>`;
  const file = path.join(work, `${skin}.svg`);
  fs.writeFileSync(file, svg);
  execFileSync('rsvg-convert', [file, '-o', path.join(outDir, `${skin}.png`)]);
}
fs.rmSync(work, { recursive: true, force: true });
console.log(`make-maps: ${Object.keys(skins).length} maps`);
