'use strict';
// What each query and mutation of the public API does with the state. A caller
// sees the organizations it is a member of, and everything that belongs to
// them. Resolvers run synchronously, so each request reads and changes one
// consistent state; a mutation checks everything before it changes anything.

const crypto = require('node:crypto');
const v = require('./validate');
const { formatTime, timeMs } = require('./time');

const HOUR_MS = 3600 * 1000;

function fail(message) {
  throw new Error(message);
}

function check(errorText) {
  if (errorText) fail(errorText);
}

function newID() {
  return crypto.randomUUID();
}

function isTerminated(c) {
  return c.state === 'Terminated' || Boolean(c.terminatedAt);
}

function isActiveSubscription(s, nowMs) {
  return !s.expiredAt || timeMs(s.expiredAt) > nowMs;
}

// --- Scope ---------------------------------------------------------------------

function visibleOrgs(ctx) {
  return ctx.store.state.organizations.filter((o) => o.memberIDs.includes(ctx.user.userID));
}

function findOrg(ctx, orgID) {
  const org = visibleOrgs(ctx).find((o) => o.orgID === orgID);
  return org || fail(`organization (${orgID}) not found`);
}

function visibleProjects(ctx) {
  const orgIDs = new Set(visibleOrgs(ctx).map((o) => o.orgID));
  return ctx.store.state.projects.filter((p) => orgIDs.has(p.orgID));
}

function findProject(ctx, projectID) {
  const p = visibleProjects(ctx).find((x) => x.projectID === projectID);
  return p || fail(`project (${projectID}) not found`);
}

function visibleClusters(ctx) {
  const projectIDs = new Set(visibleProjects(ctx).map((p) => p.projectID));
  return ctx.store.state.clusters.filter((c) => projectIDs.has(c.projectID));
}

function findCluster(ctx, clusterID) {
  const c = ctx.store.byID('clusters', clusterID);
  const visible = c && visibleProjects(ctx).some((p) => p.projectID === c.projectID);
  return visible ? c : fail(`cluster (${clusterID}) not found`);
}

function orgOfProject(ctx, projectID) {
  const p = ctx.store.byID('projects', projectID);
  return ctx.store.byID('organizations', p.orgID);
}

function activeSubscription(ctx, org, plan) {
  return ctx.store.state.subscriptions.find(
    (s) => s.orgID === org.orgID && s.plan === plan && isActiveSubscription(s, ctx.nowMs)) || null;
}

function latestRelease(ctx, channel) {
  const list = ctx.store.state.releases.filter((r) => r.channel === channel);
  return list.length ? list[list.length - 1] : ctx.store.state.releases[0];
}

// Notes the records a mutation added or changed, so that the store saves
// them (and nothing else) before the answer goes out.
function changed(ctx, collection, ...records) {
  for (const rec of records) {
    ctx.changes.push([collection, rec]);
    ctx.store.index(collection, rec);
  }
}

// --- Sizes -------------------------------------------------------------------------

function leafHeight(m) {
  if (m <= 250) return 0.125;
  if (m <= 500) return 0.25;
  if (m <= 1000) return 0.5;
  if (m <= 16000) return 1.0;
  if (m <= 32000) return 2.0;
  return 4.0;
}

function expectedNodes(m) {
  const leaves = Math.trunc(m / Math.trunc(leafHeight(m) * 2000));
  const aggregators = m === 1000 || m > 1000 ? 3 : 1;
  return leaves * 2 + aggregators;
}

// The size that a create input asks for, in milli-units.
function requestedMilliUnits(action) {
  const { customClusterSize: size, units } = action;
  const fixed = { S00: 250, S0: 500, S1: 1000 }[size];
  if (fixed !== undefined) {
    const allowed = size === 'S1' ? [0, 1] : [0];
    if (!allowed.includes(units)) {
      fail(`custom cluster size (${size}) does not match units (${units})`);
    }
    return fixed;
  }
  if (size === 'S' && units < 2) fail(`custom cluster size (S) needs at least 2 units, got (${units})`);
  if (units < 1) fail('the cluster size is missing: give customClusterSize or units');
  return units * 1000;
}

// --- Views: the records as the schema serves them -------------------------------

function releaseView(r) {
  return { releaseID: r.releaseID, semVer: r.semVer, hash: r.hash, channel: r.channel };
}

