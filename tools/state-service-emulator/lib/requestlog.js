'use strict';
// The request log: one JSON line per request, to a file or to standard error.
// Secrets never reach it: the key is named by its id, and every member of the
// variables whose name says it holds a password, key, secret or token is
// replaced by "[redacted]", at any depth.

const fs = require('node:fs');

const SECRET_NAME = /password|key|secret|token/i;
const REDACTED = '[redacted]';

function redact(value) {
  if (Array.isArray(value)) return value.map(redact);
  if (value === null || typeof value !== 'object') return value;
  const out = {};
  for (const [name, member] of Object.entries(value)) {
    out[name] = SECRET_NAME.test(name) ? REDACTED : redact(member);
  }
  return out;
}

// Returns a function that writes one entry, or null for no log. Writes are
// synchronous, so lines are whole and in the order the requests ended.
function openRequestLog(target) {
  if (!target) return null;
  if (target === '-') return (entry) => process.stderr.write(`${JSON.stringify(entry)}\n`);
  const fd = fs.openSync(target, 'a', 0o600);
  return (entry) => fs.writeSync(fd, `${JSON.stringify(entry)}\n`);
}

module.exports = { openRequestLog, redact, REDACTED };
