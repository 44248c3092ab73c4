#!/usr/bin/env node
'use strict';
// Starts the local State Service: loads the seed (or the state file), listens
// on 127.0.0.1 only and prints one line "listening on <url>" so that scripts
// can read the port. SIGTERM and SIGINT stop it after the requests in flight
// are answered and the state is saved.

const fs = require('node:fs');
const http = require('node:http');
const https = require('node:https');
const path = require('node:path');
const { parseArgs } = require('node:util');
const { Store } = require('./lib/store');
const { createHandler } = require('./lib/app');
const { openRequestLog } = require('./lib/requestlog');
const { createAdmin } = require('./lib/admin');
const { Clock } = require('./lib/clock');
const { Faults } = require('./lib/faults');

const HOST = '127.0.0.1';

const USAGE = `usage: calmora-state-service-emulator [options]
   or: node server.js [options]

  --port N             port to listen on (default 0: any free port)
  --seed FILE          initial state (default: seed.json beside this script)
  --state FILE         keep the state in FILE (and FILE.journal): loaded when
                       it exists, else made from the seed; every change is on
                       disk before it is answered
  --compact-bytes N    rewrite FILE whole once FILE.journal is larger than N
                       bytes and than FILE (default 4194304)
  --transition-ms N    how long a cluster stays in PendingCreation, Pausing,
                       Resuming or Transitioning (default 2000; 0 = until the
                       next request)
  --max-body-bytes N   largest request body accepted (default 1048576)
  --tls-cert FILE      serve HTTPS with this certificate (PEM) ...
  --tls-key FILE       ... and this private key (PEM)
  --log FILE|-         write one JSON line per request to FILE (appended) or,
                       for -, to standard error; keys and passwords redacted
  --admin-key KEY      key of the admin interface under /_emulator/ (default:
                       "adminKey" of the seed; without either it is off)
  --fault RULE         a fault rule (repeatable), e.g.
                       op=clusterCreate,next=1,effect=close-after
                       op=*,probability=0.2,seed=7,effect=status,status=503
                       (below; JSON objects are accepted too)
  --ready-file FILE    once serving, write the base URL and a newline to FILE
                       (whole, by renaming); removed again on SIGTERM/SIGINT
  --help               print this text

admin interface, same port, each request with "Authorization: Bearer <admin key>":
  POST /_emulator/reset        the state back to the seed
  GET  /_emulator/state        export the whole state (JSON)
  PUT  /_emulator/state        import a state (checked as a state file is)
  GET  /_emulator/transition   the transition delay: {"transitionMs": N}
  PUT  /_emulator/transition   set it: {"transitionMs": N}
  GET  /_emulator/clock        {"now", "offsetMs", "frozen"}
  POST /_emulator/clock        {"advance": "30s"} (ms, s, m, h, d), {"freeze": true|false}
  GET  /_emulator/faults       the fault rules, each with its id and how often it applied
  POST /_emulator/faults       add one: a rule object, or {"rule": "op=...,next=1,effect=..."}
  DELETE /_emulator/faults[/ID]  remove all rules, or one

fault rules: op=FIELD|* (the top-level field of the operation; default *),
  when: next=N | every | probability=P[,seed=S] (seeded, so a run repeats),
  effect=graphql-error[,message=TEXT]  status[,status=503][,body=TEXT]
         delay,ms=N  interim[,code=100|102|103]  close-before  close-after
         drip[,chunk=BYTES][,interval=MS]  malformed
  close-after, drip, malformed, delay and interim run the operation (a mutation
  is applied and saved); the others do not. The first rule that applies wins.
GET /healthz answers without a key once the state is loaded.`;

function fatal(message, code = 2) {
  process.stderr.write(`state-service-emulator: ${message}\n`);
  process.exit(code);
}

function intOption(values, name, fallback, min, max) {
  const text = values[name];
  if (text === undefined) return fallback;
  if (!/^\d+$/.test(text) || Number(text) < min || Number(text) > max) {
    fatal(`--${name} must be an integer from ${min} to ${max}, got ${JSON.stringify(text)}`);
  }
  return Number(text);
}

function parseOptions(argv) {
  let values;
  try {
    ({ values } = parseArgs({
      args: argv,
      options: {
        port: { type: 'string' },
        seed: { type: 'string' },
        state: { type: 'string' },
        'transition-ms': { type: 'string' },
        'max-body-bytes': { type: 'string' },
        'compact-bytes': { type: 'string' },
        'tls-cert': { type: 'string' },
        'tls-key': { type: 'string' },
        'ready-file': { type: 'string' },
        log: { type: 'string' },
        'admin-key': { type: 'string' },
        fault: { type: 'string', multiple: true },
        help: { type: 'boolean' },
      },
      strict: true,
      allowPositionals: false,
    }));
  } catch (err) {
    fatal(`${err.message}\n${USAGE}`);
  }
  if (values.help) {
    process.stdout.write(`${USAGE}\n`);
    process.exit(0);
  }
  if (Boolean(values['tls-cert']) !== Boolean(values['tls-key'])) {
    fatal('--tls-cert and --tls-key must be given together');
  }
  return {
    port: intOption(values, 'port', 0, 0, 65535),
    seedPath: values.seed ?? path.join(__dirname, 'seed.json'),
    statePath: values.state ? path.resolve(values.state) : null,
    transitionMs: intOption(values, 'transition-ms', 2000, 0, 24 * 3600 * 1000),
    maxBodyBytes: intOption(values, 'max-body-bytes', 1024 * 1024, 1, 256 * 1024 * 1024),
    compactBytes: intOption(values, 'compact-bytes', 4 * 1024 * 1024, 1, 2 ** 40),
    tlsCert: values['tls-cert'] ?? null,
    tlsKey: values['tls-key'] ?? null,
    logTarget: values.log ?? null,
    adminKey: values['admin-key'] ?? null,
    faultRules: values.fault ?? [],
    readyFile: values['ready-file'] ? path.resolve(values['ready-file']) : null,
  };
}

