'use strict';
// The Debian package the build made, unpacked into a scratch root with
// `dpkg -x` as an installation would lay it out: its control data, the
// installed program against the State Service emulator, every man page
// rendered by man(1), and the bash completion. What the pages and the
// completion must say is read from the installed program's own help.

const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const SOURCE_DIR = process.env.CALMORA_SOURCE_DIR ?? path.join(__dirname, '..', '..');
const DEB = process.env.CALMORA_DEB;
const EMULATOR_DIR = path.join(SOURCE_DIR, 'tools', 'state-service-emulator');
const SEED = JSON.parse(fs.readFileSync(path.join(EMULATOR_DIR, 'seed.json'), 'utf8'));
const { startServer } = require(path.join(EMULATOR_DIR, 'tests', 'helpers.js'));
const TIMEOUT_MS = 20000;

const root = fs.mkdtempSync(path.join(os.tmpdir(), 'calmora-deb-'));
const running = new Set();
process.on('exit', () => {
  for (const child of running) child.kill('SIGKILL');
  fs.rmSync(root, { recursive: true, force: true });
});
for (const signal of ['SIGINT', 'SIGTERM']) process.on(signal, () => process.exit(1));

const BIN = path.join(root, 'usr', 'bin', 'calmora');
const MAN_DIR = path.join(root, 'usr', 'share', 'man', 'man1');
const BASH_COMPLETION = path.join(root, 'usr', 'share', 'bash-completion', 'completions', 'calmora');

function run(file, args, env = {}) {
  return execFileSync(file, args, {
    encoding: 'utf8',
    timeout: TIMEOUT_MS,
    killSignal: 'SIGKILL',
    env: { PATH: process.env.PATH ?? '/usr/bin:/bin', ...env },
  });
}

// The installed program's help: its commands, and the flags of each.
function helpOf(args) {
  return run(BIN, [...args, '--help']);
}
function listed(help, heading) {
  const start = help.indexOf(`\n${heading}:\n`);
  if (start < 0) return [];
  const section = help.slice(start + heading.length + 3).split('\n\n')[0];
  return section.split('\n').filter((l) => l.trim() !== '');
}
const commandsOf = (help) => listed(help, 'Available Commands').map((l) => l.trim().split(/\s+/)[0]);
const flagsOf = (help) => ['Flags', 'Global Flags'].flatMap((h) => listed(help, h))
  .map((l) => /--([A-Za-z0-9-]+)/.exec(l)[1]);

before(() => {
  assert.ok(DEB, 'CALMORA_DEB names no package');
  assert.ok(fs.existsSync(DEB), `${DEB} was not built`);
  execFileSync('dpkg', ['-x', DEB, root], { timeout: TIMEOUT_MS });
});

it('is named, versioned and laid out as Debian expects', () => {
  const field = (name) => run('dpkg-deb', ['-f', DEB, name]).trim();
  assert.equal(field('Package'), 'calmora');
  assert.equal(field('Version'), process.env.CALMORA_VERSION);
  assert.equal(path.basename(DEB), `calmora_${field('Version')}_${field('Architecture')}.deb`);

  const contents = run('dpkg-deb', ['-c', DEB]).split('\n').filter((l) => l)
    .map((l) => l.split(/\s+/));
  for (const [mode, owner, , , , file] of contents) {
    assert.equal(owner, 'root/root', file);
    if (mode.startsWith('-') && file.includes('/bin/')) assert.equal(mode, '-rwxr-xr-x', file);
    else if (mode.startsWith('-')) assert.equal(mode, '-rw-r--r--', file);
  }
  const files = contents.map((c) => c[5]).filter((f) => !f.endsWith('/'));
  const commands = commandsOf(helpOf([]));
  assert.ok(commands.includes('version') && commands.includes('list-clusters'), commands.join());
  for (const want of ['./usr/bin/calmora', './usr/share/man/man1/calmora.1.gz',
    ...commands.map((c) => `./usr/share/man/man1/calmora-${c}.1.gz`),
    './usr/share/bash-completion/completions/calmora',
    './usr/share/zsh/vendor-completions/_calmora',
    './usr/share/fish/vendor_completions.d/calmora.fish']) {
    assert.ok(files.includes(want), `${want} is not in the package: ${files.join(' ')}`);
  }
  assert.equal(files.filter((f) => f.includes('/man1/')).length, commands.length + 1,
    'a man page of no command');
  assert.match(run('file', ['-b', BIN]), /, stripped/);
});

