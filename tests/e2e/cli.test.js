'use strict';
// Runs the built calmora binary the way a user or a script does (argument
// vector, environment, one envelope on stdout, exit status) against the real
// State Service emulator, over plain HTTP and over HTTPS with a throwaway
// certificate.

const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { execFile, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const {
  SOURCE_DIR, BINARY_DIR, BINARY, EMULATOR_DIR, SEED, startServer,
  DEMO_KEY, DEMO_ORG, DEMO_CELLS, UNLIMITED_CELL,
} = require('./setup.js');
const RELEASE = SEED.releases.find((r) => r.channel === 'production');
const seedCluster = (name) => SEED.clusters.find((c) => c.name === name).clusterID;
const ACTIVE_ID = seedCluster('analytics');
const PAUSED_ID = seedCluster('staging-reports');
const TERMINATED_STANDARD_ID = seedCluster('old-prototype');
const OTHER_ORG_ID = seedCluster('other-org-cluster');
const UNKNOWN_ID = '3f0a4c1e-7d2b-4e8a-9c61-5b7d2e9f0a13';

const PASSWORD = 'E2e-Passw0rd!';
const TRANSITION_MS = 150;
const RUN_TIMEOUT_MS = 20000;
const RFC3339 = /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{1,9})?(Z|[+-]\d\d:\d\d)$/;
const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/;

const workDir = fs.mkdtempSync(path.join(os.tmpdir(), 'calmora-e2e-'));
const running = new Set();
// A failed assertion or a crash of this runner must not leave an emulator behind.
process.on('exit', () => {
  for (const child of running) child.kill('SIGKILL');
  fs.rmSync(workDir, { recursive: true, force: true });
});
for (const signal of ['SIGINT', 'SIGTERM']) process.on(signal, () => process.exit(1));

// Starts the emulator on an ephemeral port (the emulator's own test helper:
// resolves once it printed its address, rejects if it exits or stays silent).
// Stopping sends SIGTERM, which lets it save the state; SIGKILL after 10 s
// bounds the wait.
async function startEmulator(args) {
  const server = await startServer(['--transition-ms', String(TRANSITION_MS), ...args]);
  running.add(server.child);
  server.exited.then(() => running.delete(server.child));
  return {
    url: server.url,
    stop: async () => {
      const killer = setTimeout(() => server.child.kill('SIGKILL'), 10000);
      await server.stop('SIGTERM');
      clearTimeout(killer);
    },
  };
}

// Runs calmora with exactly the environment given (no proxy or trust
// settings leak in from the caller), bounded by a timeout.
function calmora(args, env = {}, binary = BINARY) {
  const base = { PATH: process.env.PATH ?? '/usr/bin:/bin', TZ: 'UTC' };
  for (const name of ['ASAN_OPTIONS', 'UBSAN_OPTIONS', 'LSAN_OPTIONS']) {
    if (process.env[name] !== undefined) base[name] = process.env[name];
  }
  return new Promise((resolve) => {
    execFile(binary, args, { env: { ...base, ...env }, timeout: RUN_TIMEOUT_MS, killSignal: 'SIGKILL',
      cwd: path.dirname(binary) },
      (error, stdout, stderr) => {
        resolve({
          code: error ? error.code : 0,
          signal: error ? error.signal : null,
          stdout,
          stderr,
          secrets: [env.CALMORA_API_KEY, flagValue(args, '--api-key'),
            flagValue(args, '--cluster-password')].filter((s) => s),
        });
      });
  });
}

function flagValue(args, name) {
  const i = args.indexOf(name);
  return i >= 0 ? args[i + 1] : undefined;
}

// Checks what every run must hold and returns the one envelope it printed.
function envelope(run) {
  assert.equal(run.signal, null, `killed by ${run.signal}; stderr: ${run.stderr}`);
  assert.equal(run.code, 0, `exit status; stderr: ${run.stderr}`);
  assert.equal(run.stderr, '');
  for (const secret of run.secrets) {
    // The message names the secret's length only, so a failure does not print it either.
    assert.ok(!run.stdout.includes(secret), `a secret of ${secret.length} bytes is printed`);
  }
  assert.ok(run.stdout.endsWith('}\n'), run.stdout);
  return JSON.parse(run.stdout);
}

