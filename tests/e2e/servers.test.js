'use strict';
// The built calmora binary against the State Service emulator through the
// servers users put between them, none written here: Debian's nginx as the
// HTTPS front (keep-alive, chunked answers, no buffering) and tinyproxy as
// the proxy, both for CONNECT tunnels (HTTPS_PROXY) and for plain requests
// (HTTP_PROXY). Each runs on 127.0.0.1 as the user running the tests, with
// its configuration, logs and pid file in a temporary directory, and is
// stopped by the suite. One whole cluster life through each route must give
// the envelopes of a direct run.
//
// calmora never sends loopback addresses through a proxy, so the proxied
// routes name the service "state.calmora.test". tinyproxy runs in a mount
// namespace of its own whose /etc/hosts maps that name to 127.0.0.1: no
// name leaves the machine.

const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { execFile, execFileSync, spawn } = require('node:child_process');
const fs = require('node:fs');
const https = require('node:https');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');

const { BINARY, EMULATOR_DIR, SEED, startServer, DEMO_KEY, DEMO_ORG, UNLIMITED_CELL } =
  require('./setup.js');
const NAME = 'state.calmora.test';
const PASSWORD = 'E2e-Passw0rd!';
const TRANSITION_MS = 100;
const RUN_TIMEOUT_MS = 20000;

const workDir = fs.mkdtempSync(path.join(os.tmpdir(), 'calmora-servers-'));
const running = new Set();
process.on('exit', () => {
  for (const child of running) child.kill('SIGKILL');
  fs.rmSync(workDir, { recursive: true, force: true });
});
for (const signal of ['SIGINT', 'SIGTERM']) process.on(signal, () => process.exit(1));

// A port free on 127.0.0.1 a moment ago.
function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.on('error', reject);
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

// Starts `command`, then waits until `port` accepts connections (10 s at
// most). The server's own output goes to `log`, shown if it fails.
async function startDaemon(name, command, args, port, log) {
  const out = fs.openSync(log, 'a');
  const child = spawn(command, args, { stdio: ['ignore', out, out] });
  fs.closeSync(out);
  running.add(child);
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => {
    running.delete(child);
    resolve({ code, signal });
  }));
  const deadline = Date.now() + 10000;
  for (;;) {
    if (child.exitCode !== null || child.signalCode !== null) {
      assert.fail(`${name} exited: ${fs.readFileSync(log, 'utf8')}`);
    }
    const open = await new Promise((resolve) => {
      const socket = net.connect(port, '127.0.0.1', () => { socket.destroy(); resolve(true); });
      socket.on('error', () => resolve(false));
    });
    if (open) break;
    if (Date.now() > deadline) {
      child.kill('SIGKILL');
      assert.fail(`${name} does not listen on ${port}: ${fs.readFileSync(log, 'utf8')}`);
    }
    await new Promise((r) => setTimeout(r, 20));
  }
  return {
    stop: async () => {
      const killer = setTimeout(() => child.kill('SIGKILL'), 5000);
      child.kill('SIGTERM');
      await exited;
      clearTimeout(killer);
    },
  };
}

async function startNginx(dir, port, upstream, tls) {
  fs.mkdirSync(dir);
  const conf = path.join(dir, 'nginx.conf');
  fs.writeFileSync(conf, `
daemon off;
master_process off;
pid ${dir}/nginx.pid;
error_log ${dir}/error.log info;
events { worker_connections 64; }
http {
  access_log ${dir}/access.log;
  client_body_temp_path ${dir}/body;
  proxy_temp_path ${dir}/proxy;
  fastcgi_temp_path ${dir}/fastcgi;
  uwsgi_temp_path ${dir}/uwsgi;
  scgi_temp_path ${dir}/scgi;
  server {
    listen 127.0.0.1:${port} ssl;
    ssl_certificate ${tls.cert};
    ssl_certificate_key ${tls.key};
    keepalive_timeout 60s;
    location / {
      proxy_pass http://127.0.0.1:${upstream};
      proxy_http_version 1.1;
      proxy_set_header Connection "";
      proxy_buffering off;
      proxy_request_buffering off;
      # A filter that changes nothing but makes the length unknown in
      # advance: every answer goes out chunked.
      sub_filter_types application/json;
      sub_filter '"calmora-nothing-to-replace"' '"calmora-nothing-to-replace"';
    }
  }
}
`);
  return startDaemon('nginx', 'nginx', ['-p', dir, '-e', path.join(dir, 'error.log'), '-c', conf],
    port, path.join(dir, 'out.log'));
}

