// The public API operations that the commands do not use, as data in the
// form of operations.h: API keys, regions, cluster maintenance, certificates,
// reports, invitations, organizations, billing, feature flags,
// subscriptions and the service version. The comment above each names its
// variables in order and the type of its result field.
#pragma once

#include <array>
#include <string_view>

#include "graph/publicclient/operations.h"

namespace calmora::graph::publicclient {

// projectID: ProjectID, name: text, expiresAt: time or null -> the new key (text).
inline constexpr Operation kAPIKeyCreate{R"(
    mutation m($projectID: ProjectID!, $name: String!, $expiresAt: Time) {
        apiKeyCreate(projectID: $projectID, name: $name, expiresAt: $expiresAt)
    }
)",
                                         "apiKeyCreate",
                                         {"projectID", "name", "expiresAt"}};

// projectID: ProjectID, expired: boolean or null -> list of APIKey.
inline constexpr Operation kAPIKeys{R"(
    query q($projectID: ProjectID!, $expired: Boolean) {
        apiKeys(projectID: $projectID, expired: $expired) {
            ...apiKeyFields
        }
    }
)",
                                    "apiKeys",
                                    {"projectID", "expired"}};

// id: APIKeyID -> APIKey or null.
inline constexpr Operation kAPIKey{R"(
    query q($id: APIKeyID!) {
        apiKey(id: $id) {
            ...apiKeyFields
        }
    }
)",
                                   "apiKey",
                                   {"id"}};

// id: APIKeyID -> boolean.
inline constexpr Operation kAPIKeyExpire{R"(
    mutation m($id: APIKeyID!) {
        apiKeyExpire(id: $id)
    }
)",
                                         "apiKeyExpire",
                                         {"id"}};

// -> list of Cell.
inline constexpr Operation kCells{R"(
    query q {
        cells {
            ...cellFields
        }
    }
)",
                                  "cells"};

// input: UpdateAttributesInput -> boolean.
inline constexpr Operation kUpdateUserAttributes{R"(
    mutation m($input: UpdateAttributesInput!) {
        updateAttributes(input: $input)
    }
)",
                                                 "updateAttributes",
                                                 {"input"}};

// input: ClusterReportInput -> ClusterReport.
inline constexpr Operation kClusterReport{R"(
    mutation m($input: ClusterReportInput!) {
        clusterReport(input: $input) {
            ...clusterReportFields
        }
    }
)",
                                          "clusterReport",
                                          {"input"}};

// projectID: ObjectID, endBefore: time or null -> list of BookInvoiceLineItem.
inline constexpr Operation kBookInvoicePreview{R"(
    query m($projectID: ObjectID!, $endBefore: Time) {
        bookInvoicePreview(projectID: $projectID, endBefore: $endBefore) {
            ...bookInvoiceFields
        }
    }
)",
                                               "bookInvoicePreview",
                                               {"projectID", "endBefore"}};

// projectID: ObjectID, endBefore: time or null -> Invoice. The line-item
// fragment does not apply to an invoice, so the invoice's own fields are
// selected here: the period, the billable amounts, and per cell group the
// credits and per cluster the usage.
inline constexpr Operation kInvoicePreview{R"(
    query m($projectID: ObjectID!, $endBefore: Time) {
        invoicePreview(projectID: $projectID, endBefore: $endBefore) {
            startAt
            endBefore
            billable {
                compute {
                    ...bookAmountFields
                }
                storage {
                    ...bookAmountFields
                }
            }
            balance {
                cellGroup {
                    cellGroupID
                    name
                    tier
                }
                remaining {
                    compute {
                        ...bookAmountFields
                    }
                }
                consumed {
                    compute {
                        ...bookAmountFields
                    }
                }
                expired {
                    compute {
                        ...bookAmountFields
                    }
                }
                purchased {
                    size
                    amount {
                        compute {
                            ...bookAmountFields
                        }
                    }
                }
            }
            usage {
                cellGroup {
                    cellGroupID
                    name
                    tier
                }
                cluster {
                    clusterID
                    name
                }
                usage {
                    compute {
                        ...bookAmountFields
                    }
                    storage {
                        ...bookAmountFields
                    }
                }
            }
        }
    }
)",
                                           "invoicePreview",
                                           {"projectID", "endBefore"}};