async function success(args, env) {
  const out = envelope(await calmora(args, env));
  assert.equal(out.status, 'success', JSON.stringify(out));
  assert.deepEqual(Object.keys(out), ['status', 'data']);
  return out.data;
}

async function showCluster(id, env) {
  const data = await success(['list-clusters', '--cluster-id', id], env);
  assert.equal(data.clusters.length, 1);
  return data.clusters[0];
}

// Polls until the cluster reaches `want`, allowing only the states in
// `passing` on the way; bounded by a number of tries.
async function waitForState(id, env, want, passing) {
  let seen;
  for (let i = 0; i < 100; i++) {
    seen = (await showCluster(id, env)).state;
    if (seen === want) return;
    assert.ok(passing.includes(seen), `unexpected state ${seen} on the way to ${want}`);
    await new Promise((r) => setTimeout(r, 50));
  }
  assert.fail(`cluster ${id} did not reach ${want}; last seen ${seen}`);
}

const regionRecord = (cell) => ({ regionID: cell.cellID, region: cell.region, provider: cell.provider });

function makeCertificate() {
  const cert = path.join(workDir, 'cert.pem');
  const key = path.join(workDir, 'key.pem');
  execFileSync('openssl', ['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1',
    '-nodes', '-keyout', key, '-out', cert, '-days', '2', '-subj', '/CN=127.0.0.1',
    '-addext', 'subjectAltName=IP:127.0.0.1,DNS:localhost'], { stdio: 'ignore', timeout: 20000 });
  return { cert, key };
}

it('version needs neither a key nor a service', async () => {
  const source = fs.readFileSync(path.join(BINARY_DIR, 'generated', 'calmora', 'commit.cc'), 'utf8');
  const commit = /kCommitHash\[\]\s*=\s*"([^"]*)"/.exec(source);
  assert.ok(commit, 'the build does not record its commit');
  const data = await success(['version']);
  assert.deepEqual(data, { version: process.env.CALMORA_VERSION ?? data.version, commitHash: commit[1] });
  assert.match(data.version, /^\d+\.\d+\.\d+/);
});

it('names the system\'s reason when no connection can be opened', async () => {
  const prefix = (url) => 'failed to establish the connection with the State Service located at ' +
    `${url}: Post "${url}/public": cannot connect to ${new URL(url).host}`;
  const key = { CALMORA_API_KEY: 'e2e-key-never-sent' };
  // Without a descriptor for the event queue (4), or for the socket (5).
  const limited = (n) => ['bash', ['--norc', '--noprofile', '-c', `ulimit -n ${n} && exec "$@"`, 'bash', BINARY,
    'list-regions']];
  // A network namespace of its own: no link is up, and no name resolves
  // (nothing leaves it).
  const isolated = ['unshare', ['-rn', BINARY, 'list-regions']];
  const cases = [
    ['http://127.0.0.1:1', [BINARY, ['list-regions']], 'connection refused'],
    ['http://127.0.0.1:1', isolated, 'network is unreachable'],
    ['http://state.calmora.invalid', isolated, /^name not found/],
  ];
  // A sanitizer's own runtime needs descriptors of its own (its checks of
  // memory read through a pipe) and reports its failure to get one as a
  // fault of the program, so the sanitizer build leaves these two out.
  if (process.env.CALMORA_SANITIZED !== '1') {
    cases.push(['http://127.0.0.1:1', limited(4), 'too many open files'],
      ['http://127.0.0.1:1', limited(5), 'too many open files']);
  }
  for (const [url, [file, args], reason] of cases) {
    const run = await calmora(args, { ...key, STATE_SERVICE_URL: url }, file);
    const out = envelope(run);
    assert.equal(out.status, 'fail');
    assert.ok(out.data.startsWith(`${prefix(url)} (`), `${file} ${args}: ${out.data}`);
    const said = out.data.slice(prefix(url).length + 2, -1);
    if (typeof reason === 'string') assert.equal(said, reason, out.data);
    else assert.match(said, reason, out.data);
  }
});