function cellGroupView(ctx, g) {
  return {
    cellGroupID: g.cellGroupID,
    parentCellGroupID: g.parentCellGroupID ?? null,
    name: g.name,
    description: g.description ?? '',
    createdAt: g.createdAt,
    deletedAt: g.deletedAt ?? null,
    path: g.path ?? [],
    factor: g.factor ?? null,
    tier: g.tier ?? null,
    computeCost: g.computeCost ?? null,
    storageCost: g.storageCost ?? null,
    cells: () => ctx.store.state.cells
      .filter((c) => c.cellGroupID === g.cellGroupID).map((c) => cellView(ctx, c)),
  };
}

function cellView(ctx, c) {
  return {
    cellID: c.cellID,
    name: c.name,
    unitPriceCents: c.unitPriceCents ?? 0,
    provider: c.provider,
    region: c.region,
    bottomlessEnabled: Boolean(c.bottomlessEnabled),
    scaleState: c.scaleState ?? 'Public',
    createdAt: c.createdAt,
    egressIPs: c.egressIPs ?? null,
    backupSchedule: c.backupSchedule ?? '',
    incrementalBackupSchedule: c.incrementalBackupSchedule ?? '',
    cellGroup: () => cellGroupView(ctx, ctx.store.byID('cellGroups', c.cellGroupID)),
  };
}

function clusterInfoView(c, cell) {
  const available = Boolean(c.availableAt) &&
    !['PendingCreation', 'Terminated', 'Failed'].includes(c.state);
  const host = `svc-${c.clusterID.slice(0, 8)}.${cell.name}.db.calmora.example`;
  const expected = expectedNodes(c.milliUnits);
  return {
    state: c.state,
    studioURL: available ? `https://studio.calmora.example/clusters/${c.clusterID}` : '',
    masterEndpoint: available ? `${host.replace('svc-', 'svc-ddl-')}` : '',
    appEndpoint: available ? `${host.replace('svc-', 'svc-dml-')}` : '',
    openPorts: { mysqlDDL: 3306, mysqlDML: 3306, websocket: 443 },
    redundancyLevel: 2,
    firewallRanges: c.firewallRanges,
    units: c.units,
    milliUnits: c.milliUnits,
    readyNodes: c.state === 'Active' ? expected : 0,
    expectedNodes: expected,
    endpointReady: available && c.state === 'Active',
  };
}

function reportView(r) {
  return { ...r, collectors: r.collectors ?? null, signedurl: r.signedurl ?? {} };
}

function clusterView(ctx, c) {
  const cell = ctx.store.byID('cells', c.cellID);
  return {
    clusterID: c.clusterID,
    ownerID: c.ownerID,
    name: c.name,
    profile: c.profile,
    plan: c.plan,
    kind: c.kind ?? 'V2',
    createdAt: c.createdAt,
    availableAt: c.availableAt ?? null,
    firstJWTUserSyncAt: null,
    expiresAt: c.expiresAt ?? null,
    terminatedAt: c.terminatedAt ?? null,
    cell: () => cellView(ctx, cell),
    info: () => clusterInfoView(c, cell),
    reports: () => c.reports.map(reportView),
    certificates: () => c.certificates.map((x) => ({ ...x, errorMessage: x.errorMessage ?? null })),
    inMaintenanceWindow: false,
    attributes: c.attributes,
    version: () => releaseView(ctx.store.byID('releases', c.releaseID)),
    maintenanceWindowsAfterDate: ({ params }) => {
      const after = params ? timeMs(params.afterDate) : -Infinity;
      return (c.maintenanceWindows ?? [])
        .filter((w) => !w.deletedAt && timeMs(w.scheduledTime) >= after)
        .map((w) => ({ ...w, clusterID: c.clusterID, deletedAt: w.deletedAt ?? null }));
    },
    grafanaOrg: null,
  };
}

function userView(u) {
  return { userID: u.userID, email: u.email, firstName: u.firstName, lastName: u.lastName };
}

function subscriptionView(ctx, s) {
  const countClusters = () => {
    const projectIDs = new Set(ctx.store.state.projects
      .filter((p) => p.orgID === s.orgID).map((p) => p.projectID));
    return ctx.store.state.clusters
      .filter((c) => projectIDs.has(c.projectID) && !isTerminated(c)).length;
  };
  return {
    subscriptionID: s.subscriptionID,
    plan: s.plan,
    createdAt: s.createdAt,
    expiredAt: s.expiredAt ?? null,
    quotas: () => s.quotas.map((q) => ({
      kind: q.kind,
      value: q.value ?? null,
      usage: q.kind === 'Clusters' ? countClusters() : null,
    })),
  };
}

function invitationView(ctx, i) {
  return {
    invitationID: i.invitationID,
    state: i.state,
    createdAt: i.createdAt,
    organization: () => orgView(ctx, ctx.store.byID('organizations', i.orgID)),
    user: () => userView(ctx.store.byID('users', i.userID)),
  };
}

