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
