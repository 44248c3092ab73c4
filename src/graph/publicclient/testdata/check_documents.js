'use strict';
// Checks documents as the public client sends them against the State Service
// schema that the emulator serves: each must parse, hold one operation,
// validate, and have its variables coerce to the declared types.
//
//   node check_documents.js <emulator directory> <documents.json>
//
// documents.json is a list of {name, query, variables}. Prints one line per
// fault and "checked N documents"; exits with 1 when anything failed.

const fs = require('node:fs');
const path = require('node:path');

const [emulator, documentsFile] = process.argv.slice(2);
const { buildSchema, getVariableValues, Kind, parse, validate } = require(
  path.join(emulator, 'node_modules', 'graphql'));
const { installScalars } = require(path.join(emulator, 'lib', 'scalars.js'));

const schema = buildSchema(fs.readFileSync(path.join(emulator, 'lib', 'schema.graphql'), 'utf8'));
installScalars(schema);

const documents = JSON.parse(fs.readFileSync(documentsFile, 'utf8'));
let failed = 0;
for (const { name, query, variables } of documents) {
  const fault = (what) => {
    failed += 1;
    console.log(`${name}: ${what}`);
  };
  let doc;
  try {
    doc = parse(query);
  } catch (e) {
    fault(`does not parse: ${e.message}`);
    continue;
  }
  for (const e of validate(schema, doc)) fault(e.message);
  const ops = doc.definitions.filter((d) => d.kind === Kind.OPERATION_DEFINITION);
  if (ops.length !== 1) {
    fault(`holds ${ops.length} operations`);
    continue;
  }
  const coerced = getVariableValues(schema, ops[0].variableDefinitions ?? [], variables ?? {});
  for (const e of coerced.errors ?? []) fault(`variables: ${e.message}`);
}
console.log(`checked ${documents.length} documents`);
process.exit(failed === 0 ? 0 : 1);
