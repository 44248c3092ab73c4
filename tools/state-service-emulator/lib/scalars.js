'use strict';
// Custom scalars of the public schema: how identifiers, points in time and the
// free-form containers are read from requests and written into answers.

const { GraphQLError, valueFromASTUntyped } = require('graphql');

const HEX = /^[0-9a-fA-F]$/;

function hexError(ch) {
  const code = ch.charCodeAt(0);
  const hex = code.toString(16).toUpperCase().padStart(4, '0');
  const printable = (code >= 0x20 && code < 0x7f) || (code >= 0xa1 && code !== 0xad);
  return new Error(`invalid byte: U+${hex}${printable ? ` '${ch}'` : ''}`);
}

function decodeHex(text, out) {
  for (const ch of text) {
    if (!HEX.test(ch)) throw hexError(ch);
  }
  out.push(text.toLowerCase());
}

// Accepts the 32-digit, canonical, braced and URN forms and returns the
// canonical lower-case text; the error texts are those the client knows.
// The text is examined byte by byte, as the client's parser does.
function parseObjectID(input) {
  if (typeof input !== 'string') {
    const kind = input === null ? '<nil>' : Array.isArray(input) ? 'list' : typeof input;
    throw new Error(`uuid: cannot convert ${kind} to UUID`);
  }
  let text = Buffer.from(input, 'utf8').toString('latin1');
  switch (text.length) {
    case 32:
    case 36:
      break;
    case 38:
      if (!text.startsWith('{') || !text.endsWith('}')) {
        throw new Error(`uuid: incorrect UUID format ${input}`);
      }
      text = text.slice(1, -1);
      break;
    case 41:
    case 45:
      if (!text.startsWith('urn:uuid:')) {
        throw new Error(`uuid: incorrect UUID format: ${input}`);
      }
      text = text.slice(9);
      break;
    default:
      throw new Error(`uuid: incorrect UUID length: ${input}`);
  }
  const parts = [];
  if (text.length === 32) {
    decodeHex(text, parts);
    const h = parts.join('');
    return `${h.slice(0, 8)}-${h.slice(8, 12)}-${h.slice(12, 16)}-${h.slice(16, 20)}-${h.slice(20)}`;
  }
  for (const at of [8, 13, 18, 23]) {
    if (text[at] !== '-') throw new Error(`uuid: incorrect UUID format ${input}`);
  }
  for (const [from, to] of [[0, 8], [9, 13], [14, 18], [19, 23], [24, 36]]) {
    decodeHex(text.slice(from, to), parts);
  }
  return parts.join('-');
}

const ZERO_ID = '00000000-0000-0000-0000-000000000000';

function isSetID(id) {
  return typeof id === 'string' && id !== ZERO_ID;
}

const { parseTime, formatTime, timeMs } = require('./time');

// --- Scalar definitions ---------------------------------------------------

function wrap(fn) {
  return (value) => {
    try {
      return fn(value);
    } catch (err) {
      throw new GraphQLError(err.message);
    }
  };
}

function literal(parseValue) {
  return (ast, variables) => parseValue(valueFromASTUntyped(ast, variables));
}

function parseStringArray(value) {
  if (value === null) return null;
  if (!Array.isArray(value) || !value.every((s) => typeof s === 'string')) {
    throw new Error('StringArray must be a list of strings');
  }
  return value;
}

function parseMapStringString(value) {
  if (value === null || typeof value !== 'object' || Array.isArray(value) ||
      !Object.values(value).every((s) => typeof s === 'string')) {
    throw new Error('MapStringString must be an object whose members are all strings');
  }
  return { ...value };
}

function parseIntValue(name, bits) {
  return (value) => {
    let n = value;
    if (typeof value === 'string' && /^-?\d+$/.test(value)) n = Number(value);
    if (typeof n !== 'number' || !Number.isSafeInteger(n)) {
      throw new Error(`${name} must be an integer, got ${JSON.stringify(value)}`);
    }
    if (bits === 32 && (n < -2147483648 || n > 2147483647)) {
      throw new Error(`${name} ${n} is out of range for a 32-bit integer`);
    }
    return n;
  };
}

const { validateMilliUnit } = require('./validate');

function parseMilliUnit(value) {
  const n = parseIntValue('MilliUnit', 32)(value);
  const err = validateMilliUnit(n);
  if (err) throw new Error(err);
  return n;
}

function parseObjectIDArray(value) {
  if (!Array.isArray(value)) throw new Error('ObjectIDArray must be a list of identifiers');
  return value.map(parseObjectID);
}

const identity = (v) => v;

const definitions = {
  Time: { serialize: identity, parseValue: (v) => parseTime(v).text },
  ObjectID: { serialize: identity, parseValue: parseObjectID },
  ObjectIDArray: { serialize: identity, parseValue: parseObjectIDArray },
  StringArray: { serialize: identity, parseValue: parseStringArray },
  MapStringString: { serialize: identity, parseValue: parseMapStringString },
  Map: { serialize: identity, parseValue: identity },
  Duration: { serialize: identity, parseValue: parseIntValue('Duration', 64) },
  Int64: { serialize: identity, parseValue: parseIntValue('Int64', 64) },
  MilliUnit: { serialize: identity, parseValue: parseMilliUnit },
  Semver: {
    serialize: identity,
    parseValue: (v) => {
      if (typeof v !== 'string') throw new Error('Semver must be a string');
      return v;
    },
  },
};
for (const name of ['APIKeyID', 'BookAccountID', 'BookEntryID', 'BookSplitID',
  'BookSubscriptionID', 'CellID', 'CellGroupID', 'ClusterID', 'JobID', 'OrgID', 'ProjectID',
  'StorageLogID', 'UserID']) {
  definitions[name] = definitions.ObjectID;
}

// Puts the behaviour above into the scalar types that the SDL declared.
function installScalars(schema) {
  for (const [name, def] of Object.entries(definitions)) {
    const type = schema.getType(name);
    if (!type) throw new Error(`schema lacks scalar ${name}`);
    type.serialize = def.serialize;
    type.parseValue = wrap(def.parseValue);
    type.parseLiteral = literal(type.parseValue);
  }
}

module.exports = {
  installScalars,
  parseObjectID,
  parseTime,
  formatTime,
  timeMs,
  isSetID,
  ZERO_ID,
};
