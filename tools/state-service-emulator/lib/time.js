'use strict';
// Points in time travel as RFC 3339 text; the emulator keeps them as that text
// (normalised) and converts to milliseconds only to compare or compute.

const RFC3339 = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(?:\.(\d{1,9}))?(Z|[+-]\d{2}:\d{2})$/;

function daysInMonth(year, month) {
  const d = new Date(0);
  d.setUTCFullYear(year, month, 0);
  return d.getUTCDate();
}

// Returns the normalised text (fraction without trailing zeros, "Z" for a
// zero offset, the sender's offset kept otherwise) and the instant in ms.
function parseTime(input) {
  if (typeof input !== 'string') throw new Error('time must be an RFC 3339 string');
  const m = RFC3339.exec(input);
  if (!m) throw new Error(`${JSON.stringify(input)} is not an RFC 3339 time`);
  const [, ys, mos, ds, hs, mis, ss, frac = '', zone] = m;
  const year = Number(ys);
  const month = Number(mos);
  const day = Number(ds);
  const hour = Number(hs);
  const minute = Number(mis);
  const second = Number(ss);
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 ||
      minute > 59 || second > 59) {
    throw new Error(`${JSON.stringify(input)} is not an RFC 3339 time: value out of range`);
  }
  let offsetMin = 0;
  let zoneText = 'Z';
  if (zone !== 'Z') {
    const oh = Number(zone.slice(1, 3));
    const om = Number(zone.slice(4, 6));
    if (oh > 23 || om > 59) {
      throw new Error(`${JSON.stringify(input)} is not an RFC 3339 time: offset out of range`);
    }
    offsetMin = (oh * 60 + om) * (zone[0] === '-' ? -1 : 1);
    if (offsetMin !== 0) zoneText = zone;
  }
  const trimmed = frac.replace(/0+$/, '');
  const text = `${ys}-${mos}-${ds}T${hs}:${mis}:${ss}${trimmed ? `.${trimmed}` : ''}${zoneText}`;
  // setUTCFullYear, unlike Date.UTC, leaves the years 0-99 alone.
  const d = new Date(0);
  d.setUTCFullYear(year, month - 1, day);
  d.setUTCHours(hour, minute, second, Number((frac + '000').slice(0, 3)));
  const ms = d.getTime() - offsetMin * 60000;
  return { text, ms };
}

function formatTime(ms) {
  return new Date(ms).toISOString().replace(/\.(\d*?)0*Z$/, (_, d) => (d ? `.${d}Z` : 'Z'));
}

function timeMs(text) {
  return parseTime(text).ms;
}

module.exports = { parseTime, formatTime, timeMs, ZERO_TIME: '0001-01-01T00:00:00Z' };
