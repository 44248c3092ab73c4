'use strict';
// The documents calmora's public client sends, with the fragment sets it
// expands them with, so that the tests check the schema against exactly what
// arrives on the wire. The build writes them from the client's own tables
// (operation_documents.json in the build directory); ctest names the file in
// CALMORA_OPERATION_DOCUMENTS, and a run by hand reads the one in build/.
//
//   cliDocuments    the operations the commands send, with the command line's set
//   otherDocuments  every operation of the client, with the default set

const fs = require('node:fs');
const path = require('node:path');

const file = process.env.CALMORA_OPERATION_DOCUMENTS ||
  path.join(__dirname, '..', '..', '..', 'build', 'operation_documents.json');
let text;
try {
  text = fs.readFileSync(file, 'utf8');
} catch (e) {
  throw new Error(`${file}: ${e.code || e.message}; build calmora first (scripts/build.sh) ` +
    'or name the file in CALMORA_OPERATION_DOCUMENTS');
}
const { commandLine, default: others } = JSON.parse(text);

module.exports = { cliDocuments: commandLine, otherDocuments: others };
