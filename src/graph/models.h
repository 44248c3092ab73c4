// The shared records of the service's data model that refer to one another:
// regions (Cell) and their groups, organizations and the Group they are
// built on, projects, users, invitations and clusters. Optional members that
// hold records are boxed, which lets the records refer to each other and
// keeps a record small while those members are absent, as they mostly are.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "base/box.h"
#include "base/json/codec.h"
#include "base/timestamp.h"
#include "graph/book.h"
#include "graph/cluster_info.h"
#include "graph/cluster_parts.h"
#include "graph/enums/cellscalestate.h"
#include "graph/enums/cloudserviceprovider.h"
#include "graph/enums/clusterkind.h"
#include "graph/enums/clusterprofile.h"
#include "graph/enums/edition.h"
#include "graph/enums/entitytype.h"
#include "graph/enums/invitationstate.h"
#include "graph/enums/subscriptionplan.h"
#include "graph/job.h"
#include "graph/pause_status.h"
#include "graph/project_parts.h"
#include "graph/subscription.h"
#include "graph/text_enums.h"
#include "graph/version.h"
#include "util/mapstringstring.h"
#include "util/objectid.h"

namespace calmora::graph {

// Several records list others whose definitions come later: CellGroup lists Cells, Organization
// lists Invitations and Projects, Project lists Clusters, User lists Invitations. std::vector
// accepts an incomplete element type as long as the type is complete before a member of the vector
// is used, which holds once this header has been read to its end. A plain
// std::optional<graph::Cell> inside CellGroup would not compile.
struct Cell;
struct Cluster;
struct Invitation;
struct Organization;
struct Project;
struct User;

// A group of cells that share pricing.
struct CellGroup {
  util::ObjectID CellGroupID;
  std::optional<util::ObjectID> ParentCellGroupID;
  std::string Name;
  std::string Description;
  Timestamp CreatedAt;
  std::optional<Timestamp> DeletedAt;
  // The first entry therefore repeats ParentCellGroupID. Nothing in the record keeps the two in
  // step, so code that moves a group to another parent has to set both.
  util::ObjectIDArray Path;           // the parent, grandparent and so on, in that order
  // For this and the next three numbers, absent and zero differ: a Factor of 0.0 is a value, an
  // empty optional is none. Test before dereferencing, since reading an empty std::optional with *
  // is undefined.
  std::optional<double> Factor;       // usage pricing adjustment
  std::optional<std::int64_t> Tier;   // pricing tier 1..4 of a leaf group
  std::optional<double> ComputeCost;  // US dollars per compute credit
  std::optional<double> StorageCost;  // US dollars per gigabyte-month
  // An absent list and an empty one are separate states: the first says nothing about the group's
  // cells, the second says that there are none. The optional lists in the records below can make
  // the same distinction, so check for presence before looping.
  std::optional<std::vector<graph::Cell>> Cells;