function billingAccountView(a) {
  return {
    billingAccountID: a.billingAccountID,
    revopsAccountID: a.revopsAccountID,
    orgID: a.orgID,
    createdAt: a.createdAt,
    instruments: a.instruments ?? [],
  };
}

function projectView(ctx, p) {
  return {
    projectID: p.projectID,
    orgID: p.orgID,
    name: p.name,
    grafanaOrg: null,
    edition: p.edition,
    clusters: () => ctx.store.state.clusters
      .filter((c) => c.projectID === p.projectID).map((c) => clusterView(ctx, c)),
    subscriptions: () => ctx.store.state.subscriptions
      .filter((s) => s.orgID === p.orgID).map((s) => subscriptionView(ctx, s)),
  };
}

function orgView(ctx, o) {
  const st = ctx.store.state;
  return {
    name: o.name,
    createdAt: o.createdAt,
    cells: () => o.cellIDs.map((id) => cellView(ctx, ctx.store.byID('cells', id))),
    contactEmail: o.contactEmail,
    subscriptions: () => st.subscriptions
      .filter((s) => s.orgID === o.orgID).map((s) => subscriptionView(ctx, s)),
    featureFlags: o.featureFlags,
    orgID: o.orgID,
    members: () => o.memberIDs.map((id) => userView(ctx.store.byID('users', id))),
    invitations: () => st.invitations
      .filter((i) => i.orgID === o.orgID).map((i) => invitationView(ctx, i)),
    projects: () => st.projects.filter((p) => p.orgID === o.orgID).map((p) => projectView(ctx, p)),
    billingAccounts: () => st.billingAccounts
      .filter((a) => a.orgID === o.orgID).map(billingAccountView),
  };
}

function apiKeyView(k) {
  return {
    apiKeyID: k.apiKeyID,
    name: k.name,
    createdAt: k.createdAt,
    expiredAt: k.expiredAt ?? null,
    userID: k.userID,
  };
}

// --- Usage -------------------------------------------------------------------------

// Milli-unit hours that a cluster ran in [startMs, endMs). Pauses are not
// recorded, so a paused cluster counts as running.
function milliUnitHours(c, startMs, endMs) {
  const from = Math.max(timeMs(c.createdAt), startMs);
  const to = Math.min(c.terminatedAt ? timeMs(c.terminatedAt) : endMs, endMs);
  if (to <= from) return 0;
  return Math.floor((to - from) / HOUR_MS) * c.milliUnits;
}

function billingPeriod(ctx, endBefore) {
  const endMs = endBefore ? timeMs(endBefore) : ctx.nowMs;
  const end = new Date(endMs);
  let startMs = Date.UTC(end.getUTCFullYear(), end.getUTCMonth(), 1);
  if (startMs === endMs) startMs = Date.UTC(end.getUTCFullYear(), end.getUTCMonth() - 1, 1);
  return { startMs, endMs };
}

function usageByCluster(ctx, projectID, endBefore) {
  findProject(ctx, projectID);
  const { startMs, endMs } = billingPeriod(ctx, endBefore);
  const rows = ctx.store.state.clusters
    .filter((c) => c.projectID === projectID)
    .map((c) => ({ cluster: c, delta: milliUnitHours(c, startMs, endMs) }))
    .filter((r) => r.delta > 0);
  return { startMs, endMs, rows };
}

const amount = (delta) => ({ delta, metric: 'ClusterMilliUnits' });

function cellGroupOf(ctx, c) {
  return ctx.store.byID('cellGroups', ctx.store.byID('cells', c.cellID).cellGroupID);
}

// --- Operations ------------------------------------------------------------------

const FEATURE_FLAGS = [
  ['BottomlessAWSPreview', false],
  ['BottomlessAzurePreview', false],
  ['CreditsBilling', true],
  ['NightlyBuild', false],
  ['CLIPreview', true],
];

