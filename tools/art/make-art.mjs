// Draws the game's pictures as SVG and renders them to PNG with rsvg-convert:
// assets/ui/*.png (currencies, chest, prize wheel, power-ups, panels, buttons, ribbons, ticks,
// dots, answer backgrounds, mini-game cards, result banners) and assets/DummyPics/*.png (bot
// portraits). One palette throughout: bright fills with a top-to-bottom gradient, a dark
// outline and a soft highlight. Deterministic: the same code gives the same bytes.
//
// Usage: node art/make-art.mjs <repository root>
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFileSync } from 'node:child_process';

const root = path.resolve(process.argv[2] || '.');
const uiDir = path.join(root, 'assets', 'ui');
const picsDir = path.join(root, 'assets', 'DummyPics');
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'brainvoy-art-'));

const C = {
  ink: '#2b1b5a', white: '#ffffff', purple: '#6c3ce0', purpleDark: '#4a22a8', blue: '#2f80ed', blueDark: '#1b5fc4',
  cyan: '#2dd4f0', green: '#2ecc71', greenDark: '#1e9e55', yellow: '#ffd23f', yellowDark: '#f0a500', orange: '#ff8a3d',
  orangeDark: '#e0601a', red: '#ff4d5e', redDark: '#d42a3c', pink: '#ff5fa2', grey: '#b8b5c9', greyDark: '#85819c',
  wood: '#b86b35', woodDark: '#7f4420', gold: '#ffcf33', goldDark: '#d99400',
};
const FONT = "font-family='DejaVu Sans' font-weight='bold'";

let gradientId = 0;
function grad(top, bottom) {
  const id = `g${gradientId++}`;
  return { id, def: `<linearGradient id='${id}' x1='0' y1='0' x2='0' y2='1'><stop offset='0' stop-color='${top}'/><stop offset='1' stop-color='${bottom}'/></linearGradient>`, url: `url(#${id})` };
}
function svg(w, h, body, defs = []) {
  return `<svg xmlns='http://www.w3.org/2000/svg' width='${w}' height='${h}' viewBox='0 0 ${w} ${h}'><defs>${defs.join('')}</defs>${body}</svg>`;
}
function render(dir, name, text) {
  fs.mkdirSync(dir, { recursive: true });
  const file = path.join(work, `${name}.svg`);
  fs.writeFileSync(file, text);
  execFileSync('rsvg-convert', [file, '-o', path.join(dir, `${name}.png`)]);
}
const label = (x, y, size, text, fill = C.white, stroke = C.ink) =>
  `<text x='${x}' y='${(y + size * 0.36).toFixed(1)}' ${FONT} font-size='${size}' text-anchor='middle' fill='${fill}' stroke='${stroke}' stroke-width='${size / 7}' paint-order='stroke' stroke-linejoin='round'>${text}</text>`;

