'use strict';
// The admin interface: plain JSON over HTTP under /_emulator/ on the same
// port, each request authorised by the admin key (never an API key), so that
// another local user cannot reset or read your state. Every route is a
// method, a path and a function of the parsed body; a refusal is thrown as an
// AdminError and answered as {"error": text}.
//
//   POST   /_emulator/reset        state back to the seed the emulator started from
//   GET    /_emulator/state        the whole state
//   PUT    /_emulator/state        replace it (checked as a state file is at start)
//   GET    /_emulator/transition   {"transitionMs": N}
//   PUT    /_emulator/transition   set it
//   GET    /_emulator/clock        {"now", "offsetMs", "frozen"}
//   POST   /_emulator/clock        {"advance": "30s"} and/or {"freeze": true|false}
//   GET    /_emulator/faults       {"faults": [rule, ...]}
//   POST   /_emulator/faults       add a rule: a rule object, or {"rule": "short form"}
//   DELETE /_emulator/faults       remove every rule
//   DELETE /_emulator/faults/ID    remove one

const crypto = require('node:crypto');
const { sendJSON, refuseBeforeBody, readBody } = require('./http');
const { parseDuration } = require('./clock');
const { formatTime } = require('./time');

const PREFIX = '/_emulator/';
// A whole state can be large; this bounds an import, not the public API.
const MAX_ADMIN_BODY_BYTES = 512 * 1024 * 1024;
const MAX_TRANSITION_MS = 24 * 3600 * 1000;

class AdminError extends Error {
  constructor(status, message) {
    super(message);
    this.status = status;
  }
}

const refuse = (message) => { throw new AdminError(400, message); };

// Compares digests, so the time taken says nothing about the key.
function sameKey(given, wanted) {
  const digest = (text) => crypto.createHash('sha256').update(text).digest();
  return crypto.timingSafeEqual(digest(given), digest(wanted));
}

function objectBody(body) {
  if (body === null || typeof body !== 'object' || Array.isArray(body)) {
    refuse('the body must be a JSON object');
  }
  return body;
}

function onlyMembers(body, names) {
  const extra = Object.keys(body).filter((k) => !names.includes(k));
  if (extra.length) refuse(`unknown member ${JSON.stringify(extra[0])}; known: ${names.join(', ')}`);
}

function createAdmin({ store, clock, seed, adminKey, faults }) {
  const clockView = () => ({
    now: formatTime(clock.now()),
    offsetMs: clock.frozenAt === null ? clock.offsetMs : clock.frozenAt - clock.realNow(),
    frozen: clock.frozenAt !== null,
  });

  const routes = [
    ['POST', 'reset', async () => {
      if (!seed) throw new AdminError(409, 'there is no usable seed to reset to');
      await store.replace(structuredClone(seed));
      return { reset: true, clusters: store.state.clusters.length };
    }],
    ['GET', 'state', () => store.state],
    ['PUT', 'state', async (body) => {
      try {
        await store.replace(body);
      } catch (err) {
        if (err.saving) throw err;
        refuse(`the state is refused: ${err.message}`);
      }
      return { imported: true, clusters: store.state.clusters.length };
    }],
    ['GET', 'transition', () => ({ transitionMs: store.transitionMs })],
    ['PUT', 'transition', (body) => {
      onlyMembers(objectBody(body), ['transitionMs']);
      const ms = body.transitionMs;
      if (!Number.isSafeInteger(ms) || ms < 0 || ms > MAX_TRANSITION_MS) {
        refuse(`transitionMs must be an integer from 0 to ${MAX_TRANSITION_MS}`);
      }
      store.transitionMs = ms;
      return { transitionMs: ms };
    }],
    ['GET', 'clock', clockView],
    ['POST', 'clock', (body) => {
      onlyMembers(objectBody(body), ['advance', 'freeze']);
      if (body.freeze !== undefined && typeof body.freeze !== 'boolean') refuse('freeze must be true or false');
      let ms = 0;
      if (body.advance !== undefined) {
        try {
          ms = parseDuration(body.advance);
        } catch (err) {
          refuse(`advance: ${err.message}`);
        }
      }
      if (body.freeze === true) clock.freeze();
      clock.advance(ms);
      if (body.freeze === false) clock.unfreeze();
      // What became due happens now, not only at the next API request.
      store.advance(clock.now());
      return clockView();
    }],
    ['GET', 'faults', () => ({ faults: faults.list() })],
    ['POST', 'faults', (body) => {
      objectBody(body);
      const keys = Object.keys(body);
      const input = keys.length === 1 && keys[0] === 'rule' ? body.rule : body;
      try {
        return faults.add(input);
      } catch (err) {
        return refuse(`the fault rule is refused: ${err.message}`);
      }
    }],
    ['DELETE', 'faults', () => ({ cleared: faults.clear() })],
    ['DELETE', 'faults/*', (body, id) => {
      if (!faults.remove(id)) throw new AdminError(404, `no fault rule ${JSON.stringify(id)}`);
      return { removed: id };
    }],
  ];

  async function dispatch(req, url, maxBodyBytes, read) {
    if (!adminKey) {
      throw new AdminError(403, 'the admin interface is off: start the emulator with --admin-key ' +
        'or put "adminKey" in the seed');
    }
    const m = /^Bearer[ \t]+(\S+)[ \t]*$/i.exec(req.headers.authorization ?? '');
    if (!m || !sameKey(m[1], adminKey)) {
      throw new AdminError(401, 'unauthorized: send the admin key as "Authorization: Bearer <admin key>"');
    }
    const name = url.pathname.slice(PREFIX.length);
    const matching = routes.filter(([, path]) => path === name || (path.endsWith('/*') &&
      name.startsWith(path.slice(0, -1)) && name.length > path.length - 1));
    if (!matching.length) throw new AdminError(404, `no admin route ${url.pathname}`);
    const route = matching.find(([method]) => method === req.method);
    if (!route) {
      throw new AdminError(405, `method not allowed: use ${matching.map(([method]) => method).join(', ')}`);
    }
    let body = null;
    if (req.method === 'POST' || req.method === 'PUT') {
      const got = await readBody(req, Math.max(maxBodyBytes, MAX_ADMIN_BODY_BYTES));
      if (got.aborted) return null;
      if (got.tooLarge) throw new AdminError(413, 'request body too large');
      read.done = true;
      const text = got.body.toString('utf8');
      if (text.trim() !== '') {
        try {
          body = JSON.parse(text);
        } catch (err) {
          refuse(`the body is not valid JSON: ${err.message}`);
        }
      } else {
        body = {};
      }
    }
    const param = name.includes('/') ? decodeURIComponent(name.slice(name.indexOf('/') + 1)) : null;
    return route[2](body, param);
  }

  // Answers one admin request (its path starts with PREFIX).
  return async function handle(req, res, url, maxBodyBytes) {
    let result;
    const read = { done: false };
    try {
      result = await dispatch(req, url, maxBodyBytes, read);
    } catch (err) {
      if (!(err instanceof AdminError)) throw err;
      if (read.done) {
        sendJSON(res, err.status, { error: err.message });
      } else {
        refuseBeforeBody(req, res, err.status, JSON.stringify({ error: err.message }),
          { 'Content-Type': 'application/json; charset=utf-8' });
      }
      return;
    }
    if (result !== null) sendJSON(res, 200, result);
  };
}

module.exports = { createAdmin, AdminError, refuse, objectBody, onlyMembers, PREFIX };