const query = {
  organizations: (_, ctx) => visibleOrgs(ctx).map((o) => orgView(ctx, o)),

  organization: ({ id }, ctx) => orgView(ctx, findOrg(ctx, id)),

  // null params: every cluster; terminated false: only those not terminated.
  clusters: ({ params }, ctx) => {
    let list = visibleClusters(ctx);
    if (params) {
      if (params.projectID) list = list.filter((c) => c.projectID === params.projectID);
      if (params.terminated === false) list = list.filter((c) => !isTerminated(c));
      if (params.terminatedAfter) {
        const after = timeMs(params.terminatedAfter);
        list = list.filter((c) => !c.terminatedAt || timeMs(c.terminatedAt) > after);
      }
    }
    return list.map((c) => clusterView(ctx, c));
  },

  cluster: ({ id }, ctx) => clusterView(ctx, findCluster(ctx, id)),

  cells: (_, ctx) => {
    const ids = [...new Set(visibleOrgs(ctx).flatMap((o) => o.cellIDs))];
    return ids.map((id) => cellView(ctx, ctx.store.byID('cells', id)));
  },

  apiKeys: ({ projectID, expired }, ctx) => {
    findProject(ctx, projectID);
    return ctx.store.state.apiKeys
      .filter((k) => k.userID === ctx.user.userID && k.projectID === projectID)
      .filter((k) => {
        if (expired === null || expired === undefined) return true;
        const isExpired = Boolean(k.expiredAt) && timeMs(k.expiredAt) <= ctx.nowMs;
        return isExpired === expired;
      })
      .map(apiKeyView);
  },

  apiKey: ({ id }, ctx) => {
    const k = ctx.store.state.apiKeys.find((x) => x.apiKeyID === id && x.userID === ctx.user.userID);
    return k ? apiKeyView(k) : null;
  },

  invitations: ({ state }, ctx) => ctx.store.state.invitations
    .filter((i) => i.userID === ctx.user.userID && (!state || i.state === state))
    .map((i) => {
      const org = ctx.store.byID('organizations', i.orgID);
      return {
        invitationID: i.invitationID,
        state: i.state,
        organizationName: org.name,
        organizationID: org.orgID,
        createdAt: i.createdAt,
        actedAt: i.actedAt ?? null,
      };
    }),

  featureFlags: () => FEATURE_FLAGS.map(([flag, isPublic]) => ({ flag, public: isPublic })),

  subscriptions: (_, ctx) => {
    const orgIDs = new Set(visibleOrgs(ctx).map((o) => o.orgID));
    return ctx.store.state.subscriptions
      .filter((s) => orgIDs.has(s.orgID)).map((s) => subscriptionView(ctx, s));
  },

  subscription: ({ id }, ctx) => {
    const orgIDs = new Set(visibleOrgs(ctx).map((o) => o.orgID));
    const s = ctx.store.state.subscriptions.find((x) => x.subscriptionID === id && orgIDs.has(x.orgID));
    return subscriptionView(ctx, s || fail(`subscription (${id}) not found`));
  },

  bookInvoicePreview: ({ projectID, endBefore }, ctx) => {
    const { rows } = usageByCluster(ctx, projectID, endBefore);
    const groups = new Map();
    for (const r of rows) {
      const g = cellGroupOf(ctx, r.cluster);
      groups.set(g, (groups.get(g) ?? 0) + r.delta);
    }
    return [...groups].map(([g, delta]) => ({
      cellGroup: cellGroupView(ctx, g),
      usageActual: [amount(delta)],
      usageBillable: [amount(delta)],
      creditRemaining: [],
      creditConsumed: [],
    }));
  },

  invoicePreview: ({ projectID, endBefore }, ctx) => {
    const { startMs, endMs, rows } = usageByCluster(ctx, projectID, endBefore);
    const total = rows.reduce((sum, r) => sum + r.delta, 0);
    return {
      startAt: formatTime(startMs),
      endBefore: formatTime(endMs),
      billable: { compute: amount(total), storage: null },
      balance: [],
      usage: rows.map((r) => ({
        cellGroup: cellGroupView(ctx, cellGroupOf(ctx, r.cluster)),
        cluster: clusterView(ctx, r.cluster),
        usage: { compute: amount(r.delta), storage: null },
      })),
    };
  },

  devVersion: (_, ctx) => releaseView(latestRelease(ctx, 'dev')),
};

// --- Cluster mutations ---------------------------------------------------------

function requireLive(c, verb) {
  if (isTerminated(c)) fail(`cannot ${verb} the cluster (${c.clusterID}) because it's terminated`);
}

function startTransition(ctx, c, through, to) {
  c.state = through;
  c.transition = { to, at: ctx.nowMs + ctx.store.transitionMs };
}