async function startTinyproxy(dir, port) {
  fs.mkdirSync(dir);
  const hosts = path.join(dir, 'hosts');
  fs.writeFileSync(hosts, `127.0.0.1 ${NAME}\n`);
  const conf = path.join(dir, 'tinyproxy.conf');
  fs.writeFileSync(conf, `
Port ${port}
Listen 127.0.0.1
Allow 127.0.0.1
Timeout 60
MaxClients 16
LogFile "${dir}/tinyproxy.log"
LogLevel Info
PidFile "${dir}/tinyproxy.pid"
`);
  // Its own mount namespace (and, for a user other than root, its own user
  // namespace) so that only its /etc/hosts knows the service's name.
  const unshare = ['--mount', '--propagation', 'private'];
  if (process.getuid() !== 0) unshare.unshift('--map-root-user');
  return startDaemon('tinyproxy', 'unshare', [...unshare, 'sh', '-c',
    'mount --bind "$1" /etc/hosts && exec tinyproxy -d -c "$2"', 'sh', hosts, conf],
  port, path.join(dir, 'out.log'));
}

function makeCertificate() {
  const cert = path.join(workDir, 'cert.pem');
  const key = path.join(workDir, 'key.pem');
  execFileSync('openssl', ['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1',
    '-nodes', '-keyout', key, '-out', cert, '-days', '2', '-subj', '/CN=calmora test front',
    '-addext', `subjectAltName=IP:127.0.0.1,DNS:${NAME}`], { stdio: 'ignore', timeout: 20000 });
  return { cert, key };
}

// Runs calmora with exactly the environment given and returns its one
// envelope, checking what every run must hold.
function calmora(args, env) {
  return new Promise((resolve) => {
    execFile(BINARY, args, { env: { PATH: process.env.PATH ?? '/usr/bin:/bin', TZ: 'UTC', ...env },
      timeout: RUN_TIMEOUT_MS, killSignal: 'SIGKILL' },
    (error, stdout, stderr) => {
      assert.equal(error, null, `${args[0]}: ${error?.message} ${stderr}`);
      assert.equal(stderr, '');
      assert.ok(!stdout.includes(PASSWORD), 'the cluster password is printed');
      resolve(JSON.parse(stdout));
    });
  });
}

// A cluster's whole life, as the envelopes a script would read: every
// envelope with the new cluster's identifier and times replaced, so that
// two lives compare equal.
async function clusterLife(env) {
  const envelopes = [];
  let id;
  const times = {};
  const normal = (value) => JSON.parse(JSON.stringify(value).replaceAll(id ?? '<cluster>', '<cluster>'), (key, v) => {
    if (key === 'createdAt' || key === 'terminatedAt') {
      times[key] = v;
      return `<${key}>`;
    }
    return v;
  });
  const run = async (...args) => {
    const out = await calmora(args, env);
    envelopes.push([args[0], normal(out)]);
    return out;
  };
  const mine = (out) => ({ ...out, data: { clusters: out.data.clusters.filter((c) => c.clusterID === id) } });
  const waitFor = async (state) => {
    for (let i = 0; i < 200; i++) {
      const out = await calmora(['list-clusters', '--cluster-id', id], env);
      if (out.data?.clusters?.[0]?.state === state) {
        envelopes.push([`list-clusters (${state})`, normal(out)]);
        return;
      }
      await new Promise((r) => setTimeout(r, 25));
    }
    assert.fail(`cluster ${id} did not reach ${state}`);
  };

  await run('list-regions');
  const created = await calmora(['create-cluster', '--cluster-name', 'E2E Through Servers',
    '--cluster-password', PASSWORD, '--region-id', UNLIMITED_CELL.cellID,
    '--ip-ranges', '203.0.113.0/24', '--size', '1'], env);
  id = created.data.clusterID;
  envelopes.push(['create-cluster', normal(created)]);
  await waitFor('Active');
  envelopes.push(['list-clusters', normal(mine(await calmora(['list-clusters'], env)))]);
  await run('suspend-cluster', '--cluster-id', id);
  await waitFor('Suspended');
  await run('resume-cluster', '--cluster-id', id);
  await waitFor('Active');
  await run('terminate-cluster', '--cluster-id', id);
  envelopes.push(['list-clusters --include-terminated',
    normal(mine(await calmora(['list-clusters', '--include-terminated'], env)))]);
  await run('suspend-cluster', '--cluster-id', id);
  assert.ok(times.createdAt && times.terminatedAt, JSON.stringify(times));
  return envelopes;
}

