'use strict';
// The emulator's whole state: loaded from a seed or state file, changed only by
// synchronous code (so one request's changes are never interleaved with
// another's), and, with a state file, durable before a change is answered.
//
// On disk a state is two files: FILE, a whole snapshot (the JSON a state file
// always held, plus "journalID"), and FILE.journal: a first line
// {"journal": ID} naming the snapshot it continues, then one line per
// committed change holding the records it touched, whole:
// {"put": [[collection, record], ...]}. A journal whose ID is not the
// snapshot's is older than the snapshot and ignored. A change
// costs one appended line and one fdatasync, whatever the size of the state;
// changes that arrive while a write is under way go to disk together in the
// next one. Loading replays the journal over the snapshot; replaying a line
// twice changes nothing, because each line sets whole records. When the
// journal has grown as large as the snapshot (and at least compactBytes),
// the state is written as a new snapshot (temporary file, fsync, rename, fsync
// of the directory) and the journal is emptied; the same happens on a
// graceful stop, so that FILE alone holds the state, and on a reset or import,
// which may remove records. The new snapshot names a new journal ID, so the
// rename is the one step that retires the old journal. A kill at any moment
// leaves whole files and at most a torn last line, which was never answered
// and is dropped at load.

const crypto = require('node:crypto');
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

const COMPACT_BYTES = 4 * 1024 * 1024;