function clusterCreate({ action }, ctx) {
  check(v.clusterActionCreate(action, ctx.nowMs));
  const project = findProject(ctx, action.projectID);
  const org = orgOfProject(ctx, project.projectID);
  if (!org.cellIDs.includes(action.cellID)) fail(`cell (${action.cellID}) not found`);
  const cell = ctx.store.byID('cells', action.cellID);
  if (action.isH0) fail('H0 clusters are not offered');
  const milliUnits = requestedMilliUnits(action);
  check(v.validateMilliUnit(milliUnits));
  const attributes = [...new Set(action.attributes ?? [])];
  if (attributes.includes('Bottomless') && !cell.bottomlessEnabled) {
    fail(`the region (${cell.cellID}) does not support unlimited storage clusters`);
  }
  const subscription = activeSubscription(ctx, org, action.plan);
  if (!subscription) {
    fail(`no active subscription (${action.plan}) found for the organization (${org.name})`);
  }
  const quota = subscription.quotas.find((q) => q.kind === 'Clusters');
  if (quota && quota.value !== null && quota.value !== undefined) {
    const used = subscriptionView(ctx, subscription).quotas()
      .find((q) => q.kind === 'Clusters').usage;
    if (used >= quota.value) {
      fail(`the subscription (${action.plan}) allows at most ${quota.value} clusters`);
    }
  }
  const release = latestRelease(ctx, attributes.includes('DevVersion') ? 'dev' : 'production');
  const c = {
    clusterID: newID(),
    projectID: project.projectID,
    cellID: cell.cellID,
    ownerID: ctx.user.userID,
    name: action.name,
    profile: action.profile,
    plan: action.plan,
    kind: 'V2',
    createdAt: formatTime(ctx.nowMs),
    availableAt: null,
    expiresAt: action.expiresAt ?? null,
    terminatedAt: null,
    attributes,
    firewallRanges: action.firewallRanges,
    units: milliUnits >= 1000 ? Math.trunc(milliUnits / 1000) : 0,
    milliUnits,
    releaseID: release.releaseID,
    state: 'PendingCreation',
    transition: null,
    adminHashedPassword: action.adminHashedPassword,
    certificates: [],
    reports: [],
  };
  startTransition(ctx, c, 'PendingCreation', 'Active');
  ctx.store.state.clusters.push(c);
  changed(ctx, 'clusters', c);
  return clusterView(ctx, c);
}

function clusterTerminate({ action }, ctx) {
  check(v.clusterActionTerminate(action));
  const c = findCluster(ctx, action.clusterID);
  if (c.terminatedAt) fail(`cluster (${c.clusterID}) is already terminated`);
  c.state = 'Terminated';
  c.terminatedAt = formatTime(ctx.nowMs);
  c.transition = null;
  changed(ctx, 'clusters', c);
  return clusterView(ctx, c);
}

function pauseOrResume(verb, from, through, to) {
  return ({ input }, ctx) => {
    const c = findCluster(ctx, input.clusterID);
    if (!c.attributes.includes('Bottomless')) {
      fail(`cannot ${verb} the cluster (${c.clusterID}) because it's not bottomless`);
    }
    if (c.state !== from) fail(`cannot ${verb} the cluster (${c.clusterID}) because it's (${c.state})`);
    startTransition(ctx, c, through, to);
    changed(ctx, 'clusters', c);
    return true;
  };
}

function clusterScale({ action }, ctx) {
  check(v.clusterActionScale(action));
  const c = findCluster(ctx, action.clusterID);
  requireLive(c, 'scale');
  if (c.state !== 'Active') fail(`cannot scale the cluster (${c.clusterID}) because it's (${c.state})`);
  const milli = action.milliUnits ?? action.units * 1000;
  c.milliUnits = milli;
  c.units = milli >= 1000 ? Math.trunc(milli / 1000) : 0;
  startTransition(ctx, c, 'Transitioning', 'Active');
  changed(ctx, 'clusters', c);
  return clusterView(ctx, c);
}

// Mutations that check the input, then change a live cluster in place.
function clusterChange(validateInput, verb, apply) {
  return ({ action }, ctx) => {
    check(validateInput(action, ctx.nowMs));
    const c = findCluster(ctx, action.clusterID);
    requireLive(c, verb);
    apply(c, action, ctx);
    changed(ctx, 'clusters', c);
    return clusterView(ctx, c);
  };
}

function certificateName(pem) {
  let cert;
  try {
    cert = new crypto.X509Certificate(pem);
  } catch (err) {
    fail(`the certificate cannot be read: ${err.message}`);
  }
  const cn = /(?:^|\n)CN=([^\n]+)/.exec(cert.subject);
  return cn ? cn[1] : cert.fingerprint256.replace(/:/g, '').slice(0, 16).toLowerCase();
}

