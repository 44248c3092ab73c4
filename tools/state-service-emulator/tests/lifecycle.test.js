'use strict';
// Cluster life cycle and the service-side checks, driven through the same
// documents and variables that calmora's commands send.

const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer, gql, SEED, OTHER_KEY } = require('./helpers');
const { cliDocuments: doc } = require('./documents');

const PROJECT = SEED.projects[0].projectID;
const BOTTOMLESS_CELL = SEED.cells[0].cellID;
const STANDARD_CELL = SEED.cells[1].cellID;
const SEED_PAUSED = SEED.clusters[1].clusterID;
const SEED_TERMINATED = SEED.clusters[2].clusterID;
const TRANSITION_MS = 300;

// The create input as the command builds it: every member, in its order.
function createAction(over = {}) {
  return {
    cellID: BOTTOMLESS_CELL,
    projectID: PROJECT,
    name: '  My First Cluster  ',
    profile: 'Production',
    expiresAt: null,
    plan: 'CloudStandardV1',
    isH0: null,
    customClusterSize: 'S00',
    attributes: ['Bottomless'],
    firewallRanges: [],
    adminHashedPassword: '*2470C0C06DEE42FD1618BB99005ADCA2EC9D1E19',
    units: 0,
    ...over,
  };
}

let server;
test.before(async () => {
  server = await startServer(['--transition-ms', String(TRANSITION_MS)]);
});
test.after(() => server.stop());

async function state(id) {
  const res = await gql(server.url, doc.cluster, { id });
  assert.equal(res.errors, undefined);
  return res.data.cluster.info.state;
}

async function waitForState(id, want) {
  const deadline = Date.now() + 10 * TRANSITION_MS + 2000;
  for (;;) {
    const got = await state(id);
    if (got === want || Date.now() > deadline) return got;
    await new Promise((r) => setTimeout(r, 50));
  }
}

async function create(over) {
  const res = await gql(server.url, doc.clusterCreate, { action: createAction(over) });
  return res;
}

test('create, pause, resume and terminate pass through the service states', async () => {
  const created = await create();
  assert.equal(created.errors, undefined);
  const c = created.data.clusterCreate;
  assert.equal(c.info.state, 'PendingCreation');
  assert.equal(c.name, '  My First Cluster  ');
  assert.deepEqual(c.attributes, ['Bottomless']);
  assert.equal(c.info.milliUnits, 250);
  assert.equal(c.info.units, 0);
  assert.equal(c.cell.cellID, BOTTOMLESS_CELL);
  assert.equal(c.terminatedAt, null);
  assert.equal(c.version.semVer, '8.1.20');
  const id = c.clusterID;
  assert.equal(await state(id), 'PendingCreation');
  assert.equal(await waitForState(id, 'Active'), 'Active');

  const paused = await gql(server.url, doc.clusterPause, { input: { clusterID: id } });
  assert.deepEqual(paused, { data: { clusterPause: true } });
  assert.equal(await state(id), 'Pausing');
  assert.equal(await waitForState(id, 'Paused'), 'Paused');

  const resumed = await gql(server.url, doc.clusterResume, { input: { clusterID: id } });
  assert.deepEqual(resumed, { data: { clusterResume: true } });
  assert.equal(await state(id), 'Resuming');
  assert.equal(await waitForState(id, 'Active'), 'Active');

  const terminated = await gql(server.url, doc.clusterTerminate, { action: { clusterID: id } });
  assert.equal(terminated.data.clusterTerminate.info.state, 'Terminated');
  const at = Date.parse(terminated.data.clusterTerminate.terminatedAt);
  assert.ok(Math.abs(at - Date.now()) < 60000, terminated.data.clusterTerminate.terminatedAt);
  const again = await gql(server.url, doc.clusterTerminate, { action: { clusterID: id } });
  assert.match(again.errors[0].message, /is already terminated/);
  assert.equal(again.data.clusterTerminate, null);
});

test('a cluster whose expiry passes is terminated at its expiry', async () => {
  const expiresAt = new Date(Date.now() + 1500).toISOString();
  const c = (await create({ expiresAt })).data.clusterCreate;
  assert.equal(c.expiresAt, expiresAt.replace(/\.?0*Z$/, 'Z'));
  assert.equal(await waitForState(c.clusterID, 'Terminated'), 'Terminated');
  const after = (await gql(server.url, doc.cluster, { id: c.clusterID })).data.cluster;
  assert.equal(after.terminatedAt, after.expiresAt);
});