  // Pairs each JSON name with the field it belongs to. The initializer of a static member sees
  // only what the class has declared so far, so this table has to stay below the fields it names.
  // A new field needs its own entry here, as the codec learns of it through the table.
  static constexpr auto kMembers = std::make_tuple(
      json::Member("cellGroupID", &CellGroup::CellGroupID),
      json::Member("parentCellGroupID", &CellGroup::ParentCellGroupID),
      json::Member("name", &CellGroup::Name), json::Member("description", &CellGroup::Description),
      json::Member("createdAt", &CellGroup::CreatedAt),
      json::Member("deletedAt", &CellGroup::DeletedAt), json::Member("path", &CellGroup::Path),
      json::Member("factor", &CellGroup::Factor), json::Member("tier", &CellGroup::Tier),
      json::Member("computeCost", &CellGroup::ComputeCost),
      json::Member("storageCost", &CellGroup::StorageCost),
      json::Member("cells", &CellGroup::Cells));
};

// A region in which clusters run.
struct Cell {
  util::ObjectID CellID;
  util::ObjectID ReleaseID;
  std::string Context;
  std::string Name;
  std::string StorageClass;
  // The numbers and flags in these records carry initializers because a default-initialized struct
  // would otherwise leave them indeterminate; strings and optionals start out empty by themselves.
  // This price is a whole number of cents, unlike the costs in CellGroup, which are fractional
  // dollars: 2.50 dollars is 250 here and 2.5 there.
  std::int64_t UnitPriceCents = 0;
  cloudserviceprovider::CloudServiceProvider Provider;
  std::string Region;
  std::string Shortname;
  std::optional<util::ObjectID> StorageID;  // default storage of the cell's clusters
  bool BottomlessEnabled = false;           // supports clusters with remote storage
  CellDeployState DeployState;
  cellscalestate::CellScaleState ScaleState;
  Timestamp CreatedAt;
  std::optional<Timestamp> DeletedAt;
  std::string DefaultOperatorImage;
  std::optional<std::vector<std::string>> DefaultOperatorArgs;
  std::string ClusterReportStorageURI;
  std::string ClusterReportImage;
  std::string SingletuneStorageURI;
  std::optional<util::ObjectID> KibanaCellID;
  std::optional<std::vector<std::string>> EgressIPs;
  std::string BackupStorageURI;
  std::string BackupSchedule;             // crontab schedule of full backups
  std::string IncrementalBackupSchedule;  // crontab schedule of incremental backups
  bool AggAntiAffinityRequired = false;
  std::optional<std::vector<std::string>> MaintenanceRecurrence;
  // A plain number, so a duration that was not given reads as 0, the same as one given as 0.
  // Cluster::MaintenanceDuration is optional and can tell the two apart.
  std::int64_t MaintenanceDuration = 0;
  std::string MaintenanceTimezone;
  std::string LocalVolumeStorageClass;
  // The ID is a field of its own and can be read when the CellGroup box below is empty. Code that
  // replaces one should replace the other, since the struct does not compare them.
  util::ObjectID CellGroupID;
  // The type is written graph::CellGroup because the member has the same name. An unqualified
  // CellGroup would change its meaning within the class once the member is declared, which C++
  // does not allow. The same goes for members such as Organization, User, Storage, PauseStatus and
  // Version further down.
  Box<graph::CellGroup> CellGroup;
  std::string BookImage;

  // The JSON names are literals of their own, so renaming a C++ field leaves the JSON as it was,
  // and changing a literal changes the JSON without any compile error. Here each name is the
  // field's with a lower-case first letter, as in CellID and "cellID".
  static constexpr auto kMembers = std::make_tuple(
      json::Member("cellID", &Cell::CellID), json::Member("releaseID", &Cell::ReleaseID),
      json::Member("context", &Cell::Context), json::Member("name", &Cell::Name),
      json::Member("storageClass", &Cell::StorageClass),
      json::Member("unitPriceCents", &Cell::UnitPriceCents),
      json::Member("provider", &Cell::Provider), json::Member("region", &Cell::Region),
      json::Member("shortname", &Cell::Shortname), json::Member("storageID", &Cell::StorageID),
      json::Member("bottomlessEnabled", &Cell::BottomlessEnabled),
      json::Member("deployState", &Cell::DeployState),
      json::Member("scaleState", &Cell::ScaleState), json::Member("createdAt", &Cell::CreatedAt),
      json::Member("deletedAt", &Cell::DeletedAt),
      json::Member("defaultOperatorImage", &Cell::DefaultOperatorImage),
      json::Member("defaultOperatorArgs", &Cell::DefaultOperatorArgs),
      json::Member("clusterReportStorageURI", &Cell::ClusterReportStorageURI),
      json::Member("clusterReportImage", &Cell::ClusterReportImage),
      json::Member("singletuneStorageURI", &Cell::SingletuneStorageURI),
      json::Member("kibanaCellID", &Cell::KibanaCellID),
      json::Member("egressIPs", &Cell::EgressIPs),
      json::Member("backupStorageURI", &Cell::BackupStorageURI),
      json::Member("backupSchedule", &Cell::BackupSchedule),
      json::Member("incrementalBackupSchedule", &Cell::IncrementalBackupSchedule),
      json::Member("aggAntiAffinityRequired", &Cell::AggAntiAffinityRequired),
      json::Member("maintenanceRecurrence", &Cell::MaintenanceRecurrence),
      json::Member("maintenanceDuration", &Cell::MaintenanceDuration),
      json::Member("maintenanceTimezone", &Cell::MaintenanceTimezone),
      json::Member("localVolumeStorageClass", &Cell::LocalVolumeStorageClass),
      json::Member("cellGroupID", &Cell::CellGroupID), json::Member("cellGroup", &Cell::CellGroup),
      json::Member("bookImage", &Cell::BookImage));
};

// The base of organizations in the service's data model. The public API
// serves none of its identifiers.
struct Group {
  util::ObjectID GroupID;
  entitytype::EntityType Type;
  // Absent for a group that has no parent, so the top of a hierarchy needs no special ID.
  std::optional<util::ObjectID> ParentID;
  std::string Name;
  Timestamp CreatedAt;