// ------------------------------------------------------------------ icons (drawn in a 256 box)
function coinBody() {
  const g = grad(C.yellow, C.yellowDark);
  return { defs: [g.def], body: `<circle cx='128' cy='128' r='112' fill='${C.goldDark}' stroke='${C.ink}' stroke-width='10'/>
    <circle cx='128' cy='120' r='96' fill='${g.url}'/>
    <circle cx='128' cy='120' r='70' fill='none' stroke='${C.goldDark}' stroke-width='8'/>
    <path d='M128 78 l12 26 28 4 -20 20 5 28 -25 -13 -25 13 5 -28 -20 -20 28 -4z' fill='${C.white}' opacity='0.9'/>
    <ellipse cx='96' cy='70' rx='30' ry='14' fill='${C.white}' opacity='0.45' transform='rotate(-30 96 70)'/>` };
}
function diamondBody() {
  const g = grad('#7ff3ff', '#1fa2e8');
  return { defs: [g.def], body: `<path d='M64 52 h128 l48 56 -112 124 -112 -124z' fill='${g.url}' stroke='${C.ink}' stroke-width='10' stroke-linejoin='round'/>
    <path d='M16 108 h224 M64 52 l32 56 32 -56 32 56 32 -56 M96 108 l32 124 32 -124' fill='none' stroke='${C.ink}' stroke-width='5' stroke-linejoin='round' opacity='0.55'/>
    <path d='M72 62 l22 40 h-58z' fill='${C.white}' opacity='0.55'/>` };
}
function heartBody(top = C.red, bottom = C.redDark) {
  const g = grad(top, bottom);
  return { defs: [g.def], body: `<path d='M128 226 C40 160 14 118 22 82 C30 40 86 24 128 70 C170 24 226 40 234 82 C242 118 216 160 128 226z' fill='${g.url}' stroke='${C.ink}' stroke-width='10' stroke-linejoin='round'/>
    <ellipse cx='76' cy='84' rx='26' ry='16' fill='${C.white}' opacity='0.5' transform='rotate(-35 76 84)'/>` };
}
function starPath(cx, cy, outer, inner, points = 5) {
  const pts = [];
  for (let i = 0; i < points * 2; ++i) {
    const r = i % 2 === 0 ? outer : inner;
    const a = -Math.PI / 2 + (i * Math.PI) / points;
    pts.push(`${(cx + r * Math.cos(a)).toFixed(1)},${(cy + r * Math.sin(a)).toFixed(1)}`);
  }
  return `M${pts.join(' L')}z`;
}
function starBody(top = C.yellow, bottom = C.orange) {
  const g = grad(top, bottom);
  return { defs: [g.def], body: `<path d='${starPath(128, 136, 116, 52)}' fill='${g.url}' stroke='${C.ink}' stroke-width='10' stroke-linejoin='round'/>
    <path d='${starPath(128, 136, 70, 32)}' fill='${C.white}' opacity='0.25'/>` };
}
function chestBody(state) {
  const wood = grad(C.wood, C.woodDark);
  const gold = grad(C.gold, C.goldDark);
  const glow = state === 'ready' ? `<circle cx='128' cy='136' r='116' fill='${C.yellow}' opacity='0.35'/>
    ${[0, 45, 90, 135, 180, 225, 270, 315].map((a) => `<path d='M128 136 L${128 + 118 * Math.cos((a - 8) * Math.PI / 180)} ${136 + 118 * Math.sin((a - 8) * Math.PI / 180)} L${128 + 118 * Math.cos((a + 8) * Math.PI / 180)} ${136 + 118 * Math.sin((a + 8) * Math.PI / 180)}z' fill='${C.yellow}' opacity='0.5'/>`).join('')}` : '';
  const lid = state === 'open'
    ? `<path d='M40 96 L60 30 H196 L216 96z' fill='${wood.url}' stroke='${C.ink}' stroke-width='9' stroke-linejoin='round'/>
       <path d='M44 104 H212 L200 124 H56z' fill='#3a1d0c' stroke='${C.ink}' stroke-width='8' stroke-linejoin='round'/>
       <circle cx='100' cy='112' r='18' fill='${gold.url}' stroke='${C.ink}' stroke-width='5'/><circle cx='150' cy='108' r='18' fill='${gold.url}' stroke='${C.ink}' stroke-width='5'/>
       <path d='${starPath(128, 82, 26, 11)}' fill='${C.white}' opacity='0.9'/>`
    : `<path d='M36 112 Q36 52 128 52 Q220 52 220 112z' fill='${wood.url}' stroke='${C.ink}' stroke-width='9' stroke-linejoin='round'/>
       <path d='M108 54 h40 v58 h-40z' fill='${gold.url}' stroke='${C.ink}' stroke-width='6'/>`;
  return { defs: [wood.def, gold.def], body: `${glow}${lid}
    <rect x='36' y='112' width='184' height='108' rx='12' fill='${wood.url}' stroke='${C.ink}' stroke-width='9'/>
    <rect x='108' y='112' width='40' height='108' fill='${gold.url}' stroke='${C.ink}' stroke-width='6'/>
    <rect x='36' y='112' width='184' height='18' fill='${gold.url}' stroke='${C.ink}' stroke-width='6'/>
    <rect x='112' y='136' width='32' height='38' rx='6' fill='${C.ink}'/><circle cx='128' cy='150' r='6' fill='${C.gold}'/>` };
}
function tickBody(active) {
  const g = active ? grad(C.green, C.greenDark) : grad(C.grey, C.greyDark);
  return { defs: [g.def], body: `<circle cx='128' cy='128' r='110' fill='${g.url}' stroke='${C.ink}' stroke-width='10'/>
    <path d='M74 132 l36 36 l74 -80' fill='none' stroke='${C.white}' stroke-width='26' stroke-linecap='round' stroke-linejoin='round'/>` };
}
function crossBody() {
  const g = grad(C.red, C.redDark);
  return { defs: [g.def], body: `<circle cx='128' cy='128' r='110' fill='${g.url}' stroke='${C.ink}' stroke-width='10'/>
    <path d='M86 86 L170 170 M170 86 L86 170' stroke='${C.white}' stroke-width='26' stroke-linecap='round'/>` };
}
function dotBody(kind) {
  const colours = { active: [C.green, C.greenDark], inactive: [C.grey, C.greyDark], ongoing: [C.yellow, C.orange] };
  const g = grad(...colours[kind]);
  const ring = kind === 'ongoing' ? `<circle cx='128' cy='128' r='118' fill='none' stroke='${C.white}' stroke-width='10' opacity='0.9'/>` : '';
  return { defs: [g.def], body: `${ring}<circle cx='128' cy='128' r='92' fill='${g.url}' stroke='${C.ink}' stroke-width='10'/>
    <ellipse cx='100' cy='96' rx='26' ry='14' fill='${C.white}' opacity='0.5' transform='rotate(-30 100 96)'/>` };
}