// input: SubscriptionUpgradeInput -> Subscription or null.
inline constexpr Operation kSubscriptionUpgrade{R"(
    mutation m($input: SubscriptionUpgradeInput!) {
        subscriptionUpgrade(input: $input) {
            ...subscriptionFields
        }
    }
)",
                                                "subscriptionUpgrade",
                                                {"input"}};

// input: ProjectEditionUpdateInput -> boolean.
inline constexpr Operation kProjectEditionUpdate{R"(
    mutation m($input: ProjectEditionUpdateInput!) {
        projectEditionUpdate(input: $input)
    }
)",
                                                 "projectEditionUpdate",
                                                 {"input"}};

// id: ObjectID -> Cluster with its certificates.
inline constexpr Operation kClusterWithCertificates{R"(
    query q($id: ObjectID!) {
        cluster(id: $id) {
            ...clusterWithCertificateFields
        }
    }
)",
                                                    "cluster",
                                                    {"id"}};

// id: ObjectID, input: MaintenanceWindowsAfterDateParams or null -> the
// shared Cluster, with its maintenance windows, or null.
inline constexpr Operation kClusterGetWithMaintenanceWindows{R"(
    query q($id: ObjectID!, $input: MaintenanceWindowsAfterDateParams) {
        cluster(id: $id) {
            ...clusterFields
            maintenanceWindowsAfterDate(params: $input) {
                ...maintenanceWindowFields
            }
        }
    }
)",
                                                             "cluster",
                                                             {"id", "input"}};

// action: ClusterActionScale -> Cluster.
inline constexpr Operation kClusterScale{R"(
    mutation m($action: ClusterActionScale!){
        clusterScale(action: $action) {
            ...clusterFields
        }
    }
)",
                                         "clusterScale",
                                         {"action"}};

// action: ClusterActionPassword -> Cluster.
inline constexpr Operation kClusterPassword{R"(
    mutation m($action: ClusterActionPassword!){
        clusterPassword(action: $action) {
            ...clusterFields
        }
    }
)",
                                            "clusterPassword",
                                            {"action"}};

// action: ClusterActionMetadata -> Cluster.
inline constexpr Operation kClusterMetadata{R"(
    mutation m($action: ClusterActionMetadata!){
        clusterMetadata(action: $action) {
            ...clusterFields
        }
    }
)",
                                            "clusterMetadata",
                                            {"action"}};

// action: ClusterActionExpiration -> Cluster.
inline constexpr Operation kClusterExpiration{R"(
    mutation m($action: ClusterActionExpiration!){
        clusterExpiration(action: $action) {
            ...clusterFields
        }
    }
)",
                                              "clusterExpiration",
                                              {"action"}};

// action: ClusterActionUpgrade -> Cluster.
inline constexpr Operation kClusterUpgrade{R"(
    mutation m($action: ClusterActionUpgrade!){
        clusterUpgrade(action: $action) {
            ...clusterFields
        }
    }
)",
                                           "clusterUpgrade",
                                           {"action"}};

// action: ClusterActionFirewall -> Cluster.
inline constexpr Operation kClusterFirewall{R"(
    mutation m($action: ClusterActionFirewall!){
        clusterFirewall(action: $action) {
            ...clusterFields
        }
    }
)",
                                            "clusterFirewall",
                                            {"action"}};

// action: ClusterActionConvert -> Cluster.
inline constexpr Operation kClusterConvert{R"(
    mutation m($action: ClusterActionConvert!){
        clusterConvert(action: $action) {
            ...clusterFields
        }
    }
)",
                                           "clusterConvert",
                                           {"action"}};

// action: ClusterActionAddCert -> boolean.
inline constexpr Operation kClusterAddCertificate{R"(
    mutation m($action: ClusterActionAddCert!){
        clusterAddCertificate(action: $action)
    }
)",
                                                  "clusterAddCertificate",
                                                  {"action"}};

// action: ClusterActionDeleteCert -> boolean.
inline constexpr Operation kClusterDeleteCertificate{R"(
    mutation m($action: ClusterActionDeleteCert!){
        clusterDeleteCertificate(action: $action)
    }
)",
                                                     "clusterDeleteCertificate",
                                                     {"action"}};

