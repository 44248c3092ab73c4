'use strict';
// The operations the commands do not use, run with the default fragment set:
// each answers without errors and changes what it says it changes.

const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer, gql, post, SEED, DEMO_KEY, OTHER_KEY } = require('./helpers');
const { otherDocuments: doc } = require('./documents');

const PROJECT = SEED.projects[0].projectID;
const ORG = SEED.organizations[0].orgID;
const ACTIVE = SEED.clusters[0].clusterID;

let server;
test.before(async () => {
  server = await startServer(['--transition-ms', '0']);
});
test.after(() => server.stop());

async function ok(query, variables = null, key = DEMO_KEY) {
  const res = await gql(server.url, query, variables, { key });
  assert.equal(res.errors, undefined, JSON.stringify(res.errors));
  return res.data;
}

async function refused(query, variables, pattern, key = DEMO_KEY) {
  const res = await gql(server.url, query, variables, { key });
  assert.match(res.errors?.[0]?.message ?? '(no error)', pattern);
}

test('API keys: a created key authenticates until it is expired', async () => {
  const key = (await ok(doc.apiKeyCreate, { projectID: PROJECT, name: 'ci', expiresAt: null })).apiKeyCreate;
  const listed = (await ok(doc.apiKeys, { projectID: PROJECT, expired: false })).apiKeys;
  const mine = listed.find((k) => k.name === 'ci');
  assert.ok(mine);
  assert.equal((await ok(doc.organizations, null, key)).organizations[0].orgID, ORG);
  assert.deepEqual(await ok(doc.apiKeyExpire, { id: mine.apiKeyID }), { apiKeyExpire: true });
  const res = await post(server.url, { query: doc.organizations }, { key });
  assert.equal(res.status, 401);
  assert.equal((await ok(doc.apiKey, { id: mine.apiKeyID })).apiKey.expiredAt !== null, true);
  assert.deepEqual(await ok(doc.apiKey, { id: SEED.apiKeys[1].apiKeyID }), { apiKey: null });
});

test('cluster maintenance actions apply their change or give the service message', async () => {
  const scaled = (await ok(doc.clusterScale, { action: { clusterID: ACTIVE, units: 4, milliUnits: null } })).clusterScale;
  assert.equal(scaled.info.milliUnits, 4000);
  assert.equal(scaled.info.state, 'Transitioning');
  for (const [action, pattern] of [
    [{ clusterID: ACTIVE, units: null, milliUnits: null }, /^should specify at least one of Units or MilliUnits$/],
    [{ clusterID: ACTIVE, units: 2, milliUnits: 2000 }, /^cannot specify both Units and MilliUnits$/],
    [{ clusterID: ACTIVE, units: null, milliUnits: 750 }, /^unsupported small milliUnit \(750\), supported small milliUnits: 250, 500, 1000$/],
    [{ clusterID: ACTIVE, units: 3, milliUnits: null }, /^units: must be even number\.$/],
  ]) {
    await refused(doc.clusterScale, { action }, pattern);
  }
  const renamed = (await ok(doc.clusterMetadata,
    { action: { clusterID: ACTIVE, name: 'renamed', profile: 'Staging' } })).clusterMetadata;
  assert.equal(renamed.name, 'renamed');
  assert.equal(renamed.profile, 'Staging');
  const fw = (await ok(doc.clusterFirewall,
    { action: { clusterID: ACTIVE, firewallRanges: ['10.0.0.0/8'] } })).clusterFirewall;
  assert.deepEqual(fw.info.firewallRanges, ['10.0.0.0/8']);
  await refused(doc.clusterFirewall, { action: { clusterID: ACTIVE, firewallRanges: ['10.0.0.0/33'] } },
    /^firewallRanges: \(0: invalid CIDR address: 10\.0\.0\.0\/33\.\)\.$/);
  const exp = (await ok(doc.clusterExpiration,
    { action: { clusterID: ACTIVE, expiresAt: '2040-01-01T00:00:00Z' } })).clusterExpiration;
  assert.equal(exp.expiresAt, '2040-01-01T00:00:00Z');
  await ok(doc.clusterPassword, { action: { clusterID: ACTIVE, adminHashedPassword: '*AB' } });
  await refused(doc.clusterPassword, { action: { clusterID: ACTIVE, adminHashedPassword: '' } },
    /^adminHashedPassword: cannot be blank\.$/);
  await refused(doc.clusterConvert, { action: { clusterID: ACTIVE, plan: 'CloudTrialV1' } },
    /no active subscription \(CloudTrialV1\)/);
  const report = (await ok(doc.clusterReport, { input: { clusterID: ACTIVE } })).clusterReport;
  assert.equal(report.clusterID, ACTIVE);
  const windows = await ok(doc.clusterGetWithMaintenanceWindows, { id: ACTIVE, input: null });
  assert.deepEqual(windows.cluster.maintenanceWindowsAfterDate, []);
  const usage = (await ok(doc.invoicePreview, { projectID: PROJECT, endBefore: null })).invoicePreview;
  assert.ok(Date.parse(usage.startAt) < Date.parse(usage.endBefore));
  await ok(doc.bookInvoicePreview, { projectID: PROJECT, endBefore: '2024-03-20T00:00:00Z' });
});

