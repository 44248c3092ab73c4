'use strict';
// What every end-to-end suite starts from: where the sources, the built
// program and the emulator are (each can be overridden from the
// environment), the emulator's seed and the demo organization's key.

const fs = require('node:fs');
const path = require('node:path');

const SOURCE_DIR = process.env.CALMORA_SOURCE_DIR ?? path.join(__dirname, '..', '..');
const BINARY_DIR = process.env.CALMORA_BINARY_DIR ?? path.join(SOURCE_DIR, 'build');
const BINARY = process.env.CALMORA_BINARY ?? path.join(BINARY_DIR, 'src', 'cli', 'calmora');
const EMULATOR_DIR = path.join(SOURCE_DIR, 'tools', 'state-service-emulator');
const SEED = JSON.parse(fs.readFileSync(path.join(EMULATOR_DIR, 'seed.json'), 'utf8'));
const { startServer } = require(path.join(EMULATOR_DIR, 'tests', 'helpers.js'));

const DEMO_KEY = SEED.apiKeys[0].key;
const DEMO_ORG = SEED.organizations[0];
const DEMO_CELLS = SEED.cells.filter((c) => DEMO_ORG.cellIDs.includes(c.cellID));
const UNLIMITED_CELL = DEMO_CELLS.find((c) => c.bottomlessEnabled);

module.exports = {
  SOURCE_DIR, BINARY_DIR, BINARY, EMULATOR_DIR, SEED, startServer,
  DEMO_KEY, DEMO_ORG, DEMO_CELLS, UNLIMITED_CELL,
};