it('depends on exactly the packages of the shared libraries it links', () => {
  const depends = run('dpkg-deb', ['-f', DEB, 'Depends']).trim();
  const packages = depends.split(',').map((d) => d.trim().split(/\s/)[0]).filter((d) => d);
  assert.ok(packages.includes('libc6'), depends);
  // NEEDED entries of every ELF file in the package.
  const elves = run('find', [root, '-type', 'f']).split('\n').filter((f) => f)
    .filter((f) => fs.readFileSync(f).subarray(0, 4).toString('latin1') === '\x7fELF');
  const needed = new Set(elves.flatMap((f) => [...run('readelf', ['-d', f])
    .matchAll(/\(NEEDED\)\s+Shared library: \[([^\]]+)\]/g)].map((m) => m[1])));
  const owns = (pkg, soname) => run('dpkg', ['-L', pkg]).split('\n').some((f) => path.basename(f) === soname);
  for (const pkg of packages) {
    assert.ok([...needed].some((s) => owns(pkg, s)), `${pkg} provides none of ${[...needed].join(' ')}`);
  }
  for (const soname of needed) {
    assert.ok(packages.some((p) => owns(p, soname)), `nothing in "${depends}" provides ${soname}`);
  }
});

describe('the installed program', () => {
  let emulator;
  before(async () => {
    emulator = await startServer(['--state', path.join(root, 'state.json')]);
    running.add(emulator.child);
  });
  after(async () => {
    const killer = setTimeout(() => emulator?.child.kill('SIGKILL'), 10000);
    await emulator?.stop('SIGTERM');
    clearTimeout(killer);
  });

  it('runs its commands against the service', () => {
    const version = JSON.parse(run(BIN, ['version']));
    assert.equal(version.status, 'success');
    assert.equal(version.data.version, process.env.CALMORA_VERSION);
    const env = { CALMORA_API_KEY: SEED.apiKeys[0].key, STATE_SERVICE_URL: emulator.url };
    const org = SEED.organizations[0];
    const regions = JSON.parse(run(BIN, ['list-regions'], env));
    assert.deepEqual(regions.data.regions.map((r) => r.regionID).sort(), [...org.cellIDs].sort());
    const clusters = JSON.parse(run(BIN, ['list-clusters'], env));
    assert.equal(clusters.status, 'success', JSON.stringify(clusters));
    assert.ok(clusters.data.clusters.length > 0);
  });
});

it('has a man page per command that renders without a warning and says what help says', () => {
  const pages = fs.readdirSync(MAN_DIR).sort();
  for (const page of pages) {
    const words = page.replace(/\.1\.gz$/, '').split('-').length > 1
      ? [page.replace(/^calmora-/, '').replace(/\.1\.gz$/, '')] : [];
    // man -l reads the gzipped page as installed; with --warnings=w (groff's
    // -ww: every warning) they go to stderr.
    const man = spawnSync('man', ['--warnings=w', '-l', path.join(MAN_DIR, page)], {
      encoding: 'utf8', timeout: TIMEOUT_MS, killSignal: 'SIGKILL',
      env: { PATH: process.env.PATH ?? '/usr/bin:/bin', MANWIDTH: '80', LC_ALL: 'C.UTF-8' },
    });
    assert.equal(man.status, 0, `man -l ${page}: ${man.stderr} ${man.error ?? ''}`);
    assert.equal(man.stderr, '', page);
    const text = man.stdout;
    const help = helpOf(words);
    const name = words.length ? `calmora-${words[0]}` : 'calmora';
    const short = words.length
      ? listed(helpOf([]), 'Available Commands').find((l) => l.trim().startsWith(`${words[0]} `)).trim()
        .replace(/^\S+\s+/, '')
      : 'calmora helps automate management of Calmora DB clusters';
    assert.match(text, new RegExp(`^NAME\\n\\s+${name} - ${short.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`, 'm'), page);
    for (const flag of flagsOf(help)) assert.ok(text.includes(`--${flag}`), `${page} lacks --${flag}`);
    for (const command of commandsOf(help)) assert.ok(text.includes(command), `${page} lacks ${command}`);
    assert.ok(!text.includes('state-service-url'), `${page} shows a hidden flag`);
  }
  assert.ok(pages.length > 1, pages.join());
});

it('completes commands and a command\'s flags in bash', () => {
  // Completes the words (the last is the one being typed) with the function
  // the script registered, as bash does on TAB.
  const complete = (...words) => run('bash', ['--norc', '--noprofile', '-c',
    'source "$0" && spec=$(complete -p calmora) && fn=${spec#*-F } && fn=${fn%% *} && ' +
    'COMP_WORDS=("$@") && COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) && "$fn"; ' +
    'printf "%s\\n" "${COMPREPLY[@]}"', BASH_COMPLETION, ...words]).split('\n').filter((w) => w);

  const commands = commandsOf(helpOf([]));
  assert.deepEqual(complete('calmora', '').sort(), [...commands].sort());
  assert.deepEqual(complete('calmora', 'list-c'), ['list-clusters']);
  const flags = flagsOf(helpOf(['list-clusters'])).map((f) => `--${f}`);
  assert.ok(flags.includes('--cluster-id') && flags.includes('--api-key'), flags.join());
  assert.deepEqual(complete('calmora', 'list-clusters', '--').sort(), flags.sort());
  assert.deepEqual(complete('calmora', '--api-key', 'k', 'list-clusters', '--cl'), ['--cluster-id']);
  // A flag's value is left to the user.
  assert.deepEqual(complete('calmora', 'list-clusters', '--cluster-id', ''), []);
});
