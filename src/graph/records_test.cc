// The JSON forms of the shared records and the command inputs.
#include <gtest/gtest.h>

#include "base/json/codec.h"
#include "graph/cluster_actions.h"
#include "graph/job.h"
#include "graph/models.h"
#include "graph/server/public/cluster_action_create.h"

namespace calmora::graph {
namespace {

// The expected JSON texts below spell this identifier out literally, so a change here must be
// carried into those strings as well.
const char kClusterA[] = "6ba7b810-9dad-11d1-80b4-00c04fd430c8";

// Reports unparsable text as a test failure but still returns, falling back to a default
// identifier, so the calling test runs on and later comparisons may fail as a consequence.
util::ObjectID ParsedID(std::string_view s) {
  Result<util::ObjectID> id = util::ObjectIDFromString(s);
  EXPECT_TRUE(id.has_value()) << s;
  return id.value_or(util::ObjectID());
}

// Decodes into a value-initialized T, so members the text leaves out keep their defaults. EXPECT
// is used because gtest's ASSERT macros need a function returning void; after a failure the caller
// gets whatever had been decoded so far.
template <typename T>
T DecodeOK(std::string_view text) {
  T v{};
  Status st = json::DecodeText(text, v);
  // gtest evaluates the streamed message only when the check fails, so error() is not called on a
  // successful Status.
  EXPECT_TRUE(st.has_value()) << st.error().Text();
  return v;
}

// The counterpart of DecodeOK: a failed encoding is reported and yields an empty string, which
// then also fails the caller's comparison with the expected JSON.
template <typename T>
std::string EncodeOK(const T& v) {
  Result<std::string> s = json::EncodeToString(v);
  EXPECT_TRUE(s.has_value()) << s.error().Text();
  return s.value_or("");
}

TEST(Subscription, ExpiryAndIsActive) {
  // A fixed instant makes the boundary cases exact. Expiry is exclusive: at 12:00:00 the
  // subscription has already ended, while 13:00:00.000000001+01:00 is 12:00:00.000000001 UTC, one
  // nanosecond later than now, and still counts as active. That last case also shows that offsets
  // and nanoseconds survive decoding.
  const Timestamp now = Timestamp::Date(2024, 3, 1, 12);
  struct Case {
    const char* json;
    bool has_expiry;
    bool active;
  } cases[] = {
      {R"({"expiredAt":null})", false, true},
      {R"({})", false, true},
      {R"({"expiredAt":"2024-03-01T11:59:59Z"})", true, false},  // one second ago
      {R"({"expiredAt":"2024-03-01T12:00:00Z"})", true, false},  // now: no longer active
      {R"({"expiredAt":"2024-03-01T13:00:00.000000001+01:00"})", true, true},
  };
  for (const auto& c : cases) {
    Subscription s = DecodeOK<Subscription>(c.json);
    // A null and a missing member must give the same result, an empty optional, which means the
    // subscription does not expire.
    EXPECT_EQ(s.ExpiredAt.has_value(), c.has_expiry) << c.json;
    EXPECT_EQ(s.IsActiveAt(now), c.active) << c.json;
  }
  Subscription s;
  EXPECT_TRUE(s.IsActive());
  // IsActive() takes no instant, so these expiries are set relative to the current time. The hour
  // of margin keeps the last check true however slowly the test runs.
  s.ExpiredAt = Timestamp::Now().Add(std::chrono::seconds(-1));
  EXPECT_FALSE(s.IsActive());
  s.ExpiredAt = Timestamp::Now().Add(std::chrono::hours(1));
  EXPECT_TRUE(s.IsActive());
}

TEST(Subscription, DecodeQuotasAndEnumerations) {
  Subscription s = DecodeOK<Subscription>(
      R"({"subscriptionID":"6ba7b811-9dad-11d1-80b4-00c04fd430c8","plan":"CloudStandardV1",)"
      R"("createdAt":"2021-08-05T16:28:19.718Z","expiredAt":null,"quotas":[)"
      R"({"kind":"Clusters","value":3,"usage":1},{"kind":"ClusterUnits","value":null,"usage":null}]})");
  EXPECT_EQ(s.SubscriptionID.String(), "6ba7b811-9dad-11d1-80b4-00c04fd430c8");
  EXPECT_EQ(s.Plan, subscriptionplan::CloudStandardV1);
  // The fraction .718 of a second is 718,000,000 nanoseconds; formatting it again gives three
  // digits, without trailing zeros.
  EXPECT_EQ(s.CreatedAt.Nanosecond(), 718000000);
  EXPECT_EQ(s.CreatedAt.FormatRFC3339(), "2021-08-05T16:28:19.718Z");
  ASSERT_TRUE(s.Quotas.has_value());
  ASSERT_EQ(s.Quotas->size(), 2u);
  // Value and Usage are optionals, so comparing with a number also fails when the member is empty;
  // no separate presence check is needed.
  EXPECT_EQ((*s.Quotas)[0].Value, 3);
  EXPECT_EQ((*s.Quotas)[0].Usage, 1);
  EXPECT_EQ((*s.Quotas)[1].Kind, quotakind::ClusterUnits);
  EXPECT_FALSE((*s.Quotas)[1].Value.has_value());  // unlimited
  EXPECT_FALSE((*s.Quotas)[1].Usage.has_value());
}

TEST(ClusterActionCreate, Encoding) {
  server::publicapi::ClusterActionCreate a;
  a.CellID = ParsedID(kClusterA);
  a.Name = "db";
  a.Profile = clusterprofile::Production;
  a.ExpiresAt = Timestamp::Date(2030, 1, 1);
  a.Plan = subscriptionplan::CloudFreeV1;
  a.FirewallRanges = std::vector<std::string>{"10.0.0.0/8"};
  a.AdminHashedPassword = "*ABC";
  a.Units = 1;
  // Members appear in the order of kMembers, and unset ones are written rather than left out: the
  // untouched ProjectID as the all-zero identifier, empty optionals as null. The comparison is on
  // the exact text, so reordering kMembers breaks it.
  EXPECT_EQ(EncodeOK(a),
            R"({"cellID":"6ba7b810-9dad-11d1-80b4-00c04fd430c8",)"
            R"("projectID":"00000000-0000-0000-0000-000000000000","name":"db",)"
            R"("profile":"Production","expiresAt":"2030-01-01T00:00:00Z","plan":"CloudFreeV1",)"
            R"("isH0":null,"customClusterSize":null,"attributes":null,)"
            R"("firewallRanges":["10.0.0.0/8"],"adminHashedPassword":"*ABC","units":1})");

  // The same record with presence turned round: the expiry goes back to null, while false and an
  // empty list must stay distinct from null. emplace() creates the empty list that is written as
  // [].
  a.ExpiresAt.reset();
  a.IsH0 = false;
  a.CustomClusterSize = customclustersize::S00;
  a.Attributes.emplace();
  EXPECT_EQ(EncodeOK(a),
            R"({"cellID":"6ba7b810-9dad-11d1-80b4-00c04fd430c8",)"
            R"("projectID":"00000000-0000-0000-0000-000000000000","name":"db",)"
            R"("profile":"Production","expiresAt":null,"plan":"CloudFreeV1",)"
            R"("isH0":false,"customClusterSize":"S00","attributes":[],)"
            R"("firewallRanges":["10.0.0.0/8"],"adminHashedPassword":"*ABC","units":1})");

  a.Attributes->push_back(ClusterAttributeBottomless);
  // Year 10000 is the first one past the four-digit range that the encoder accepts. One bad member
  // fails the encoding as a whole, so the caller gets an error and no partial text.
  a.ExpiresAt = Timestamp::Date(10000, 1, 1);
  Result<std::string> bad = json::EncodeToString(a);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().Text(), "time: year outside of range [0,9999] (10000)");
}

TEST(ClusterInputs, Encoding) {
  EXPECT_EQ(EncodeOK(ClusterActionTerminate{ParsedID(kClusterA)}),
            R"({"clusterID":"6ba7b810-9dad-11d1-80b4-00c04fd430c8"})");
  EXPECT_EQ(EncodeOK(ClusterPauseInput{ParsedID(kClusterA)}),
            R"({"clusterID":"6ba7b810-9dad-11d1-80b4-00c04fd430c8"})");
  // An input without an identifier still encodes, as the all-zero one; encoding does not validate.
  EXPECT_EQ(EncodeOK(ClusterResumeInput{}),
            R"({"clusterID":"00000000-0000-0000-0000-000000000000"})");
}

TEST(Cluster, SharedClusterInsideAProject) {
  // A project's cluster list holds shared clusters: their "info" is the
  // shared ClusterInfo, which takes only what it has members for.
  Project p = DecodeOK<Project>(
      R"({"projectID":"6ba7b812-9dad-11d1-80b4-00c04fd430c8","edition":"Standard",)"
      R"("grafanaOrg":null,"clusters":[{"clusterID":"6ba7b810-9dad-11d1-80b4-00c04fd430c8",)"
      R"("ownerID":"6ba7b814-9dad-11d1-80b4-00c04fd430c8","name":"a","kind":"V2",)"
      R"("info":{"state":"Active","studioURL":"https://studio","masterEndpoint":"m.example",)"
      R"("appEndpoint":"a.example","redundancyLevel":2,"firewallRanges":["0.0.0.0/0"],)"
      R"("units":4,"milliUnits":4000,"openPorts":{"mysqlDDL":3306,"mysqlDML":3307,"websocket":443}},)"
      R"("grafanaOrg":"ignored"}]})");
  EXPECT_EQ(p.Edition, edition::Standard);
  EXPECT_FALSE(p.GrafanaOrg.has_value());
  ASSERT_TRUE(p.Clusters.has_value());
  ASSERT_EQ(p.Clusters->size(), 1u);
  // A reference into p's own list, so p has to outlive it and the list must not be changed
  // meanwhile.
  const Cluster& c = (*p.Clusters)[0];
  EXPECT_EQ(c.Kind, clusterkind::V2);
  ASSERT_TRUE(c.Info);
  EXPECT_EQ(c.Info->State, clusterstate::Active);
  EXPECT_EQ(c.Info->StudioURL, "https://studio");
  EXPECT_EQ(c.Info->Units, 4);
  EXPECT_EQ(c.Info->MilliUnits, 4000);
  // The input has neither "spec" nor "status", so both stay empty and are written as null below.
  // Encoding also shows that endpoints, ports, redundancy level and firewall ranges were dropped
  // on the way in, without an error.
  EXPECT_FALSE(c.Info->Spec);
  EXPECT_FALSE(c.Info->Status);
  EXPECT_EQ(EncodeOK(*c.Info),
            R"({"state":"Active","studioURL":"https://studio","spec":null,"status":null,)"
            R"("units":4,"milliUnits":4000})");
}

// Pins the exact error texts. A null identifier or state is handled as empty text, hence the
// messages with nothing after the colon or before "does not belong". Integers must be written as
// such: 5e0 is refused although its value is whole, and the message shows it as 5. Errors inside
// "info" and "cell" come out without the path to the member.
TEST(Cluster, DecodeFailures) {
  struct Case {
    const char* json;
    const char* want;
  } cases[] = {
      {R"({"ownerID":null})", "uuid: incorrect UUID length: "},
      {R"({"clusterID":"6ba7b810"})", "uuid: incorrect UUID length: 6ba7b810"},
      {R"({"createdAt":"2021-08-05T16:28:19.718"})",
       R"(parsing time "2021-08-05T16:28:19.718" as "2006-01-02T15:04:05Z07:00": cannot parse "" as "Z07:00")"},
      {R"({"jobUnits":"5"})", "json: cannot unmarshal string into field jobUnits of type integer"},
      {R"({"jobUnits":5.5})",
       "json: cannot unmarshal number 5.5 into field jobUnits of type integer"},
      {R"({"jobUnits":5e0})",
       "json: cannot unmarshal number 5 into field jobUnits of type integer"},
      {R"({"attributes":{}})", "json: cannot unmarshal object into field attributes of type list"},
      {R"({"kind":"V3"})", "V3 does not belong to Enum values"},
      {R"({"profile":3})", "ClusterProfile should be a string, got 3"},
      {R"({"info":{"state":null}})", " does not belong to ClusterState values"},
      {R"({"cell":{"createdAt":"2021-02-30T00:00:00Z"}})",
       R"(parsing time "2021-02-30T00:00:00Z": day out of range)"},
      {R"({"version":{"releaseID":1}})", nullptr},  // the identifier's own type error
  };
  for (const auto& c : cases) {
    // A fresh record for each case, so nothing decoded before one failure can reach the next.
    Cluster cl;
    Status st = json::DecodeText(c.json, cl);
    ASSERT_FALSE(st.has_value()) << c.json;
    // A null want checks only that decoding fails, leaving the wording open.
    if (c.want != nullptr) {
      EXPECT_EQ(st.error().Text(), c.want) << c.json;
    }
  }
}

// Unlike "kind", where the unknown "V3" is an error, these members keep a name they do not know,
// so a value the service adds later does not make the record unreadable.
TEST(Cluster, TextEnumerationsAreNotChecked) {
  Cluster c = DecodeOK<Cluster>(R"({"pauseStatus":"Sleeping","attributes":["Bottomless","New"]})");
  ASSERT_TRUE(c.PauseStatus.has_value());
  EXPECT_EQ(c.PauseStatus->String(), "Sleeping");
  ASSERT_TRUE(c.Attributes.has_value());
  EXPECT_EQ(c.Attributes->size(), 2u);
  EXPECT_EQ((*c.Attributes)[1].String(), "New");

  // Assigning a newly decoded record replaces the old one entirely, so the empty status comes from
  // the null and not from a leftover.
  c = DecodeOK<Cluster>(R"({"pauseStatus":null})");
  EXPECT_FALSE(c.PauseStatus.has_value());
}

// The group's members are written straight into the organization's object, with no nested object
// around them. "Invitations" keeps its capital letter, and an unset time is written as year 1.
TEST(Organization, SharedRecordEmbedsGroup) {
  Organization o;
  o.Name = "acme";
  o.Type = entitytype::Organization;
  o.FeatureFlags = std::vector<FeatureFlagID>{FeatureFlagIDCLIPreview};
  EXPECT_EQ(EncodeOK(o),
            R"({"groupID":"00000000-0000-0000-0000-000000000000","type":"Organization",)"
            R"("parentID":null,"name":"acme","createdAt":"0001-01-01T00:00:00Z","cells":null,)"
            R"("contactEmail":"","Invitations":null,"projects":null,"subscriptions":null,)"
            R"("featureFlags":["CLIPreview"]})");
  // The way back proves that the nulls, the all-zero identifier and the year 1 time written above
  // are also accepted as input.
  Organization back = DecodeOK<Organization>(EncodeOK(o));
  EXPECT_EQ(back.Name, "acme");
  EXPECT_EQ(back.Type, entitytype::Organization);
  EXPECT_EQ(back.FeatureFlags, o.FeatureFlags);
}

TEST(CellGroup, FloatsTiersAndPaths) {
  CellGroup g = DecodeOK<CellGroup>(
      R"({"cellGroupID":"6ba7b810-9dad-11d1-80b4-00c04fd430c8","factor":1.25,"tier":2,)"
      R"("computeCost":0.1,"storageCost":null,"path":["6ba7b811-9dad-11d1-80b4-00c04fd430c8"],)"
      R"("cells":[{"name":"eu-1","provider":"AWS","bottomlessEnabled":true}]})");
  EXPECT_EQ(g.Factor, 1.25);
  EXPECT_EQ(g.Tier, 2);
  // An exact comparison of floating-point values: the decoder has to round 0.1 to the same value
  // as the compiler does for the literal.
  EXPECT_EQ(g.ComputeCost, 0.1);
  EXPECT_FALSE(g.StorageCost.has_value());
  // In JSON the path is a bare array, while in memory it is a record whose IDs member holds the
  // optional list.
  ASSERT_TRUE(g.Path.IDs.has_value());
  EXPECT_EQ(g.Path.IDs->size(), 1u);
  ASSERT_TRUE(g.Cells.has_value());
  EXPECT_EQ((*g.Cells)[0].Provider, cloudserviceprovider::AWS);
  EXPECT_TRUE((*g.Cells)[0].BottomlessEnabled);

  // A fractional tier is refused rather than cut down to 2.
  CellGroup bad;
  Status st = json::DecodeText(R"({"tier":2.5})", bad);
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().Text(), "json: cannot unmarshal number 2.5 into field tier of type integer");
}

