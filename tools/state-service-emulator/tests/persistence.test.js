'use strict';
// With --state every change is on disk before it is answered and survives a
// restart; a damaged state file is refused, never overwritten.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startServer, runServer, gql, tempDir, SEED } = require('./helpers');
const { cliDocuments: doc } = require('./documents');
const { checkState } = require('../lib/store');

function action(name) {
  return {
    cellID: SEED.cells[2].cellID,
    projectID: SEED.projects[0].projectID,
    name,
    profile: 'Production',
    expiresAt: '2031-06-30T12:00:00.5+02:00',
    plan: 'CloudStandardV1',
    isH0: null,
    customClusterSize: 'S',
    attributes: ['Bottomless'],
    firewallRanges: ['192.168.0.1/32'],
    adminHashedPassword: '*2470C0C06DEE42FD1618BB99005ADCA2EC9D1E19',
    units: 4,
  };
}

async function listAll(url) {
  const res = await gql(url, doc.clusters, { params: null });
  assert.equal(res.errors, undefined);
  return res.data.clusters;
}

test('restarting with --state keeps every cluster created before', async (t) => {
  const dir = tempDir();
  const file = path.join(dir, 'state.json');
  let server = await startServer(['--state', file, '--transition-ms', '0']);
  // Whichever server runs when a check fails is stopped all the same.
  t.after(() => server.stop('SIGKILL'));
  assert.ok(fs.existsSync(file), 'the state file is made from the seed at start');

  const created = [];
  for (const name of ['alpha', 'beta', 'gamma']) {
    const res = await gql(server.url, doc.clusterCreate, { action: action(name) });
    assert.equal(res.errors, undefined);
    assert.equal(res.data.clusterCreate.info.state, 'PendingCreation');
    created.push(res.data.clusterCreate.clusterID);
  }
  // A zero delay makes the next request see the cluster active.
  assert.equal((await gql(server.url, doc.cluster, { id: created[0] })).data.cluster.info.state, 'Active');
  await gql(server.url, doc.clusterTerminate, { action: { clusterID: created[1] } });
  const before = await listAll(server.url);

  // Killed without warning: whatever was answered must already be on disk.
  assert.equal((await server.stop('SIGKILL')).signal, 'SIGKILL');
  server = await startServer(['--state', file, '--transition-ms', '0']);
  assert.deepEqual(await listAll(server.url), before);
  const after = await listAll(server.url);
  for (const id of created) assert.ok(after.some((c) => c.clusterID === id), id);
  const gamma = after.find((c) => c.clusterID === created[2]);
  assert.equal(gamma.expiresAt, '2031-06-30T12:00:00.5+02:00');
  assert.equal(gamma.info.milliUnits, 4000);
  assert.notEqual(after.find((c) => c.clusterID === created[1]).terminatedAt, null);

  // A change after the restart, then a graceful stop.
  await gql(server.url, doc.clusterPause, { input: { clusterID: created[0] } });
  assert.equal((await server.stop('SIGTERM')).code, 0);
  server = await startServer(['--state', file, '--transition-ms', '0']);
  const third = await listAll(server.url);
  assert.equal(third.find((c) => c.clusterID === created[0]).info.state, 'Paused');
  assert.equal((await server.stop()).code, 0);

  checkState(JSON.parse(fs.readFileSync(file, 'utf8')));
  assert.deepEqual(fs.readdirSync(dir), ['state.json'], 'no temporary file is left behind');
});

test('a damaged or inconsistent state file is refused and left as it was', async () => {
  const dir = tempDir();
  const broken = {
    'truncated.json': '{"users": [',
    'dangling.json': JSON.stringify({
      ...SEED,
      clusters: [{ ...SEED.clusters[0], cellID: '00000000-0000-0000-0000-000000000001' }],
    }),
    'badid.json': JSON.stringify({ ...SEED, users: [{ ...SEED.users[0], userID: 'nope' }] }),
  };
  for (const [name, text] of Object.entries(broken)) {
    const file = path.join(dir, name);
    fs.writeFileSync(file, text);
    const run = await runServer(['--port', '0', '--state', file]);
    assert.equal(run.code, 1, name);
    assert.match(run.err, /cannot load the state/, name);
    assert.equal(run.out, '', `${name}: it never listened`);
    assert.equal(fs.readFileSync(file, 'utf8'), text, `${name}: the file is untouched`);
  }
});

test('start-up refuses bad options', async () => {
  for (const args of [['--port', '70000'], ['--bogus'], ['--tls-cert', 'x'], ['--transition-ms', '-1']]) {
    const run = await runServer(args);
    assert.equal(run.code, 2, args.join(' '));
    assert.match(run.err, /state-service-emulator: /, args.join(' '));
  }
});

// Every answered create, by id, from `clients` loops that run until the
// server goes away.
function createUntilKilled(url, clients, answered) {
  return Promise.all(Array.from({ length: clients }, async (_, n) => {
    for (let i = 0; ; i++) {
      let res;
      try {
        res = await gql(url, doc.clusterCreate, { action: action(`kill ${n} ${i}`) });
      } catch {
        return;
      }
      assert.equal(res.errors, undefined, JSON.stringify(res.errors));
      answered.push(res.data.clusterCreate.clusterID);
    }
  }));
}