// Power-ups: 2x double chance, swap question, reveal answer, eliminate two (50/50).
function powerBody(kind, active) {
  const colours = { '2x': [C.orange, C.orangeDark], swap: [C.blue, C.blueDark], reveal: [C.green, C.greenDark], eliminate: [C.pink, '#d43a7c'] };
  const [top, bottom] = active ? colours[kind] : [C.grey, C.greyDark];
  const g = grad(top, bottom);
  const glyph = {
    '2x': label(128, 124, 100, '2x'),
    swap: `<path d='M70 110 A62 62 0 0 1 180 92' fill='none' stroke='${C.white}' stroke-width='22' stroke-linecap='round'/>
      <path d='M196 58 L190 116 L140 92z' fill='${C.white}'/>
      <path d='M186 146 A62 62 0 0 1 76 164' fill='none' stroke='${C.white}' stroke-width='22' stroke-linecap='round'/>
      <path d='M60 198 L66 140 L116 164z' fill='${C.white}'/>`,
    reveal: `<path d='M40 128 Q128 40 216 128 Q128 216 40 128z' fill='${C.white}' stroke='${C.ink}' stroke-width='8'/>
      <circle cx='128' cy='128' r='36' fill='${active ? C.greenDark : C.greyDark}' stroke='${C.ink}' stroke-width='6'/><circle cx='128' cy='128' r='14' fill='${C.ink}'/>
      <circle cx='116' cy='116' r='8' fill='${C.white}'/>`,
    eliminate: label(128, 128, 58, '50:50'),
  }[kind];
  return { defs: [g.def], body: `<circle cx='128' cy='128' r='114' fill='${g.url}' stroke='${C.ink}' stroke-width='10'/>
    <circle cx='128' cy='128' r='96' fill='none' stroke='${C.white}' stroke-width='6' opacity='0.35'/>
    <ellipse cx='90' cy='66' rx='40' ry='18' fill='${C.white}' opacity='0.35' transform='rotate(-25 90 66)'/>${glyph}` };
}
const icon = (size, part) => svg(size, size, `<g transform='scale(${size / 256})'>${part.body}</g>`, part.defs);