for (const scheme of ['http', 'https']) {
  describe(`over ${scheme}`, () => {
    const statePath = path.join(workDir, `${scheme}-state.json`);
    let emulator;
    let tls;
    let env;
    before(async () => {
      const args = ['--state', statePath];
      if (scheme === 'https') {
        tls = makeCertificate();
        args.push('--tls-cert', tls.cert, '--tls-key', tls.key);
      }
      emulator = await startEmulator(args);
      assert.ok(emulator.url.startsWith(`${scheme}://127.0.0.1:`), emulator.url);
      env = { CALMORA_API_KEY: DEMO_KEY, STATE_SERVICE_URL: emulator.url };
      if (tls) env.SSL_CERT_FILE = tls.cert;
    });
    after(() => emulator?.stop());

    it('lists the regions of the organization', async () => {
      assert.deepEqual(await success(['list-regions'], env), { regions: DEMO_CELLS.map(regionRecord) });
    });

    it('runs as one file copied alone into an empty directory', async () => {
      const dir = fs.mkdtempSync(path.join(workDir, 'alone-'));
      const copy = path.join(dir, 'calmora');
      fs.copyFileSync(BINARY, copy);
      fs.chmodSync(copy, 0o755);
      assert.deepEqual(fs.readdirSync(dir), ['calmora']);
      const out = envelope(await calmora(['list-regions'], env, copy));
      assert.deepEqual(out, { status: 'success', data: { regions: DEMO_CELLS.map(regionRecord) } });
    });

    it('refuses a key that would add header lines to the request', async () => {
      for (const key of [`${DEMO_KEY}\r\nX-Injected: yes`, `${DEMO_KEY}\nX-Injected: yes`, `${DEMO_KEY}\x01`]) {
        const out = envelope(await calmora(['list-regions'], { ...env, CALMORA_API_KEY: key }));
        assert.deepEqual(out, {
          status: 'fail',
          data: `failed to establish the connection with the State Service located at ${emulator.url}: ` +
            `Post "${emulator.url}/public": invalid header field value for "Authorization"`,
        });
      }
    });

    it('takes a cluster through its whole life', async () => {
      const created = await success(['create-cluster', '--cluster-name', 'E2E Cluster',
        '--cluster-password', PASSWORD, '--region-id', UNLIMITED_CELL.cellID,
        '--ip-ranges', '203.0.113.0/24,198.51.100.7/32', '--size', '1'], env);
      assert.deepEqual(Object.keys(created), ['clusterID']);
      const id = created.clusterID;
      assert.match(id, UUID);

      const first = await showCluster(id, env);
      assert.ok(['PendingCreation', 'Active'].includes(first.state), first.state);
      assert.match(first.createdAt, RFC3339);
      const expected = {
        name: 'E2E Cluster',
        clusterID: id,
        region: regionRecord(UNLIMITED_CELL),
        size: '1.0',
        state: 'Active',
        version: RELEASE.semVer,
        firewallRanges: ['203.0.113.0/24', '198.51.100.7/32'],
        createdAt: first.createdAt,
      };
      await waitForState(id, env, 'Active', ['PendingCreation']);
      const listed = await success(['list-clusters'], env);
      assert.deepEqual(listed.clusters.find((c) => c.clusterID === id), expected);

      assert.deepEqual(await success(['suspend-cluster', '--cluster-id', id], env), { clusterID: id });
      const suspending = (await showCluster(id, env)).state;
      assert.ok(['Suspending', 'Suspended'].includes(suspending), suspending);
      await waitForState(id, env, 'Suspended', ['Suspending']);

      assert.deepEqual(await success(['resume-cluster', '--cluster-id', id], env), { clusterID: id });
      await waitForState(id, env, 'Active', ['Resuming']);

      assert.deepEqual(await success(['terminate-cluster', '--cluster-id', id], env), { clusterID: id });
      const gone = await success(['list-clusters'], env);
      assert.ok(!gone.clusters.some((c) => c.clusterID === id), 'a terminated cluster is listed');
      const all = await success(['list-clusters', '--include-terminated'], env);
      const terminated = all.clusters.find((c) => c.clusterID === id);
      assert.ok(terminated, 'the terminated cluster is missing');
      assert.match(terminated.terminatedAt, RFC3339);
      assert.ok(Date.parse(terminated.terminatedAt) >= Date.parse(terminated.createdAt));
      assert.deepEqual(terminated, { ...expected, state: 'Terminated', terminatedAt: terminated.terminatedAt });

      // What is left to do with a terminated cluster is refused by the program.
      for (const [args, message] of [
        [['terminate-cluster'], `cluster (${id}) is already terminated`],
        [['suspend-cluster'], `failed to suspend the cluster (${id}) because it's (Terminated)`],
        [['resume-cluster'], `failed to resume the cluster (${id}) because it's (Terminated)`],
      ]) {
        const out = envelope(await calmora([...args, '--cluster-id', id], env));
        assert.deepEqual(out, { status: 'fail', data: message }, args[0]);
      }
    });

    if (scheme === 'https') {
      it('refuses a service whose certificate it does not trust', async () => {
        const { SSL_CERT_FILE, ...untrusting } = env;
        const out = envelope(await calmora(['list-regions'], untrusting));
        const port = new URL(emulator.url).port;
        assert.deepEqual(out, {
          status: 'fail',
          data: `failed to establish the connection with the State Service located at ${emulator.url}: ` +
            `Post "${emulator.url}/public": TLS: cannot verify the certificate of 127.0.0.1:${port}: ` +
            'self-signed certificate (to trust its issuer, set SSL_CERT_FILE to a file that holds the ' +
            "issuer's certificate)",
        });
      });
    }

    if (scheme === 'http') {
      it('creates a standard cluster with the default size and an expiry', async () => {
        const standard = DEMO_CELLS.find((c) => !c.bottomlessEnabled);
        const { clusterID: id } = await success(['create-cluster', '--cluster-name', 'E2E Standard',
          '--cluster-password', PASSWORD, '--region-id', standard.cellID, '--ip-ranges', '',
          '--expires-at', '2099-01-02T15:04:05-0700'], env);
        await waitForState(id, env, 'Active', ['PendingCreation']);
        const shown = await showCluster(id, env);
        assert.match(shown.createdAt, RFC3339);
        // No ranges: open to all, and nothing to print.
        assert.deepEqual(shown, {
          name: 'E2E Standard',
          clusterID: id,
          region: regionRecord(standard),
          size: '0.25',
          state: 'Active',
          version: RELEASE.semVer,
          createdAt: shown.createdAt,
          expiresAt: '2099-01-02T22:04:05Z',
        });
        const refused = envelope(await calmora(['suspend-cluster', '--cluster-id', id], env));
        assert.deepEqual(refused,
          { status: 'fail', data: `failed to suspend the cluster (${id}) because it's not bottomless` });
      });

      it('refuses what it must, and the refusals change nothing', async () => {
        const region = UNLIMITED_CELL.cellID;
        const create = (name, password, regionID, size) => ['create-cluster', '--cluster-name', name,
          '--cluster-password', password, '--region-id', regionID, '--ip-ranges', '', '--size', size];
        const fail = (data) => ({ status: 'fail', data });
        const connect = `failed to establish the connection with the State Service located at ${emulator.url}: `;
        const cases = [
          ['no API key', ['list-regions'], { STATE_SERVICE_URL: emulator.url },
            fail('set the environmental variable CALMORA_API_KEY to the API Key (consider visiting ' +
              'portal https://portal.calmora.example to generate a new API Key)')],
          ['empty service URL', ['list-regions'], { CALMORA_API_KEY: DEMO_KEY, STATE_SERVICE_URL: '' },
            fail('set the flag --state-service-url to the location of the State Service or use ' +
              'STATE_SERVICE_URL environment variable')],
          ['unknown API key', ['list-clusters'], { ...env, CALMORA_API_KEY: 'calmora-unknown-key-0000' },
            fail(`${connect}graphql: server returned a non-200 status code: 401`)],
          ['unknown API key flag over a good one', ['list-regions', '--api-key', 'calmora-flag-key-1111'], env,
            fail(`${connect}graphql: server returned a non-200 status code: 401`)],
          ['list an unknown cluster', ['list-clusters', '--cluster-id', UNKNOWN_ID], env,
            fail(`no cluster with the id (${UNKNOWN_ID})`)],
          ['list a cluster of another organization', ['list-clusters', '--cluster-id', OTHER_ORG_ID], env,
            fail(`no cluster with the id (${OTHER_ORG_ID})`)],
          ['suspend an unknown cluster', ['suspend-cluster', '--cluster-id', UNKNOWN_ID], env,
            fail(`no active cluster with the id (${UNKNOWN_ID})`)],
          ['resume an unknown cluster', ['resume-cluster', '--cluster-id', UNKNOWN_ID], env,
            fail(`no active cluster with the id (${UNKNOWN_ID})`)],
          ['terminate an unknown cluster', ['terminate-cluster', '--cluster-id', UNKNOWN_ID], env,
            fail(`no active cluster with the id (${UNKNOWN_ID})`)],
          ['malformed cluster id', ['list-clusters', '--cluster-id', 'not-a-cluster'], env,
            fail('invalid argument "not-a-cluster" for "--cluster-id" flag: uuid: incorrect UUID ' +
              'length: not-a-cluster')],
          ['malformed cluster id to terminate', ['terminate-cluster', '--cluster-id',
            `${UNKNOWN_ID.slice(0, -1)}g`], env,
          fail(`invalid argument "${UNKNOWN_ID.slice(0, -1)}g" for "--cluster-id" flag: ` +
              "invalid byte in hexadecimal text: U+0067 'g'")],
          ['suspend without a cluster id', ['suspend-cluster'], env,
            fail('the flag --cluster-id should be set, run `calmora list-clusters` to list the ' +
              'available clusters and get their IDs')],
          ['suspend a suspended cluster', ['suspend-cluster', '--cluster-id', PAUSED_ID], env,
            fail(`failed to suspend the cluster (${PAUSED_ID}) because it's (Suspended)`)],
          ['resume an active cluster', ['resume-cluster', '--cluster-id', ACTIVE_ID], env,
            fail(`failed to resume the cluster (${ACTIVE_ID}) because it's (Active)`)],
          ['suspend a standard cluster', ['suspend-cluster', '--cluster-id', TERMINATED_STANDARD_ID], env,
            fail(`failed to suspend the cluster (${TERMINATED_STANDARD_ID}) because it's not bottomless`)],
          ['terminate a terminated cluster', ['terminate-cluster', '--cluster-id', TERMINATED_STANDARD_ID],
            env, fail(`cluster (${TERMINATED_STANDARD_ID}) is already terminated`)],
          ['short name', create('abc', PASSWORD, region, '1'), env,
            fail('the flag --cluster-name must be at least 5 characters long')],
          ['blank name', create(' \t  \u3000 ', PASSWORD, region, '1'), env,
            fail('the flag --cluster-name should contain non-whitespace characters')],
          ['long name', create('n'.repeat(41), PASSWORD, region, '1'), env,
            fail('the flag --cluster-name must be shorter than 40 characters')],
          ['short password', create('E2E Refused', 'Sh0rt!', region, '1'), env,
            fail('the flag --cluster-password must be at least 8 characters')],
          ['password without upper case', create('E2E Refused', 'nouppercase-1', region, '1'), env,
            fail('the flag --cluster-password must contain uppercase letters')],
          ['password of letters only', create('E2E Refused', 'OnlyLettersHere', region, '1'), env,
            fail('the flag --cluster-password must contain a number or special character')],
          ['unknown region', create('E2E Refused', PASSWORD, UNKNOWN_ID, '1'), env,
            fail(`region with ID (${UNKNOWN_ID}) not found, run \`calmora list-regions\` to list the ` +
              'available regions and get their IDs')],
          ['size between steps', create('E2E Refused', PASSWORD, region, '0.3'), env,
            fail('invalid argument "0.3" for "--size" flag: invalid --size 0.30, indicate one of ' +
              '(0.25, 0.5, 1.0, 2.0, ...)')],
          ['size not a number', create('E2E Refused', PASSWORD, region, 'big'), env,
            fail('invalid argument "big" for "--size" flag: strconv.ParseFloat: parsing "big": ' +
              'invalid syntax')],
          ['size over the service limit', create('E2E Refused', PASSWORD, region, '100'), env,
            { status: 'error', message: 'graphql: units: must be no greater than 64.' }],
          ['expiry in the past', [...create('E2E Refused', PASSWORD, region, '1'), '--expires-at',
            '2001-01-01'], env, fail('expiration time (2001-01-01 00:00:00 +0000 UTC) must be in the future')],
          ['without ip ranges', ['create-cluster', '--cluster-name', 'E2E Refused', '--cluster-password',
            PASSWORD, '--region-id', region], env,
          fail('the flag --ip-ranges should be set (e.g., 192.168.0.1/32, "" to allow all the ' +
              'traffic, 192.168.0.1/32,192.168.0.2/32 to allow multiple IP ranges)')],
        ];

        const before = await success(['list-clusters', '--include-terminated'], env);
        for (const [name, args, runEnv, want] of cases) {
          const run = await calmora(args, runEnv);
          run.secrets.push(DEMO_KEY);
          assert.deepEqual(envelope(run), want, name);
        }
        assert.deepEqual(await success(['list-clusters', '--include-terminated'], env), before);
      });

      it('keeps its clusters across a restart of the service', async () => {
        const beforeStop = await success(['list-clusters', '--include-terminated'], env);
        const names = beforeStop.clusters.map((c) => c.name);
        assert.ok(names.includes('E2E Cluster') && names.includes('E2E Standard'), names.join());
        await emulator.stop();

        const down = envelope(await calmora(['list-clusters'], env));
        assert.equal(down.status, 'fail');
        assert.ok(down.data.startsWith(`failed to establish the connection with the State Service ` +
          `located at ${emulator.url}: `), down.data);

        emulator = await startEmulator(['--state', statePath]);
        env = { ...env, STATE_SERVICE_URL: emulator.url };
        assert.deepEqual(await success(['list-clusters', '--include-terminated'], env), beforeStop);
      });
    }
  });
}

