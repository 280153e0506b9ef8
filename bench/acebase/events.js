// The event workloads of bench/run, through each server's own client protocol, from one node process:
//   latency acebase PORT COUNT           a set by client A to the value event at client B (AceBase's client)
//   latency brainvoy PORT TOKEN UID COUNT  the same over brainvoy-server's REST and event stream
//   listeners acebase PORT COUNT         COUNT clients, each listening to a node, held until stdin closes
// Prints one line: "p50 US p99 US" or "held N".
const http = require('http');

const [mode, target, port, ...rest] = process.argv.slice(2);

function percentiles(micros) {
    micros.sort((a, b) => a - b);
    return `p50 ${Math.round(micros[Math.floor(micros.length / 2)])} p99 ${Math.round(micros[Math.floor(micros.length * 0.99)])}`;
}

function aceClient() {
    const { AceBaseClient } = require('acebase-client');
    const db = new AceBaseClient({ host: '127.0.0.1', port: Number(port), dbname: 'bench', https: false, logLevel: 'error', cache: { enabled: false } });
    return db.ready().then(() => db);
}

async function aceLatency(count) {
    const a = await aceClient();
    const b = await aceClient();
    let waiting = null;
    await b.ref('bench/ping').on('value', (snap) => {
        if (waiting && snap.val() === waiting.value) waiting.resolve();
    });
    const micros = [];
    for (let i = 0; i < count; ++i) {
        const seen = new Promise((resolve) => { waiting = { value: i, resolve }; });
        const sent = process.hrtime.bigint();
        const written = a.ref('bench/ping').set(i);
        await seen;
        micros.push(Number(process.hrtime.bigint() - sent) / 1000);
        await written;
    }
    console.log(percentiles(micros));
    process.exit(0);
}

async function brainvoyLatency(token, uid, count) {
    const agent = new http.Agent({ keepAlive: true, maxSockets: 1 });
    const path = `/profile/${uid}/ping.json`;
    const headers = { Authorization: `Bearer ${token}` };
    let waiting = null;
    let buffer = '';
    await new Promise((ready) => {
        http.get({ host: '127.0.0.1', port, path, headers: { ...headers, Accept: 'text/event-stream' } }, (res) => {
            res.setEncoding('utf8');
            res.on('data', (chunk) => {
                buffer += chunk;
                let end;
                while ((end = buffer.indexOf('\n\n')) >= 0) {
                    const event = buffer.slice(0, end);
                    buffer = buffer.slice(end + 2);
                    if (!event.startsWith('event: put')) continue;
                    const data = JSON.parse(event.slice(event.indexOf('data: ') + 6)).data;
                    if (waiting && data === waiting.value) waiting.resolve();
                    else if (data === null) ready();
                }
            });
        });
    });
    const put = (value) => new Promise((done, failed) => {
        const req = http.request({ host: '127.0.0.1', port, path, method: 'PUT', agent, headers }, (res) => {
            res.resume();
            res.on('end', () => (res.statusCode === 200 ? done() : failed(new Error(`status ${res.statusCode}`))));
        });
        req.end(String(value));
    });
    const micros = [];
    for (let i = 0; i < count; ++i) {
        const seen = new Promise((resolve) => { waiting = { value: i, resolve }; });
        const sent = process.hrtime.bigint();
        const written = put(i);
        await seen;
        micros.push(Number(process.hrtime.bigint() - sent) / 1000);
        await written;
    }
    console.log(percentiles(micros));
    process.exit(0);
}

async function aceListeners(count) {
    let held = 0;
    const opening = [];
    for (let i = 0; i < count; ++i) {
        opening.push(aceClient().then((db) => db.ref(`bench/s${i % 100}`).on('value', () => {})).then(() => { ++held; }, () => {}));
        if (opening.length >= 200) await Promise.all(opening.splice(0));
    }
    await Promise.all(opening);
    console.log(`held ${held}`);
    process.stdin.resume();
    process.stdin.on('end', () => process.exit(0));
}

const run = mode === 'latency' && target === 'acebase' ? aceLatency(Number(rest[0]))
    : mode === 'latency' && target === 'brainvoy' ? brainvoyLatency(rest[0], rest[1], Number(rest[2]))
        : mode === 'listeners' && target === 'acebase' ? aceListeners(Number(rest[0]))
            : Promise.reject(new Error('usage: see the head of events.js'));
run.catch((e) => { console.error(e.message); process.exit(1); });