// ------------------------------------------------------------------ panels, buttons, ribbons
function panel(w, h, top, bottom, radius = 36) {
  const g = grad(top, bottom);
  return svg(w, h, `<rect x='6' y='6' width='${w - 12}' height='${h - 12}' rx='${radius}' fill='${g.url}' stroke='${C.ink}' stroke-width='8'/>
    <rect x='20' y='18' width='${w - 40}' height='${Math.min(40, h / 4)}' rx='${Math.min(20, h / 8)}' fill='${C.white}' opacity='0.18'/>`, [g.def]);
}
function button(w, h, top, bottom, text) {
  const g = grad(top, bottom);
  return svg(w, h, `<rect x='6' y='14' width='${w - 12}' height='${h - 20}' rx='${(h - 20) / 2}' fill='${C.ink}'/>
    <rect x='6' y='6' width='${w - 12}' height='${h - 20}' rx='${(h - 20) / 2}' fill='${g.url}' stroke='${C.ink}' stroke-width='7'/>
    <rect x='${h / 3}' y='14' width='${w - (2 * h) / 3}' height='${(h - 20) / 3}' rx='${(h - 20) / 6}' fill='${C.white}' opacity='0.3'/>
    ${text ? label(w / 2, (h - 8) / 2, h * 0.36, text) : ''}`, [g.def]);
}
function ribbon(w, h, top, bottom, text) {
  const g = grad(top, bottom);
  const tail = (dir) => {
    const x0 = dir < 0 ? 6 : w - 6;
    const x1 = dir < 0 ? 70 : w - 70;
    return `<path d='M${x0} ${h * 0.3} L${x1} ${h * 0.3} L${x1} ${h - 8} L${x0} ${h - 8} L${dir < 0 ? 30 : w - 30} ${h * 0.64}z' fill='${bottom}' stroke='${C.ink}' stroke-width='7' stroke-linejoin='round'/>`;
  };
  return svg(w, h, `${tail(-1)}${tail(1)}
    <path d='M50 8 H${w - 50} L${w - 60} ${h * 0.78} H60z' fill='${g.url}' stroke='${C.ink}' stroke-width='7' stroke-linejoin='round'/>
    <rect x='70' y='16' width='${w - 140}' height='${h * 0.16}' rx='8' fill='${C.white}' opacity='0.25'/>
    ${text ? label(w / 2, h * 0.42, h * 0.36, text) : ''}`, [g.def]);
}