const clusterMutations = {
  clusterCreate,
  clusterTerminate,
  clusterPause: pauseOrResume('pause', 'Active', 'Pausing', 'Paused'),
  clusterResume: pauseOrResume('resume', 'Paused', 'Resuming', 'Active'),
  clusterScale,
  clusterPassword: clusterChange(v.clusterActionPassword, 'change the password of', (c, a) => {
    c.adminHashedPassword = a.adminHashedPassword;
  }),
  clusterMetadata: clusterChange(v.clusterActionMetadata, 'rename', (c, a) => {
    c.name = a.name;
    c.profile = a.profile;
  }),
  clusterExpiration: clusterChange(v.clusterActionExpiration, 'change the expiry of', (c, a) => {
    c.expiresAt = a.expiresAt ?? null;
  }),
  clusterUpgrade: clusterChange(v.clusterIDIsSet, 'upgrade', (c, a, ctx) => {
    const channel = c.attributes.includes('DevVersion') ? 'dev' : 'production';
    c.releaseID = latestRelease(ctx, channel).releaseID;
  }),
  clusterFirewall: clusterChange(v.clusterActionFirewall, 'change the firewall of', (c, a) => {
    c.firewallRanges = a.firewallRanges;
  }),
  clusterConvert: clusterChange(v.clusterIDIsSet, 'convert', (c, a, ctx) => {
    const org = orgOfProject(ctx, c.projectID);
    if (!activeSubscription(ctx, org, a.plan)) {
      fail(`no active subscription (${a.plan}) found for the organization (${org.name})`);
    }
    c.plan = a.plan;
  }),
  clusterAddCertificate: ({ action }, ctx) => {
    const c = findCluster(ctx, action.clusterID);
    requireLive(c, 'add a certificate to');
    const name = certificateName(action.cert);
    if (c.certificates.some((x) => x.name === name)) {
      fail(`the cluster (${c.clusterID}) already has a certificate named (${name})`);
    }
    c.certificates.push({
      path: `/etc/calmora/certs/${name.replace(/[^A-Za-z0-9._-]/g, '_')}.pem`,
      certificate: action.cert,
      name,
      state: 'Uploaded',
      errorMessage: null,
    });
    changed(ctx, 'clusters', c);
    return true;
  },
  clusterDeleteCertificate: ({ action }, ctx) => {
    check(v.clusterActionDeleteCert(action));
    const c = findCluster(ctx, action.clusterID);
    const at = c.certificates.findIndex((x) => x.name === action.name);
    if (at < 0) fail(`the cluster (${c.clusterID}) has no certificate named (${action.name})`);
    c.certificates.splice(at, 1);
    changed(ctx, 'clusters', c);
    return true;
  },
  clusterReport: ({ input }, ctx) => {
    const c = findCluster(ctx, input.clusterID);
    requireLive(c, 'report on');
    const reportID = newID();
    const uri = `https://reports.calmora.example/${c.clusterID}/${reportID}.tar.gz`;
    const report = {
      clusterID: c.clusterID,
      reportID,
      uri,
      reportType: 'Customer',
      collectors: ['status', 'logs', 'metrics'],
      creatorID: ctx.user.userID,
      createdAt: formatTime(ctx.nowMs),
      signedurl: { [`${reportID}.tar.gz`]: `${uri}?signature=${crypto.randomBytes(16).toString('hex')}` },
    };
    c.reports.push(report);
    changed(ctx, 'clusters', c);
    return reportView(report);
  },
};

// --- Account mutations ---------------------------------------------------------

function findUserInvitation(ctx, invitationID) {
  const i = ctx.store.state.invitations.find(
    (x) => x.invitationID === invitationID && x.userID === ctx.user.userID);
  return i || fail(`invitation (${invitationID}) not found`);
}

function answerInvitation(state) {
  return ({ invitationID }, ctx) => {
    const i = findUserInvitation(ctx, invitationID);
    if (i.state !== 'Pending') fail(`invitation (${invitationID}) is already ${i.state}`);
    i.state = state;
    i.actedAt = formatTime(ctx.nowMs);
    if (state === 'Accepted') {
      const org = ctx.store.byID('organizations', i.orgID);
      if (!org.memberIDs.includes(i.userID)) org.memberIDs.push(i.userID);
      changed(ctx, 'organizations', org);
    }
    changed(ctx, 'invitations', i);
    return true;
  };
}

function findBillingAccount(ctx, billingAccountID) {
  const orgIDs = new Set(visibleOrgs(ctx).map((o) => o.orgID));
  const a = ctx.store.state.billingAccounts.find(
    (x) => x.billingAccountID === billingAccountID && orgIDs.has(x.orgID));
  return a || fail(`billing account (${billingAccountID}) not found`);
}

function findInstrument(account, instrumentID) {
  const at = account.instruments.findIndex((x) => x.id === instrumentID);
  if (at < 0) fail(`instrument (${instrumentID}) not found`);
  return at;
}

