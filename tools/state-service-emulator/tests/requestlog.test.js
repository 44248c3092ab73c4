'use strict';
// --log writes one JSON line per request: what ran, with which variables
// (secrets redacted at any depth), under which key id, and how it ended.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startServer, post, gql, tempDir, SEED, DEMO_KEY } = require('./helpers');
const { redact } = require('../lib/requestlog');

const CREATE = `mutation CreateIt($action: ClusterActionCreate!) {
  clusterCreate(action: $action) { clusterID }
}`;

function readLog(file) {
  return fs.readFileSync(file, 'utf8').split('\n').filter((l) => l).map((l) => JSON.parse(l));
}

test('redaction replaces password, key, secret and token members at any depth', () => {
  assert.deepEqual(redact({
    action: { name: 'n', adminHashedPassword: 'h', nested: [{ apiKey: 'k', keep: 1 }] },
    key: 'k', projectID: 'p', clientSecret: 's', Token: 't', list: [1, null],
  }), {
    action: { name: 'n', adminHashedPassword: '[redacted]', nested: [{ apiKey: '[redacted]', keep: 1 }] },
    key: '[redacted]', projectID: 'p', clientSecret: '[redacted]', Token: '[redacted]', list: [1, null],
  });
  assert.equal(redact(null), null);
});

test('each request is one line; the key is named by its id and never written', async (t) => {
  const file = path.join(tempDir(), 'requests.log');
  const server = await startServer(['--log', file]);
  t.after(() => server.stop());
  const action = {
    cellID: SEED.cells[0].cellID, projectID: SEED.projects[0].projectID, name: 'logged cluster',
    profile: 'Production', expiresAt: null, plan: 'CloudStandardV1', isH0: null,
    customClusterSize: 'S00', attributes: ['Bottomless'], firewallRanges: [],
    adminHashedPassword: '*2470C0C06DEE42FD1618BB99005ADCA2EC9D1E19', units: 0,
  };
  const created = await gql(server.url, CREATE, { action });
  assert.equal(created.errors, undefined);
  await gql(server.url, '{ cells { cellID } }');
  assert.equal((await post(server.url, '{}', { key: 'calmora-wrong-key' })).status, 401);
  assert.equal((await post(server.url, 'not json')).status, 400);
  await fetch(`${server.url}/healthz`);
  await server.stop();

  const text = fs.readFileSync(file, 'utf8');
  for (const secret of [DEMO_KEY, 'calmora-wrong-key', action.adminHashedPassword]) {
    assert.ok(!text.includes(secret), `the log holds a secret of ${secret.length} bytes`);
  }
  const lines = readLog(file);
  assert.equal(lines.length, 5);
  for (const l of lines) {
    assert.deepEqual(Object.keys(l), ['time', 'method', 'path', 'operationName', 'operationType',
      'field', 'variables', 'keyID', 'status', 'durationMs', 'fault']);
    assert.ok(Date.parse(l.time) > 0 && l.durationMs >= 0 && l.fault === null);
  }
  const [create, cells, unauthorized, malformed, health] = lines;
  assert.deepEqual({ ...create, time: 0, durationMs: 0 }, {
    time: 0, method: 'POST', path: '/public', operationName: 'CreateIt', operationType: 'mutation',
    field: 'clusterCreate', variables: { action: { ...action, adminHashedPassword: '[redacted]' } },
    keyID: SEED.apiKeys[0].apiKeyID, status: 200, durationMs: 0, fault: null,
  });
  assert.deepEqual([cells.operationName, cells.operationType, cells.field], [null, 'query', 'cells']);
  assert.deepEqual([unauthorized.status, unauthorized.keyID], [401, null]);
  assert.deepEqual([malformed.status, malformed.keyID], [400, SEED.apiKeys[0].apiKeyID]);
  assert.deepEqual([health.method, health.path, health.status], ['GET', '/healthz', 200]);
});

test('--log - writes the lines to standard error', async () => {
  const server = await startServer(['--log', '-']);
  await gql(server.url, '{ cells { cellID } }');
  await server.stop();
  const lines = server.stderr().split('\n').filter((l) => l.startsWith('{'));
  assert.equal(lines.length, 1);
  assert.equal(JSON.parse(lines[0]).field, 'cells');
});
