// Where the tests find the sources, the browser build and the dependency prefix.
import { execFileSync } from 'node:child_process';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

export const WEB_DIR = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
export const REPO_DIR = resolve(WEB_DIR, '..');
export const BUILD_DIR = process.env.QUAVERLY_WEB_BUILD ?? join(REPO_DIR, 'build-web');
export const SITE_DIR = join(BUILD_DIR, 'site');

// emcc runs its JS tools with this Node, which does not look in Debian's module folder.
export const EM_ENV = { ...process.env, NODE_PATH: process.env.NODE_PATH ?? '/usr/share/nodejs' };

export function depsPrefix() {
  return execFileSync(join(WEB_DIR, 'build-deps.sh'), ['--print-prefix'], { encoding: 'utf8' }).trim();
}