TEST(ClusterParts, StorageAndMaintenanceWindows) {
  // The storage identifier is spelt "StorageID"; an answer's "storageID"
  // reaches it by the match that ignores case.
  Storage st =
      DecodeOK<Storage>(R"({"storageID":"6ba7b810-9dad-11d1-80b4-00c04fd430c8","provider":"GCP",)"
                        R"("config":{"typeName":"BucketConfig","data":{"bucket":"b"}}})");
  EXPECT_EQ(st.StorageID.String(), kClusterA);
  EXPECT_EQ(st.Provider, cloudserviceprovider::GCP);
  ASSERT_TRUE(st.Config.has_value());
  EXPECT_EQ(st.Config->TypeName, "BucketConfig");
  // Reading accepts "storageID", but writing uses the declared spelling "StorageID". The config's
  // data is not interpreted here and comes back as it was read.
  EXPECT_EQ(EncodeOK(st),
            R"({"StorageID":"6ba7b810-9dad-11d1-80b4-00c04fd430c8","provider":"GCP",)"
            R"("config":{"typeName":"BucketConfig","data":{"bucket":"b"}},"storageURI":"",)"
            R"("createdAt":"0001-01-01T00:00:00Z","deletedAt":null})");

  // A maintenance window as the public API serves it: what it does not
  // serve stays at its default.
  MaintenanceWindow w = DecodeOK<MaintenanceWindow>(
      R"({"maintenanceWindowID":"6ba7b811-9dad-11d1-80b4-00c04fd430c8",)"
      R"("clusterID":"6ba7b810-9dad-11d1-80b4-00c04fd430c8","scheduledTime":"2024-05-01T02:00:00Z",)"
      R"("duration":60,"createdAt":"2024-04-01T00:00:00Z","deletedAt":null,"manual":true})");
  EXPECT_EQ(w.Duration, 60);
  EXPECT_TRUE(w.Manual);
  EXPECT_FALSE(w.JobIDs.IDs.has_value());
  EXPECT_FALSE(w.Jobs.has_value());
  EXPECT_FALSE(w.PerformJobsManual);
  EXPECT_FALSE(w.DeletedAt.has_value());
}

