'use strict';
// The HTTP face of the emulator: POST /public with a bearer key and a JSON
// body {"query", "variables", "operationName"}, answered the way a GraphQL
// service answers. Every failure gets a clear answer: plain text for HTTP-level
// refusals (401, 404, 405, 413), JSON "errors" for anything about the request.

const fs = require('node:fs');
const path = require('node:path');
const {
  buildSchema, parse, validate, execute, specifiedRules, GraphQLError, Lexer, Source, TokenKind,
} = require('graphql');
const { installScalars } = require('./scalars');
const { rootValue } = require('./resolvers');
const { timeMs } = require('./time');
const { redact } = require('./requestlog');
const { sendText, sendJSON, refuseBeforeBody, readBody } = require('./http');

const SCHEMA_FILE = path.join(__dirname, 'schema.graphql');

// The largest document calmora sends has a few hundred tokens; the limit
// keeps validation time small for documents made to be expensive.
const MAX_TOKENS = 5000;
// Parsing and validation recurse once per level of nesting; calmora's
// documents nest a handful of levels.
const MAX_NESTING = 64;
const MAX_PREPARED = 256;

const OPENERS = new Set([TokenKind.BRACE_L, TokenKind.BRACKET_L, TokenKind.PAREN_L]);
const CLOSERS = new Set([TokenKind.BRACE_R, TokenKind.BRACKET_R, TokenKind.PAREN_R]);

// Reads the document once with the lexer alone and refuses it when it nests
// too deeply; lexical errors are left to the parser, which reports them.
function checkNesting(query) {
  const lexer = new Lexer(new Source(query));
  let depth = 0;
  let count = 0;
  try {
    for (let tok = lexer.advance(); tok.kind !== TokenKind.EOF; tok = lexer.advance()) {
      if (++count > MAX_TOKENS) return null;
      if (OPENERS.has(tok.kind) && ++depth > MAX_NESTING) {
        return new GraphQLError(`Document nests deeper than ${MAX_NESTING} levels.`);
      }
      if (CLOSERS.has(tok.kind)) depth -= 1;
    }
  } catch {
    // the parser reports it
  }
  return null;
}

function loadSchema() {
  const schema = buildSchema(fs.readFileSync(SCHEMA_FILE, 'utf8'));
  installScalars(schema);
  return schema;
}

const errorsAnswer = (...messages) => ({ errors: messages.map((message) => ({ message })) });

// Returns the request fields or a message saying what is wrong with them.
function parseRequest(body) {
  let value;
  try {
    value = JSON.parse(body.toString('utf8'));
  } catch (err) {
    return { problem: `the request body is not valid JSON: ${err.message}` };
  }
  if (value === null || typeof value !== 'object' || Array.isArray(value)) {
    return { problem: 'the request body must be a JSON object' };
  }
  const { query, variables = null, operationName = null } = value;
  if (typeof query !== 'string') return { problem: 'the request must have a "query" string' };
  if (variables !== null && (typeof variables !== 'object' || Array.isArray(variables))) {
    return { problem: '"variables" must be a JSON object or null' };
  }
  if (operationName !== null && typeof operationName !== 'string') {
    return { problem: '"operationName" must be a string or null' };
  }
  return { query, variables, operationName };
}

