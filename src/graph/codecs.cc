// The codecs of the graph unit's models, compiled here once (see base/json/codec.h);
// those of actions, inputs and books are in codecs_actions.cc.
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

CALMORA_JSON_RECORD(calmora::graph::CellGroup)
CALMORA_JSON_RECORD(calmora::graph::Cell)
CALMORA_JSON_RECORD(calmora::graph::Group)
CALMORA_JSON_RECORD(calmora::graph::Organization)
CALMORA_JSON_RECORD(calmora::graph::Project)
CALMORA_JSON_RECORD(calmora::graph::User)
CALMORA_JSON_RECORD(calmora::graph::Invitation)
CALMORA_JSON_RECORD(calmora::graph::Cluster)
CALMORA_JSON_RECORD(calmora::graph::APIKey)
CALMORA_JSON_RECORD(calmora::graph::FeatureFlag)
CALMORA_JSON_RECORD(calmora::graph::UserInvitation)
CALMORA_JSON_RECORD(calmora::graph::Version)
CALMORA_JSON_RECORD(calmora::graph::SubscriptionQuota)
CALMORA_JSON_RECORD(calmora::graph::Subscription)
CALMORA_JSON_RECORD(calmora::graph::Job)
CALMORA_JSON_RECORD(calmora::graph::Certificate)
CALMORA_JSON_RECORD(calmora::graph::ClusterReport)
CALMORA_JSON_RECORD(calmora::graph::ClusterSingletune)
CALMORA_JSON_RECORD(calmora::graph::MaintenanceWindow)
CALMORA_JSON_RECORD(calmora::graph::Storage)
CALMORA_JSON_RECORD(calmora::graph::ClusterEndpoints)
CALMORA_JSON_RECORD(calmora::graph::ClusterAccount)
CALMORA_JSON_RECORD(calmora::graph::OperatorSpec)
CALMORA_JSON_RECORD(calmora::graph::revops::Instrument)
CALMORA_JSON_RECORD(calmora::graph::BillingAccount)
CALMORA_JSON_RECORD(calmora::graph::ProjectSetting)
CALMORA_JSON_RECORD(calmora::graph::UsageLedgerEntry)
CALMORA_JSON_RECORD(calmora::graph::KelvoClusterSpec)
CALMORA_JSON_RECORD(calmora::graph::KelvoClusterStatus)
CALMORA_JSON_RECORD(calmora::graph::ClusterInfo)
