'use strict';
// The emulator's clock: real time plus an offset, or frozen at one instant.
// Every request reads it once, so advancing it makes transitions finish and
// clusters expire at the next request, without waiting.

const UNITS_MS = { ms: 1, s: 1000, m: 60 * 1000, h: 3600 * 1000, d: 24 * 3600 * 1000 };

// "30s", "1.5h", "250ms", "2d" or a whole number of milliseconds.
function parseDuration(input) {
  if (Number.isSafeInteger(input) && input >= 0) return input;
  const m = typeof input === 'string' ? /^(\d+(?:\.\d+)?)(ms|s|m|h|d)$/.exec(input) : null;
  if (!m) {
    throw new Error(`${JSON.stringify(input)} is not a duration: use a number of milliseconds ` +
      'or a number followed by ms, s, m, h or d');
  }
  const ms = Math.round(Number(m[1]) * UNITS_MS[m[2]]);
  if (!Number.isSafeInteger(ms)) throw new Error(`${JSON.stringify(input)} is too long`);
  return ms;
}

class Clock {
  constructor(realNow = Date.now) {
    this.realNow = realNow;
    this.offsetMs = 0;
    this.frozenAt = null;
  }

  now() {
    return this.frozenAt ?? this.realNow() + this.offsetMs;
  }

  advance(ms) {
    if (this.frozenAt !== null) this.frozenAt += ms;
    else this.offsetMs += ms;
  }

  freeze() {
    if (this.frozenAt === null) this.frozenAt = this.now();
  }

  // Runs on from the frozen instant.
  unfreeze() {
    if (this.frozenAt === null) return;
    this.offsetMs = this.frozenAt - this.realNow();
    this.frozenAt = null;
  }
}

module.exports = { Clock, parseDuration };
