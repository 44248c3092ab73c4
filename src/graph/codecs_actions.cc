// The codecs of the graph unit's actions and their inputs, compiled here once
// and apart from the rest (see base/json/codec.h).
#include "graph/account.h"
#include "graph/billing_account.h"
#include "graph/book.h"
#include "graph/cluster_actions.h"
#include "graph/cluster_info.h"
#include "graph/cluster_parts.h"
#include "graph/job.h"
#include "graph/models.h"
#include "graph/organization_actions.h"
#include "graph/project_parts.h"
#include "graph/revops.h"
#include "graph/server/public/cluster_action_create.h"
#include "graph/server/public/cluster_actions.h"
#include "graph/server/public/cluster_info.h"
#include "graph/server/public/organization_actions.h"
#include "graph/server/public/project_actions.h"
#include "graph/server/public/subscription_actions.h"
#include "graph/server/public/user_actions.h"
#include "graph/subscription.h"
#include "graph/version.h"

// Gives one macro line to each record that the actions of the graph unit take as input or pass
// along, from pausing a cluster to changing an organization's billing. The records come from three
// namespaces: the public API's own, revops, and calmora::graph itself. The lines stand outside any
// namespace, so each type is named in full, and the qualifier matters. For example,
// publicapi::ClusterInfo here is a different type from calmora::graph::ClusterInfo, which
// codecs_project_parts.cc lists. A record that is added needs the header that defines it among the
// includes above.
CALMORA_JSON_RECORD(calmora::graph::server::publicapi::ClusterActionScale)
CALMORA_JSON_RECORD(calmora::graph::server::publicapi::ProjectEditionUpdateInput)
CALMORA_JSON_RECORD(calmora::graph::server::publicapi::UpdateAttributesInput)
CALMORA_JSON_RECORD(calmora::graph::server::publicapi::SubscriptionUpgradeInput)
CALMORA_JSON_RECORD(calmora::graph::server::publicapi::OpenPortsInfo)
CALMORA_JSON_RECORD(calmora::graph::server::publicapi::ClusterInfo)
CALMORA_JSON_RECORD(calmora::graph::server::publicapi::OrganizationActionCreate)
CALMORA_JSON_RECORD(calmora::graph::server::publicapi::OrganizationActionCreateBillingAccount)
CALMORA_JSON_RECORD(calmora::graph::server::publicapi::OrganizationActionDeleteInstrument)
CALMORA_JSON_RECORD(calmora::graph::server::publicapi::OrganizationActionSetDefaultInstrument)
CALMORA_JSON_RECORD(calmora::graph::server::publicapi::ClusterActionCreate)
CALMORA_JSON_RECORD(calmora::graph::revops::CreditCardExpDate)
CALMORA_JSON_RECORD(calmora::graph::ClusterActionTerminate)
CALMORA_JSON_RECORD(calmora::graph::ClusterPauseInput)
CALMORA_JSON_RECORD(calmora::graph::ClusterResumeInput)
CALMORA_JSON_RECORD(calmora::graph::ClusterActionPassword)
CALMORA_JSON_RECORD(calmora::graph::ClusterActionMetadata)
CALMORA_JSON_RECORD(calmora::graph::ClusterActionExpiration)
CALMORA_JSON_RECORD(calmora::graph::ClusterActionFirewall)
CALMORA_JSON_RECORD(calmora::graph::ClusterActionDeleteCert)
CALMORA_JSON_RECORD(calmora::graph::ClusterReportInput)
CALMORA_JSON_RECORD(calmora::graph::MaintenanceWindowsAfterDateParams)
CALMORA_JSON_RECORD(calmora::graph::OrganizationDetailsUpdateInput)
CALMORA_JSON_RECORD(calmora::graph::OrganizationActionRemoveUser)
