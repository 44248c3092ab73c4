'use strict';
// The admin interface under /_emulator/: only the admin key opens it; reset,
// export and import of the state, the transition delay, and a clock that can
// be advanced or frozen so that transitions and expiry need no waiting.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startServer, runServer, gql, tempDir, SEED, DEMO_KEY } = require('./helpers');

const ADMIN_KEY = 'admin-key-for-tests-4f1d';
const CLUSTER = `query C($id: ObjectID!) { cluster(id: $id) { clusterID name expiresAt terminatedAt
  info { state } } }`;
const CREATE = `mutation ($action: ClusterActionCreate!) { clusterCreate(action: $action) { clusterID } }`;
const PAUSE = 'mutation ($input: ClusterPauseInput!) { clusterPause(input: $input) }';

function createAction(over = {}) {
  return {
    cellID: SEED.cells[0].cellID, projectID: SEED.projects[0].projectID, name: 'admin test',
    profile: 'Production', expiresAt: null, plan: 'CloudStandardV1', isH0: null,
    customClusterSize: 'S00', attributes: ['Bottomless'], firewallRanges: [],
    adminHashedPassword: '*2470C0C06DEE42FD1618BB99005ADCA2EC9D1E19', units: 0, ...over,
  };
}

async function admin(url, method, route, body, key = ADMIN_KEY) {
  const headers = {};
  if (key !== null) headers.Authorization = `Bearer ${key}`;
  const res = await fetch(`${url}/_emulator/${route}`, {
    method, headers, body: body === undefined ? undefined : typeof body === 'string' ? body : JSON.stringify(body),
  });
  const text = await res.text();
  return { status: res.status, body: JSON.parse(text) };
}

async function created(url, over) {
  const res = await gql(url, CREATE, { action: createAction(over) });
  assert.equal(res.errors, undefined, JSON.stringify(res.errors));
  return res.data.clusterCreate.clusterID;
}

const clusterOf = async (url, id) => (await gql(url, CLUSTER, { id })).data.cluster;

test('only the admin key opens it; without a key configured it is off', async (t) => {
  const server = await startServer(['--admin-key', ADMIN_KEY]);
  t.after(() => server.stop());
  for (const key of [null, DEMO_KEY, `${ADMIN_KEY}x`, ADMIN_KEY.slice(0, -1)]) {
    const res = await admin(server.url, 'GET', 'state', undefined, key);
    assert.equal(res.status, 401, String(key));
    assert.match(res.body.error, /^unauthorized/);
  }
  // Refused before the body is read, and nothing changes.
  const id = await created(server.url);
  assert.equal((await admin(server.url, 'POST', 'reset', {}, DEMO_KEY)).status, 401);
  assert.notEqual(await clusterOf(server.url, id), null);
  assert.equal((await admin(server.url, 'GET', 'nosuch')).status, 404);
  assert.equal((await admin(server.url, 'DELETE', 'state')).status, 405);
  assert.equal((await admin(server.url, 'POST', 'clock', '{"advance": ')).status, 400);

  const off = await startServer();
  t.after(() => off.stop());
  const res = await admin(off.url, 'GET', 'state');
  assert.equal(res.status, 403);
  assert.match(res.body.error, /--admin-key/);
});

test('the seed can name the admin key; a short one is refused at start', async () => {
  const dir = tempDir();
  const seed = path.join(dir, 'seed.json');
  fs.writeFileSync(seed, JSON.stringify({ ...SEED, adminKey: ADMIN_KEY }));
  const server = await startServer(['--seed', seed]);
  assert.equal((await admin(server.url, 'GET', 'transition')).status, 200);
  await server.stop();
  const run = await runServer(['--admin-key', 'short']);
  assert.equal(run.code, 2);
  assert.match(run.err, /at least 8 characters/);
});

