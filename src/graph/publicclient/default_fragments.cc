// The default fragment set: the fields the public API client selects for
// each object type when no custom set is installed.
#include "graph/publicclient/fragments.h"

namespace calmora::graph::publicclient {

namespace {

// One row of the table below. Both members are plain pointers to string literals, which live as
// long as the program, so the constexpr table is built at compile time and allocates nothing. The
// text is copied only when Register strips and stores it.
struct Fragment {
  // The key under which Register stores the text, and the word a spread uses after its three dots.
  // The text has to contain "fragment " followed by this name, or Register aborts the program on
  // first use of the set. A name must not be the beginning of another one, because definitions and
  // spreads are found as substrings: "fragment ab" would count as a definition of "a".
  const char* name;
  // The definition as written in the source, indentation included. The raw strings open with a
  // line break, hold the definition at 8 blanks and its fields at 12, and end in a line of blanks.
  // StripIndent removes the shared 8, leaving fields at 4, and empties the last line. The stored
  // text thus begins and ends with a line break, which keeps definitions apart when several are
  // put in front of a document.
  const char* text;
};

// Registered in this order. billingAccountFields comes twice: the first
// text, with the instruments, is built into organizationBillingFields; the
// second, without them, is what a document spreading billingAccountFields
// directly receives.
constexpr Fragment kDefaultFragments[] = {
    {"clusterFields", R"(
        fragment clusterFields on Cluster {
            clusterID
            ownerID
            name
            profile
            createdAt
            expiresAt
            terminatedAt
            firstJWTUserSyncAt
            kind
            attributes
            cell {
                ...cellFields
            }
            info {
                ...clusterInfoFields
            }
            reports {
                ...clusterReportFields
            }
            version {
                ...versionFields
            }
        }
    )"},
    {"clusterWithCertificateFields", R"(
        fragment clusterWithCertificateFields on Cluster {
            clusterID
            name
            profile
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
            certificates {
                ...certificateFields
            }
        }
    )"},
    {"subscriptionFields", R"(
        fragment subscriptionFields on AccountSubscription {
            subscriptionID
            plan
            createdAt
            expiredAt
            quotas {
                kind
                value
                usage
            }
        }
    )"},
    {"projectFields", R"(
        fragment projectFields on Project {
            projectID
            orgID
            name
            edition
            clusters {
                ...clusterFields
            }
            subscriptions {
                ...subscriptionFields
            }
        }
    )"},
    {"organizationFields", R"(
        fragment organizationFields on Organization {
            name
            contactEmail
            orgID
            members {
                ...userFields
            }
            projects {
                ...projectFields
            }
            invitations {
                ...invitationFields
            }
            cells {
                ...cellFields
            }
            featureFlags
            subscriptions {
                plan
            }
        }
    )"},
    {"instrumentFields", R"(
        fragment instrumentFields on Instrument {
            id
            method
            isPrimary
            holderName
            status
            lastFour
            cardExpDate {
                month
                year
            }
        }
    )"},
    {"billingAccountFields", R"(
        fragment billingAccountFields on BillingAccount {
            billingAccountID
            revopsAccountID
            orgID
            createdAt
            instruments {
                ...instrumentFields
            }
        }
    )"},
    {"organizationBillingFields", R"(
        fragment organizationBillingFields on Organization {
            name
            contactEmail
            orgID
            billingAccounts {
                ...billingAccountFields
            }
        }
    )"},
    {"userInvitationFields", R"(
        fragment userInvitationFields on UserInvitation {
            invitationID
            state
            organizationName
            organizationID
            createdAt
            actedAt
        }
    )"},
    {"invitationFields", R"(
        fragment invitationFields on Invitation {
            invitationID
            state
            user {
                userID
                email
                firstName
                lastName
            }
        }
    )"},
    {"billingAccountFields", R"(
        fragment billingAccountFields on BillingAccount {
            billingAccountID
            revopsAccountID
            orgID
            createdAt
        }
    )"},
    {"userFields", R"(
        fragment userFields on User {
            userID
            email
            firstName
            lastName
        }
    )"},
    {"clusterInfoFields", R"(
        fragment clusterInfoFields on ClusterInfo {
            state
            studioURL
            masterEndpoint
            appEndpoint
            redundancyLevel
            firewallRanges
            units
            milliUnits
            openPorts {
                mysqlDDL
                mysqlDML
                websocket
            }
        }
    )"},
    {"cellFields", R"(
        fragment cellFields on Cell {
            cellID
            name
            region
            provider
            createdAt
            bottomlessEnabled
        }
    )"},
    {"certificateFields", R"(
        fragment certificateFields on Certificate {
            path
            certificate
            name
            state
            errorMessage
        }
    )"},
    {"maintenanceWindowFields", R"(
        fragment maintenanceWindowFields on MaintenanceWindow {
            maintenanceWindowID
            clusterID
            scheduledTime
            duration
            createdAt
            deletedAt
            manual
        }
    )"},
    {"versionFields", R"(
        fragment versionFields on Version {
            releaseID
            semVer
            hash
            channel
        }
    )"},
    {"clusterReportFields", R"(
        fragment clusterReportFields on ClusterReport {
            clusterID
            reportID
        }
    )"},
    {"bookAmountFields", R"(
        fragment bookAmountFields on BookAmount {
            delta
            metric
        }
    )"},
    {"bookInvoiceFields", R"(
        fragment bookInvoiceFields on BookInvoiceLineItem {
            usageActual {
                ...bookAmountFields
            }
            usageBillable {
                ...bookAmountFields
            }
            creditRemaining {
                ...bookAmountFields
            }
            creditConsumed {
                ...bookAmountFields
            }
        }
    )"},
    {"apiKeyFields", R"(
        fragment apiKeyFields on APIKey {
            apiKeyID
            name
            createdAt
            expiredAt
            userID
        }
    )"},
};

}  // namespace

// The set is a function-local static, so every caller shares one instance and concurrent first
// calls wait until a single thread has filled it. It is handed out as const: a caller that needs
// other fragments fills its own expander from NewFragmentExpander().
const FragmentExpander& DefaultFragmentExpander() {
  // Built on first use: commands that never talk to the service never pay
  // for it.
  static const FragmentExpander expander = [] {
    // Filled through a local object because Register() changes the set, while the static it
    // initializes is const.
    FragmentExpander e = NewFragmentExpander();
    // Each Register refreshes all stored texts, so an entry may spread one further down:
    // projectFields gets clusterFields at once and cellFields when that entry is reached. The
    // order also keeps definitions single. organizationFields spreads cellFields itself and
    // reaches it again through projectFields; as cellFields is registered after both, it goes once
    // in front of the finished text. Registered ahead of clusterFields, it would already be inside
    // projectFields, and organizationFields would receive it twice. Keep a fragment that is
    // reached by several paths below the entries that lead to it.
    for (const Fragment& f : kDefaultFragments) e.Register(f.name, f.text);
    return e;
  }();
  return expander;
}

}  // namespace calmora::graph::publicclient
