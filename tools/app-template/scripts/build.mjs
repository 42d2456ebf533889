// Builds the application into dist/ for the engine Corvanix runs pages in (QtWebKit 5.212, the
// WebKit of Safari 10): TypeScript and modern syntax are lowered to what it runs (async functions
// become generators), the fetch polyfill is bundled in, public/ is copied beside the bundle and the
// manifest dist/app.json is written from package.json.
//   node scripts/build.mjs             build once
//   node scripts/build.mjs --dev       build, rebuild on every change, run the app with live reload
//   node scripts/build.mjs --package   build, then make the Debian packages (scripts/package)
import * as esbuild from 'esbuild';
import { spawn, spawnSync } from 'node:child_process';
import { cpSync, existsSync, mkdirSync, readFileSync, rmSync, watch, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const dist = join(root, 'dist');
const pkg = JSON.parse(readFileSync(join(root, 'package.json'), 'utf8'));
const settings = pkg.corvanix || {};
const home = process.env.CORVANIX_HOME || settings.home;
const mode = process.argv[2] || '';

const options = {
  entryPoints: [join(root, 'src/main.ts')],
  bundle: true,
  format: 'iife',
  // The engine's level: all of ES2015 (let/const, classes, arrows, generators), nothing later:
  // async functions become generators, object spread, optional chaining and ** are rewritten.
  // (esbuild's own "safari10" refuses let/const, for a loop-scoping fault the engine does not have.)
  target: ['es2015'],
  inject: [join(root, 'src/fetch.ts')],
  outfile: join(dist, 'main.js'),
  sourcemap: mode === '--dev' ? 'inline' : false,
  minify: mode === '--package',
  logLevel: 'info',
};

function copyPublic() {
  mkdirSync(dist, { recursive: true });
  cpSync(join(root, 'public'), dist, { recursive: true });
  const manifest = {
    name: settings.name,
    version: pkg.version,
    description: pkg.description,
    maintainer: settings.maintainer,
    browserWidget: Boolean(settings.browserWidget),
  };
  if (settings.icon) manifest.icon = settings.icon;
  writeFileSync(join(dist, 'app.json'), JSON.stringify(manifest, null, 2) + '\n');
}

function corvanix(...parts) {
  if (!home || !existsSync(join(home, 'scripts/package')))
    throw new Error('no Corvanix checkout at "' + home + '": set corvanix.home in package.json or CORVANIX_HOME');
  return join(home, ...parts);
}

if (mode !== '--dev') rmSync(dist, { recursive: true, force: true });
copyPublic();
if (mode === '--dev') {
  const context = await esbuild.context(options);
  await context.watch();
  watch(join(root, 'public'), { recursive: true }, () => copyPublic());
  const program = corvanix('build/bin/Corvanix');
  if (!existsSync(program)) {
    const built = spawnSync(corvanix('scripts/build'), ['--target', 'cvx-installed'], { stdio: 'inherit' });
    if (built.status !== 0) process.exit(built.status || 1);
  }
  // Live reload: the program reloads its windows when a file of dist/ changes.
  const app = spawn(program, [join(dist, 'main.html'), '--reload'], { stdio: 'inherit' });
  app.on('exit', (code) => {
    context.dispose();
    process.exit(code || 0);
  });
} else {
  await esbuild.build(options);
  if (mode === '--package') {
    const packaged = spawnSync(corvanix('scripts/package'), [dist], { stdio: ['ignore', 'pipe', 'inherit'] });
    if (packaged.status !== 0) process.exit(packaged.status || 1);
    const packages = packaged.stdout.toString().trim().split('\n');
    mkdirSync(join(root, 'packages'), { recursive: true });
    for (const deb of packages) {
      const target = join(root, 'packages', deb.split('/').pop());
      cpSync(deb, target);
      console.log(target);
    }
  }
}
