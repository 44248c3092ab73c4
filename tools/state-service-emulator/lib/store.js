'use strict';
// The emulator's whole state: loaded from a seed or state file, changed only by
// synchronous code (so one request's changes are never interleaved with
// another's), and, with a state file, written out after every change by
// writing a temporary file and renaming it over the old one.

const fs = require('node:fs');
const fsp = require('node:fs/promises');
const path = require('node:path');
const { parseObjectID } = require('./scalars');
const { parseTime, formatTime } = require('./time');

const COLLECTIONS = {
  users: 'userID',
  apiKeys: 'apiKeyID',
  organizations: 'orgID',
  projects: 'projectID',
  subscriptions: 'subscriptionID',
  cellGroups: 'cellGroupID',
  cells: 'cellID',
  releases: 'releaseID',
  clusters: 'clusterID',
  invitations: 'invitationID',
  billingAccounts: 'billingAccountID',
};

// References that must point at an existing record: [collection, field, target].
const REFERENCES = [
  ['apiKeys', 'userID', 'users'],
  ['apiKeys', 'projectID', 'projects'],
  ['projects', 'orgID', 'organizations'],
  ['subscriptions', 'orgID', 'organizations'],
  ['cells', 'cellGroupID', 'cellGroups'],
  ['clusters', 'projectID', 'projects'],
  ['clusters', 'cellID', 'cells'],
  ['clusters', 'releaseID', 'releases'],
  ['clusters', 'ownerID', 'users'],
  ['invitations', 'orgID', 'organizations'],
  ['invitations', 'userID', 'users'],
  ['billingAccounts', 'orgID', 'organizations'],
];

const TIME_FIELDS = ['createdAt', 'expiredAt', 'expiresAt', 'availableAt', 'terminatedAt', 'actedAt'];

// Checks the shape that the resolvers rely on, so that a damaged or
// hand-edited file is refused at start instead of failing requests later.
function checkState(state) {
  if (state === null || typeof state !== 'object' || Array.isArray(state)) {
    throw new Error('the state must be a JSON object');
  }
  const ids = {};
  for (const [name, idField] of Object.entries(COLLECTIONS)) {
    const list = state[name];
    if (!Array.isArray(list)) throw new Error(`${name} must be a list`);
    ids[name] = new Set();
    list.forEach((rec, i) => {
      const where = `${name}[${i}]`;
      if (rec === null || typeof rec !== 'object' || Array.isArray(rec)) {
        throw new Error(`${where} must be an object`);
      }
      let id;
      try {
        id = parseObjectID(rec[idField]);
      } catch (err) {
        throw new Error(`${where}.${idField}: ${err.message}`);
      }
      if (id !== rec[idField]) throw new Error(`${where}.${idField} must be in canonical form`);
      if (ids[name].has(id)) throw new Error(`${where}.${idField} ${id} is not unique`);
      ids[name].add(id);
      for (const f of TIME_FIELDS) {
        if (rec[f] === undefined || rec[f] === null) continue;
        try {
          parseTime(rec[f]);
        } catch (err) {
          throw new Error(`${where}.${f}: ${err.message}`);
        }
      }
    });
  }
  for (const [name, field, target] of REFERENCES) {
    state[name].forEach((rec, i) => {
      if (!ids[target].has(rec[field])) {
        throw new Error(`${name}[${i}].${field} names no record of ${target}`);
      }
    });
  }
  state.organizations.forEach((org, i) => {
    for (const [field, target] of [['memberIDs', 'users'], ['cellIDs', 'cells']]) {
      if (!Array.isArray(org[field]) || !org[field].every((id) => ids[target].has(id))) {
        throw new Error(`organizations[${i}].${field} must list identifiers of ${target}`);
      }
    }
    if (!Array.isArray(org.featureFlags)) throw new Error(`organizations[${i}].featureFlags must be a list`);
  });
  state.clusters.forEach((c, i) => {
    for (const field of ['attributes', 'firewallRanges', 'certificates', 'reports']) {
      if (!Array.isArray(c[field])) throw new Error(`clusters[${i}].${field} must be a list`);
    }
    if (!Number.isSafeInteger(c.milliUnits) || !Number.isSafeInteger(c.units)) {
      throw new Error(`clusters[${i}] must have integer units and milliUnits`);
    }
    if (c.transition !== null && c.transition !== undefined &&
        (typeof c.transition.to !== 'string' || !Number.isFinite(c.transition.at))) {
      throw new Error(`clusters[${i}].transition must be null or {to, at}`);
    }
  });
  state.apiKeys.forEach((k, i) => {
    if (typeof k.key !== 'string' || k.key.length === 0) {
      throw new Error(`apiKeys[${i}].key must be a non-empty string`);
    }
  });
}

