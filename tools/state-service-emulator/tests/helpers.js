'use strict';
// Starts the real emulator as a child process on an ephemeral loopback port
// and talks to it the way calmora does.

const { spawn } = require('node:child_process');
const path = require('node:path');
const fs = require('node:fs');
const os = require('node:os');

const SERVER = path.join(__dirname, '..', 'server.js');
const SEED = JSON.parse(fs.readFileSync(path.join(__dirname, '..', 'seed.json'), 'utf8'));
const DEMO_KEY = SEED.apiKeys[0].key;
const OTHER_KEY = SEED.apiKeys[1].key;

function tempDir() {
  return fs.mkdtempSync(path.join(os.tmpdir(), 'calmora-emulator-'));
}

// Resolves with { url, child, stderr(), stop() } once the server printed its
// address; rejects if it exits or stays silent for 10 s.
function startServer(args = []) {
  const child = spawn(process.execPath, [SERVER, '--port', '0', ...args], {
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let out = '';
  let err = '';
  child.stderr.on('data', (d) => { err += d; });
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      reject(new Error(`emulator did not start: ${err}`));
    }, 10000);
    const early = (code) => {
      clearTimeout(timer);
      reject(new Error(`emulator exited with ${code}: ${err}`));
    };
    child.on('exit', early);
    child.stdout.on('data', (d) => {
      out += d;
      const m = /^listening on (\S+)\n/.exec(out);
      if (!m) return;
      clearTimeout(timer);
      child.off('exit', early);
      resolve({
        url: m[1],
        child,
        stderr: () => err,
        exited,
        stop: async (signal = 'SIGTERM') => {
          if (child.exitCode === null && child.signalCode === null) child.kill(signal);
          return exited;
        },
      });
    });
  });
}

// Runs a separate emulator process to completion (for start-up failures).
function runServer(args, timeoutMs = 10000) {
  return new Promise((resolve) => {
    const child = spawn(process.execPath, [SERVER, ...args], { stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '';
    let err = '';
    child.stdout.on('data', (d) => { out += d; });
    child.stderr.on('data', (d) => { err += d; });
    const timer = setTimeout(() => child.kill('SIGKILL'), timeoutMs);
    child.on('exit', (code) => {
      clearTimeout(timer);
      resolve({ code, out, err });
    });
  });
}

async function post(url, body, { key = DEMO_KEY, headers = {}, signal } = {}) {
  const h = { 'Content-Type': 'application/json', Accept: 'application/json; charset=utf-8', ...headers };
  if (key !== null) h.Authorization = `Bearer ${key}`;
  const res = await fetch(`${url}/public`, {
    method: 'POST',
    headers: h,
    body: typeof body === 'string' || Buffer.isBuffer(body) ? body : JSON.stringify(body),
    signal,
  });
  const text = await res.text();
  let json = null;
  try {
    json = JSON.parse(text);
  } catch {
    // plain-text answers stay as text
  }
  return { status: res.status, text, json, headers: res.headers };
}

// Sends one GraphQL operation; returns the parsed answer.
async function gql(url, query, variables = null, opts = {}) {
  const res = await post(url, { query, variables }, opts);
  if (res.json === null) throw new Error(`answer ${res.status} is not JSON: ${res.text}`);
  return res.json;
}

module.exports = { startServer, runServer, post, gql, tempDir, SEED, DEMO_KEY, OTHER_KEY };