function createBillingAccount({ action }, ctx) {
  const org = findOrg(ctx, action.orgID);
  if (!action.revopsAccountID.trim()) fail('revopsAccountID: cannot be blank.');
  if (ctx.store.state.billingAccounts.some((a) => a.orgID === org.orgID)) {
    fail(`the organization (${org.orgID}) already has a billing account`);
  }
  const account = {
    billingAccountID: newID(),
    orgID: org.orgID,
    revopsAccountID: action.revopsAccountID,
    createdAt: formatTime(ctx.nowMs),
    instruments: [],
  };
  ctx.store.state.billingAccounts.push(account);
  changed(ctx, 'billingAccounts', account);
  return billingAccountView(account);
}

const PLAN_QUOTAS = {
  CloudFreeV1: [{ kind: 'Clusters', value: 1 }, { kind: 'ClusterUnits', value: 1 }],
  CloudTrialV1: [{ kind: 'Clusters', value: 1 }, { kind: 'ClusterLifetimeHours', value: 720 }],
  CloudStandardV1: [{ kind: 'Clusters', value: null }],
};

function addSubscription(ctx, orgID, plan) {
  const s = {
    subscriptionID: newID(),
    orgID,
    plan,
    createdAt: formatTime(ctx.nowMs),
    expiredAt: plan === 'CloudTrialV1' ? formatTime(ctx.nowMs + 30 * 24 * HOUR_MS) : null,
    quotas: (PLAN_QUOTAS[plan] ?? []).map((q) => ({ ...q })),
  };
  ctx.store.state.subscriptions.push(s);
  return s;
}