function readJSONFile(file) {
  const text = fs.readFileSync(file, 'utf8');
  try {
    return JSON.parse(text);
  } catch (err) {
    throw new Error(`${file} is not valid JSON: ${err.message}`);
  }
}

async function writeAtomic(file, tmp, text) {
  const handle = await fsp.open(tmp, 'w', 0o600);
  try {
    await handle.writeFile(text, 'utf8');
    await handle.sync();
  } finally {
    await handle.close();
  }
  await fsp.rename(tmp, file);
  // Make the rename itself durable; not every file system allows this.
  try {
    const dir = await fsp.open(path.dirname(file), 'r');
    try {
      await dir.sync();
    } finally {
      await dir.close();
    }
  } catch {
    // best effort
  }
}

class Store {
  constructor(state, { statePath = null, transitionMs = 2000, log = () => {} } = {}) {
    checkState(state);
    this.state = state;
    this.statePath = statePath;
    this.tmpPath = statePath ? `${statePath}.tmp-${process.pid}` : null;
    this.transitionMs = transitionMs;
    this.log = log;
    this.version = 0;
    this.savedVersion = 0;
    this.writing = false;
    this.waiters = [];
  }

  // Loads the state file when it exists, else the seed (which is then saved
  // to the state file, so that the file exists from the start).
  static async open({ seedPath, statePath = null, transitionMs, log }) {
    let state;
    let fromSeed = true;
    if (statePath && fs.existsSync(statePath)) {
      state = readJSONFile(statePath);
      fromSeed = false;
    } else {
      state = readJSONFile(seedPath);
    }
    // The seed is kept as it was read, for a reset to it; with a state file
    // a missing or broken seed only makes a reset impossible.
    let seed = null;
    if (fromSeed) {
      seed = structuredClone(state);
    } else {
      try {
        seed = readJSONFile(seedPath);
        checkState(seed);
      } catch (err) {
        log(`the seed cannot be used for a reset: ${err.message}`);
        seed = null;
      }
    }
    const store = new Store(state, { statePath, transitionMs, log });
    store.seed = seed;
    if (statePath && fromSeed) await store.commit();
    return store;
  }

  // Replaces the whole state (a reset or an import) once it passed the checks
  // a state file passes at start; resolves once it is saved. An error from
  // saving carries saving: true.
  async replace(state) {
    checkState(state);
    this.state = state;
    try {
      await this.commit();
    } catch (err) {
      err.saving = true;
      throw err;
    }
  }

  byID(collection, id) {
    const idField = COLLECTIONS[collection];
    return this.state[collection].find((r) => r[idField] === id) || null;
  }

  // Applies every life-cycle step that is due, and terminates clusters whose
  // expiry has passed; both carry their own due time, so a restart picks
  // them up where they were.
  advance(nowMs) {
    let changed = false;
    for (const c of this.state.clusters) {
      const t = c.transition;
      if (t && t.at <= nowMs) {
        c.state = t.to;
        if (t.to === 'Active' && !c.availableAt) c.availableAt = formatTime(t.at);
        c.transition = null;
        changed = true;
      }
      if (c.expiresAt && !c.terminatedAt && parseTime(c.expiresAt).ms <= nowMs) {
        c.state = 'Terminated';
        c.terminatedAt = c.expiresAt;
        c.transition = null;
        changed = true;
      }
    }
    if (changed) {
      this.commit().catch((err) => this.log(`saving the state failed: ${err.message}`));
    }
  }

  // Records that the state changed; resolves once a snapshot that holds the
  // change is on disk (at once without a state file).
  commit() {
    this.version += 1;
    if (!this.statePath) return Promise.resolve();
    const target = this.version;
    return new Promise((resolve, reject) => {
      this.waiters.push({ target, resolve, reject });
      this.kick();
    });
  }

  kick() {
    if (this.writing || this.waiters.length === 0) return;
    this.writing = true;
    const version = this.version;
    // The snapshot is taken synchronously, so it is one consistent state.
    const text = `${JSON.stringify(this.state, null, 2)}\n`;
    const settle = (err) => {
      const done = this.waiters.filter((w) => w.target <= version);
      this.waiters = this.waiters.filter((w) => w.target > version);
      for (const w of done) (err ? w.reject(err) : w.resolve());
    };
    writeAtomic(this.statePath, this.tmpPath, text).then(
      () => {
        this.savedVersion = version;
        settle(null);
      },
      (err) => settle(err),
    ).finally(() => {
      this.writing = false;
      this.kick();
    });
  }

  // Waits until everything changed so far is on disk.
  async flush() {
    if (!this.statePath || this.savedVersion === this.version) return;
    await new Promise((resolve, reject) => {
      this.waiters.push({ target: this.version, resolve, reject });
      this.kick();
    });
  }
}

module.exports = { Store, checkState };