test('clusters: null params list every cluster, terminated false only live ones', async () => {
  const all = (await gql(server.url, doc.clusters, { params: null })).data.clusters;
  const live = (await gql(server.url, doc.clusters, { params: { terminated: false, projectID: null } }))
    .data.clusters;
  assert.ok(all.some((c) => c.clusterID === SEED_TERMINATED));
  assert.ok(!live.some((c) => c.clusterID === SEED_TERMINATED));
  assert.ok(live.length > 0);
  assert.ok(live.every((c) => c.terminatedAt === null && c.info.state !== 'Terminated'));
  assert.equal(all.length - live.length, all.filter((c) => c.terminatedAt !== null).length);
  // Another organization's clusters are never listed.
  assert.ok(!all.some((c) => c.clusterID === SEED.clusters[3].clusterID));
});

test('create input is checked by the service rules, with their messages', async () => {
  const past = new Date(Date.now() - 3600e3).toISOString();
  const cases = [
    [{ name: '' }, 'name: cannot be blank.'],
    [{ name: 'é'.repeat(255) }, null],
    [{ name: 'x'.repeat(256) }, 'name: the length must be between 1 and 255.'],
    [{ customClusterSize: 'S', units: 65 }, 'units: must be no greater than 64.'],
    [{ firewallRanges: ['10.0.0.0/8', 'x', '::1/129', '192.168.0.1/32'] },
      'firewallRanges: (1: invalid CIDR address: x; 2: invalid CIDR address: ::1/129.).'],
    [{ name: '', units: 65, customClusterSize: 'S' }, 'name: cannot be blank; units: must be no greater than 64.'],
    [{ adminHashedPassword: '' }, 'adminHashedPassword: cannot be blank.'],
    [{ expiresAt: past }, /^expiresAt: must be no less than \d{4}-/],
    // Checks of the service beyond the input rules.
    [{ cellID: SEED.cells[0].cellID.replace(/.$/, '0') }, /^cell \(.*\) not found$/],
    [{ projectID: SEED.projects[1].projectID }, /^project \(.*\) not found$/],
    [{ cellID: STANDARD_CELL }, /does not support unlimited storage/],
    [{ plan: 'CloudTrialV1' }, 'no active subscription (CloudTrialV1) found for the organization (Demo Organization)'],
    [{ customClusterSize: 'S', units: 1 }, /needs at least 2 units/],
    [{ customClusterSize: 'S', units: 3 }, null],
    [{ customClusterSize: null, units: 0 }, /size is missing/],
  ];
  for (const [over, want] of cases) {
    const res = await create(over);
    const label = JSON.stringify(over).slice(0, 80);
    if (want === null) {
      assert.equal(res.errors, undefined, label);
      continue;
    }
    assert.equal(res.data.clusterCreate, null, label);
    if (typeof want === 'string') assert.equal(res.errors[0].message, want, label);
    else assert.match(res.errors[0].message, want, label);
  }
});

test('pause and resume are refused for standard clusters and from the wrong state', async () => {
  const standard = (await create({ cellID: STANDARD_CELL, attributes: [] })).data.clusterCreate;
  await waitForState(standard.clusterID, 'Active');
  const cases = [
    [doc.clusterPause, standard.clusterID, /not bottomless/],
    [doc.clusterPause, SEED_PAUSED, /because it's \(Paused\)/],
    [doc.clusterResume, SEED.clusters[0].clusterID, /because it's \(Active\)/],
    [doc.clusterResume, SEED_TERMINATED, /not bottomless/],
  ];
  for (const [query, id, want] of cases) {
    const res = await gql(server.url, query, { input: { clusterID: id } });
    assert.match(res.errors?.[0]?.message ?? '', want, `${id} ${want}`);
  }
  assert.equal(await state(SEED_PAUSED), 'Paused');
});

test('a key sees only the clusters of its own organizations', async () => {
  const res = await gql(server.url, doc.cluster, { id: SEED.clusters[0].clusterID }, { key: OTHER_KEY });
  assert.equal(res.data.cluster, null);
  assert.match(res.errors[0].message, /not found/);
  const pause = await gql(server.url, doc.clusterPause,
    { input: { clusterID: SEED.clusters[0].clusterID } }, { key: OTHER_KEY });
  assert.match(pause.errors[0].message, /not found/);
  assert.equal(await state(SEED.clusters[0].clusterID), 'Active');
});
