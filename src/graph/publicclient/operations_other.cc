// The named operations of operations_other.h: each is Call with its data.
#include "graph/publicclient/operations_other.h"

#include "graph/publicclient/client.h"

namespace calmora::graph::publicclient {

namespace pub = server::publicapi;

// Turns each typed call on Client into one Call, handing over the context, an operation constant
// from operations_other.h and the arguments. The template argument is the type the caller gets for
// the operation's result field, and the Result from Call is returned as it is. Values are matched
// to variables by position, so the arguments must stay in the order of the names in the constant.
// The methods are const, check nothing themselves and need no order among them. Whether a request
// may be sent again is settled by the constant's query flag, not here.
Result<std::string> Client::APIKeyCreate(const Context& ctx, const uuid::Project& projectID,
                                         std::string_view name,
                                         const std::optional<Timestamp>& expiresAt) const {
  return Call<std::string>(ctx, kAPIKeyCreate, projectID, name, expiresAt);
}

// expired has three states: true, false and empty. Empty is acceptable because the document
// declares $expired as Boolean without "!".
Result<std::vector<graph::APIKey>> Client::APIKeys(const Context& ctx,
                                                   const uuid::Project& projectID,
                                                   std::optional<bool> expired) const {
  return Call<std::vector<graph::APIKey>>(ctx, kAPIKeys, projectID, expired);
}

// A successful Result can still hold an empty optional, since the apiKey field may be null.
// Callers have to test for failure first and for an absent key second.
Result<std::optional<graph::APIKey>> Client::APIKey(const Context& ctx,
                                                    const uuid::APIKey& id) const {
  return Call<std::optional<graph::APIKey>>(ctx, kAPIKey, id);
}

// The document opens with "mutation", so its query flag is false and the single resend allowed to
// queries after a closed connection does not cover it.
Result<bool> Client::APIKeyExpire(const Context& ctx, const uuid::APIKey& id) const {
  return Call<bool>(ctx, kAPIKeyExpire, id);
}

// The operation declares no variables, so nothing follows the constant in the call.
Result<std::vector<graph::Cell>> Client::Cells(const Context& ctx) const {
  return Call<std::vector<graph::Cell>>(ctx, kCells);
}

// The result field is updateAttributes, not the name of this method. The constant carries that
// field name, so renaming the method does not affect the request.
Result<bool> Client::UpdateUserAttributes(const Context& ctx,
                                          const pub::UpdateAttributesInput& input) const {
  return Call<bool>(ctx, kUpdateUserAttributes, input);
}

// Although it returns a report, the operation is a mutation and does not count as repeatable. The
// type keeps its graph:: prefix because inside Client the bare name ClusterReport means this
// method.
Result<graph::ClusterReport> Client::ClusterReport(const Context& ctx,
                                                   const graph::ClusterReportInput& input) const {
  return Call<graph::ClusterReport>(ctx, kClusterReport, input);
}

// The operation is named m in its document, as the mutations are, yet it is a query: after the
// leading white space the text starts with "query" and has a space at index 5, so IsQuery gives
// true.
Result<std::vector<graph::BookInvoiceLineItem>> Client::BookInvoicePreview(
    const Context& ctx, const util::ObjectID& projectID,
    const std::optional<Timestamp>& endBefore) const {
  return Call<std::vector<graph::BookInvoiceLineItem>>(ctx, kBookInvoicePreview, projectID,
                                                       endBefore);
}

// Takes the same two variables as BookInvoicePreview but yields one Invoice instead of a list of
// line items. The project is an ObjectID here, while APIKeys takes a uuid::Project, in line with
// the ObjectID! and ProjectID! of their documents.
Result<graph::Invoice> Client::InvoicePreview(const Context& ctx, const util::ObjectID& projectID,
                                              const std::optional<Timestamp>& endBefore) const {
  return Call<graph::Invoice>(ctx, kInvoicePreview, projectID, endBefore);
}

// An empty optional is a successful outcome here, because the field may be null.
Result<std::optional<graph::Subscription>> Client::SubscriptionUpgrade(
    const Context& ctx, const pub::SubscriptionUpgradeInput& input) const {
  return Call<std::optional<graph::Subscription>>(ctx, kSubscriptionUpgrade, input);
}

Result<bool> Client::ProjectEditionUpdate(const Context& ctx,
                                          const pub::ProjectEditionUpdateInput& input) const {
  return Call<bool>(ctx, kProjectEditionUpdate, input);
}

// Asks for the same top-level field, cluster, as kCluster does; only the fragment differs, and
// that is what brings the certificates along.
Result<publicclient::Cluster> Client::ClusterWithCertificates(const Context& ctx,
                                                              const util::ObjectID& id) const {
  return Call<publicclient::Cluster>(ctx, kClusterWithCertificates, id);
}

// input may be null, as its variable has no "!". It is the second value because the constant lists
// id and then input, although the document uses it only in the nested maintenanceWindowsAfterDate
// field. The result is the shared graph::Cluster, not publicclient::Cluster, and is empty when the
// field is null.
Result<std::optional<graph::Cluster>> Client::ClusterGetWithMaintenanceWindows(
    const Context& ctx, const util::ObjectID& id,
    const graph::MaintenanceWindowsAfterDateParams* input) const {
  return Call<std::optional<graph::Cluster>>(ctx, kClusterGetWithMaintenanceWindows, id, input);
}

// The document has no separate id variable, so the action itself has to say which cluster is
// meant. The same holds for the other methods here that take a cluster action.
Result<publicclient::Cluster> Client::ClusterScale(const Context& ctx,
                                                   const pub::ClusterActionScale& action) const {
  return Call<publicclient::Cluster>(ctx, kClusterScale, action);
}

Result<publicclient::Cluster> Client::ClusterPassword(
    const Context& ctx, const graph::ClusterActionPassword& action) const {
  return Call<publicclient::Cluster>(ctx, kClusterPassword, action);
}

Result<publicclient::Cluster> Client::ClusterMetadata(
    const Context& ctx, const graph::ClusterActionMetadata& action) const {
  return Call<publicclient::Cluster>(ctx, kClusterMetadata, action);
}

Result<publicclient::Cluster> Client::ClusterExpiration(
    const Context& ctx, const graph::ClusterActionExpiration& action) const {
  return Call<publicclient::Cluster>(ctx, kClusterExpiration, action);
}

Result<publicclient::Cluster> Client::ClusterUpgrade(const Context& ctx,
                                                     const ClusterActionUpgrade& action) const {
  return Call<publicclient::Cluster>(ctx, kClusterUpgrade, action);
}

Result<publicclient::Cluster> Client::ClusterFirewall(
    const Context& ctx, const graph::ClusterActionFirewall& action) const {
  return Call<publicclient::Cluster>(ctx, kClusterFirewall, action);
}

Result<publicclient::Cluster> Client::ClusterConvert(const Context& ctx,
                                                     const ClusterActionConvert& action) const {
  return Call<publicclient::Cluster>(ctx, kClusterConvert, action);
}

// The reply is a bare boolean with no cluster in it; ClusterWithCertificates reads the
// certificates back.
Result<bool> Client::ClusterAddCertificate(const Context& ctx,
                                           const ClusterActionAddCert& action) const {
  return Call<bool>(ctx, kClusterAddCertificate, action);
}

Result<bool> Client::ClusterDeleteCertificate(const Context& ctx,
                                              const graph::ClusterActionDeleteCert& action) const {
  return Call<bool>(ctx, kClusterDeleteCertificate, action);
}

// An empty state is valid, since $state is declared without "!".
Result<std::vector<graph::UserInvitation>> Client::Invitations(
    const Context& ctx, std::optional<invitationstate::InvitationState> state) const {
  return Call<std::vector<graph::UserInvitation>>(ctx, kInvitations, state);
}

// Yields a graph::Invitation, whereas Invitations lists graph::UserInvitation; the two documents
// use different fragments.
Result<graph::Invitation> Client::InvitationCreate(const Context& ctx,
                                                   const InvitationActionCreate& action) const {
  return Call<graph::Invitation>(ctx, kInvitationCreate, action);
}

// The value fills the variable id, which the document then passes as the field's invitationID
// argument. The constant must therefore list "id", the variable's name. InvitationRefuse and
// InvitationRevoke work alike.
Result<bool> Client::InvitationAccept(const Context& ctx, const util::ObjectID& id) const {
  return Call<bool>(ctx, kInvitationAccept, id);
}

Result<bool> Client::InvitationRefuse(const Context& ctx, const util::ObjectID& id) const {
  return Call<bool>(ctx, kInvitationRefuse, id);
}

Result<bool> Client::InvitationRevoke(const Context& ctx, const util::ObjectID& id) const {
  return Call<bool>(ctx, kInvitationRevoke, id);
}

Result<publicclient::Organization> Client::Organization(const Context& ctx,
                                                        const util::ObjectID& id) const {
  return Call<publicclient::Organization>(ctx, kOrganization, id);
}

// The document spells out flag and public instead of using a fragment, so reading a further field
// of FeatureFlag means adding it to the document as well.
Result<std::vector<graph::FeatureFlag>> Client::FeatureFlags(const Context& ctx) const {
  return Call<std::vector<graph::FeatureFlag>>(ctx, kFeatureFlags);
}

// Shares the field organization and the result type with Organization, so mixing up the two
// constants would still compile; only the billing fragment sets them apart.
Result<publicclient::Organization> Client::OrganizationWithBilling(const Context& ctx,
                                                                   const util::ObjectID& id) const {
  return Call<publicclient::Organization>(ctx, kOrganizationWithBilling, id);
}

// action is a pointer because null is a valid value: the document declares it without "!".
Result<publicclient::Organization> Client::OrganizationCreate(
    const Context& ctx, const pub::OrganizationActionCreate* action) const {
  return Call<publicclient::Organization>(ctx, kOrganizationCreate, action);
}

Result<bool> Client::OrganizationRemoveUser(
    const Context& ctx, const graph::OrganizationActionRemoveUser& action) const {
  return Call<bool>(ctx, kOrganizationRemoveUser, action);
}

Result<bool> Client::OrganizationDetailsUpdate(
    const Context& ctx, const graph::OrganizationDetailsUpdateInput& input) const {
  return Call<bool>(ctx, kOrganizationDetailsUpdate, input);
}

Result<graph::BillingAccount> Client::OrganizationCreateBillingAccount(
    const Context& ctx, const pub::OrganizationActionCreateBillingAccount& action) const {
  return Call<graph::BillingAccount>(ctx, kOrganizationCreateBillingAccount, action);
}

// Has the same parameter and result types as OrganizationCreateBillingAccount, so the compiler
// cannot catch a swapped constant.
Result<graph::BillingAccount> Client::OrganizationCreateBillingAccountOnly(
    const Context& ctx, const pub::OrganizationActionCreateBillingAccount& action) const {
  return Call<graph::BillingAccount>(ctx, kOrganizationCreateBillingAccountOnly, action);
}

Result<bool> Client::OrganizationDeleteInstrument(
    const Context& ctx, const pub::OrganizationActionDeleteInstrument& action) const {
  return Call<bool>(ctx, kOrganizationDeleteInstrument, action);
}

Result<bool> Client::OrganizationSetDefaultInstrument(
    const Context& ctx, const pub::OrganizationActionSetDefaultInstrument& action) const {
  return Call<bool>(ctx, kOrganizationSetDefaultInstrument, action);
}

Result<bool> Client::FeatureFlagEnable(const Context& ctx, const util::ObjectID& organizationID,
                                       const graph::FeatureFlagID& flag) const {
  return Call<bool>(ctx, kFeatureFlagEnable, organizationID, flag);
}

// Enabling and disabling are two mutations, not one with an on/off value. Both list organizationID
// before flag, and the arguments follow that order.
Result<bool> Client::FeatureFlagDisable(const Context& ctx, const util::ObjectID& organizationID,
                                        const graph::FeatureFlagID& flag) const {
  return Call<bool>(ctx, kFeatureFlagDisable, organizationID, flag);
}

// The document starts with "{" and has no keyword. IsQuery accepts that first character before it
// looks for the word "query", so this too counts as a query.
Result<std::vector<graph::Subscription>> Client::Subscriptions(const Context& ctx) const {
  return Call<std::vector<graph::Subscription>>(ctx, kSubscriptions);
}

// The result is a plain Subscription, unlike the optional one of SubscriptionUpgrade.
Result<graph::Subscription> Client::Subscription(const Context& ctx,
                                                 const util::ObjectID& id) const {
  return Call<graph::Subscription>(ctx, kSubscription, id);
}

Result<graph::Version> Client::DevVersion(const Context& ctx) const {
  return Call<graph::Version>(ctx, kDevVersion);
}

}  // namespace calmora::graph::publicclient