// ------------------------------------------------------------------ prize wheel
// Sectors as (from, to) in degrees clockwise from 12 o'clock of the unrotated picture. Turned
// counter-clockwise by z, the wheel shows under a pointer at 12 o'clock the sector containing z,
// which is exactly the prize table of the spin wheel (slot 0 spans 335..18 through 0).
const WHEEL = [
  { from: -25, to: 18, slot: 0, text: 'x1', prize: 'power-2x', colour: C.orange },
  { from: 18, to: 64, slot: 1, text: '1', prize: 'heart', colour: C.blue },
  { from: 64, to: 108, slot: 2, text: '10', prize: 'coin', colour: C.green },
  { from: 108, to: 154, slot: 3, text: '3', prize: 'power-reveal', colour: C.pink },
  { from: 154, to: 199, slot: 4, text: 'x1', prize: 'power-eliminate', colour: C.yellowDark },
  { from: 199, to: 244, slot: 5, text: '35', prize: 'coin', colour: C.purple },
  { from: 244, to: 288, slot: 6, text: '1', prize: 'heart', colour: C.cyan },
  { from: 288, to: 335, slot: 7, text: '25', prize: 'coin', colour: C.red },
];
const polar = (cx, cy, r, deg) => [cx + r * Math.sin((deg * Math.PI) / 180), cy - r * Math.cos((deg * Math.PI) / 180)];
function wheel(withPrizes) {
  const S = 1024;
  const c = S / 2;
  const R = 470;
  const parts = [];
  const defs = [];
  parts.push(`<circle cx='${c}' cy='${c}' r='${R + 36}' fill='${C.purpleDark}' stroke='${C.ink}' stroke-width='14'/>`);
  for (const s of WHEEL) {
    const [x0, y0] = polar(c, c, R, s.from);
    const [x1, y1] = polar(c, c, R, s.to);
    const large = s.to - s.from > 180 ? 1 : 0;
    parts.push(`<path d='M${c} ${c} L${x0.toFixed(1)} ${y0.toFixed(1)} A${R} ${R} 0 ${large} 1 ${x1.toFixed(1)} ${y1.toFixed(1)}z' fill='${s.colour}' stroke='${C.ink}' stroke-width='8' stroke-linejoin='round'/>`);
    const mid = (s.from + s.to) / 2;
    const [hx, hy] = polar(c, c, R * 0.62, mid);
    parts.push(`<circle cx='${hx.toFixed(1)}' cy='${hy.toFixed(1)}' r='${R * 0.2}' fill='${C.white}' opacity='0.14'/>`);
    if (withPrizes) {
      const part = { coin: coinBody(), heart: heartBody(), 'power-2x': powerBody('2x', true), 'power-reveal': powerBody('reveal', true), 'power-eliminate': powerBody('eliminate', true) }[s.prize];
      defs.push(...part.defs);
      const [ix, iy] = polar(c, c, R * 0.68, mid);
      const size = 150;
      parts.push(`<g transform='translate(${ix.toFixed(1)} ${iy.toFixed(1)}) rotate(${mid}) translate(${-size / 2} ${-size / 2}) scale(${size / 256})'>${part.body}</g>`);
      const [tx, ty] = polar(c, c, R * 0.38, mid);
      parts.push(`<g transform='translate(${tx.toFixed(1)} ${ty.toFixed(1)}) rotate(${mid})'>${label(0, 0, 64, s.text)}</g>`);
    }
  }
  for (let i = 0; i < 8; ++i) {
    // Pegs on the sector borders, where the pointer ticks.
    const [px, py] = polar(c, c, R + 18, WHEEL[i].from);
    parts.push(`<circle cx='${px.toFixed(1)}' cy='${py.toFixed(1)}' r='16' fill='${C.yellow}' stroke='${C.ink}' stroke-width='6'/>`);
  }
  const hub = grad(C.yellow, C.orange);
  defs.push(hub.def);
  parts.push(`<circle cx='${c}' cy='${c}' r='78' fill='${hub.url}' stroke='${C.ink}' stroke-width='12'/><path d='${starPath(c, c + 4, 44, 20)}' fill='${C.white}'/>`);
  return svg(S, S, parts.join(''), defs);
}
function pointer() {
  const g = grad(C.red, C.redDark);
  return svg(160, 220, `<path d='M80 212 L20 70 A64 64 0 1 1 140 70z' fill='${g.url}' stroke='${C.ink}' stroke-width='10' stroke-linejoin='round'/>
    <circle cx='80' cy='64' r='26' fill='${C.white}' stroke='${C.ink}' stroke-width='6'/>`, [g.def]);
}

// ------------------------------------------------------------------ mini-game cards
function card(kind) {
  const W = 300;
  const H = 420;
  const gold = kind.endsWith('gold');
  const [top, bottom] = gold ? [C.gold, C.goldDark] : [C.blue, C.blueDark];
  const g = grad(top, bottom);
  if (kind.startsWith('back')) {
    const pattern = [];
    for (let y = 70; y < H - 40; y += 56) for (let x = 64; x < W - 30; x += 58) {
      pattern.push(`<path d='${starPath(x, y, 16, 7)}' fill='${C.white}' opacity='0.22'/>`);
    }
    return svg(W, H, `<rect x='8' y='8' width='${W - 16}' height='${H - 16}' rx='30' fill='${g.url}' stroke='${C.ink}' stroke-width='10'/>
      <rect x='30' y='30' width='${W - 60}' height='${H - 60}' rx='18' fill='none' stroke='${C.white}' stroke-width='6' opacity='0.6'/>${pattern.join('')}
      ${label(W / 2, H / 2, 120, '?')}`, [g.def]);
  }
  const face = grad('#ffffff', gold ? '#fff0bd' : '#dcebff');
  return svg(W, H, `<rect x='8' y='8' width='${W - 16}' height='${H - 16}' rx='30' fill='${g.url}' stroke='${C.ink}' stroke-width='10'/>
    <rect x='26' y='26' width='${W - 52}' height='${H - 52}' rx='20' fill='${face.url}' stroke='${C.ink}' stroke-width='5'/>`, [g.def, face.def]);
}
function deportCard() {
  const W = 300;
  const H = 420;
  const g = grad(C.red, C.redDark);
  const stamp = `<g transform='rotate(-14 150 220)'><rect x='34' y='168' width='232' height='96' rx='14' fill='none' stroke='${C.white}' stroke-width='10'/>
    ${label(150, 216, 44, 'DEPORTED', C.white, C.redDark)}</g>`;
  return svg(W, H, `<rect x='8' y='8' width='${W - 16}' height='${H - 16}' rx='30' fill='${g.url}' stroke='${C.ink}' stroke-width='10'/>
    <rect x='26' y='26' width='${W - 52}' height='${H - 52}' rx='20' fill='none' stroke='${C.white}' stroke-width='5' opacity='0.5'/>
    <path d='M150 60 l40 40 h-24 v40 h-32 v-40 h-24z' fill='${C.white}' opacity='0.85' transform='rotate(180 150 100)'/>${stamp}
    <path d='M96 320 h108 M110 350 h80' stroke='${C.white}' stroke-width='12' stroke-linecap='round' opacity='0.7'/>`, [g.def]);
}