test('reset, export and import; an import is checked and a refused one changes nothing', async (t) => {
  const dir = tempDir();
  const file = path.join(dir, 'state.json');
  let server = await startServer(['--admin-key', ADMIN_KEY, '--state', file]);
  t.after(() => server.stop('SIGKILL'));
  const id = await created(server.url);
  const exported = await admin(server.url, 'GET', 'state');
  assert.equal(exported.status, 200);
  assert.equal(exported.body.clusters.length, SEED.clusters.length + 1);
  assert.ok(exported.body.clusters.some((c) => c.clusterID === id));

  assert.deepEqual((await admin(server.url, 'POST', 'reset')).body,
    { reset: true, clusters: SEED.clusters.length });
  assert.match((await gql(server.url, CLUSTER, { id })).errors[0].message, /not found/);

  const broken = { ...exported.body, clusters: [{ ...exported.body.clusters[0], cellID: 'nope' }] };
  for (const [what, body] of [['dangling', broken], ['not JSON', '{"users": ['], ['a list', '[]']]) {
    const res = await admin(server.url, 'PUT', 'state', body);
    assert.equal(res.status, 400, what);
    assert.match(res.body.error, /refused|not valid JSON|must be a JSON object/, what);
  }
  assert.equal((await admin(server.url, 'GET', 'state')).body.clusters.length, SEED.clusters.length);

  assert.deepEqual((await admin(server.url, 'PUT', 'state', exported.body)).body,
    { imported: true, clusters: SEED.clusters.length + 1 });
  assert.equal((await clusterOf(server.url, id)).clusterID, id);
  // The import is saved before it is answered.
  await server.stop('SIGKILL');
  server = await startServer(['--admin-key', ADMIN_KEY, '--state', file]);
  assert.equal((await clusterOf(server.url, id)).clusterID, id);
});

test('the transition delay can be read and set at run time', async (t) => {
  const server = await startServer(['--admin-key', ADMIN_KEY, '--transition-ms', '3600000']);
  t.after(() => server.stop());
  assert.deepEqual((await admin(server.url, 'GET', 'transition')).body, { transitionMs: 3600000 });
  for (const bad of [{ transitionMs: -1 }, { transitionMs: 1.5 }, { transitionMs: '5' }, { other: 1 }]) {
    assert.equal((await admin(server.url, 'PUT', 'transition', bad)).status, 400, JSON.stringify(bad));
  }
  const slow = await created(server.url);
  assert.deepEqual((await admin(server.url, 'PUT', 'transition', { transitionMs: 0 })).body,
    { transitionMs: 0 });
  const fast = await created(server.url);
  assert.equal((await clusterOf(server.url, fast)).info.state, 'Active');
  assert.equal((await clusterOf(server.url, slow)).info.state, 'PendingCreation',
    'a transition under way keeps the delay it started with');
});

test('the clock advances transitions and expiry, and can be frozen', async (t) => {
  const server = await startServer(['--admin-key', ADMIN_KEY, '--transition-ms', '60000']);
  t.after(() => server.stop());
  const frozen = await admin(server.url, 'POST', 'clock', { freeze: true });
  assert.equal(frozen.body.frozen, true);
  await new Promise((r) => setTimeout(r, 30));
  assert.equal((await admin(server.url, 'GET', 'clock')).body.now, frozen.body.now, 'a frozen clock stands');

  const expiresAt = new Date(Date.parse(frozen.body.now) + 3600 * 1000).toISOString();
  const id = await created(server.url, { expiresAt });
  assert.equal((await clusterOf(server.url, id)).info.state, 'PendingCreation');
  const step = await admin(server.url, 'POST', 'clock', { advance: '59s' });
  assert.equal(Date.parse(step.body.now) - Date.parse(frozen.body.now), 59000);
  assert.equal((await clusterOf(server.url, id)).info.state, 'PendingCreation');
  await admin(server.url, 'POST', 'clock', { advance: 1000 });
  assert.equal((await clusterOf(server.url, id)).info.state, 'Active');

  assert.equal((await gql(server.url, PAUSE, { input: { clusterID: id } })).data.clusterPause, true);
  await admin(server.url, 'POST', 'clock', { advance: '1h' });
  const gone = await clusterOf(server.url, id);
  assert.equal(gone.info.state, 'Terminated');
  assert.equal(Date.parse(gone.terminatedAt), Date.parse(expiresAt));

  const running = await admin(server.url, 'POST', 'clock', { freeze: false });
  assert.equal(running.body.frozen, false);
  assert.ok(running.body.offsetMs >= 3600000, running.body.offsetMs);
  for (const bad of [{ advance: '5 minutes' }, { advance: -5 }, { freeze: 'yes' }, { rewind: '1s' }]) {
    assert.equal((await admin(server.url, 'POST', 'clock', bad)).status, 400, JSON.stringify(bad));
  }
});