const accountMutations = {
  apiKeyCreate: ({ projectID, name, expiresAt }, ctx) => {
    const project = findProject(ctx, projectID);
    if (!name.trim()) fail('name: cannot be blank.');
    if (expiresAt && timeMs(expiresAt) <= ctx.nowMs) fail('expiresAt: must be in the future.');
    const key = `calmora-${crypto.randomBytes(24).toString('base64url')}`;
    const apiKey = {
      apiKeyID: newID(),
      name,
      key,
      userID: ctx.user.userID,
      orgID: project.orgID,
      projectID,
      createdAt: formatTime(ctx.nowMs),
      expiredAt: expiresAt ?? null,
    };
    ctx.store.state.apiKeys.push(apiKey);
    changed(ctx, 'apiKeys', apiKey);
    return key;
  },

  apiKeyExpire: ({ id }, ctx) => {
    const k = ctx.store.state.apiKeys.find((x) => x.apiKeyID === id && x.userID === ctx.user.userID);
    if (!k) fail(`API key (${id}) not found`);
    if (k.expiredAt && timeMs(k.expiredAt) <= ctx.nowMs) return false;
    k.expiredAt = formatTime(ctx.nowMs);
    changed(ctx, 'apiKeys', k);
    return true;
  },

  updateAttributes: ({ input }, ctx) => {
    ctx.user.attributes = { ...(ctx.user.attributes ?? {}), ...input.attributes };
    changed(ctx, 'users', ctx.user);
    return true;
  },

  invitationCreate: ({ action }, ctx) => {
    const org = findOrg(ctx, action.orgID);
    check(v.invitationActionCreate(action));
    const st = ctx.store.state;
    let user = st.users.find((u) => u.email.toLowerCase() === action.email.toLowerCase());
    if (user && org.memberIDs.includes(user.userID)) {
      fail(`the user (${action.email}) is already a member of the organization`);
    }
    if (user && st.invitations.some((i) => i.orgID === org.orgID && i.userID === user.userID &&
        i.state === 'Pending')) {
      fail(`the user (${action.email}) already has a pending invitation`);
    }
    if (!user) {
      user = { userID: newID(), email: action.email, firstName: '', lastName: '', attributes: {} };
      st.users.push(user);
    }
    const invitation = {
      invitationID: newID(),
      orgID: org.orgID,
      userID: user.userID,
      state: 'Pending',
      createdAt: formatTime(ctx.nowMs),
      createdBy: ctx.user.userID,
      actedAt: null,
    };
    st.invitations.push(invitation);
    changed(ctx, 'users', user);
    changed(ctx, 'invitations', invitation);
    return invitationView(ctx, invitation);
  },

  invitationAccept: answerInvitation('Accepted'),
  invitationRefuse: answerInvitation('Refused'),
  invitationRevoke: ({ invitationID }, ctx) => {
    const orgIDs = new Set(visibleOrgs(ctx).map((o) => o.orgID));
    const i = ctx.store.state.invitations.find(
      (x) => x.invitationID === invitationID && orgIDs.has(x.orgID));
    if (!i) fail(`invitation (${invitationID}) not found`);
    if (i.state !== 'Pending') fail(`invitation (${invitationID}) is already ${i.state}`);
    i.state = 'Revoked';
    i.actedAt = formatTime(ctx.nowMs);
    changed(ctx, 'invitations', i);
    return true;
  },

  organizationCreate: ({ action }, ctx) => {
    const a = action ?? {};
    check(v.organizationActionCreate(a));
    const u = ctx.user;
    const fullName = `${u.firstName} ${u.lastName}`.trim();
    const org = {
      orgID: newID(),
      name: a.name ?? (fullName ? `${fullName}'s Organization` : u.email),
      contactEmail: a.contactEmail ?? u.email,
      createdAt: formatTime(ctx.nowMs),
      memberIDs: [u.userID],
      cellIDs: ctx.store.state.cells.map((c) => c.cellID),
      featureFlags: [],
    };
    const project = {
      projectID: newID(),
      orgID: org.orgID,
      name: a.projectName ?? 'Default Project',
      edition: a.edition ?? 'Developer',
      createdAt: org.createdAt,
    };
    ctx.store.state.organizations.push(org);
    ctx.store.state.projects.push(project);
    const subscription = addSubscription(ctx, org.orgID, a.plan ?? 'CloudFreeV1');
    changed(ctx, 'organizations', org);
    changed(ctx, 'projects', project);
    changed(ctx, 'subscriptions', subscription);
    return orgView(ctx, org);
  },

  organizationRemoveUser: ({ action }, ctx) => {
    check(v.organizationActionRemoveUser(action));
    const org = findOrg(ctx, action.orgID);
    const at = org.memberIDs.indexOf(action.userID);
    if (at < 0) fail(`the user (${action.userID}) is not a member of the organization`);
    if (org.memberIDs.length === 1) fail('cannot remove the last member of the organization');
    org.memberIDs.splice(at, 1);
    changed(ctx, 'organizations', org);
    return true;
  },

  organizationDetailsUpdate: ({ input }, ctx) => {
    check(v.organizationDetailsUpdate(input));
    const org = findOrg(ctx, input.orgID);
    if (input.name !== null && input.name !== undefined) org.name = input.name;
    if (input.contactEmail !== null && input.contactEmail !== undefined) {
      org.contactEmail = input.contactEmail;
    }
    changed(ctx, 'organizations', org);
    return true;
  },

  organizationCreateBillingAccount: createBillingAccount,
  organizationCreateBillingAccountOnly: createBillingAccount,

  organizationDeleteInstrument: ({ action }, ctx) => {
    const account = findBillingAccount(ctx, action.billingAccountID);
    const at = findInstrument(account, action.instrumentID);
    const [removed] = account.instruments.splice(at, 1);
    if (removed.isPrimary && account.instruments.length) account.instruments[0].isPrimary = true;
    changed(ctx, 'billingAccounts', account);
    return true;
  },

  organizationSetDefaultInstrument: ({ action }, ctx) => {
    const account = findBillingAccount(ctx, action.billingAccountID);
    const at = findInstrument(account, action.instrumentID);
    account.instruments.forEach((x, i) => { x.isPrimary = i === at; });
    changed(ctx, 'billingAccounts', account);
    return true;
  },

  featureFlagEnable: ({ organizationID, flag }, ctx) => {
    const org = findOrg(ctx, organizationID);
    if (!org.featureFlags.includes(flag)) org.featureFlags.push(flag);
    changed(ctx, 'organizations', org);
    return true;
  },

  featureFlagDisable: ({ organizationID, flag }, ctx) => {
    const org = findOrg(ctx, organizationID);
    org.featureFlags = org.featureFlags.filter((f) => f !== flag);
    changed(ctx, 'organizations', org);
    return true;
  },

  subscriptionUpgrade: ({ input }, ctx) => {
    check(v.subscriptionUpgrade(input));
    const project = findProject(ctx, input.projectID);
    const org = orgOfProject(ctx, project.projectID);
    const previous = activeSubscription(ctx, org, input.previousPlan);
    if (!previous) {
      fail(`no active subscription (${input.previousPlan}) found for the organization (${org.name})`);
    }
    previous.expiredAt = formatTime(ctx.nowMs);
    const s = addSubscription(ctx, org.orgID, input.plan);
    changed(ctx, 'subscriptions', previous, s);
    return subscriptionView(ctx, s);
  },

  projectEditionUpdate: ({ input }, ctx) => {
    check(v.projectEditionUpdate(input));
    const project = findProject(ctx, input.projectID);
    project.edition = input.Edition;
    changed(ctx, 'projects', project);
    return true;
  },
};

const rootValue = { ...query, ...clusterMutations, ...accountMutations };

module.exports = { rootValue };