  static constexpr auto kMembers = std::make_tuple(
      json::Member("groupID", &Group::GroupID), json::Member("type", &Group::Type),
      json::Member("parentID", &Group::ParentID), json::Member("name", &Group::Name),
      json::Member("createdAt", &Group::CreatedAt));
};

// An organization has no ID, name or creation time of its own: these are the GroupID, Name and
// CreatedAt it inherits. Its own fields are the contact address and the lists of what belongs to
// it, which may each be absent.
struct Organization : Group {
  std::optional<std::vector<graph::Cell>> Cells;
  std::string ContactEmail;
  std::optional<std::vector<graph::Invitation>> Invitations;
  std::optional<std::vector<graph::Project>> Projects;
  std::optional<std::vector<graph::Subscription>> Subscriptions;
  std::optional<std::vector<FeatureFlagID>> FeatureFlags;

  // This table hides the inherited Group::kMembers, so Embed<Group>() is what brings in groupID,
  // type, parentID, name and createdAt; without it an organization would lose them in JSON. Note
  // the capital in "Invitations": User has a list under "invitations", so the two keys are not
  // interchangeable text.
  static constexpr auto kMembers =
      std::make_tuple(json::Embed<Group>(), json::Member("cells", &Organization::Cells),
                      json::Member("contactEmail", &Organization::ContactEmail),
                      json::Member("Invitations", &Organization::Invitations),
                      json::Member("projects", &Organization::Projects),
                      json::Member("subscriptions", &Organization::Subscriptions),
                      json::Member("featureFlags", &Organization::FeatureFlags));
};

// Stands between an organization and its clusters and can refer to both: upwards by OrgID and the
// Organization box, downwards by the Clusters list. Usage and Settings hold the types from
// project_parts.h.
struct Project {
  util::ObjectID ProjectID;
  util::ObjectID OrgID;
  std::string Name;
  Timestamp CreatedAt;
  std::optional<std::string> GrafanaOrg;
  edition::Enum Edition;
  // Organization can list Projects in turn, so the records may nest in a circle. Code that walks
  // them should follow only what is present and stop at an empty box or absent list.
  Box<graph::Organization> Organization;
  std::optional<std::vector<graph::Cluster>> Clusters;
  std::optional<std::vector<graph::Subscription>> Subscriptions;
  std::optional<std::vector<UsageLedgerEntry>> Usage;
  std::optional<std::vector<graph::BookAccount>> BookAccounts;
  std::optional<std::vector<graph::BookEntry>> BookEntries;
  std::optional<std::vector<ProjectSetting>> Settings;

  static constexpr auto kMembers = std::make_tuple(
      json::Member("projectID", &Project::ProjectID), json::Member("orgID", &Project::OrgID),
      json::Member("name", &Project::Name), json::Member("createdAt", &Project::CreatedAt),
      json::Member("grafanaOrg", &Project::GrafanaOrg), json::Member("edition", &Project::Edition),
      json::Member("organization", &Project::Organization),
      json::Member("clusters", &Project::Clusters),
      json::Member("subscriptions", &Project::Subscriptions),
      json::Member("usage", &Project::Usage), json::Member("bookAccounts", &Project::BookAccounts),
      json::Member("bookEntries", &Project::BookEntries),
      json::Member("settings", &Project::Settings));
};

// A member of an organization.
struct User {
  util::ObjectID UserID;
  std::string Email;
  bool EmailVerified = false;
  bool Enabled = false;
  std::string FirstName;
  std::string LastName;
  util::MapStringString Attributes;
  Timestamp CreatedAt;
  // Organization is complete by now, while Invitation is only declared, so the next list relies on
  // the vector rule explained at the top of the namespace.
  std::optional<std::vector<graph::Organization>> Organizations;
  std::optional<std::vector<graph::Invitation>> Invitations;