async function syncDir(dir) {
  // Makes a rename or a new file durable; not every file system allows this.
  try {
    const handle = await fsp.open(dir, 'r');
    try {
      await handle.sync();
    } finally {
      await handle.close();
    }
  } catch {
    // best effort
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
  await syncDir(path.dirname(file));
}

// Applies the journal's lines to the state. A last line that is not whole is
// the trace of a write cut short; its length is returned so that it can be
// cut off. Any other line that cannot be read is damage, and refused.
function replayJournal(state, text, file, journalID) {
  const indexes = {};
  const indexOf = (collection) => {
    if (!indexes[collection]) {
      const idField = COLLECTIONS[collection];
      indexes[collection] = new Map(state[collection].map((r, i) => [r[idField], i]));
    }
    return indexes[collection];
  };
  let good = 0;
  let at = 0;
  let lineNo = 0;
  while (at < text.length) {
    const end = text.indexOf('\n', at);
    const line = text.slice(at, end < 0 ? text.length : end);
    lineNo += 1;
    let entry;
    try {
      entry = JSON.parse(line);
      if (lineNo === 1 ? typeof entry.journal !== 'string' : !Array.isArray(entry.put)) {
        throw new Error(lineNo === 1 ? 'no "journal" header' : 'no "put" list');
      }
    } catch (err) {
      if (end < 0 || text.slice(end + 1).trim() === '') break;
      throw new Error(`${file} line ${lineNo} is damaged: ${err.message}`);
    }
    if (lineNo === 1) {
      // A journal of an older snapshot: everything in it is in the snapshot.
      if (entry.journal !== journalID) return { good: 0, stale: true };
      at = end < 0 ? text.length : end + 1;
      good = at;
      continue;
    }
    for (const [collection, rec] of entry.put) {
      if (!Object.hasOwn(COLLECTIONS, collection) || !Array.isArray(state[collection])) {
        throw new Error(`${file} line ${lineNo} names no collection ${JSON.stringify(collection)}`);
      }
      const index = indexOf(collection);
      const id = rec?.[COLLECTIONS[collection]];
      if (index.has(id)) {
        state[collection][index.get(id)] = rec;
      } else {
        index.set(id, state[collection].length);
        state[collection].push(rec);
      }
    }
    at = end < 0 ? text.length : end + 1;
    good = at;
  }
  return { good: Buffer.byteLength(text.slice(0, good)), stale: false };
}

// When a cluster next needs the clock: its transition's end or its expiry.
function nextDue(c) {
  let due = c.transition ? c.transition.at : Infinity;
  if (c.expiresAt && !c.terminatedAt) due = Math.min(due, parseTime(c.expiresAt).ms);
  return due === Infinity ? null : due;
}

// A binary min-heap of {at, rec}, for the clusters that are waiting on the clock.
class DueHeap {
  constructor() {
    this.items = [];
  }

  push(item) {
    const a = this.items;
    a.push(item);
    for (let i = a.length - 1; i > 0;) {
      const parent = (i - 1) >> 1;
      if (a[parent].at <= a[i].at) break;
      [a[parent], a[i]] = [a[i], a[parent]];
      i = parent;
    }
  }

  peek() {
    return this.items[0];
  }

  pop() {
    const a = this.items;
    const top = a[0];
    const last = a.pop();
    if (a.length) {
      a[0] = last;
      for (let i = 0; ;) {
        const l = 2 * i + 1;
        const r = l + 1;
        let m = i;
        if (l < a.length && a[l].at < a[m].at) m = l;
        if (r < a.length && a[r].at < a[m].at) m = r;
        if (m === i) break;
        [a[m], a[i]] = [a[i], a[m]];
        i = m;
      }
    }
    return top;
  }
}

class Store {
  constructor(state, {
    statePath = null, transitionMs = 2000, compactBytes = COMPACT_BYTES, log = () => {},
  } = {}) {
    checkState(state);
    this.statePath = statePath;
    this.journalPath = statePath ? `${statePath}.journal` : null;
    this.tmpPath = statePath ? `${statePath}.tmp-${process.pid}` : null;
    this.transitionMs = transitionMs;
    this.compactBytes = compactBytes;
    this.log = log;
    this.journalFd = null;
    this.journalID = null;
    this.journalBytes = 0;
    this.snapshotBytes = 0;
    // Lines not yet on disk, and who waits for them; a whole snapshot asked for.
    this.pending = [];
    this.waiters = [];
    this.snapshotWanted = false;
    this.writing = false;
    this.setState(state);
  }

  setState(state) {
    this.state = state;
    this.indexes = {};
    this.due = new DueHeap();
    this.scheduled = new WeakMap();
    for (const c of state.clusters) this.schedule(c);
  }

  // Loads the state file (and its journal) when it exists, else the seed
  // (which is then saved, so that the file exists from the start).
  static async open({ seedPath, statePath = null, transitionMs, compactBytes, log = () => {} }) {
    let state;
    let fromSeed = true;
    let journalText = '';
    if (statePath && fs.existsSync(statePath)) {
      state = readJSONFile(statePath);
      fromSeed = false;
      if (fs.existsSync(`${statePath}.journal`)) {
        journalText = fs.readFileSync(`${statePath}.journal`, 'utf8');
      }
    } else {
      state = readJSONFile(seedPath);
    }
    let journalID = null;
    if (!fromSeed) {
      journalID = typeof state.journalID === 'string' ? state.journalID : null;
      delete state.journalID;
    }
    let replay = { good: 0, stale: false };
    if (journalText) {
      checkState(state);
      replay = replayJournal(state, journalText, `${statePath}.journal`, journalID);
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
    const store = new Store(state, { statePath, transitionMs, compactBytes, log });
    store.seed = seed;
    if (statePath) {
      if (fromSeed) {
        await store.snapshot();
      } else {
        store.snapshotBytes = fs.statSync(statePath).size;
        store.journalID = journalID;
        if (replay.stale || (journalText && replay.good === 0)) {
          fs.rmSync(store.journalPath, { force: true });
        } else if (replay.good < Buffer.byteLength(journalText)) {
          // Whatever follows the last whole line was never answered.
          log(`dropping the unfinished last line of ${store.journalPath}`);
          fs.truncateSync(store.journalPath, replay.good);
        }
        store.journalBytes = replay.stale ? 0 : replay.good;
        // An old state file names no journal: its first change makes a snapshot that does.
        if (journalID === null) store.snapshotWanted = true;
      }
    }
    return store;
  }

  // Replaces the whole state (a reset or an import) once it passed the checks
  // a state file passes at start; resolves once it is saved. An error from
  // saving carries saving: true.
  async replace(state) {
    checkState(state);
    delete state.journalID;
    this.setState(state);
    try {
      await this.snapshot();
    } catch (err) {
      err.saving = true;
      throw err;
    }
  }

  byID(collection, id) {
    let index = this.indexes[collection];
    if (!index) {
      const idField = COLLECTIONS[collection];
      index = new Map(this.state[collection].map((r) => [r[idField], r]));
      this.indexes[collection] = index;
    }
    return index.get(id) ?? null;
  }

  // Makes a record that was just added findable by byID.
  index(collection, rec) {
    this.indexes[collection]?.set(rec[COLLECTIONS[collection]], rec);
  }

  schedule(c) {
    const due = nextDue(c);
    if (due === null) {
      this.scheduled.delete(c);
    } else if (this.scheduled.get(c) !== due) {
      this.scheduled.set(c, due);
      this.due.push({ at: due, rec: c });
    }
  }

  // Applies every life-cycle step that is due, and terminates clusters whose
  // expiry has passed; both carry their own due time, so a restart picks
  // them up where they were. Only the clusters waiting on the clock are
  // looked at, in the order they are due.
  advance(nowMs) {
    const changes = [];
    while (this.due.peek() && this.due.peek().at <= nowMs) {
      const { at, rec: c } = this.due.pop();
      if (this.scheduled.get(c) !== at) continue;
      this.scheduled.delete(c);
      const t = c.transition;
      if (t && t.at <= nowMs) {
        c.state = t.to;
        if (t.to === 'Active' && !c.availableAt) c.availableAt = formatTime(t.at);
        c.transition = null;
      }
      if (c.expiresAt && !c.terminatedAt && parseTime(c.expiresAt).ms <= nowMs) {
        c.state = 'Terminated';
        c.terminatedAt = c.expiresAt;
        c.transition = null;
      }
      changes.push(['clusters', c]);
    }
    if (changes.length) {
      this.commit(changes).catch((err) => this.log(`saving the state failed: ${err.message}`));
    }
  }

  // Records that the records in `changes` ([collection, record] pairs) were
  // added or changed; resolves once the change is on disk (at once without a
  // state file).
  commit(changes) {
    for (const [collection, rec] of changes) {
      if (collection === 'clusters') this.schedule(rec);
      this.index(collection, rec);
    }
    if (!this.statePath) return Promise.resolve();
    // Taken now, so the line holds the records as this change left them.
    this.pending.push(`${JSON.stringify({ put: changes })}\n`);
    return this.wait();
  }

  // Writes the whole state as a new snapshot and empties the journal.
  snapshot() {
    if (!this.statePath) return Promise.resolve();
    this.snapshotWanted = true;
    return this.wait();
  }

  wait() {
    return new Promise((resolve, reject) => {
      this.waiters.push({ resolve, reject });
      this.kick();
    });
  }

  // One write at a time: the lines and waiters gathered so far go to disk
  // together; then the next batch.
  kick() {
    if (this.writing || this.waiters.length === 0) return;
    this.writing = true;
    const lines = this.pending;
    const waiters = this.waiters;
    this.pending = [];
    this.waiters = [];
    const compact = this.snapshotWanted ||
      this.journalBytes > Math.max(this.compactBytes, this.snapshotBytes);
    this.snapshotWanted = false;
    const job = compact ? this.writeSnapshot() : this.append(lines.join(''));
    job.then(
      () => waiters.forEach((w) => w.resolve()),
      (err) => waiters.forEach((w) => w.reject(err)),
    ).finally(() => {
      this.writing = false;
      this.kick();
    });
  }

  async append(text) {
    let header = '';
    if (this.journalFd === null) {
      const created = !fs.existsSync(this.journalPath);
      this.journalFd = await fsp.open(this.journalPath, 'a', 0o600);
      if (created) {
        await syncDir(path.dirname(this.journalPath));
        header = `${JSON.stringify({ journal: this.journalID })}\n`;
      }
    }
    await this.journalFd.write(header + text);
    await this.journalFd.datasync();
    this.journalBytes += Buffer.byteLength(header + text);
  }

  // The snapshot text is taken at once, so it is one consistent state that
  // holds every change committed so far (including lines not yet appended).
  async writeSnapshot() {
    const journalID = crypto.randomUUID();
    const text = `${JSON.stringify({ ...this.state, journalID })}\n`;
    await writeAtomic(this.statePath, this.tmpPath, text);
    this.journalID = journalID;
    this.snapshotBytes = Buffer.byteLength(text);
    // Only now may the journal go: until the rename it was needed.
    if (this.journalFd !== null) {
      await this.journalFd.close();
      this.journalFd = null;
    }
    await fsp.rm(this.journalPath, { force: true });
    await syncDir(path.dirname(this.journalPath));
    this.journalBytes = 0;
  }

  // Waits until everything changed so far is on disk, as one snapshot.
  async flush() {
    if (!this.statePath) return;
    if (this.journalBytes === 0 && this.pending.length === 0 && !this.writing) return;
    await this.snapshot();
  }
}

module.exports = { Store, checkState };