test('organizations, invitations, billing and flags', async () => {
  // The other user accepts the seeded invitation and then sees both organizations.
  const pending = (await ok(doc.invitations, { state: 'Pending' }, OTHER_KEY)).invitations;
  assert.equal(pending.length, 1);
  assert.equal(pending[0].organizationName, 'Demo Organization');
  await ok(doc.invitationAccept, { id: pending[0].invitationID }, OTHER_KEY);
  const orgs = (await ok(doc.organizations, null, OTHER_KEY)).organizations.map((o) => o.name);
  assert.deepEqual(orgs, ['Demo Organization', 'Other Organization']);
  await refused(doc.invitationAccept, { id: pending[0].invitationID }, /already Accepted/, OTHER_KEY);

  const invited = (await ok(doc.invitationCreate, { action: { orgID: ORG, email: 'new@calmora.example' } }))
    .invitationCreate;
  assert.equal(invited.state, 'Pending');
  assert.equal(invited.user.email, 'new@calmora.example');
  await refused(doc.invitationCreate, { action: { orgID: ORG, email: 'nope' } }, /^email: must be a valid email address\.$/);
  await ok(doc.invitationRevoke, { id: invited.invitationID });

  const created = (await ok(doc.organizationCreate, { action: null })).organizationCreate;
  assert.equal(created.name, "Demo User's Organization");
  assert.equal(created.projects.length, 1);
  await refused(doc.organizationCreate, { action: { plan: 'CloudStandardV1' } },
    /^expected Plan field to be CloudFreeV1 or CloudTrialV1, got \(CloudStandardV1\) $/);
  await refused(doc.organizationDetailsUpdate, { input: { orgID: ORG, name: '', contactEmail: 'x' } },
    /^Contact email: must be a valid email address; Name: cannot be blank\.$/);
  await ok(doc.organizationDetailsUpdate, { input: { orgID: ORG, name: 'Renamed', contactEmail: null } });
  assert.equal((await ok(doc.organization, { id: ORG })).organization.name, 'Renamed');

  const billing = (await ok(doc.organizationWithBilling, { id: ORG })).organization.billingAccounts[0];
  assert.equal(billing.instruments.length, 2);
  await ok(doc.organizationSetDefaultInstrument,
    { action: { billingAccountID: billing.billingAccountID, instrumentID: 'instr-demo-bank' } });
  await ok(doc.organizationDeleteInstrument,
    { action: { billingAccountID: billing.billingAccountID, instrumentID: 'instr-demo-card' } });
  const after = (await ok(doc.organizationWithBilling, { id: ORG })).organization.billingAccounts[0];
  assert.deepEqual(after.instruments.map((i) => [i.id, i.isPrimary]), [['instr-demo-bank', true]]);

  await ok(doc.featureFlagEnable, { organizationID: ORG, flag: 'NightlyBuild' });
  assert.ok((await ok(doc.organization, { id: ORG })).organization.featureFlags.includes('NightlyBuild'));
  await ok(doc.featureFlagDisable, { organizationID: ORG, flag: 'NightlyBuild' });
  assert.equal((await ok(doc.featureFlags)).featureFlags.length, 5);
  assert.equal((await ok(doc.devVersion)).devVersion.channel, 'dev');
});

test('subscriptions: a trial upgrades to standard, other upgrades are refused', async () => {
  const org = (await ok(doc.organizationCreate, { action: { name: 'Trial Org', plan: 'CloudTrialV1' } }))
    .organizationCreate;
  const project = org.projects[0].projectID;
  const input = { projectID: project, previousPlan: 'CloudTrialV1', plan: 'CloudStandardV1', revopsAccountID: 'acct-1' };
  await refused(doc.subscriptionUpgrade, { input: { ...input, plan: 'CloudPOCV1' } },
    /^Subscription plan upgrade \(from CloudTrialV1 to CloudPOCV1\) is not supported$/);
  await refused(doc.subscriptionUpgrade, { input: { ...input, previousPlan: 'CloudFreeV1' } },
    /^Expected CloudTrialV1, got \(CloudFreeV1\)$/);
  const upgraded = (await ok(doc.subscriptionUpgrade, { input })).subscriptionUpgrade;
  assert.equal(upgraded.plan, 'CloudStandardV1');
  assert.equal(upgraded.expiredAt, null);
  const subs = (await ok(doc.organization, { id: org.orgID })).organization.subscriptions;
  assert.deepEqual(subs.map((s) => s.plan).sort(), ['CloudStandardV1', 'CloudTrialV1']);
  assert.equal((await ok(doc.subscription, { id: upgraded.subscriptionID })).subscription.plan, 'CloudStandardV1');
  await ok(doc.projectEditionUpdate, { input: { projectID: project, Edition: 'Premium', RevopsAccountID: null } });
});
