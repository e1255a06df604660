// A loopback server for the browser tests: each path from a table of files, with the types a
// browser insists on for a module's scripts and its WebAssembly.
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.mjs': 'text/javascript', '.wasm': 'application/wasm',
    '.png': 'image/png', '.mp4': 'video/mp4', '.json': 'application/json' };

export function serve(files, headers = {}) {
    const server = http.createServer((req, res) => {
        const file = files[decodeURIComponent(new URL(req.url, 'http://x').pathname)];
        if (!file || !fs.existsSync(file)) {
            res.writeHead(404).end();
            return;
        }
        res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream', ...headers });
        fs.createReadStream(file).pipe(res);
    });
    return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({ server, port: server.address().port })));
}