// state: InvitationState or null -> list of UserInvitation.
inline constexpr Operation kInvitations{R"(
    query q($state: InvitationState) {
        invitations(state: $state) {
            ...userInvitationFields
        }
    }
)",
                                        "invitations",
                                        {"state"}};

// action: InvitationActionCreate -> Invitation.
inline constexpr Operation kInvitationCreate{R"(
    mutation m($action: InvitationActionCreate!) {
        invitationCreate(action: $action) {
            ...invitationFields
        }
    }
)",
                                             "invitationCreate",
                                             {"action"}};

// id: ObjectID -> boolean.
inline constexpr Operation kInvitationAccept{R"(
    mutation m($id: ObjectID!) {
        invitationAccept(invitationID: $id)
    }
)",
                                             "invitationAccept",
                                             {"id"}};

// id: ObjectID -> boolean.
inline constexpr Operation kInvitationRefuse{R"(
    mutation m($id: ObjectID!) {
        invitationRefuse(invitationID: $id)
    }
)",
                                             "invitationRefuse",
                                             {"id"}};

// id: ObjectID -> boolean.
inline constexpr Operation kInvitationRevoke{R"(
    mutation m($id: ObjectID!) {
        invitationRevoke(invitationID: $id)
    }
)",
                                             "invitationRevoke",
                                             {"id"}};

// id: ObjectID -> Organization.
inline constexpr Operation kOrganization{R"(
    query q($id: ObjectID!) {
        organization(id: $id) {
            ...organizationFields
        }
    }
)",
                                         "organization",
                                         {"id"}};

// -> list of FeatureFlag.
inline constexpr Operation kFeatureFlags{R"(
    query {
        featureFlags {
            flag
            public
        }
    }
)",
                                         "featureFlags"};

// id: ObjectID -> Organization with its billing accounts and their
// payment instruments.
inline constexpr Operation kOrganizationWithBilling{R"(
    query q($id: ObjectID!) {
        organization(id: $id) {
            ...organizationBillingFields
        }
    }
)",
                                                    "organization",
                                                    {"id"}};

// action: OrganizationActionCreate or null (the caller's default
// organization) -> Organization.
inline constexpr Operation kOrganizationCreate{R"(
    mutation m($action: OrganizationActionCreate) {
        organizationCreate(action: $action) {
            ...organizationFields
        }
    }
)",
                                               "organizationCreate",
                                               {"action"}};

// action: OrganizationActionRemoveUser -> boolean.
inline constexpr Operation kOrganizationRemoveUser{R"(
    mutation m($action: OrganizationActionRemoveUser!) {
        organizationRemoveUser(action: $action)
    }
)",
                                                   "organizationRemoveUser",
                                                   {"action"}};

// input: OrganizationDetailsUpdateInput -> boolean.
inline constexpr Operation kOrganizationDetailsUpdate{R"(
    mutation m($input: OrganizationDetailsUpdateInput!) {
        organizationDetailsUpdate(input:$input)
    }
)",
                                                      "organizationDetailsUpdate",
                                                      {"input"}};

// action: OrganizationActionCreateBillingAccount -> the shared BillingAccount.
inline constexpr Operation kOrganizationCreateBillingAccount{R"(
    mutation m($action: OrganizationActionCreateBillingAccount!) {
        organizationCreateBillingAccount(action: $action) {
            ...billingAccountFields
        }
    }
)",
                                                             "organizationCreateBillingAccount",
                                                             {"action"}};

// action: OrganizationActionCreateBillingAccount -> the shared BillingAccount.
inline constexpr Operation kOrganizationCreateBillingAccountOnly{
    R"(
    mutation m($action: OrganizationActionCreateBillingAccount!) {
        organizationCreateBillingAccountOnly(action: $action) {
            ...billingAccountFields
        }
    }
)",
    "organizationCreateBillingAccountOnly",
    {"action"}};

// action: OrganizationActionDeleteInstrument -> boolean.
inline constexpr Operation kOrganizationDeleteInstrument{R"(
    mutation m($action: OrganizationActionDeleteInstrument!) {
        organizationDeleteInstrument(action: $action)
    }
)",
                                                         "organizationDeleteInstrument",
                                                         {"action"}};

// action: OrganizationActionSetDefaultInstrument -> boolean.
inline constexpr Operation kOrganizationSetDefaultInstrument{R"(
    mutation m($action: OrganizationActionSetDefaultInstrument!) {
        organizationSetDefaultInstrument(action: $action)
    }
)",
                                                             "organizationSetDefaultInstrument",
                                                             {"action"}};