// ------------------------------------------------------------------ portraits for bots
function portrait(i) {
  const backgrounds = [C.blue, C.pink, C.green, C.orange, C.purple, C.cyan, C.yellowDark, C.red, '#7bd389', '#9b7bff'];
  const skins = ['#ffdbb4', '#f1c27d', '#e0ac69', '#c68642', '#8d5524', '#ffe0bd', '#d9a066', '#a86b3c', '#f6cfa8', '#6f4426'];
  const hairs = ['#2b1b12', '#6b3e1f', '#d9a441', '#1c1c1c', '#b5452b', '#4a2c1a', '#f3e2a9', '#3b2a6e', '#8a5a2b', '#111111'];
  const shirts = [C.red, C.yellow, C.purple, C.blue, C.green, C.pink, C.cyan, C.orange, C.purpleDark, C.greenDark];
  const bg = grad(backgrounds[i % 10], C.ink);
  const skin = skins[(i * 3) % 10];
  const hair = hairs[(i * 7) % 10];
  const shirt = shirts[(i * 9 + 1) % 10];
  const style = i % 5;
  const hairBack = style === 1 ? `<path d='M70 120 Q60 230 90 250 H166 Q196 230 186 120z' fill='${hair}'/>` : '';
  const hairTop = [
    `<path d='M72 118 Q74 52 128 50 Q182 52 184 118 Q160 86 128 88 Q96 86 72 118z' fill='${hair}'/>`,
    `<path d='M68 130 Q66 46 128 46 Q190 46 188 130 Q170 92 128 84 Q86 92 68 130z' fill='${hair}'/>`,
    `<path d='M76 112 Q84 58 128 56 Q172 58 180 112 Q150 74 104 96z' fill='${hair}'/>`,
    `<circle cx='92' cy='76' r='24' fill='${hair}'/><circle cx='128' cy='62' r='28' fill='${hair}'/><circle cx='164' cy='76' r='24' fill='${hair}'/><circle cx='78' cy='104' r='18' fill='${hair}'/><circle cx='178' cy='104' r='18' fill='${hair}'/>`,
    `<path d='M74 116 Q80 60 128 60 Q176 60 182 116 L176 92 Q128 70 80 92z' fill='${hair}'/><rect x='70' y='58' width='116' height='22' rx='11' fill='${shirt}' stroke='${C.ink}' stroke-width='4'/>`,
  ][style];
  const glasses = i % 4 === 2 ? `<g fill='none' stroke='${C.ink}' stroke-width='5'><circle cx='106' cy='132' r='16'/><circle cx='150' cy='132' r='16'/><path d='M122 132 h12'/></g>` : '';
  const smile = i % 3 === 0 ? `<path d='M106 164 Q128 188 150 164' fill='${C.ink}'/>` : `<path d='M108 164 Q128 180 148 164' fill='none' stroke='${C.ink}' stroke-width='6' stroke-linecap='round'/>`;
  return svg(256, 256, `<circle cx='128' cy='128' r='124' fill='${bg.url}'/>${hairBack}
    <path d='M48 256 Q52 196 128 192 Q204 196 208 256z' fill='${shirt}' stroke='${C.ink}' stroke-width='6'/>
    <rect x='112' y='168' width='32' height='34' rx='10' fill='${skin}'/>
    <ellipse cx='128' cy='128' rx='56' ry='62' fill='${skin}' stroke='${C.ink}' stroke-width='5'/>
    <circle cx='106' cy='132' r='7' fill='${C.ink}'/><circle cx='150' cy='132' r='7' fill='${C.ink}'/>
    <circle cx='94' cy='152' r='9' fill='${C.pink}' opacity='0.35'/><circle cx='162' cy='152' r='9' fill='${C.pink}' opacity='0.35'/>
    ${smile}${glasses}${hairTop}`, [bg.def]);
}

