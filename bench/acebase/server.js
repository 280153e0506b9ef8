// The AceBase server that bench/run measures beside brainvoy-server: on loopback, in a fresh folder,
// without sign-in (every write and listener is allowed, so no rule work is measured on its side).
// Usage: node server.js FOLDER PORT
const { AceBaseServer } = require('acebase-server');

const [folder, port] = process.argv.slice(2);
const server = new AceBaseServer('bench', {
    host: '127.0.0.1',
    port: Number(port),
    path: folder,
    logLevel: 'error',
    authentication: { enabled: false },
});
server.on('ready', () => console.log(`acebase listening on 127.0.0.1:${port}`));
