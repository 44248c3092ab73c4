#!/usr/bin/env node
'use strict';
// What a change costs the emulator as the state grows: starts the emulator
// (EMULATOR_DIR, default this tree's) with a state file holding N clusters,
// sends K clusterCreate requests one after another with the document the
// program sends, and prints the latency of each as seen by the client
// (median, 95th percentile, maximum) and the size of the files on disk; then
// as many `cluster(id)` reads of the clusters it made (a lookup by id).
//
//   node bench/emulator_state.js --clusters 100000 --creates 200 [--warmup 5] [--emulator DIR]
//
// The warm-up creates are not counted: the first change to a state file
// written by an older emulator rewrites it once in the current form.

const { spawn } = require('node:child_process');
const crypto = require('node:crypto');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { parseArgs } = require('node:util');

const { values } = parseArgs({
  options: {
    clusters: { type: 'string', default: '10' },
    creates: { type: 'string', default: '200' },
    warmup: { type: 'string', default: '5' },
    emulator: { type: 'string', default: path.join(__dirname, '..', 'tools', 'state-service-emulator') },
  },
});
const CLUSTERS = Number(values.clusters);
const CREATES = Number(values.creates);
const WARMUP = Number(values.warmup);
const DIR = path.resolve(values.emulator);
const SEED = JSON.parse(fs.readFileSync(path.join(DIR, 'seed.json'), 'utf8'));
const KEY = SEED.apiKeys[0].key;
const READ = 'query Cluster($id: ObjectID!) { cluster(id: $id) { clusterID name info { state } } }';
const CREATE = `mutation ClusterCreate($action: ClusterActionCreate!) {
  clusterCreate(action: $action) { clusterID name info { state } createdAt }
}`;

function stateWith(n) {
  const state = structuredClone(SEED);
  const model = state.clusters[0];
  state.clusters = [];
  for (let i = 0; i < n; i++) {
    state.clusters.push({ ...structuredClone(model), clusterID: crypto.randomUUID(), name: `bench-${i}` });
  }
  return state;
}

function start(statePath) {
  const child = spawn(process.execPath, [path.join(DIR, 'server.js'), '--port', '0', '--state', statePath,
    '--transition-ms', '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    let out = '';
    const timer = setTimeout(() => reject(new Error('the emulator did not start in 300 s')), 300000);
    child.on('exit', (code) => reject(new Error(`the emulator exited with ${code}`)));
    child.stdout.on('data', (d) => {
      out += d;
      const m = /listening on (\S+)/.exec(out);
      if (m) {
        clearTimeout(timer);
        resolve({ child, url: m[1] });
      }
    });
  });
}

const quantile = (sorted, q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];

async function main() {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'emulator-bench-'));
  const statePath = path.join(work, 'state.json');
  fs.writeFileSync(statePath, JSON.stringify(stateWith(CLUSTERS)));
  const startMs = Date.now();
  const { child, url } = await start(statePath);
  const startupMs = Date.now() - startMs;
  const times = [];
  const readTimes = [];
  const ids = [];
  const post = async (query, variables, operationName) => {
    const res = await fetch(`${url}/public`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${KEY}` },
      body: JSON.stringify({ query, variables, operationName }),
    });
    return res.json();
  };
  try {
    for (let i = 0; i < WARMUP + CREATES; i++) {
      const action = {
        cellID: SEED.cells[0].cellID, projectID: SEED.projects[0].projectID, name: `created-${i}`,
        profile: 'Production', expiresAt: null, plan: 'CloudStandardV1', isH0: null,
        customClusterSize: 'S00', attributes: ['Bottomless'], firewallRanges: [],
        adminHashedPassword: '*2470C0C06DEE42FD1618BB99005ADCA2EC9D1E19', units: 0,
      };
      const t0 = process.hrtime.bigint();
      const body = await post(CREATE, { action }, 'ClusterCreate');
      if (i >= WARMUP) times.push(Number(process.hrtime.bigint() - t0) / 1e6);
      if (!body.data?.clusterCreate) throw new Error(JSON.stringify(body));
      ids.push(body.data.clusterCreate.clusterID);
    }
    for (const id of ids.slice(WARMUP)) {
      const t0 = process.hrtime.bigint();
      const body = await post(READ, { id }, 'Cluster');
      readTimes.push(Number(process.hrtime.bigint() - t0) / 1e6);
      if (body.data?.cluster?.clusterID !== id) throw new Error(JSON.stringify(body));
    }
  } finally {
    child.kill('SIGKILL');
  }
  const bytes = fs.readdirSync(work).reduce((sum, f) => sum + fs.statSync(path.join(work, f)).size, 0);
  fs.rmSync(work, { recursive: true, force: true });
  const r = (x) => Math.round(x * 100) / 100;
  const figures = (list) => {
    const sorted = [...list].sort((a, b) => a - b);
    return { medianMs: r(quantile(sorted, 0.5)), p95Ms: r(quantile(sorted, 0.95)), maxMs: r(sorted.at(-1)) };
  };
  console.log(JSON.stringify({
    clusters: CLUSTERS, creates: CREATES, startupMs, create: figures(times), read: figures(readTimes),
    filesBytes: bytes,
  }));
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
