'use strict';
// What a script waits on before it starts: GET /healthz answers without a key
// once the state is loaded, and --ready-file holds the base URL while serving.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startServer, tempDir } = require('./helpers');
const { version } = require('../package.json');

test('/healthz answers 200 with a small JSON body, without a key; other methods are refused', async (t) => {
  const server = await startServer();
  t.after(() => server.stop());
  const res = await fetch(`${server.url}/healthz`);
  assert.equal(res.status, 200);
  assert.match(res.headers.get('content-type'), /^application\/json/);
  const body = await res.json();
  assert.deepEqual(Object.keys(body), ['status', 'stateLoaded', 'version', 'uptimeSeconds']);
  assert.equal(body.status, 'ok');
  assert.equal(body.stateLoaded, true);
  assert.equal(body.version, version);
  assert.ok(Number.isInteger(body.uptimeSeconds) && body.uptimeSeconds >= 0, body.uptimeSeconds);
  assert.equal((await fetch(`${server.url}/healthz`, { method: 'HEAD' })).status, 200);
  const post = await fetch(`${server.url}/healthz`, { method: 'POST', body: '{}' });
  assert.equal(post.status, 405);
  assert.equal(post.headers.get('allow'), 'GET, HEAD');
  assert.equal((await fetch(`${server.url}/health`)).status, 404);
});

test('--ready-file holds the base URL while serving and is removed on SIGTERM', async () => {
  const dir = tempDir();
  const file = path.join(dir, 'ready');
  const server = await startServer(['--ready-file', file]);
  assert.equal(fs.readFileSync(file, 'utf8'), `${server.url}\n`);
  assert.equal((await fetch(`${fs.readFileSync(file, 'utf8').trim()}/healthz`)).status, 200);
  assert.deepEqual(fs.readdirSync(dir), ['ready'], 'no temporary file is left');
  assert.equal((await server.stop('SIGTERM')).code, 0);
  assert.deepEqual(fs.readdirSync(dir), []);
});
