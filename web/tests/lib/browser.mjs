// Starts Debian's Chromium (found on PATH) through playwright-core.
import { chromium } from 'playwright-core';
import { accessSync, constants } from 'node:fs';
import { delimiter, join } from 'node:path';

export function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH ?? '').split(delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = join(dir, name);
      try {
        accessSync(candidate, constants.X_OK);
        return candidate;
      } catch {
        // not here
      }
    }
  }
  throw new Error('chromium not found on PATH (apt-get install chromium)');
}

// How long any wait may take before a test gives up. Only so that a page that went wrong
// ends its test instead of the run: the waits are for what the page does, never for time to
// pass, and no machine, however busy, takes this long.
export const SAFETY = 300_000;

// extraArgs: further command-line switches, e.g. the autoplay policy for pages that play
// sound before any tap.
export async function launch(extraArgs = []) {
  const args = [
    // No GPU here: WebGL runs on the software rasteriser.
    '--use-angle=swiftshader',
    '--enable-unsafe-swiftshader',
    '--ignore-gpu-blocklist',
    // Containers often have a tiny /dev/shm; Chromium then crashes without this.
    '--disable-dev-shm-usage',
    ...extraArgs,
  ];
  // Chromium refuses to start its sandbox as root.
  if (typeof process.getuid === 'function' && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await chromium.launch({
    executablePath: findChromium(), headless: true, args, timeout: SAFETY,
  });
  // Every page's waits get SAFETY, not Playwright's 30 s, which a busy machine can reach.
  const newContext = browser.newContext.bind(browser);
  browser.newContext = async (...options) => {
    const context = await newContext(...options);
    context.setDefaultTimeout(SAFETY);
    return context;
  };
  const newPage = browser.newPage.bind(browser);
  browser.newPage = async (...options) => {
    const page = await newPage(...options);
    page.setDefaultTimeout(SAFETY);
    return page;
  };
  return browser;
}
