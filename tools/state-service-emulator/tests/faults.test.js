'use strict';
// Faults on demand: rules from --fault and the admin interface, when they
// apply (next N, every, seeded probability), what each effect does on the
// wire, whether the operation ran, and the request log naming the rule.

const test = require('node:test');
const assert = require('node:assert/strict');
const http = require('node:http');
const fs = require('node:fs');
const path = require('node:path');
const { startServer, runServer, gql, tempDir, SEED, DEMO_KEY } = require('./helpers');
const { normalizeRule, Faults } = require('../lib/faults');

const ADMIN_KEY = 'admin-key-for-fault-tests';
const CELLS = '{ cells { cellID } }';
const CREATE = 'mutation ($action: ClusterActionCreate!) { clusterCreate(action: $action) { clusterID } }';
const NAMES = '{ clusters(params: null) { name } }';

function createAction(name) {
  return {
    cellID: SEED.cells[0].cellID, projectID: SEED.projects[0].projectID, name,
    profile: 'Production', expiresAt: null, plan: 'CloudStandardV1', isH0: null,
    customClusterSize: 'S00', attributes: ['Bottomless'], firewallRanges: [],
    adminHashedPassword: '*2470C0C06DEE42FD1618BB99005ADCA2EC9D1E19', units: 0,
  };
}