test('a kill -9 at any moment loses nothing that was answered and leaves a state that loads', async (t) => {
  const dir = tempDir();
  const file = path.join(dir, 'state.json');
  // A small compaction threshold: the journal is folded into the file every
  // few changes, so kills land in compactions as well as in appends.
  const args = ['--state', file, '--transition-ms', '0', '--compact-bytes', '1'];
  const answered = [];
  let server;
  t.after(() => server?.stop('SIGKILL'));
  for (let round = 0; round < 6; round++) {
    server = await startServer(args);
    const all = await listAll(server.url);
    const ids = new Set(all.map((c) => c.clusterID));
    const lost = answered.filter((id) => !ids.has(id));
    assert.deepEqual(lost, [], `round ${round}: answered creates lost`);
    const load = createUntilKilled(server.url, 8, answered);
    await new Promise((r) => setTimeout(r, 150 + 97 * round));
    await server.stop('SIGKILL');
    await load;
  }
  assert.ok(answered.length > 50, `only ${answered.length} creates were answered`);
  server = await startServer(args);
  const ids = new Set((await listAll(server.url)).map((c) => c.clusterID));
  assert.deepEqual(answered.filter((id) => !ids.has(id)), []);
});

// A state file holding one more cluster, whose server was killed right after
// the create was answered; start() starts a server on it (stopped at the end).
async function killedAfterCreate(t, name) {
  const file = path.join(tempDir(), 'state.json');
  const servers = [];
  t.after(() => Promise.all(servers.map((s) => s.stop('SIGKILL'))));
  const start = async () => {
    const server = await startServer(['--state', file]);
    servers.push(server);
    return server;
  };
  const server = await start();
  const res = await gql(server.url, doc.clusterCreate, { action: action(name) });
  await server.stop('SIGKILL');
  return { file, journal: `${file}.journal`, id: res.data.clusterCreate.clusterID, start };
}

test('a torn last journal line is dropped; a damaged line before it is refused', async (t) => {
  const { file, journal, id: first, start } = await killedAfterCreate(t, 'before tear');
  const whole = fs.readFileSync(journal, 'utf8');
  assert.deepEqual(whole.split('\n').map((l) => Object.keys(l ? JSON.parse(l) : {})),
    [['journal'], ['put'], []], 'a header and the create, each a whole line');

  // Half a line after the last whole one: a write cut by the kill.
  fs.appendFileSync(journal, '{"put":[["clusters",{"clusterID":"');
  let server = await start();
  assert.match(server.stderr(), /dropping the unfinished last line/);
  assert.equal(fs.readFileSync(journal, 'utf8'), whole, 'cut back to the whole lines');
  const second = (await gql(server.url, doc.clusterCreate, { action: action('after tear') }))
    .data.clusterCreate.clusterID;
  await server.stop('SIGKILL');
  server = await start();
  const ids = (await listAll(server.url)).map((c) => c.clusterID);
  assert.ok(ids.includes(first) && ids.includes(second));
  await server.stop('SIGKILL');

  // Damage in the middle is not a torn write: refused, and left as it was.
  const lines = fs.readFileSync(journal, 'utf8').split('\n');
  lines[1] = lines[1].slice(0, 20);
  fs.writeFileSync(journal, lines.join('\n'));
  const run = await runServer(['--port', '0', '--state', file]);
  assert.equal(run.code, 1);
  assert.match(run.err, /state\.json\.journal line 2 is damaged/);
  assert.equal(fs.readFileSync(journal, 'utf8'), lines.join('\n'));
});

test('a journal left from before the last snapshot is ignored', async (t) => {
  const { file, journal, start } = await killedAfterCreate(t, 'kept');
  const old = fs.readFileSync(journal, 'utf8');
  // A graceful stop folds the journal into the file; a kill just after the
  // rename, before the journal was removed, leaves the old one beside it.
  let server = await start();
  await server.stop('SIGTERM');
  assert.ok(!fs.existsSync(journal));
  const snapshot = JSON.parse(fs.readFileSync(file, 'utf8'));
  const reset = { ...snapshot, clusters: snapshot.clusters.filter((c) => c.name !== 'kept') };
  fs.writeFileSync(file, JSON.stringify(reset));
  fs.writeFileSync(journal, old);
  server = await start();
  assert.ok(!(await listAll(server.url)).some((c) => c.name === 'kept'),
    'the stale journal brought back a record the newer snapshot does not hold');
});

test('a state file without a journal (hand-written, or from before) loads and keeps what follows', async (t) => {
  const file = path.join(tempDir(), 'state.json');
  fs.writeFileSync(file, JSON.stringify(SEED, null, 2));
  let server = await startServer(['--state', file]);
  t.after(() => server.stop('SIGKILL'));
  const before = (await listAll(server.url)).length;
  const res = await gql(server.url, doc.clusterCreate, { action: action('after the old file') });
  const id = res.data.clusterCreate.clusterID;
  await server.stop('SIGKILL');
  assert.equal(typeof JSON.parse(fs.readFileSync(file, 'utf8')).journalID, 'string',
    'its first change wrote it whole, naming a journal');
  server = await startServer(['--state', file]);
  const after = await listAll(server.url);
  assert.ok(after.some((c) => c.clusterID === id));
  assert.equal(after.length, before + 1);
});
