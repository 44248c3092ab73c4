'use strict';
// Fault rules: what goes wrong on purpose, for which operation and when. A rule
// names an operation (the top-level field of the GraphQL operation, or "*"),
// when it applies (the next N matching calls, every call, or with a
// probability drawn from its own seeded generator, so a run repeats), and one
// effect. The first rule in the list that applies wins; a rule whose calls
// are used up leaves the list.
//
// Effects, and whether the operation runs:
//   graphql-error  answer {"errors": [{"message"}], "data": null}     no
//   status         answer with an HTTP status and a plain-text body    no
//   close-before   close the connection without an answer              no
//   delay          wait ms, then answer normally                       yes
//   interim        send a 1xx answer (100, 102 or 103) first           yes
//   close-after    run it (a mutation is applied and saved), then
//                  close the connection without an answer             yes
//   drip           send the answer in pieces of `chunk` bytes,
//                  one every `interval` ms                             yes
//   malformed      send the first half of the answer as if whole       yes
//
// A rule is a JSON object, or in short form "key=value,..." with the same
// keys; values of the short form cannot hold a comma (use JSON for those):
//   op=clusterCreate,next=1,effect=close-after
//   op=*,probability=0.25,seed=7,effect=status,status=503,body=busy

const EFFECTS = {
  'graphql-error': { message: 'string' },
  status: { status: 'integer', body: 'string' },
  'close-before': {},
  delay: { ms: 'integer' },
  interim: { code: 'integer' },
  'close-after': {},
  drip: { chunk: 'integer', interval: 'integer' },
  malformed: {},
};
const DEFAULTS = {
  message: 'injected fault', status: 503, body: 'service unavailable (injected fault)',
  code: 100, chunk: 16, interval: 20,
};
const WHEN_KEYS = ['next', 'every', 'probability', 'seed'];
const MAX_DELAY_MS = 10 * 60 * 1000;

function problem(message) {
  throw new Error(message);
}

// The short form as the object a JSON rule would be.
function parseShort(text) {
  const rule = {};
  for (const part of text.split(',')) {
    const at = part.indexOf('=');
    const key = (at < 0 ? part : part.slice(0, at)).trim();
    if (!key) problem(`empty part in ${JSON.stringify(text)}`);
    if (at < 0) {
      if (key !== 'every') problem(`${JSON.stringify(key)} needs a value (${key}=...)`);
      rule.every = true;
      continue;
    }
    const value = part.slice(at + 1);
    rule[key] = /^-?\d+(\.\d+)?$/.test(value) && !['op', 'operation', 'message', 'body'].includes(key)
      ? Number(value) : value;
  }
  return rule;
}

function integer(rule, key, min, max) {
  const v = rule[key] ?? DEFAULTS[key];
  if (v === undefined) problem(`effect ${rule.effect} needs ${key}`);
  if (!Number.isSafeInteger(v) || v < min || v > max) {
    problem(`${key} must be an integer from ${min} to ${max}, got ${JSON.stringify(v)}`);
  }
  return v;
}

// Checks a rule (object or short text) and returns it in its full form.
function normalizeRule(input) {
  const raw = typeof input === 'string'
    ? (input.trim().startsWith('{') ? JSON.parse(input) : parseShort(input)) : input;
  if (raw === null || typeof raw !== 'object' || Array.isArray(raw)) problem('a rule must be an object');
  const { op, operation, effect } = raw;
  const name = op ?? operation ?? '*';
  if (typeof name !== 'string' || !/^(\*|[_A-Za-z][_0-9A-Za-z]*)$/.test(name)) {
    problem(`op must be "*" or a GraphQL field name, got ${JSON.stringify(name)}`);
  }
  if (!Object.hasOwn(EFFECTS, effect)) {
    problem(`effect must be one of ${Object.keys(EFFECTS).join(', ')}, got ${JSON.stringify(effect)}`);
  }
  const known = ['op', 'operation', 'effect', ...WHEN_KEYS, ...Object.keys(EFFECTS[effect])];
  const extra = Object.keys(raw).find((k) => !known.includes(k));
  if (extra) problem(`${JSON.stringify(extra)} does not belong to a rule with effect ${effect}`);

  const whens = ['next', 'every', 'probability'].filter((k) => raw[k] !== undefined);
  if (whens.length !== 1) problem('say when, with exactly one of next=N, every or probability=P');
  const rule = { operation: name, effect };
  if (raw.next !== undefined) {
    rule.next = integer(raw, 'next', 1, 1e9);
  } else if (raw.every !== undefined) {
    if (raw.every !== true) problem('every takes no value (or true in JSON)');
    rule.every = true;
  } else {
    const p = raw.probability;
    if (typeof p !== 'number' || !(p > 0 && p <= 1)) problem('probability must be a number in (0, 1]');
    rule.probability = p;
    rule.seed = raw.seed === undefined ? 1 : integer(raw, 'seed', 0, 2 ** 32 - 1);
  }
  if (raw.seed !== undefined && rule.probability === undefined) problem('seed belongs to probability');

  switch (effect) {
    case 'graphql-error':
      rule.message = raw.message ?? DEFAULTS.message;
      if (typeof rule.message !== 'string' || !rule.message) problem('message must be a non-empty string');
      break;
    case 'status':
      rule.status = integer(raw, 'status', 200, 599);
      rule.body = raw.body ?? DEFAULTS.body;
      if (typeof rule.body !== 'string') problem('body must be a string');
      break;
    case 'delay':
      rule.ms = integer(raw, 'ms', 0, MAX_DELAY_MS);
      break;
    case 'interim':
      rule.code = integer(raw, 'code', 100, 103);
      if (rule.code === 101) problem('code must be 100, 102 or 103');
      break;
    case 'drip':
      rule.chunk = integer(raw, 'chunk', 1, 1 << 20);
      rule.interval = integer(raw, 'interval', 0, 60 * 1000);
      break;
    default:
  }
  return rule;
}

// mulberry32: small, fast and the same on every platform for a given seed.
function generator(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

class Faults {
  constructor() {
    this.rules = [];
    this.lastID = 0;
  }

  add(input) {
    const normal = normalizeRule(input);
    const rule = { id: `f${++this.lastID}`, ...normal, applied: 0 };
    Object.defineProperty(rule, 'draw', {
      value: rule.probability === undefined ? null : generator(rule.seed), enumerable: false,
    });
    this.rules.push(rule);
    return rule;
  }

  list() {
    return this.rules;
  }

  remove(id) {
    const before = this.rules.length;
    this.rules = this.rules.filter((r) => r.id !== id);
    return this.rules.length < before;
  }

  clear() {
    const n = this.rules.length;
    this.rules = [];
    return n;
  }

  // The rule that applies to one call of `field`, if any (and counts it).
  pick(field) {
    for (const rule of this.rules) {
      if (rule.operation !== '*' && rule.operation !== field) continue;
      if (rule.draw && rule.draw() >= rule.probability) continue;
      rule.applied += 1;
      if (rule.next !== undefined && rule.applied >= rule.next) this.remove(rule.id);
      return rule;
    }
    return null;
  }
}

module.exports = { Faults, normalizeRule, EFFECTS };