async function main() {
  const options = parseOptions(process.argv.slice(2));
  const log = (line) => process.stderr.write(`state-service-emulator: ${line}\n`);

  let store;
  try {
    store = await Store.open({
      seedPath: options.seedPath,
      statePath: options.statePath,
      transitionMs: options.transitionMs,
      compactBytes: options.compactBytes,
      log,
    });
  } catch (err) {
    fatal(`cannot load the state: ${err.message}`, 1);
  }

  let requestLog;
  try {
    requestLog = openRequestLog(options.logTarget);
  } catch (err) {
    fatal(`cannot open the request log: ${err.message}`, 1);
  }
  const clock = new Clock();
  const adminKey = options.adminKey ?? store.seed?.adminKey ?? store.state.adminKey ?? null;
  if (adminKey !== null && (typeof adminKey !== 'string' || adminKey.length < 8)) {
    fatal('the admin key must be a string of at least 8 characters', 2);
  }
  const faults = new Faults();
  for (const rule of options.faultRules) {
    try {
      faults.add(rule);
    } catch (err) {
      fatal(`--fault ${JSON.stringify(rule)}: ${err.message}`);
    }
  }
  const admin = createAdmin({ store, clock, seed: store.seed, adminKey, faults });
  const handler = createHandler({
    store, maxBodyBytes: options.maxBodyBytes, now: () => clock.now(), log, requestLog, admin, faults,
  });
  let server;
  let scheme = 'http';
  if (options.tlsCert) {
    let cert;
    let key;
    try {
      cert = fs.readFileSync(options.tlsCert);
      key = fs.readFileSync(options.tlsKey);
      server = https.createServer({ cert, key }, handler);
    } catch (err) {
      fatal(`cannot use the TLS certificate and key: ${err.message}`, 1);
    }
    scheme = 'https';
  } else {
    server = http.createServer(handler);
  }
  // A client that stalls is cut off instead of holding a connection forever.
  server.headersTimeout = 20 * 1000;
  server.requestTimeout = 30 * 1000;
  server.keepAliveTimeout = 5 * 1000;
  // Requests that cannot even be read as HTTP still get an answer.
  server.on('clientError', (err, socket) => {
    if (!socket.writable || socket.destroyed) {
      socket.destroy();
      return;
    }
    const status = {
      HPE_HEADER_OVERFLOW: '431 Request Header Fields Too Large',
      ERR_HTTP_REQUEST_TIMEOUT: '408 Request Timeout',
    }[err.code] ?? '400 Bad Request';
    socket.end(`HTTP/1.1 ${status}\r\nConnection: close\r\nContent-Length: 0\r\n\r\n`);
  });

  server.on('error', (err) => fatal(`cannot listen on ${HOST}:${options.port}: ${err.message}`, 1));
  let baseURL = null;
  server.listen(options.port, HOST, () => {
    const { port } = server.address();
    baseURL = `${scheme}://${HOST}:${port}`;
    if (options.readyFile) {
      // Renamed into place, so whoever waits for the file never reads half of it.
      const tmp = `${options.readyFile}.tmp-${process.pid}`;
      try {
        fs.writeFileSync(tmp, `${baseURL}\n`, { mode: 0o644 });
        fs.renameSync(tmp, options.readyFile);
      } catch (err) {
        fatal(`cannot write the ready file: ${err.message}`, 1);
      }
    }
    process.stdout.write(`listening on ${baseURL}\n`);
  });
  // Only a file that still names this server is removed.
  const removeReadyFile = () => {
    if (!options.readyFile || baseURL === null) return;
    try {
      if (fs.readFileSync(options.readyFile, 'utf8') === `${baseURL}\n`) fs.unlinkSync(options.readyFile);
    } catch {
      // already gone
    }
  };

  let stopping = false;
  const stop = async (signal) => {
    if (stopping) {
      process.exit(1);
    }
    stopping = true;
    removeReadyFile();
    const force = setTimeout(() => server.closeAllConnections(), 5000);
    force.unref();
    await new Promise((resolve) => {
      server.close(resolve);
      server.closeIdleConnections();
    });
    clearTimeout(force);
    try {
      await store.flush();
    } catch (err) {
      log(`saving the state on ${signal} failed: ${err.message}`);
      process.exit(1);
    }
    process.exit(0);
  };
  process.on('SIGTERM', () => stop('SIGTERM'));
  process.on('SIGINT', () => stop('SIGINT'));
}

main().catch((err) => fatal(err && err.stack ? err.stack : String(err), 1));