  static constexpr auto kMembers = std::make_tuple(
      json::Member("userID", &User::UserID), json::Member("email", &User::Email),
      json::Member("emailVerified", &User::EmailVerified), json::Member("enabled", &User::Enabled),
      json::Member("firstName", &User::FirstName), json::Member("lastName", &User::LastName),
      json::Member("attributes", &User::Attributes), json::Member("createdAt", &User::CreatedAt),
      json::Member("organizations", &User::Organizations),
      json::Member("invitations", &User::Invitations));
};

// An invitation of a user into an organization.
struct Invitation {
  util::ObjectID InvitationID;
  util::ObjectID OrgID;
  util::ObjectID UserID;
  invitationstate::InvitationState State;
  Timestamp CreatedAt;
  // The creator and the time of the action may be missing, whereas InvitationID, OrgID and UserID
  // have no absent state. Check these two before use.
  std::optional<util::ObjectID> CreatedBy;
  std::optional<Timestamp> ActedAt;
  Box<graph::Organization> Organization;
  Box<graph::User> User;

  static constexpr auto kMembers = std::make_tuple(
      json::Member("invitationID", &Invitation::InvitationID),
      json::Member("orgID", &Invitation::OrgID), json::Member("userID", &Invitation::UserID),
      json::Member("state", &Invitation::State), json::Member("createdAt", &Invitation::CreatedAt),
      json::Member("createdBy", &Invitation::CreatedBy),
      json::Member("actedAt", &Invitation::ActedAt),
      json::Member("organization", &Invitation::Organization),
      json::Member("user", &Invitation::User));
};

// A database cluster as the service's data model holds it. The client's own
// record (publicclient::Cluster) builds on this one.
struct Cluster {
  util::ObjectID ClusterID;
  util::ObjectID ReleaseID;
  util::ObjectID CellID;
  std::string OwnerEmail;
  util::ObjectID OwnerID;
  // Optional, unlike OwnerID: a cluster can be described without naming its creator, so do not
  // assume that the two are the same user.
  std::optional<util::ObjectID> CreatorID;
  std::string Name;
  clusterprofile::ClusterProfile Profile;
  subscriptionplan::Enum Plan;
  bool Private = false;
  bool EndpointReady = false;
  clusterkind::Enum Kind;
  std::optional<util::ObjectID> StorageID;
  Box<graph::Storage> Storage;
  // Has the type that the free function IsActive() in pause_status.h takes, so pass it whole: that
  // function treats an absent status as active, while status->IsActive() needs a value to be
  // there.
  std::optional<graph::PauseStatus> PauseStatus;
  // Setting PauseStatus does not touch this time; code that changes the status has to store the
  // time as well.
  std::optional<Timestamp> PauseStatusChangedAt;
  Timestamp CreatedAt;
  // Optional times leave "has not happened" distinct from any real moment. CreatedAt has no such
  // state.
  std::optional<Timestamp> AvailableAt;
  std::optional<Timestamp> FirstJWTUserSyncAt;
  std::optional<Timestamp> ExpiresAt;
  std::optional<Timestamp> TerminatedAt;
  // Job comes from job.h, which this header includes, yet a Job also refers to a Cluster. Code
  // that reads through job.Cluster therefore includes this header too, as job_test.cc does.
  std::optional<std::vector<Job>> Jobs;
  // CellID above identifies the region even when this box is empty. For the project there is no
  // such ID in the record: without the Project box, the cluster does not say which project it
  // belongs to.
  Box<graph::Cell> Cell;
  Box<graph::Project> Project;
  Box<graph::ClusterInfo> Info;
  std::int64_t JobUnits = 0;
  std::optional<std::vector<ClusterReport>> Reports;
  std::optional<std::vector<ClusterSingletune>> SingletuneReports;
  Box<ClusterEndpoints> Endpoints;
  std::optional<std::vector<Certificate>> Certificates;
  std::optional<std::vector<ClusterAccount>> Accounts;
  // The flag and the box after it are independent fields, so a true flag is no proof that the
  // window's record is present. Test the box itself before reading it.
  bool InMaintenanceWindow = false;
  Box<MaintenanceWindow> InProgressMaintenanceWindow;
  Box<graph::OperatorSpec> OperatorSpec;
  std::optional<std::vector<ClusterAttribute>> Attributes;
  Box<graph::Version> Version;
  std::optional<std::vector<MaintenanceWindow>> MaintenanceWindowsAfterDate;
  entitytype::EntityType OwnerType;
  std::optional<std::vector<std::string>> MaintenanceRecurrence;
  // Absent means that no duration was given for this cluster, which differs from a given 0. The
  // recurrence is optional as well, but the time zone is a plain string and can only be empty.
  std::optional<std::int64_t> MaintenanceDuration;
  std::string MaintenanceTimezone;
  bool GenerateMaintenanceWindows = false;

