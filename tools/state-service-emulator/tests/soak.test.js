'use strict';
// 200 clients at once on loopback for about ten seconds, mixing reads,
// mutations and bad requests: every request gets a clear answer, the server
// stays up, and the saved state holds exactly the clusters that were created.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startServer, post, tempDir, SEED } = require('./helpers');
const { cliDocuments: doc } = require('./documents');
const { checkState } = require('../lib/store');

const CLIENTS = 200;
const DURATION_MS = 10000;
const MAX_REQUESTS_PER_CLIENT = 400;

function createAction(name) {
  return {
    cellID: SEED.cells[0].cellID,
    projectID: SEED.projects[0].projectID,
    name,
    profile: 'Production',
    expiresAt: null,
    plan: 'CloudStandardV1',
    isH0: null,
    customClusterSize: 'S0',
    attributes: ['Bottomless'],
    firewallRanges: [],
    adminHashedPassword: '*2470C0C06DEE42FD1618BB99005ADCA2EC9D1E19',
    units: 0,
  };
}

test('200 concurrent clients for ten seconds', { timeout: 120000 }, async (t) => {
  const dir = tempDir();
  const file = path.join(dir, 'state.json');
  const server = await startServer(['--state', file, '--transition-ms', '50']);
  // Stopped here as well, so a failed check below does not leave the server
  // running and this test file waiting for it.
  t.after(() => server.stop('SIGKILL'));
  const deadline = Date.now() + DURATION_MS;
  const created = new Set();
  const problems = [];
  let requests = 0;

  const send = async (body, opts, expectStatus) => {
    requests += 1;
    let res;
    try {
      res = await post(server.url, body, { ...opts, signal: AbortSignal.timeout(30000) });
    } catch (err) {
      problems.push(`no answer: ${err.message}${err.cause ? ` (${err.cause.code ?? ''} ${err.cause.message})` : ''} [case ${JSON.stringify(typeof body === 'string' ? body : body.query.slice(0, 30))} key=${opts.key ?? 'demo'}]`);
      return null;
    }
    if (res.status !== expectStatus) problems.push(`status ${res.status}, wanted ${expectStatus}: ${res.text.slice(0, 200)}`);
    if (expectStatus === 200 && res.json === null) problems.push(`not JSON: ${res.text.slice(0, 200)}`);
    return res.json;
  };

  const client = async (n) => {
    let mine = null;
    for (let i = 0; i < MAX_REQUESTS_PER_CLIENT && Date.now() < deadline; i++) {
      switch ((n + i) % 8) {
        case 0: {
          const r = await send({ query: doc.clusterCreate, variables: { action: createAction(`c${n}-${i}`) } }, {}, 200);
          if (r?.data?.clusterCreate) {
            mine = r.data.clusterCreate.clusterID;
            created.add(mine);
          } else if (r) {
            problems.push(`create failed: ${JSON.stringify(r.errors)}`);
          }
          break;
        }
        case 1:
          await send({ query: doc.organizations, variables: null }, {}, 200);
          break;
        case 2:
          await send({ query: doc.clusters, variables: { params: { terminated: false, projectID: null } } }, {}, 200);
          break;
        case 3:
          if (mine) {
            // Pause may be refused while the cluster is still pending; either
            // way the answer is a well-formed GraphQL answer.
            const r = await send({ query: doc.clusterPause, variables: { input: { clusterID: mine } } }, {}, 200);
            if (r && !('data' in r)) problems.push(`pause answer without data: ${JSON.stringify(r)}`);
          }
          break;
        case 4:
          await send('{"query": "query { organizations { name }', {}, 400);
          break;
        case 5:
          await send({ query: doc.organizations }, { key: 'wrong-key' }, 401);
          break;
        case 6:
          await send({ query: doc.cluster, variables: { id: 'not-an-id' } }, {}, 200);
          break;
        default:
          if (mine && i % 16 === 7) {
            await send({ query: doc.clusterTerminate, variables: { action: { clusterID: mine } } }, {}, 200);
            mine = null;
          } else {
            await send({ query: 'query { nosuch }' }, {}, 200);
          }
      }
    }
  };

  await Promise.all(Array.from({ length: CLIENTS }, (_, n) => client(n)));
  t.diagnostic(`${requests} requests, ${created.size} clusters created`);
  assert.deepEqual(problems.slice(0, 20), [], `${problems.length} problems in ${requests} requests`);
  assert.ok(created.size > 0);

  // The live server and the saved state agree with what was created.
  const listed = await post(server.url, { query: doc.clusters, variables: { params: null } });
  const ids = new Set(listed.json.data.clusters.map((c) => c.clusterID));
  for (const id of created) assert.ok(ids.has(id), id);
  assert.equal(ids.size, created.size + 3, 'the seed clusters of the demo project, plus the new ones');

  assert.equal((await server.stop()).code, 0);
  const saved = JSON.parse(fs.readFileSync(file, 'utf8'));
  checkState(saved);
  const savedIDs = new Set(saved.clusters.map((c) => c.clusterID));
  for (const id of created) assert.ok(savedIDs.has(id), id);
  assert.equal(saved.clusters.length, SEED.clusters.length + created.size);
});
