// Serves the built page on the loopback address: node web/serve.mjs [SITE_DIR]
import { resolve } from 'node:path';
import { serve } from './tests/lib/server.mjs';

const root = resolve(process.argv[2] ?? 'build-web/site');
const port = Number(process.env.PORT ?? 8080);
const { url } = await serve(root, port);
console.log(`Quaverly is at ${url} (Ctrl+C to stop)`);
