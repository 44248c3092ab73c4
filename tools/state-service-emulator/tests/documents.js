'use strict';
// The documents calmora's public client sends, with the fragment sets it
// expands them with, so that the tests check the schema against exactly what
// arrives on the wire.

// The client's fragment registry: registering a fragment completes every
// stored text with the definitions it spreads, and expanding a document puts
// in front of it the stored text of every fragment it spreads but lacks.
class Registry {
  constructor(fragments) {
    this.map = new Map();
    for (const [name, text] of fragments) this.register(name, text);
  }

  register(name, text) {
    this.map.set(name, text);
    for (const [k, t] of this.map) this.map.set(k, this.expand(t));
  }

  expand(doc) {
    let working = doc;
    for (const [name, text] of this.map) {
      if (working.includes(`fragment ${name}`)) continue;
      if (working.includes(`...${name}`)) working = `${text}\n${working}`;
    }
    return working;
  }
}

// The command line's own set.
const cliFragments = [
  ['clusterFields', `fragment clusterFields on Cluster {
    clusterID
    name
    createdAt
    expiresAt
    terminatedAt
    attributes

    cell {
        ...cellFields
    }

    info {
        ...clusterInfoFields
    }

    version {
        ...versionFields
    }
}`],
  ['projectFields', `fragment projectFields on Project {
    projectID
    orgID
    name
}`],
  ['organizationFields', `fragment organizationFields on Organization {
    name
    orgID
    projects {
        ...projectFields
    }
    cells {
        ...cellFields
    }
    subscriptions {
        plan
        expiredAt
    }
}`],
  ['clusterInfoFields', `fragment clusterInfoFields on ClusterInfo {
    state
    firewallRanges
    units
    milliUnits
}`],
  ['cellFields', `fragment cellFields on Cell {
    cellID
    region
    provider
    bottomlessEnabled
}`],
  ['versionFields', `fragment versionFields on Version {
    semVer
}`],
];

// The default set, used for every other operation.
const defaultFragments = [
  ['clusterFields', `fragment clusterFields on Cluster { clusterID ownerID name profile createdAt
    expiresAt terminatedAt firstJWTUserSyncAt kind attributes cell { ...cellFields }
    info { ...clusterInfoFields } reports { ...clusterReportFields } version { ...versionFields } }`],
  ['clusterWithCertificateFields', `fragment clusterWithCertificateFields on Cluster { clusterID name
    profile createdAt expiresAt terminatedAt attributes cell { ...cellFields }
    info { ...clusterInfoFields } certificates { ...certificateFields } }`],
  ['subscriptionFields', `fragment subscriptionFields on AccountSubscription { subscriptionID plan
    createdAt expiredAt quotas { kind value usage } }`],
  ['projectFields', `fragment projectFields on Project { projectID orgID name edition
    clusters { ...clusterFields } subscriptions { ...subscriptionFields } }`],
  ['organizationFields', `fragment organizationFields on Organization { name contactEmail orgID
    members { ...userFields } projects { ...projectFields } invitations { ...invitationFields }
    cells { ...cellFields } featureFlags subscriptions { plan } }`],
  ['instrumentFields', `fragment instrumentFields on Instrument { id method isPrimary holderName
    status lastFour cardExpDate { month year } }`],
  ['organizationBillingFields', `fragment organizationBillingFields on Organization { name
    contactEmail orgID billingAccounts { ...billingAccountFields } }`],
  ['userInvitationFields', `fragment userInvitationFields on UserInvitation { invitationID state
    organizationName organizationID createdAt actedAt }`],
  ['invitationFields', `fragment invitationFields on Invitation { invitationID state
    user { userID email firstName lastName } }`],
  ['billingAccountFields', `fragment billingAccountFields on BillingAccount { billingAccountID
    revopsAccountID orgID createdAt instruments { ...instrumentFields } }`],
  ['userFields', 'fragment userFields on User { userID email firstName lastName }'],
  ['clusterInfoFields', `fragment clusterInfoFields on ClusterInfo { state studioURL masterEndpoint
    appEndpoint redundancyLevel firewallRanges units milliUnits
    openPorts { mysqlDDL mysqlDML websocket } }`],
  ['cellFields', 'fragment cellFields on Cell { cellID name region provider createdAt bottomlessEnabled }'],
  ['certificateFields', 'fragment certificateFields on Certificate { path certificate name state errorMessage }'],
  ['maintenanceWindowFields', `fragment maintenanceWindowFields on MaintenanceWindow {
    maintenanceWindowID clusterID scheduledTime duration createdAt deletedAt manual }`],
  ['versionFields', 'fragment versionFields on Version { releaseID semVer hash channel }'],
  ['clusterReportFields', 'fragment clusterReportFields on ClusterReport { clusterID reportID }'],
  ['bookAmountFields', 'fragment bookAmountFields on BookAmount { delta metric }'],
  ['bookInvoiceFields', `fragment bookInvoiceFields on BookInvoiceLineItem {
    usageActual { ...bookAmountFields } usageBillable { ...bookAmountFields }
    creditRemaining { ...bookAmountFields } creditConsumed { ...bookAmountFields } }`],
  // Registered a second time, without instruments: documents that spread it
  // directly get this text, organizationBillingFields keeps the first one.
  ['billingAccountFields', `fragment billingAccountFields on BillingAccount { billingAccountID
    revopsAccountID orgID createdAt }`],
  ['apiKeyFields', 'fragment apiKeyFields on APIKey { apiKeyID name createdAt expiredAt userID }'],
];

