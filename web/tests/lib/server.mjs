// A tiny static file server for the page and its tests, bound to the loopback address only.
// A file with a precompressed copy beside it (name.br, name.gz, made by the build) is sent
// compressed to a browser that accepts that encoding.
import { createServer } from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import { createRequire } from 'node:module';
import { extname, join, normalize, sep } from 'node:path';

// Debian's node-negotiator, found on NODE_PATH (web/build.sh sets it) or in Debian's own
// module folder, which Node does not search by itself.
const require = createRequire(import.meta.url);
function debianModule(name) {
  try {
    return require(name);
  } catch {
    return require(`/usr/share/nodejs/${name}`);
  }
}
const Negotiator = debianModule('negotiator');

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.webmanifest': 'application/manifest+json',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
  '.png': 'image/png',
  '.mp3': 'audio/mpeg',
  '.ico': 'image/x-icon',
};

// Precompressed copies the build makes, best first: brotli is the smaller.
const COPIES = { br: '.br', gzip: '.gz' };

async function isFile(path) {
  try {
    return (await stat(path)).isFile();
  } catch {
    return false;
  }
}

// Serves `root` on 127.0.0.1 (at a free port unless one is given); resolves to
// { url, close() }. close() also drops open connections, as a network cut would.
export async function serve(root, port = 0) {
  const server = createServer(async (req, res) => {
    try {
      const path = decodeURIComponent(new URL(req.url, 'http://x').pathname);
      let file = normalize(join(root, path));
      if (file !== root && !file.startsWith(root.endsWith(sep) ? root : root + sep)) {
        res.writeHead(403).end();
        return;
      }
      if ((await stat(file)).isDirectory()) file = join(file, 'index.html');
      const headers = {
        'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream',
        'Cache-Control': 'no-store',
        Vary: 'Accept-Encoding',
      };
      const offered = [];
      for (const [encoding, ext] of Object.entries(COPIES)) {
        if (await isFile(file + ext)) offered.push(encoding);
      }
      // Of the copies the browser accepts, ours is the choice: browsers name gzip first but
      // take brotli as gladly.
      const accepted = new Negotiator(req).encodings([...offered, 'identity']);
      const encoding = offered.find((e) => accepted.includes(e));
      let body;
      if (encoding) {
        body = await readFile(file + COPIES[encoding]);
        headers['Content-Encoding'] = encoding;
      } else {
        body = await readFile(file);
      }
      headers['Content-Length'] = body.length;
      res.writeHead(200, headers);
      res.end(req.method === 'HEAD' ? undefined : body);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', resolve);
  });
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    close: () => new Promise((resolve) => {
      server.close(resolve);
      server.closeAllConnections();
    }),
  };
}