// One raw request: status, body, interim codes, the times body pieces came,
// or the error if the connection closed first.
function request(url, query, variables = null) {
  return new Promise((resolve) => {
    const body = JSON.stringify({ query, variables });
    const req = http.request(`${url}/public`, {
      method: 'POST',
      agent: false,
      headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${DEMO_KEY}` },
    });
    const interim = [];
    req.on('information', (info) => interim.push(info.statusCode));
    req.on('response', (res) => {
      const pieces = [];
      res.on('data', (d) => pieces.push({ at: Date.now(), text: d.toString() }));
      res.on('end', () => resolve({
        status: res.statusCode, type: res.headers['content-type'], interim, pieces,
        text: pieces.map((p) => p.text).join(''),
      }));
      res.on('error', (error) => resolve({ error }));
    });
    req.on('error', (error) => resolve({ error, interim }));
    req.end(body);
  });
}

async function admin(url, method, route, body) {
  const res = await fetch(`${url}/_emulator/${route}`, {
    method, headers: { Authorization: `Bearer ${ADMIN_KEY}` },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return { status: res.status, body: await res.json() };
}

const names = async (url) => (await gql(url, NAMES)).data.clusters.map((c) => c.name);

test('rules are checked and put in one full form, short or JSON', () => {
  const good = [
    ['op=clusterCreate,next=1,effect=close-after', { operation: 'clusterCreate', effect: 'close-after', next: 1 }],
    ['every,effect=delay,ms=250', { operation: '*', effect: 'delay', every: true, ms: 250 }],
    ['op=cells,probability=0.25,seed=7,effect=status,status=502,body=bad gateway',
      { operation: 'cells', effect: 'status', probability: 0.25, seed: 7, status: 502, body: 'bad gateway' }],
    ['next=2,effect=graphql-error', { operation: '*', effect: 'graphql-error', next: 2, message: 'injected fault' }],
    ['next=1,effect=interim,code=103', { operation: '*', effect: 'interim', next: 1, code: 103 }],
    ['next=1,effect=drip', { operation: '*', effect: 'drip', next: 1, chunk: 16, interval: 20 }],
    ['{"op": "organizations", "every": true, "effect": "graphql-error", "message": "a, b"}',
      { operation: 'organizations', effect: 'graphql-error', every: true, message: 'a, b' }],
    [{ operation: 'clusterPause', probability: 1, effect: 'close-before' },
      { operation: 'clusterPause', effect: 'close-before', probability: 1, seed: 1 }],
  ];
  for (const [input, want] of good) assert.deepEqual(normalizeRule(input), want, JSON.stringify(input));
  const bad = [
    ['op=cells,effect=close-after', /say when/],
    ['next=1,every,effect=malformed', /exactly one/],
    ['next=0,effect=malformed', /next must be an integer from 1/],
    ['next=1,effect=explode', /effect must be one of/],
    ['next=1,effect=delay', /needs ms/],
    ['next=1,effect=interim,code=101', /100, 102 or 103/],
    ['next=1,effect=status,status=99', /status must be an integer from 200 to 599/],
    ['probability=0,effect=malformed', /probability must be a number in \(0, 1\]/],
    ['probability=1.5,effect=malformed', /probability/],
    ['next=1,seed=3,effect=malformed', /seed belongs to probability/],
    ['next=1,effect=malformed,ms=5', /"ms" does not belong/],
    ['op=a b,next=1,effect=malformed', /op must be/],
    ['next,effect=malformed', /needs a value/],
  ];
  for (const [input, want] of bad) assert.throws(() => normalizeRule(input), want, input);
});

test('next N is used up, every stays, the first rule that applies wins', () => {
  const faults = new Faults();
  faults.add('op=cells,next=2,effect=malformed');
  faults.add('every,effect=close-before');
  const picked = ['cells', 'cells', 'cells', 'organizations'].map((f) => faults.pick(f).effect);
  assert.deepEqual(picked, ['malformed', 'malformed', 'close-before', 'close-before']);
  assert.deepEqual(faults.list().map((r) => [r.id, r.applied]), [['f2', 2]]);
});

test('a seeded probability repeats from run to run and applies about as often as asked', () => {
  const pattern = () => {
    const faults = new Faults();
    faults.add('op=cells,probability=0.3,seed=42,effect=malformed');
    return Array.from({ length: 1000 }, () => (faults.pick('cells') ? 1 : 0));
  };
  const first = pattern();
  assert.deepEqual(pattern(), first);
  const hits = first.reduce((a, b) => a + b, 0);
  assert.ok(hits > 240 && hits < 360, `${hits} of 1000`);
  const other = new Faults();
  other.add('op=cells,probability=0.3,seed=43,effect=malformed');
  assert.notDeepEqual(first.map(() => (other.pick('cells') ? 1 : 0)), first);
});

test('each effect on the wire, and whether the operation ran', async (t) => {
  const logFile = path.join(tempDir(), 'requests.log');
  const server = await startServer(['--admin-key', ADMIN_KEY, '--log', logFile, '--transition-ms', '0']);
  t.after(() => server.stop());
  const add = async (rule) => {
    const res = await admin(server.url, 'POST', 'faults', { rule });
    assert.equal(res.status, 200, JSON.stringify(res.body));
    return res.body.id;
  };

  await add('op=clusterCreate,next=1,effect=graphql-error,message=try again later');
  let res = await request(server.url, CREATE, { action: createAction('fault graphql') });
  assert.deepEqual([res.status, JSON.parse(res.text)],
    [200, { errors: [{ message: 'try again later' }], data: null }]);

  await add('op=clusterCreate,next=1,effect=status,status=503,body=come back later');
  res = await request(server.url, CREATE, { action: createAction('fault status') });
  assert.deepEqual([res.status, res.type, res.text], [503, 'text/plain; charset=utf-8', 'come back later\n']);

  await add('op=clusterCreate,next=1,effect=close-before');
  res = await request(server.url, CREATE, { action: createAction('fault before') });
  assert.equal(res.error.code, 'ECONNRESET');

  await add('op=clusterCreate,next=1,effect=close-after');
  res = await request(server.url, CREATE, { action: createAction('fault after') });
  assert.equal(res.error.code, 'ECONNRESET');

  await add('op=clusterCreate,next=1,effect=malformed');
  res = await request(server.url, CREATE, { action: createAction('fault malformed') });
  assert.equal(res.status, 200);
  assert.throws(() => JSON.parse(res.text), SyntaxError);
  assert.ok(res.text.startsWith('{"data":{"clusterCreate":'), res.text);

  const whole = JSON.stringify((await gql(server.url, CELLS)));
  for (const code of [100, 102, 103]) {
    await add(`op=cells,next=1,effect=interim,code=${code}`);
    res = await request(server.url, CELLS);
    assert.deepEqual([res.interim, res.status, res.text], [[code], 200, whole]);
  }

  await add('op=cells,next=1,effect=drip,chunk=10,interval=30');
  res = await request(server.url, CELLS);
  assert.equal(res.text, whole);
  assert.ok(res.pieces.length >= Math.ceil(whole.length / 10) / 2, `${res.pieces.length} pieces`);
  const spread = res.pieces.at(-1).at - res.pieces[0].at;
  assert.ok(spread >= 30 * (Math.ceil(whole.length / 10) - 1) * 0.8, `${spread} ms`);

  await add('op=cells,next=1,effect=delay,ms=300');
  const started = Date.now();
  res = await request(server.url, CELLS);
  assert.ok(Date.now() - started >= 300, `${Date.now() - started} ms`);
  assert.equal(res.text, whole);

  // Only the effects that run the operation made clusters.
  const made = (await names(server.url)).filter((n) => n.startsWith('fault '));
  assert.deepEqual(made.sort(), ['fault after', 'fault malformed']);
  assert.deepEqual((await admin(server.url, 'GET', 'faults')).body, { faults: [] }, 'all used up');

  await server.stop();
  const lines = fs.readFileSync(logFile, 'utf8').split('\n').filter((l) => l).map(JSON.parse);
  const faulted = lines.filter((l) => l.fault);
  assert.deepEqual(faulted.map((l) => [l.field, l.fault.effect, l.status]), [
    ['clusterCreate', 'graphql-error', 200], ['clusterCreate', 'status', 503],
    ['clusterCreate', 'close-before', null], ['clusterCreate', 'close-after', null],
    ['clusterCreate', 'malformed', 200], ['cells', 'interim', 200], ['cells', 'interim', 200],
    ['cells', 'interim', 200], ['cells', 'drip', 200], ['cells', 'delay', 200],
  ]);
  assert.deepEqual(faulted.map((l) => l.fault.id), ['f1', 'f2', 'f3', 'f4', 'f5', 'f6', 'f7', 'f8', 'f9', 'f10']);
});

test('--fault at start, and listing, adding and clearing rules at run time', async (t) => {
  const server = await startServer(['--admin-key', ADMIN_KEY,
    '--fault', 'op=cells,every,effect=status,status=500',
    '--fault', '{"op":"organizations","next":3,"effect":"graphql-error","message":"x, y"}']);
  t.after(() => server.stop());
  assert.equal((await request(server.url, CELLS)).status, 500);
  const listed = (await admin(server.url, 'GET', 'faults')).body.faults;
  assert.deepEqual(listed.map((r) => [r.id, r.operation, r.effect, r.applied]),
    [['f1', 'cells', 'status', 1], ['f2', 'organizations', 'graphql-error', 0]]);

  assert.equal((await admin(server.url, 'POST', 'faults', { rule: 'every' })).status, 400);
  assert.equal((await admin(server.url, 'POST', 'faults', { op: 'cells', effect: 'x' })).status, 400);
  const added = await admin(server.url, 'POST', 'faults', { op: 'cells', every: true, effect: 'close-before' });
  assert.equal(added.body.id, 'f3');
  assert.deepEqual((await admin(server.url, 'DELETE', 'faults/f1')).body, { removed: 'f1' });
  assert.equal((await admin(server.url, 'DELETE', 'faults/f1')).status, 404);
  assert.equal((await request(server.url, CELLS)).error.code, 'ECONNRESET');
  assert.deepEqual((await admin(server.url, 'DELETE', 'faults')).body, { cleared: 2 });
  assert.equal((await request(server.url, CELLS)).status, 200);

  const run = await runServer(['--fault', 'op=cells,effect=status']);
  assert.equal(run.code, 2);
  assert.match(run.err, /--fault "op=cells,effect=status": say when/);
});
