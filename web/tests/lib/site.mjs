// The built site served on the loopback address and one Chromium, for a whole test file:
// started before its first test, closed after its last. Read them through the returned
// object (site.server.url, site.browser) once the file's tests run.
import { before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { SITE_DIR } from './paths.mjs';
import { serve } from './server.mjs';
import { launch } from './browser.mjs';

/// builtFile: a file of the site that must be there, else the tests say to build first.
export function servedSite(builtFile = 'quaverly.wasm') {
  const site = { server: undefined, browser: undefined };
  before(async () => {
    assert.ok(existsSync(join(SITE_DIR, builtFile)), `no build in ${SITE_DIR}: run web/build.sh`);
    site.server = await serve(SITE_DIR);
    site.browser = await launch();
  });
  after(async () => {
    await site.browser?.close();
    await site.server?.close();
  });
  return site;
}