TEST(Job, NestedJobsSpansAndProperties) {
  Job j = DecodeOK<Job>(
      R"({"jobID":"6ba7b810-9dad-11d1-80b4-00c04fd430c8","status":"Running","kind":"Cluster",)"
      R"("createdFromRealm":"Customer","duration":1500000000,)"
      R"("props":{"typeName":"Resize","data":{"units":2}},)"
      R"("dependency":{"jobID":"6ba7b811-9dad-11d1-80b4-00c04fd430c8","status":"Success",)"
      R"("dependency":null},"cluster":{"name":"c","jobs":[]}})");
  EXPECT_EQ(j.Status, jobstatus::Running);
  EXPECT_EQ(j.Kind, jobkind::Cluster);
  EXPECT_EQ(j.CreatedFromRealm, realm::Customer);
  // The JSON number counts nanoseconds: 1,500,000,000 of them are 1500 milliseconds.
  EXPECT_EQ(j.Duration, std::chrono::milliseconds(1500));
  EXPECT_EQ(j.Props.TypeName, "Resize");
  ASSERT_TRUE(j.Dependency);
  EXPECT_EQ(j.Dependency->Status, jobstatus::Success);
  // Jobs nest through Dependency, and a null ends the chain as an empty box.
  EXPECT_FALSE(j.Dependency->Dependency);
  ASSERT_TRUE(j.Cluster);
  EXPECT_EQ(j.Cluster->Name, "c");
  // The list was sent as [], so it must be present and empty, which differs from an absent one.
  ASSERT_TRUE(j.Cluster->Jobs.has_value());
  EXPECT_TRUE(j.Cluster->Jobs->empty());

  // A job state of the wrong kind fails as the enumeration says.
  Job bad;
  Status st = json::DecodeText(R"({"dependency":{"status":2}})", bad);
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().Text(), "JobStatus should be a string, got 2");
}

}  // namespace
}  // namespace calmora::graph