describe('against a service that fails on purpose', () => {
  const ADMIN_KEY = 'e2e-admin-key-5d2c71';
  let emulator;
  let env;
  before(async () => {
    emulator = await startEmulator(['--admin-key', ADMIN_KEY]);
    env = { CALMORA_API_KEY: DEMO_KEY, STATE_SERVICE_URL: emulator.url };
  });
  after(() => emulator?.stop());
  const addFault = async (rule) => {
    const res = await fetch(`${emulator.url}/_emulator/faults`, {
      method: 'POST', headers: { Authorization: `Bearer ${ADMIN_KEY}` }, body: JSON.stringify({ rule }),
    });
    assert.equal(res.status, 200, await res.text());
  };

  it('a create whose connection closed after it was applied: an error, yet the cluster exists', async () => {
    await addFault('op=clusterCreate,next=1,effect=close-after');
    const name = 'E2E Closed After';
    const out = envelope(await calmora(['create-cluster', '--cluster-name', name, '--cluster-password',
      PASSWORD, '--region-id', UNLIMITED_CELL.cellID, '--ip-ranges', '', '--size', '1'], env));
    const { host } = new URL(emulator.url);
    assert.deepEqual(out, {
      status: 'error',
      message: `Post "${emulator.url}/public": no valid answer from ${host}: the connection closed ` +
        'without an answer (if the server expects TLS, use an https:// URL)',
    });
    const listed = (await success(['list-clusters'], env)).clusters.filter((c) => c.name === name);
    assert.equal(listed.length, 1, 'the change was made although the client saw an error');
  });

  it('reports what the service did instead of answering', async () => {
    const cases = [
      ['op=clusterPause,next=1,effect=status,status=503', 'graphql: server returned a non-200 status code: 503'],
      ['op=clusterPause,next=1,effect=graphql-error,message=pause refused for now', 'graphql: pause refused for now'],
      ['op=clusterPause,next=1,effect=malformed', 'decoding response: unexpected end of JSON input'],
    ];
    for (const [rule, message] of cases) {
      await addFault(rule);
      const out = envelope(await calmora(['suspend-cluster', '--cluster-id', ACTIVE_ID], env));
      assert.deepEqual(out, { status: 'error', message }, rule);
    }
    // A malformed answer came after the pause was applied.
    assert.ok(['Suspending', 'Suspended'].includes((await showCluster(ACTIVE_ID, env)).state));
    // Faults that delay or interleave the answer change nothing the user sees.
    for (const rule of ['op=cluster,next=1,effect=drip,chunk=9,interval=2',
      'op=organizations,next=1,effect=interim,code=103', 'op=cluster,next=1,effect=delay,ms=200']) {
      await addFault(rule);
      assert.equal((await showCluster(ACTIVE_ID, env)).name, 'analytics', rule);
    }
    const left = await fetch(`${emulator.url}/_emulator/faults`, { headers: { Authorization: `Bearer ${ADMIN_KEY}` } });
    assert.deepEqual(await left.json(), { faults: [] }, 'every rule was applied');
  });
});