// ------------------------------------------------------------------ output
fs.rmSync(uiDir, { recursive: true, force: true });
fs.rmSync(picsDir, { recursive: true, force: true });
const ui = (name, text) => render(uiDir, name, text);
ui('coin', icon(128, coinBody()));
ui('diamond', icon(128, diamondBody()));
ui('heart', icon(128, heartBody()));
ui('heart_inactive', icon(128, heartBody(C.grey, C.greyDark)));
ui('star', icon(128, starBody()));
ui('star_inactive', icon(128, starBody(C.grey, C.greyDark)));
ui('chest_closed', icon(256, chestBody('closed')));
ui('chest_open', icon(256, chestBody('open')));
ui('chest_ready', icon(256, chestBody('ready')));
ui('wheel', wheel(false));
ui('wheel_prizes', wheel(true));
ui('wheel_pointer', pointer());
for (const kind of ['2x', 'swap', 'reveal', 'eliminate']) {
  ui(`power_${kind}_active`, icon(160, powerBody(kind, true)));
  ui(`power_${kind}_inactive`, icon(160, powerBody(kind, false)));
}
ui('tick_active', icon(96, tickBody(true)));
ui('tick_inactive', icon(96, tickBody(false)));
ui('cross', icon(96, crossBody()));
for (const kind of ['active', 'inactive', 'ongoing']) ui(`dot_${kind}`, icon(64, dotBody(kind)));
ui('panel', panel(600, 400, '#8f63ff', C.purpleDark));
ui('panel_light', panel(600, 400, '#ffffff', '#e3e0f5'));
ui('panel_day', panel(200, 240, '#ffffff', '#e3e0f5', 28));
ui('panel_day_active', panel(200, 240, C.yellow, C.orange, 28));
ui('panel_day_claimed', panel(200, 240, C.grey, C.greyDark, 28));
ui('button_green', button(360, 120, C.green, C.greenDark));
ui('button_blue', button(360, 120, C.blue, C.blueDark));
ui('button_orange', button(360, 120, C.orange, C.orangeDark));
ui('button_red', button(360, 120, C.red, C.redDark));
ui('button_grey', button(360, 120, C.grey, C.greyDark));
ui('option_normal', button(840, 130, '#ffffff', '#dcd8f0'));
ui('option_correct', button(840, 130, C.green, C.greenDark));
ui('option_wrong', button(840, 130, C.red, C.redDark));
ui('option_disabled', button(840, 130, C.grey, C.greyDark));
ui('ribbon', ribbon(700, 160, C.red, C.redDark));
ui('ribbon_blue', ribbon(700, 160, C.blue, C.blueDark));
ui('result_win', ribbon(700, 160, C.green, C.greenDark, 'YOU WIN!'));
ui('result_lose', ribbon(700, 160, C.red, C.redDark, 'YOU LOSE'));
ui('result_tie', ribbon(700, 160, C.blue, C.blueDark, "IT'S A TIE"));
ui('card_back', card('back'));
ui('card_front', card('front'));
ui('card_back_gold', card('back-gold'));
ui('card_front_gold', card('front-gold'));
ui('card_deport', deportCard());
const PORTRAITS = 10;
for (let i = 0; i < PORTRAITS; ++i) render(picsDir, `player${String(i + 1).padStart(2, '0')}`, portrait(i));
fs.rmSync(work, { recursive: true, force: true });
console.log(`make-art: ${fs.readdirSync(uiDir).length} pictures, ${PORTRAITS} portraits`);