  // Lists the fields in the order of their declaration, which makes a forgotten one easy to spot:
  // put a new field at the same place in both.
  static constexpr auto kMembers = std::make_tuple(
      json::Member("clusterID", &Cluster::ClusterID),
      json::Member("releaseID", &Cluster::ReleaseID), json::Member("cellID", &Cluster::CellID),
      json::Member("ownerEmail", &Cluster::OwnerEmail), json::Member("ownerID", &Cluster::OwnerID),
      json::Member("creatorID", &Cluster::CreatorID), json::Member("name", &Cluster::Name),
      json::Member("profile", &Cluster::Profile), json::Member("plan", &Cluster::Plan),
      json::Member("private", &Cluster::Private),
      json::Member("endpointReady", &Cluster::EndpointReady), json::Member("kind", &Cluster::Kind),
      json::Member("storageID", &Cluster::StorageID), json::Member("storage", &Cluster::Storage),
      json::Member("pauseStatus", &Cluster::PauseStatus),
      json::Member("pauseStatusChangedAt", &Cluster::PauseStatusChangedAt),
      json::Member("createdAt", &Cluster::CreatedAt),
      json::Member("availableAt", &Cluster::AvailableAt),
      json::Member("firstJWTUserSyncAt", &Cluster::FirstJWTUserSyncAt),
      json::Member("expiresAt", &Cluster::ExpiresAt),
      json::Member("terminatedAt", &Cluster::TerminatedAt), json::Member("jobs", &Cluster::Jobs),
      json::Member("cell", &Cluster::Cell), json::Member("project", &Cluster::Project),
      json::Member("info", &Cluster::Info), json::Member("jobUnits", &Cluster::JobUnits),
      json::Member("reports", &Cluster::Reports),
      json::Member("singletuneReports", &Cluster::SingletuneReports),
      json::Member("endpoints", &Cluster::Endpoints),
      json::Member("certificates", &Cluster::Certificates),
      json::Member("accounts", &Cluster::Accounts),
      json::Member("inMaintenanceWindow", &Cluster::InMaintenanceWindow),
      json::Member("inProgressMaintenanceWindow", &Cluster::InProgressMaintenanceWindow),
      json::Member("operatorSpec", &Cluster::OperatorSpec),
      json::Member("attributes", &Cluster::Attributes), json::Member("version", &Cluster::Version),
      json::Member("maintenanceWindowsAfterDate", &Cluster::MaintenanceWindowsAfterDate),
      json::Member("ownerType", &Cluster::OwnerType),
      json::Member("maintenanceRecurrence", &Cluster::MaintenanceRecurrence),
      json::Member("maintenanceDuration", &Cluster::MaintenanceDuration),
      json::Member("maintenanceTimezone", &Cluster::MaintenanceTimezone),
      json::Member("generateMaintenanceWindows", &Cluster::GenerateMaintenanceWindows));
};

}  // namespace calmora::graph

// Compiled once, in graph/codecs.cc.
CALMORA_JSON_EXTERN_RECORD(calmora::graph::CellGroup)
CALMORA_JSON_EXTERN_RECORD(calmora::graph::Cell)
CALMORA_JSON_EXTERN_RECORD(calmora::graph::Group)
CALMORA_JSON_EXTERN_RECORD(calmora::graph::Organization)
CALMORA_JSON_EXTERN_RECORD(calmora::graph::Project)
CALMORA_JSON_EXTERN_RECORD(calmora::graph::User)
CALMORA_JSON_EXTERN_RECORD(calmora::graph::Invitation)
CALMORA_JSON_EXTERN_RECORD(calmora::graph::Cluster)