// The seven operations the commands use, as the command line sends them.
const cli = {
  organizations: `query {
    organizations {
        ...organizationFields
    }
}`,
  clusters: `query q($params: ClustersParams) {
    clusters(params: $params) {
        ...clusterFields
    }
}`,
  cluster: `query q($id: ObjectID!) {
    cluster(id: $id) {
        ...clusterFields
    }
}`,
  clusterCreate: `mutation m($action: ClusterActionCreate!){
    clusterCreate(action: $action){
        ...clusterFields
    }
}`,
  clusterTerminate: `mutation m($action: ClusterActionTerminate!) {
    clusterTerminate(action: $action) {
        ...clusterFields
    }
}`,
  clusterPause: `mutation m($input: ClusterPauseInput!) {
    clusterPause(input: $input)
}`,
  clusterResume: `mutation m($input: ClusterResumeInput!) {
    clusterResume(input: $input)
}`,
};

// The other operations of the public client, with the default set.
const others = {
  apiKeyCreate: `mutation m($projectID: ProjectID!, $name: String!, $expiresAt: Time) {
    apiKeyCreate(projectID: $projectID, name: $name, expiresAt: $expiresAt) }`,
  apiKeys: `query q($projectID: ProjectID!, $expired: Boolean) {
    apiKeys(projectID: $projectID, expired: $expired) { ...apiKeyFields } }`,
  apiKey: 'query q($id: APIKeyID!) { apiKey(id: $id) { ...apiKeyFields } }',
  apiKeyExpire: 'mutation m($id: APIKeyID!) { apiKeyExpire(id: $id) }',
  cells: 'query q { cells { ...cellFields } }',
  updateAttributes: 'mutation m($input: UpdateAttributesInput!) { updateAttributes(input: $input) }',
  clusterReport: `mutation m($input: ClusterReportInput!) {
    clusterReport(input: $input) { ...clusterReportFields } }`,
  bookInvoicePreview: `query m($projectID: ObjectID!, $endBefore: Time) {
    bookInvoicePreview(projectID: $projectID, endBefore: $endBefore) { ...bookInvoiceFields } }`,
  invoicePreview: `query m($projectID: ObjectID!, $endBefore: Time) {
    invoicePreview(projectID: $projectID, endBefore: $endBefore) { startAt endBefore
      billable { compute { ...bookAmountFields } storage { ...bookAmountFields } }
      usage { cluster { clusterID } usage { compute { ...bookAmountFields } } } } }`,
  subscriptionUpgrade: `mutation m($input: SubscriptionUpgradeInput!) {
    subscriptionUpgrade(input: $input) { ...subscriptionFields } }`,
  projectEditionUpdate: `mutation m($input: ProjectEditionUpdateInput!) {
    projectEditionUpdate(input: $input) }`,
  clusterWithCertificates: 'query q($id: ObjectID!) { cluster(id: $id) { ...clusterWithCertificateFields } }',
  clusterGetWithMaintenanceWindows: `query q($id: ObjectID!, $input: MaintenanceWindowsAfterDateParams) {
    cluster(id: $id) { ...clusterFields
      maintenanceWindowsAfterDate(params: $input) { ...maintenanceWindowFields } } }`,
  clusterScale: 'mutation m($action: ClusterActionScale!){ clusterScale(action: $action) { ...clusterFields } }',
  clusterPassword: 'mutation m($action: ClusterActionPassword!){ clusterPassword(action: $action) { ...clusterFields } }',
  clusterMetadata: 'mutation m($action: ClusterActionMetadata!){ clusterMetadata(action: $action) { ...clusterFields } }',
  clusterExpiration: 'mutation m($action: ClusterActionExpiration!){ clusterExpiration(action: $action) { ...clusterFields } }',
  clusterUpgrade: 'mutation m($action: ClusterActionUpgrade!){ clusterUpgrade(action: $action) { ...clusterFields } }',
  clusterFirewall: 'mutation m($action: ClusterActionFirewall!){ clusterFirewall(action: $action) { ...clusterFields } }',
  clusterConvert: 'mutation m($action: ClusterActionConvert!){ clusterConvert(action: $action) { ...clusterFields } }',
  clusterAddCertificate: 'mutation m($action: ClusterActionAddCert!){ clusterAddCertificate(action: $action) }',
  clusterDeleteCertificate: 'mutation m($action: ClusterActionDeleteCert!){ clusterDeleteCertificate(action: $action) }',
  invitations: 'query q($state: InvitationState) { invitations(state: $state) { ...userInvitationFields } }',
  invitationCreate: 'mutation m($action: InvitationActionCreate!) { invitationCreate(action: $action) { ...invitationFields } }',
  invitationAccept: 'mutation m($id: ObjectID!) { invitationAccept(invitationID: $id) }',
  invitationRefuse: 'mutation m($id: ObjectID!) { invitationRefuse(invitationID: $id) }',
  invitationRevoke: 'mutation m($id: ObjectID!) { invitationRevoke(invitationID: $id) }',
  organization: 'query q($id: ObjectID!) { organization(id: $id) { ...organizationFields } }',
  featureFlags: 'query { featureFlags { flag public } }',
  organizationWithBilling: 'query q($id: ObjectID!) { organization(id: $id) { ...organizationBillingFields } }',
  organizationCreate: 'mutation m($action: OrganizationActionCreate) { organizationCreate(action: $action) { ...organizationFields } }',
  organizationRemoveUser: 'mutation m($action: OrganizationActionRemoveUser!) { organizationRemoveUser(action: $action) }',
  organizationDetailsUpdate: 'mutation m($input: OrganizationDetailsUpdateInput!) { organizationDetailsUpdate(input:$input) }',
  organizationCreateBillingAccount: `mutation m($action: OrganizationActionCreateBillingAccount!) {
    organizationCreateBillingAccount(action: $action) { ...billingAccountFields } }`,
  organizationCreateBillingAccountOnly: `mutation m($action: OrganizationActionCreateBillingAccount!) {
    organizationCreateBillingAccountOnly(action: $action) { ...billingAccountFields } }`,
  organizationDeleteInstrument: `mutation m($action: OrganizationActionDeleteInstrument!) {
    organizationDeleteInstrument(action: $action) }`,
  organizationSetDefaultInstrument: `mutation m($action: OrganizationActionSetDefaultInstrument!) {
    organizationSetDefaultInstrument(action: $action) }`,
  featureFlagEnable: `mutation m($organizationID: ObjectID!, $flag: FeatureFlagID!) {
    featureFlagEnable(organizationID: $organizationID, flag: $flag) }`,
  featureFlagDisable: `mutation m($organizationID: ObjectID!, $flag: FeatureFlagID!) {
    featureFlagDisable(organizationID: $organizationID, flag: $flag) }`,
  subscriptions: '{ subscriptions { ...subscriptionFields } }',
  subscription: 'query q($id: ObjectID!) { subscription(id: $id) { ...subscriptionFields } }',
  devVersion: 'query { devVersion { ...versionFields } }',
};

const cliRegistry = new Registry(cliFragments);
const defaultRegistry = new Registry(defaultFragments);
const cliDocuments = Object.fromEntries(
  Object.entries(cli).map(([k, d]) => [k, cliRegistry.expand(d)]));
const otherDocuments = Object.fromEntries(
  Object.entries({ ...cli, ...others }).map(([k, d]) => [k, defaultRegistry.expand(d)]));

module.exports = { cliDocuments, otherDocuments };