// The operation that a request runs: its name, type and top-level field
// (what the request log shows).
function selectedOperation(document, operationName) {
  const ops = document.definitions.filter((d) => d.kind === 'OperationDefinition');
  const op = operationName === null ? (ops.length === 1 ? ops[0] : null)
    : ops.find((d) => d.name?.value === operationName) ?? null;
  if (!op) return null;
  const first = op.selectionSet.selections.find((sel) => sel.kind === 'Field');
  return { name: op.name?.value ?? null, type: op.operation, field: first?.name.value ?? null };
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function interim(res, code) {
  if (code === 100) res.writeContinue();
  else if (code === 102) res.writeProcessing();
  else res.writeEarlyHints({ link: '</public>; rel=preconnect' });
}

// The head of a JSON answer whose body is `text`, whatever it holds.
function writeJSONHead(res, status, text) {
  res.writeHead(status, {
    'Content-Type': 'application/json; charset=utf-8',
    'Content-Length': Buffer.byteLength(text),
  });
  return res;
}

// Sends the answer a few bytes at a time; stops if the client went away.
async function drip(res, text, chunk, interval) {
  const body = Buffer.from(text);
  writeJSONHead(res, 200, text);
  for (let at = 0; at < body.length && !res.destroyed; at += chunk) {
    if (at > 0) await sleep(interval);
    res.write(body.subarray(at, at + chunk));
  }
  res.end();
}

function bearerKey(header) {
  if (typeof header !== 'string') return null;
  const m = /^Bearer[ \t]+(\S+)[ \t]*$/i.exec(header);
  return m ? m[1] : null;
}

const VERSION = require('../package.json').version;

function createHandler({
  store, maxBodyBytes = 1024 * 1024, now = Date.now, log = () => {}, requestLog = null, admin = null,
  faults = null,
}) {
  const schema = loadSchema();
  const startedMs = Date.now();

  // Clients send the same few documents again and again; parsing and
  // validating each only once keeps the cost of a request low.
  const prepared = new Map();
  function prepare(query) {
    const known = prepared.get(query);
    if (known) return known;
    const tooDeep = checkNesting(query);
    if (tooDeep) return { errors: [tooDeep] };
    let document;
    try {
      document = parse(query, { maxTokens: MAX_TOKENS });
    } catch (err) {
      if (!(err instanceof GraphQLError)) throw err;
      return { errors: [err] };
    }
    const invalid = validate(schema, document, specifiedRules);
    if (invalid.length) return { errors: invalid };
    if (prepared.size >= MAX_PREPARED) prepared.delete(prepared.keys().next().value);
    const entry = { document };
    prepared.set(query, entry);
    return entry;
  }

  function authenticate(req, nowMs) {
    const key = bearerKey(req.headers.authorization);
    if (!key) return { problem: 'missing API key: send the header "Authorization: Bearer <key>"' };
    const apiKey = store.state.apiKeys.find((k) => k.key === key);
    if (!apiKey) return { problem: 'invalid API key' };
    if (apiKey.expiredAt && timeMs(apiKey.expiredAt) <= nowMs) return { problem: 'expired API key' };
    const user = store.byID('users', apiKey.userID);
    return { apiKey, user };
  }

  async function run(req, res, entry) {
    const url = new URL(req.url, 'http://127.0.0.1');
    // The handler exists only once the state is loaded, so being asked at all
    // means ready; no key is needed, so a script can wait on it.
    if (url.pathname === '/healthz') {
      if (req.method !== 'GET' && req.method !== 'HEAD') {
        refuseBeforeBody(req, res, 405, 'method not allowed: use GET', { Allow: 'GET, HEAD' });
        return;
      }
      sendJSON(res, 200, {
        status: 'ok',
        stateLoaded: true,
        version: VERSION,
        uptimeSeconds: Math.floor((Date.now() - startedMs) / 1000),
      });
      return;
    }
    if (admin && url.pathname.startsWith('/_emulator/')) {
      await admin(req, res, url, maxBodyBytes);
      return;
    }
    if (url.pathname !== '/public') {
      refuseBeforeBody(req, res, 404, `not found: the State Service answers at /public`);
      return;
    }
    if (req.method !== 'POST') {
      refuseBeforeBody(req, res, 405, 'method not allowed: use POST', { Allow: 'POST' });
      return;
    }
    const auth = authenticate(req, now());
    entry.keyID = auth.apiKey?.apiKeyID ?? null;
    if (auth.problem) {
      refuseBeforeBody(req, res, 401, `unauthorized: ${auth.problem}`,
        { 'WWW-Authenticate': 'Bearer' });
      return;
    }
    const declared = Number(req.headers['content-length']);
    if (Number.isFinite(declared) && declared > maxBodyBytes) {
      refuseBeforeBody(req, res, 413, `request body too large: the limit is ${maxBodyBytes} bytes`);
      return;
    }
    const read = await readBody(req, maxBodyBytes);
    if (read.aborted) return;
    if (read.tooLarge) {
      refuseBeforeBody(req, res, 413, `request body too large: the limit is ${maxBodyBytes} bytes`);
      return;
    }
    const request = parseRequest(read.body);
    if (request.problem) {
      sendJSON(res, 400, errorsAnswer(request.problem));
      return;
    }
    entry.operationName = request.operationName;
    entry.variables = redact(request.variables);

    const ready = prepare(request.query);
    if (ready.errors) {
      sendJSON(res, 200, { errors: ready.errors });
      return;
    }
    const { document } = ready;
    const operation = selectedOperation(document, request.operationName);
    if (operation) {
      entry.operationName = operation.name;
      entry.operationType = operation.type;
      entry.field = operation.field;
    }

    const fault = faults ? faults.pick(operation?.field ?? null) : null;
    if (fault) {
      entry.fault = { id: fault.id, effect: fault.effect };
      switch (fault.effect) {
        case 'graphql-error':
          sendJSON(res, 200, { errors: [{ message: fault.message }], data: null });
          return;
        case 'status':
          sendText(res, fault.status, fault.body);
          return;
        case 'close-before':
          req.socket.destroy();
          return;
        case 'delay':
          await sleep(fault.ms);
          if (res.destroyed) return;
          break;
        case 'interim':
          interim(res, fault.code);
          break;
        default:
      }
    }

    // Everything from here to the end of execute runs without yielding, so
    // the request sees and changes one consistent state.
    const nowMs = now();
    store.advance(nowMs);
    const contextValue = { store, user: auth.user, apiKey: auth.apiKey, nowMs, changes: [] };
    const result = await execute({
      schema,
      document,
      rootValue,
      contextValue,
      variableValues: request.variables,
      operationName: request.operationName,
    });
    if (contextValue.changes.length) {
      try {
        await store.commit(contextValue.changes);
      } catch (err) {
        log(`saving the state failed: ${err.message}`);
        result.errors = [...(result.errors ?? []),
          new GraphQLError(`the change was made but could not be saved: ${err.message}`)];
      }
    }
    switch (fault?.effect) {
      case 'close-after':
        req.socket.destroy();
        return;
      case 'drip':
        await drip(res, JSON.stringify(result), fault.chunk, fault.interval);
        return;
      case 'malformed': {
        const cut = JSON.stringify(result);
        const half = cut.slice(0, Math.floor(cut.length / 2));
        writeJSONHead(res, 200, half).end(half);
        return;
      }
      default:
        sendJSON(res, 200, result);
    }
  }

  return (req, res) => {
    const startNs = process.hrtime.bigint();
    const entry = {
      time: new Date().toISOString(),
      method: req.method,
      path: req.url,
      operationName: null,
      operationType: null,
      field: null,
      variables: null,
      keyID: null,
      status: null,
      durationMs: 0,
      fault: null,
    };
    if (requestLog) {
      // "close" comes whether the answer was sent or the connection dropped.
      res.on('close', () => {
        entry.status = res.headersSent ? res.statusCode : null;
        entry.durationMs = Math.round(Number(process.hrtime.bigint() - startNs) / 1e3) / 1e3;
        requestLog(entry);
      });
    }
    run(req, res, entry).catch((err) => {
      log(`internal error: ${err && err.stack ? err.stack : err}`);
      if (!res.headersSent) {
        sendJSON(res, 500, errorsAnswer('internal error in the emulator'));
      } else {
        res.destroy();
      }
    });
  };
}

module.exports = { createHandler, loadSchema, bearerKey, parseRequest };