// organizationID: ObjectID, flag: FeatureFlagID -> boolean.
inline constexpr Operation kFeatureFlagEnable{R"(
    mutation m($organizationID: ObjectID!, $flag: FeatureFlagID!) {
        featureFlagEnable(organizationID: $organizationID, flag: $flag)
    }
)",
                                              "featureFlagEnable",
                                              {"organizationID", "flag"}};

// organizationID: ObjectID, flag: FeatureFlagID -> boolean.
inline constexpr Operation kFeatureFlagDisable{R"(
    mutation m($organizationID: ObjectID!, $flag: FeatureFlagID!) {
        featureFlagDisable(organizationID: $organizationID, flag: $flag)
    }
)",
                                               "featureFlagDisable",
                                               {"organizationID", "flag"}};

// -> list of Subscription. A bare selection set: the short form of a query.
inline constexpr Operation kSubscriptions{R"(
    {
        subscriptions {
            ...subscriptionFields
        }
    }
)",
                                          "subscriptions"};

// id: ObjectID -> Subscription.
inline constexpr Operation kSubscription{R"(
    query q($id: ObjectID!) {
        subscription(id: $id) {
            ...subscriptionFields
        }
    }
)",
                                         "subscription",
                                         {"id"}};

// -> Version.
inline constexpr Operation kDevVersion{R"(
    query {
        devVersion {
            ...versionFields
        }
    }
)",
                                       "devVersion"};

// Every operation above, named as in operations.h.
inline constexpr std::array<NamedOperation, 42> kOtherOperations{{
    {"apiKeyCreate", &kAPIKeyCreate},
    {"apiKeys", &kAPIKeys},
    {"apiKey", &kAPIKey},
    {"apiKeyExpire", &kAPIKeyExpire},
    {"cells", &kCells},
    {"updateAttributes", &kUpdateUserAttributes},
    {"clusterReport", &kClusterReport},
    {"bookInvoicePreview", &kBookInvoicePreview},
    {"invoicePreview", &kInvoicePreview},
    {"subscriptionUpgrade", &kSubscriptionUpgrade},
    {"projectEditionUpdate", &kProjectEditionUpdate},
    {"clusterWithCertificates", &kClusterWithCertificates},
    {"clusterGetWithMaintenanceWindows", &kClusterGetWithMaintenanceWindows},
    {"clusterScale", &kClusterScale},
    {"clusterPassword", &kClusterPassword},
    {"clusterMetadata", &kClusterMetadata},
    {"clusterExpiration", &kClusterExpiration},
    {"clusterUpgrade", &kClusterUpgrade},
    {"clusterFirewall", &kClusterFirewall},
    {"clusterConvert", &kClusterConvert},
    {"clusterAddCertificate", &kClusterAddCertificate},
    {"clusterDeleteCertificate", &kClusterDeleteCertificate},
    {"invitations", &kInvitations},
    {"invitationCreate", &kInvitationCreate},
    {"invitationAccept", &kInvitationAccept},
    {"invitationRefuse", &kInvitationRefuse},
    {"invitationRevoke", &kInvitationRevoke},
    {"organization", &kOrganization},
    {"featureFlags", &kFeatureFlags},
    {"organizationWithBilling", &kOrganizationWithBilling},
    {"organizationCreate", &kOrganizationCreate},
    {"organizationRemoveUser", &kOrganizationRemoveUser},
    {"organizationDetailsUpdate", &kOrganizationDetailsUpdate},
    {"organizationCreateBillingAccount", &kOrganizationCreateBillingAccount},
    {"organizationCreateBillingAccountOnly", &kOrganizationCreateBillingAccountOnly},
    {"organizationDeleteInstrument", &kOrganizationDeleteInstrument},
    {"organizationSetDefaultInstrument", &kOrganizationSetDefaultInstrument},
    {"featureFlagEnable", &kFeatureFlagEnable},
    {"featureFlagDisable", &kFeatureFlagDisable},
    {"subscriptions", &kSubscriptions},
    {"subscription", &kSubscription},
    {"devVersion", &kDevVersion},
}};

}  // namespace calmora::graph::publicclient
