'use strict';
// The Debian package cpack made of this build (the one calmora_*.deb in the
// build directory), checked by lintian and unpacked into a scratch root with
// `dpkg -x` as an installation would lay it out: its control data and
// version, the installed program against the State Service emulator, every
// man page rendered by man(1), and the bash completion. What the pages and
// the completion must say is read from the installed program's own help.

const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync, spawn, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const SOURCE_DIR = process.env.CALMORA_SOURCE_DIR ?? path.join(__dirname, '..', '..');
const BINARY_DIR = process.env.CALMORA_BINARY_DIR;
const debs = BINARY_DIR
  ? fs.readdirSync(BINARY_DIR).filter((f) => /^calmora_.*\.deb$/.test(f)).map((f) => path.join(BINARY_DIR, f))
  : [];
const DEB = debs[0];
// The emulator's package, built beside it.
const emulatorDebs = BINARY_DIR
  ? fs.readdirSync(BINARY_DIR).filter((f) => /^calmora-state-service-emulator_.*\.deb$/.test(f))
    .map((f) => path.join(BINARY_DIR, f))
  : [];
const EMULATOR_DEB = emulatorDebs[0];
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

// A page as man(1) renders it, `width` columns wide.
function render(page, width = 80) {
  return run('man', ['-l', path.join(MAN_DIR, page)], { MANWIDTH: String(width), LC_ALL: 'C.UTF-8' });
}
// The text of a rendered page's section, up to the next heading.
function section(text, heading) {
  const m = new RegExp(`^${heading}\\n([\\s\\S]*?)(?=^\\S)`, 'm').exec(text);
  return m ? m[1] : '';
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
  assert.equal(debs.length, 1, `not one calmora_*.deb in ${BINARY_DIR}: ${debs.join(' ')}`);
  assert.equal(emulatorDebs.length, 1, `not one emulator package in ${BINARY_DIR}: ${emulatorDebs.join(' ')}`);
  execFileSync('dpkg', ['-x', DEB, root], { timeout: TIMEOUT_MS });
  execFileSync('dpkg', ['-x', EMULATOR_DEB, root], { timeout: TIMEOUT_MS });
});

