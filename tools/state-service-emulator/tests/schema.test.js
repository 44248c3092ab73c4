'use strict';
// Every document calmora sends must validate against the schema; values the
// service does not accept must be refused by it.

const test = require('node:test');
const assert = require('node:assert/strict');
const { parse, validate, coerceInputValue } = require('graphql');
const { loadSchema } = require('../lib/app');
const { cliDocuments, otherDocuments } = require('./documents');

const schema = loadSchema();

test('every document of the client validates', () => {
  for (const [set, docs] of [['command line', cliDocuments], ['default', otherDocuments]]) {
    for (const [name, doc] of Object.entries(docs)) {
      const errors = validate(schema, parse(doc));
      assert.deepEqual(errors.map((e) => e.message), [], `${set} set, ${name}`);
    }
  }
});

test('input values are coerced the way the service reads them', () => {
  const type = (name) => schema.getType(name);
  const ok = (t, value) => coerceInputValue(value, type(t), (path, v, err) => { throw err; });
  const refused = (t, value) => {
    const errors = [];
    coerceInputValue(value, type(t), (path, v, err) => errors.push(err.message));
    return errors.join('; ');
  };

  // Identifiers: every text form gives the canonical text.
  const id = '6ba7b810-9dad-11d1-80b4-00c04fd430c8';
  for (const form of [id.toUpperCase(), id.replace(/-/g, ''), `{${id}}`, `urn:uuid:${id}`,
    `urn:uuid:${id.replace(/-/g, '')}`]) {
    assert.equal(ok('ObjectID', form), id, form);
  }
  assert.equal(ok('ProjectID', id), id);
  for (const [value, message] of [
    ['', 'uuid: incorrect UUID length: '],
    [`URN:UUID:${id}`, `uuid: incorrect UUID format: URN:UUID:${id}`],
    [`${id.slice(0, 35)}g`, "invalid byte: U+0067 'g'"],
    [`${id.slice(0, 8)}x${id.slice(9)}`, 'uuid: incorrect UUID format'],
    [42, 'uuid: cannot convert number to UUID'],
  ]) {
    assert.match(refused('ObjectID', value), new RegExp(message.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')),
      String(value));
  }

  // Times keep their offset; the fraction loses its trailing zeros.
  assert.equal(ok('Time', '2021-08-05T16:28:19.718000+02:00'), '2021-08-05T16:28:19.718+02:00');
  assert.equal(ok('Time', '2030-01-01T00:00:00.000Z'), '2030-01-01T00:00:00Z');
  for (const bad of ['2021-02-29T00:00:00Z', '2021-08-05 16:28:19Z', '2021-08-05T16:28:19', 7]) {
    assert.notEqual(refused('Time', bad), '', String(bad));
  }

  // Enumerations: value names only, and never the client's "Unspecified".
  assert.equal(ok('ClusterProfile', 'Production'), 'Production');
  assert.match(refused('ClusterProfile', 'Unspecified'), /does not exist in "ClusterProfile"/);
  assert.match(refused('SubscriptionPlan', 'cloudstandardv1'), /SubscriptionPlan/);
  assert.equal(ok('Realm', 'Unspecified'), 'Unspecified');
  assert.equal(ok('ReleaseChannel', 'dev'), 'dev');

  assert.match(refused('MilliUnit', 750), /unsupported small milliUnit \(750\)/);
  assert.equal(ok('MilliUnit', 2000), 2000);
  assert.match(refused('MapStringString', { a: 1 }), /members are all strings/);
});