describe('through real servers', () => {
  let emulator;
  let nginx;
  let proxy;
  let tls;
  const ports = {};
  const dirs = { nginx: path.join(workDir, 'nginx'), tinyproxy: path.join(workDir, 'tinyproxy') };

  before(async () => {
    tls = makeCertificate();
    const server = await startServer(['--transition-ms', String(TRANSITION_MS),
      '--state', path.join(workDir, 'state.json')]);
    running.add(server.child);
    emulator = server;
    ports.emulator = Number(new URL(server.url).port);
    ports.nginx = await freePort();
    ports.proxy = await freePort();
    [nginx, proxy] = await Promise.all([
      startNginx(dirs.nginx, ports.nginx, ports.emulator, tls),
      startTinyproxy(dirs.tinyproxy, ports.proxy),
    ]);
  });
  after(async () => {
    await Promise.all([nginx?.stop(), proxy?.stop()]);
    await emulator?.stop('SIGTERM');
  });

  it('the front answers as configured: chunked, kept alive', async () => {
    const agent = new https.Agent({ keepAlive: true, ca: fs.readFileSync(tls.cert) });
    const post = () => new Promise((resolve, reject) => {
      const req = https.request({ host: '127.0.0.1', port: ports.nginx, path: '/public', method: 'POST',
        agent, headers: { Authorization: `Bearer ${DEMO_KEY}`, 'Content-Type': 'application/json' } },
      (res) => {
        let body = '';
        res.on('data', (d) => { body += d; });
        res.on('end', () => resolve({ res, body, socket: req.socket }));
      });
      req.on('error', reject);
      req.end('{"query":"{ organizations { name } }"}');
    });
    const first = await post();
    const second = await post();
    agent.destroy();
    assert.equal(first.res.headers['transfer-encoding'], 'chunked');
    assert.equal(first.res.headers['content-length'], undefined);
    assert.equal(first.res.headers.server.split('/')[0], 'nginx');
    assert.equal(first.body, JSON.stringify({ data: { organizations: [{ name: DEMO_ORG.name }] } }));
    assert.equal(second.socket, first.socket, 'the connection was not kept');
  });

  it('a cluster life through each route gives the envelopes of a direct run', async () => {
    const base = { CALMORA_API_KEY: DEMO_KEY };
    const routes = {
      'direct': { ...base, STATE_SERVICE_URL: `http://127.0.0.1:${ports.emulator}` },
      'nginx over https': { ...base, STATE_SERVICE_URL: `https://127.0.0.1:${ports.nginx}`,
        SSL_CERT_FILE: tls.cert },
      'tinyproxy tunnel to nginx': { ...base, STATE_SERVICE_URL: `https://${NAME}:${ports.nginx}`,
        SSL_CERT_FILE: tls.cert, HTTPS_PROXY: `http://127.0.0.1:${ports.proxy}` },
      'tinyproxy for plain http': { ...base, STATE_SERVICE_URL: `http://${NAME}:${ports.emulator}`,
        HTTP_PROXY: `http://127.0.0.1:${ports.proxy}` },
    };
    const lives = {};
    for (const [route, env] of Object.entries(routes)) lives[route] = await clusterLife(env);
    for (const route of Object.keys(routes)) assert.deepEqual(lives[route], lives.direct, route);

    // Each route went where it says.
    const proxied = fs.readFileSync(path.join(dirs.tinyproxy, 'tinyproxy.log'), 'utf8');
    assert.match(proxied, new RegExp(`CONNECT ${NAME.replaceAll('.', '\\.')}:${ports.nginx} `));
    assert.match(proxied, new RegExp(`POST http://${NAME.replaceAll('.', '\\.')}:${ports.emulator}/public `));
    const fronted = fs.readFileSync(path.join(dirs.nginx, 'access.log'), 'utf8').split('\n')
      .filter((l) => l.includes('"POST /public HTTP/1.1" 200 '));
    assert.ok(fronted.length >= 2 * lives.direct.length, `${fronted.length} requests through nginx`);
  });
});