it('is named, versioned and laid out as Debian expects', () => {
  const field = (name) => run('dpkg-deb', ['-f', DEB, name]).trim();
  assert.equal(field('Package'), 'calmora');
  assert.equal(path.basename(DEB), `calmora_${field('Version')}_${field('Architecture')}.deb`);
  assert.equal(field('Recommends'), 'bash-completion');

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

it('is versioned after the commit its program was built from, so a newer build upgrades it', () => {
  // The snapshot form: the program's version, then the commit's UTC date and
  // time and its abbreviated hash.
  const version = run('dpkg-deb', ['-f', DEB, 'Version']).trim();
  const m = /^(.+)\+git(\d{8})\.(\d{6})\.([0-9a-f]{7,})$/.exec(version);
  assert.ok(m, version);
  assert.equal(m[1], process.env.CALMORA_VERSION);
  // The commit the packaged program says it was built from.
  const hash = JSON.parse(run(BIN, ['version'])).data.commitHash;
  const time = run('git', ['-C', SOURCE_DIR, 'log', '-1', '--format=%cI', hash]).trim();
  assert.ok(hash.startsWith(m[4]), `${m[4]} is not ${hash}`);
  const utc = new Date(time).toISOString().replace(/[-:]/g, '');
  assert.equal(`${m[2]}.${m[3]}`, `${utc.slice(0, 8)}.${utc.slice(9, 15)}`);
  // dpkg's own order: a later commit sorts after this one, an earlier
  // release before it.
  const later = (a, b) => spawnSync('dpkg', ['--compare-versions', a, 'gt', b]).status === 0;
  assert.ok(later(version, process.env.CALMORA_VERSION), version);
  assert.ok(later(`${m[1]}+git${m[2]}.${String(Number(m[3]) + 1).padStart(6, '0')}.0000000`, version));

  // The changelog's one entry is this version.
  const changelog = execFileSync('gzip', ['-dc', path.join(root, 'usr', 'share', 'doc', 'calmora', 'changelog.gz')],
    { encoding: 'utf8' });
  assert.match(changelog, new RegExp(`^calmora \\(${version.replace(/[.+]/g, '\\$&')}\\) `));
});

it('passes lintian without an error or a warning, both packages', () => {
  // --fail-on error,warning: exit status 2 on either; the tags are listed
  // on standard output.
  const lint = spawnSync('lintian', ['--fail-on', 'error,warning', DEB, EMULATOR_DEB], {
    encoding: 'utf8', timeout: 120000, killSignal: 'SIGKILL',
    env: { PATH: process.env.PATH ?? '/usr/bin:/bin', LC_ALL: 'C.UTF-8' },
  });
  assert.equal(lint.error, undefined, String(lint.error));
  const tags = lint.stdout.split('\n').filter((l) => /^[EW]: /.test(l));
  assert.deepEqual(tags, []);
  assert.equal(lint.status, 0, lint.stdout + lint.stderr);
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

  it('has man pages that say what its refusals mean, in the words it uses', () => {
    const env = { CALMORA_API_KEY: SEED.apiKeys[0].key, STATE_SERVICE_URL: emulator.url };
    const org = SEED.organizations[0];
    const standard = SEED.clusters.find((c) => org.cellIDs.includes(c.cellID) &&
      !c.attributes.includes('Bottomless'));
    for (const verb of ['suspend', 'resume']) {
      const out = JSON.parse(run(BIN, [`${verb}-cluster`, '--cluster-id', standard.clusterID], env));
      assert.equal(out.status, 'fail', JSON.stringify(out));
      const text = section(render(`calmora-${verb}-cluster.1.gz`, 250), 'DIAGNOSTICS');
      assert.ok(text.includes(out.data.replace(standard.clusterID, 'ID')), `${verb}: ${out.data}\n${text}`);
      assert.match(text, /created in a region without unlimited storage/);
    }
  });

  it('runs the examples of calmora(1) as a script would', () => {
    // Every example block of the page, in order, as one bash script: the
    // status test, a new cluster's ID, the wait until it is Active, the
    // names of the active clusters. `sleep` is shortened: the emulator
    // makes a cluster active within seconds.
    const text = section(render('calmora.1.gz'), 'EXAMPLES');
    const blocks = [];
    let block = null;
    for (const line of text.split('\n')) {
      if (line.startsWith(' '.repeat(11))) {
        block ??= [];
        block.push(line.slice(11));
      } else if (block && line.trim() !== '') {
        blocks.push(block.join('\n'));
        block = null;
      }
    }
    if (block) blocks.push(block.join('\n'));
    assert.equal(blocks.length, 4, text);
    const region = SEED.cells.find((c) => SEED.organizations[0].cellIDs.includes(c.cellID) &&
      c.bottomlessEnabled).cellID;
    const script = ['set -u', 'sleep() { command sleep 0.2; }', ...blocks].join('\n');
    const out = run('bash', ['--norc', '--noprofile', '-c', script], {
      PATH: `${path.dirname(BIN)}:${process.env.PATH ?? '/usr/bin:/bin'}`,
      CALMORA_API_KEY: SEED.apiKeys[0].key, STATE_SERVICE_URL: emulator.url,
      password: 'Orders-Passw0rd', region,
    });
    const lines = out.split('\n').filter((l) => l);
    // The regions' IDs, then the names of the active clusters, the new one among them.
    assert.deepEqual(lines.slice(0, SEED.organizations[0].cellIDs.length).sort(),
      [...SEED.organizations[0].cellIDs].sort());
    assert.ok(lines.includes('Orders DB'), out);
  });
});

it('has a man page per command that renders without a warning and says what help says', () => {
  // The program's pages (the emulator's package adds one of its own).
  const pages = fs.readdirSync(MAN_DIR).filter((p) => p !== 'calmora-state-service-emulator.1.gz').sort();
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
    assert.ok(!text.includes('`'), `${page} prints a backtick: ${text}`);
    if (page !== 'calmora-help.1.gz') assert.match(text, /^EXAMPLES$/m, page);
  }
  assert.ok(pages.length > 1, pages.join());
});

it('tells a script writer how to read a run, and what it reads', () => {
  const text = render('calmora.1.gz', 250);
  const headings = [...text.matchAll(/^([A-Z][A-Z ]+)$/gm)].map((m) => m[1]);
  assert.deepEqual(headings, ['NAME', 'SYNOPSIS', 'DESCRIPTION', 'COMMANDS', 'OPTIONS', 'OUTPUT',
    'EXIT STATUS', 'DIAGNOSTICS', 'ENVIRONMENT', 'LIMITS', 'SECURITY', 'EXAMPLES', 'SEE ALSO']);
  const output = section(text, 'OUTPUT');
  for (const status of ['"success"', '"fail"', '"error"']) assert.ok(output.includes(status), output);
  assert.match(section(text, 'EXIT STATUS'), /^ {7}0 .*always true/m);
  const environment = section(text, 'ENVIRONMENT');
  for (const name of ['CALMORA_API_KEY', 'STATE_SERVICE_URL', 'HTTPS_PROXY, https_proxy',
    'HTTP_PROXY, http_proxy', 'NO_PROXY, no_proxy', 'SSL_CERT_FILE', 'SSL_CERT_DIR']) {
    assert.match(environment, new RegExp(`^ {7}${name}$`, 'm'), name);
  }
  assert.match(environment, /CIDR prefix/);
  const limits = section(text, 'LIMITS');
  for (const bound of ['connect', 'tunnel', 'handshake', 'idle', 'head size', 'request head']) {
    assert.match(limits, new RegExp(`^ {7}${bound}: \\d+( ?[a-zA-Z]+)?$`, 'm'), limits);
  }
  assert.match(section(text, 'SECURITY'), /core file/);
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

describe('the emulator\'s package', () => {
  const EMULATOR = path.join(root, 'usr', 'bin', 'calmora-state-service-emulator');
  const SHARE = path.join(root, 'usr', 'share', 'calmora-state-service-emulator');

  it('is Architecture all, depends on nodejs alone, and bundles its dependency as locked', () => {
    const field = (name) => run('dpkg-deb', ['-f', EMULATOR_DEB, name]).trim();
    assert.equal(field('Package'), 'calmora-state-service-emulator');
    assert.equal(field('Architecture'), 'all');
    assert.equal(field('Depends'), 'nodejs');
    assert.equal(field('Version'), run('dpkg-deb', ['-f', DEB, 'Version']).trim());
    const lock = JSON.parse(fs.readFileSync(path.join(EMULATOR_DIR, 'package-lock.json'), 'utf8'));
    const bundled = JSON.parse(fs.readFileSync(path.join(SHARE, 'node_modules', 'graphql', 'package.json'), 'utf8'));
    assert.equal(bundled.version, lock.packages['node_modules/graphql'].version);
    assert.deepEqual(fs.readdirSync(path.join(SHARE, 'node_modules')), ['graphql'], 'only what the lockfile names');
    const pkg = JSON.parse(fs.readFileSync(path.join(SHARE, 'package.json'), 'utf8'));
    assert.ok(pkg.engines.node, 'package.json states the Node versions');
    for (const f of ['server.js', 'seed.json', 'lib/store.js', 'lib/schema.graphql']) {
      assert.equal(fs.readFileSync(path.join(SHARE, f), 'utf8'),
        fs.readFileSync(path.join(EMULATOR_DIR, f), 'utf8'), f);
    }
    const help = run(EMULATOR, ['--help']);
    for (const word of ['--state', '--admin-key', '--fault', '--log', '--ready-file', '/_emulator/reset',
      'close-after']) {
      assert.ok(help.includes(word), `--help lacks ${word}`);
    }
    const man = spawnSync('man', ['--warnings=w', '-l',
      path.join(root, 'usr', 'share', 'man', 'man1', 'calmora-state-service-emulator.1.gz')], {
      encoding: 'utf8', timeout: TIMEOUT_MS, env: { PATH: process.env.PATH, MANWIDTH: '80', LC_ALL: 'C.UTF-8' },
    });
    assert.equal(man.status, 0, man.stderr);
    assert.equal(man.stderr, '');
    for (const word of ['--admin-key', '--fault', '/healthz', 'close-after']) assert.ok(man.stdout.includes(word), word);
  });

  it('takes a cluster through its life with both installed programs', async () => {
    const ready = path.join(root, 'emulator.url');
    const child = spawn(EMULATOR, ['--port', '0', '--ready-file', ready, '--transition-ms', '100',
      '--state', path.join(root, 'installed-state.json')], { stdio: ['ignore', 'ignore', 'pipe'] });
    running.add(child);
    let stderr = '';
    child.stderr.on('data', (d) => { stderr += d; });
    const exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
    try {
      for (let i = 0; !fs.existsSync(ready); i++) {
        assert.ok(i < 200 && child.exitCode === null, `the installed emulator did not start: ${stderr}`);
        await new Promise((r) => setTimeout(r, 50));
      }
      const url = fs.readFileSync(ready, 'utf8').trim();
      assert.equal((await fetch(`${url}/healthz`)).status, 200);
      const env = { CALMORA_API_KEY: SEED.apiKeys[0].key, STATE_SERVICE_URL: url };
      const calmora = (...args) => JSON.parse(run(BIN, args, env));
      const region = SEED.cells.find((c) => SEED.organizations[0].cellIDs.includes(c.cellID) &&
        c.bottomlessEnabled).cellID;
      const created = calmora('create-cluster', '--cluster-name', 'Installed Life', '--cluster-password',
        'Install-Passw0rd', '--region-id', region, '--ip-ranges', '', '--size', '1');
      assert.equal(created.status, 'success', JSON.stringify(created));
      const id = created.data.clusterID;
      const waitFor = async (want) => {
        for (let i = 0; i < 100; i++) {
          const shown = calmora('list-clusters', '--cluster-id', id);
          if (shown.data.clusters[0].state === want) return;
          await new Promise((r) => setTimeout(r, 50));
        }
        assert.fail(`${id} never reached ${want}`);
      };
      await waitFor('Active');
      assert.deepEqual(calmora('suspend-cluster', '--cluster-id', id), { status: 'success', data: { clusterID: id } });
      await waitFor('Suspended');
      assert.deepEqual(calmora('resume-cluster', '--cluster-id', id), { status: 'success', data: { clusterID: id } });
      await waitFor('Active');
      assert.deepEqual(calmora('terminate-cluster', '--cluster-id', id), { status: 'success', data: { clusterID: id } });
      const all = calmora('list-clusters', '--include-terminated');
      assert.equal(all.data.clusters.find((c) => c.clusterID === id).state, 'Terminated');
    } finally {
      child.kill('SIGTERM');
      assert.equal(await exited, 0, stderr);
    }
    assert.ok(!fs.existsSync(ready), 'the ready file is removed on SIGTERM');
  });
});
