// The client's records against answers shaped as the public API sends them.
#include "graph/publicclient/records.h"

#include <gtest/gtest.h>

#include "base/json/codec.h"

namespace calmora::graph::publicclient {
namespace {

// An organizations answer as the default organization selection asks for
// it, with a member the client has no place for (costEstimation).
constexpr char kOrganization[] = R"({
  "name": "Acme",
  "contactEmail": "ops@acme.example",
  "orgID": "3f2504e0-4f89-11d3-9a0c-0305e82c3301",
  "members": [
    {"userID": "9a0c0305-e82c-4301-8f25-04e04f8911d3", "email": "ann@acme.example",
     "firstName": "Ann", "lastName": "Lee"}
  ],
  "projects": [
    {"projectID": "c1d2e3f4-0000-4000-8000-000000000001",
     "orgID": "3f2504e0-4f89-11d3-9a0c-0305e82c3301", "name": "Default", "edition": "Developer",
     "clusters": [],
     "subscriptions": [
       {"subscriptionID": "c1d2e3f4-0000-4000-8000-000000000002", "plan": "CloudFreeV1",
        "createdAt": "2021-08-05T16:28:19.718Z", "expiredAt": null,
        "quotas": [{"kind": "Clusters", "value": 1, "usage": 0},
                   {"kind": "ClusterLifetimeHours", "value": null, "usage": null}]}
     ]}
  ],
  "invitations": [
    {"invitationID": "c1d2e3f4-0000-4000-8000-000000000003", "state": "Pending",
     "user": {"userID": "c1d2e3f4-0000-4000-8000-000000000004", "email": "bo@acme.example",
              "firstName": "Bo", "lastName": "Ng"}}
  ],
  "cells": [
    {"cellID": "c1d2e3f4-0000-4000-8000-000000000005", "name": "Frankfurt",
     "region": "eu-central-1", "provider": "AWS", "createdAt": "2020-01-02T03:04:05+02:00",
     "bottomlessEnabled": true}
  ],
  "featureFlags": ["CLIPreview"],
  "subscriptions": [{"plan": "CloudFreeV1"}],
  "costEstimation": {"total": 12.5}
})";

// A cluster answer as the default cluster selection asks for it.
constexpr char kCluster[] = R"({
  "clusterID": "6ba7b810-9dad-11d1-80b4-00c04fd430c8",
  "ownerID": "3f2504e0-4f89-11d3-9a0c-0305e82c3301",
  "name": "orders",
  "profile": "Development",
  "createdAt": "2021-08-05T16:28:19.718Z",
  "expiresAt": "2030-01-01T00:00:00Z",
  "terminatedAt": null,
  "firstJWTUserSyncAt": null,
  "kind": "V2",
  "attributes": ["Bottomless"],
  "cell": {"cellID": "c1d2e3f4-0000-4000-8000-000000000005", "name": "Frankfurt",
           "region": "eu-central-1", "provider": "AWS",
           "createdAt": "2020-01-02T03:04:05+02:00", "bottomlessEnabled": true},
  "info": {"state": "Active", "studioURL": "https://studio.example/c",
           "masterEndpoint": "m.example:3306", "appEndpoint": "a.example:3306",
           "redundancyLevel": 1, "firewallRanges": ["10.0.0.0/8"], "units": 1,
           "milliUnits": 1000,
           "openPorts": {"mysqlDDL": 3306, "mysqlDML": 3307, "websocket": 443}},
  "reports": [],
  "version": {"releaseID": "c1d2e3f4-0000-4000-8000-000000000006", "semVer": "8.1.2",
              "hash": "abc123", "channel": "production"},
  "grafanaOrg": "g-1"
})";

// Decodes into a value-initialized T, so members the text does not name keep their defaults. The
// check is EXPECT because gtest's ASSERT macros return without a value and so fit only void
// functions; after a failure the caller goes on with whatever was decoded. The streamed message is
// evaluated only when the check fails, so error() is not called on a success.
template <typename T>
T DecodeOK(std::string_view text) {
  T v{};
  Status st = json::DecodeText(text, v);
  EXPECT_TRUE(st.has_value()) << st.error().Text();
  return v;
}

// An indent of 0 gives text on one line without spaces, and 2 gives one member per line, two
// spaces deeper at each level. A failed encoding is reported here and then returned as an empty
// string, so the caller's comparison fails too instead of reading a value that is not there.
template <typename T>
std::string EncodeOK(const T& v, int indent) {
  Result<std::string> s = json::EncodeToString(v, indent);
  EXPECT_TRUE(s.has_value()) << s.error().Text();
  return s.value_or("");
}

// Follows one answer through the client's members, the shared record's members and the nested
// records. Lists and pointers are checked with ASSERT before they are dereferenced, so a member
// that was not filled ends the test instead of reading an empty optional.
TEST(Organization, DecodesAnswer) {
  // DecodeOK also requires that costEstimation, which no member takes, is passed over and does not
  // make the decoding fail.
  const Organization o = DecodeOK<Organization>(kOrganization);
  EXPECT_EQ(o.Name, "Acme");
  EXPECT_EQ(o.ContactEmail, "ops@acme.example");
  EXPECT_EQ(o.OrgID.String(), "3f2504e0-4f89-11d3-9a0c-0305e82c3301");  // "orgID" -> orgid
  // The answer has no "groupID", so the ID keeps its unset default; the encoding test below shows
  // the same ID written as all zeros.
  EXPECT_FALSE(o.GroupID.IsSet());

  ASSERT_TRUE(o.Members.has_value());  // "members" -> Members
  ASSERT_EQ(o.Members->size(), 1u);
  EXPECT_EQ((*o.Members)[0].Email, "ann@acme.example");
  EXPECT_EQ((*o.Members)[0].LastName, "Lee");

  // "invitations" and "projects" fill the client's own members; the shared
  // record's members of those names stay absent.
  ASSERT_TRUE(o.Invitations.has_value());
  ASSERT_EQ(o.Invitations->size(), 1u);
  EXPECT_EQ((*o.Invitations)[0].State, invitationstate::Pending);
  ASSERT_TRUE((*o.Invitations)[0].User);
  EXPECT_EQ((*o.Invitations)[0].User->FirstName, "Bo");
  // The qualified name reaches the shared member that the client's one hides; plain o.Invitations
  // names the client's. Had the decoder filled both, or the wrong one, it would show here.
  EXPECT_FALSE(o.graph::Organization::Invitations.has_value());
  ASSERT_TRUE(o.Projects.has_value());
  EXPECT_FALSE(o.graph::Organization::Projects.has_value());

  const graph::Project& p = (*o.Projects)[0];
  EXPECT_EQ(p.Name, "Default");
  EXPECT_EQ(p.Edition, edition::Developer);
  // "clusters": [] is present but empty, so the optional holds an empty list. An absent or null
  // list would leave the optional itself empty, and the two are written differently: [] against
  // null.
  ASSERT_TRUE(p.Clusters.has_value());
  EXPECT_TRUE(p.Clusters->empty());
  ASSERT_TRUE(p.Subscriptions.has_value());
  const graph::Subscription& s = (*p.Subscriptions)[0];
  EXPECT_EQ(s.Plan, subscriptionplan::CloudFreeV1);
  // The fraction .718 of a second is 718 * 1,000,000 = 718000000 nanoseconds.
  EXPECT_EQ(s.CreatedAt.Nanosecond(), 718000000);
  // A null leaves the optional empty, and a subscription without an expiry is expected to count as
  // active.
  EXPECT_FALSE(s.ExpiredAt.has_value());
  EXPECT_TRUE(s.IsActive());
  ASSERT_EQ(s.Quotas->size(), 2u);
  EXPECT_EQ((*s.Quotas)[0].Value, 1);
  // The second quota has "value": null, which must stay apart from a number: it leaves the
  // optional empty, while the first quota's 1 is held as a value.
  EXPECT_FALSE((*s.Quotas)[1].Value.has_value());

  ASSERT_TRUE(o.Cells.has_value());
  const graph::Cell& cell = (*o.Cells)[0];
  EXPECT_EQ(cell.Provider, cloudserviceprovider::AWS);
  EXPECT_TRUE(cell.BottomlessEnabled);
  // The time keeps the offset it was sent with, in seconds: +02:00 is 2 * 3600 = 7200.
  EXPECT_EQ(cell.CreatedAt.Offset(), 7200);
  ASSERT_TRUE(o.FeatureFlags.has_value());
  EXPECT_EQ((*o.FeatureFlags)[0], FeatureFlagIDCLIPreview);
  // The client's record declares no Subscriptions of its own, so this list lands in the shared
  // record and is reached without qualification, unlike the hidden members above.
  ASSERT_TRUE(o.Subscriptions.has_value());
  EXPECT_EQ((*o.Subscriptions)[0].Plan, subscriptionplan::CloudFreeV1);
  // The answer has no billing accounts, so the optional stays empty.
  EXPECT_FALSE(o.BillingAccounts.has_value());
}

// Fixes the written order and names. The embedded shared members come first, then the client's own
// in the order of its kMembers, and a hidden shared member does not appear a second time. Names
// are written as kMembers spells them, so what arrived as "orgID" and "members" leaves as "orgid"
// and "Members".
TEST(Organization, EncodesEveryMemberInOrder) {
  Organization o = DecodeOK<Organization>(kOrganization);
  // Keep the nested lists short: their records have tests of their own.
  o.Members->clear();
  // clear() empties the list but leaves the optional set, so these lists are written as [].
  // BillingAccounts was not set at all and is written as null.
  o.Projects->clear();
  o.Invitations->clear();
  o.Cells->clear();
  // Members the answer lacked are still written, with their defaults: a zero ID, "Unknown", or
  // year 1 for a time. The one subscription is kept to show this inside a nested record, where
  // only "plan" was sent.
  EXPECT_EQ(EncodeOK(o, 2), R"({
  "groupID": "00000000-0000-0000-0000-000000000000",
  "type": "Unknown",
  "parentID": null,
  "name": "Acme",
  "createdAt": "0001-01-01T00:00:00Z",
  "cells": [],
  "contactEmail": "ops@acme.example",
  "subscriptions": [
    {
      "subscriptionID": "00000000-0000-0000-0000-000000000000",
      "accountID": "00000000-0000-0000-0000-000000000000",
      "accountType": "Unknown",
      "plan": "CloudFreeV1",
      "createdAt": "0001-01-01T00:00:00Z",
      "expiredAt": null,
      "quotas": null
    }
  ],
  "featureFlags": [
    "CLIPreview"
  ],
  "orgid": "3f2504e0-4f89-11d3-9a0c-0305e82c3301",
  "Members": [],
  "Invitations": [],
  "projects": [],
  "billingAccounts": null
})");
}

// Checks the shared members, reached through the base record, and the public "info" that replaces
// the shared one. The text also carries "grafanaOrg", which the encoding test below shows is not
// kept.
TEST(Cluster, DecodesAnswer) {
  const Cluster c = DecodeOK<Cluster>(kCluster);
  EXPECT_EQ(c.ClusterID.String(), "6ba7b810-9dad-11d1-80b4-00c04fd430c8");
  EXPECT_EQ(c.OwnerID.String(), "3f2504e0-4f89-11d3-9a0c-0305e82c3301");
  EXPECT_EQ(c.Name, "orders");
  EXPECT_EQ(c.Profile, clusterprofile::Development);
  EXPECT_EQ(c.Kind, clusterkind::V2);
  // Formatting gives back the text that was sent, with its three fraction digits and the Z for
  // UTC.
  EXPECT_EQ(c.CreatedAt.FormatRFC3339(), "2021-08-05T16:28:19.718Z");
  ASSERT_TRUE(c.ExpiresAt.has_value());
  EXPECT_EQ(c.ExpiresAt->FormatRFC3339(), "2030-01-01T00:00:00Z");
  EXPECT_FALSE(c.TerminatedAt.has_value());
  ASSERT_TRUE(c.Attributes.has_value());
  EXPECT_EQ((*c.Attributes)[0], ClusterAttributeBottomless);
  ASSERT_TRUE(c.Cell);
  EXPECT_EQ(c.Cell->Region, "eu-central-1");

  // "info" fills the public form, not the shared record's own Info.
  EXPECT_FALSE(c.graph::Cluster::Info);
  EXPECT_EQ(c.Info.State, clusterstate::Active);
  EXPECT_EQ(c.Info.MasterEndpoint, "m.example:3306");
  EXPECT_EQ(c.Info.AppEndpoint, "a.example:3306");
  EXPECT_EQ(c.Info.RedundancyLevel, 1);
  EXPECT_EQ(c.Info.MilliUnits, 1000);
  ASSERT_TRUE(c.Info.OpenPorts);
  EXPECT_EQ(c.Info.OpenPorts->MysqlDdl, 3306);
  EXPECT_EQ(c.Info.OpenPorts->MysqlDml, 3307);
  EXPECT_EQ(c.Info.OpenPorts->Websocket, 443);

  ASSERT_TRUE(c.Reports.has_value());
  EXPECT_TRUE(c.Reports->empty());
  // "certificates" is not in the answer, so this optional is empty, whereas "reports": [] above
  // gave a set optional with an empty list.
  EXPECT_FALSE(c.Certificates.has_value());
  ASSERT_TRUE(c.Version);
  EXPECT_EQ(c.Version->SemVer, "8.1.2");
  EXPECT_EQ(c.Version->Channel, ReleaseChannelProduction);
}

// "info" comes last although the answer has it before "reports": the shared members are written
// first, without their own "info", and the client's follows. Inside it too the record sets the
// order, so openPorts moves ahead of redundancyLevel.
TEST(Cluster, EncodesEveryMemberInOrder) {
  Cluster c = DecodeOK<Cluster>(kCluster);
  c.Cell.reset();  // the cell record has a test of its own
  EXPECT_EQ(EncodeOK(c, 2), R"({
  "clusterID": "6ba7b810-9dad-11d1-80b4-00c04fd430c8",
  "releaseID": "00000000-0000-0000-0000-000000000000",
  "cellID": "00000000-0000-0000-0000-000000000000",
  "ownerEmail": "",
  "ownerID": "3f2504e0-4f89-11d3-9a0c-0305e82c3301",
  "creatorID": null,
  "name": "orders",
  "profile": "Development",
  "plan": "Unspecified",
  "private": false,
  "endpointReady": false,
  "kind": "V2",
  "storageID": null,
  "storage": null,
  "pauseStatus": null,
  "pauseStatusChangedAt": null,
  "createdAt": "2021-08-05T16:28:19.718Z",
  "availableAt": null,
  "firstJWTUserSyncAt": null,
  "expiresAt": "2030-01-01T00:00:00Z",
  "terminatedAt": null,
  "jobs": null,
  "cell": null,
  "project": null,
  "jobUnits": 0,
  "reports": [],
  "singletuneReports": null,
  "endpoints": null,
  "certificates": null,
  "accounts": null,
  "inMaintenanceWindow": false,
  "inProgressMaintenanceWindow": null,
  "operatorSpec": null,
  "attributes": [
    "Bottomless"
  ],
  "version": {
    "releaseID": "c1d2e3f4-0000-4000-8000-000000000006",
    "semVer": "8.1.2",
    "hash": "abc123",
    "channel": "production"
  },
  "maintenanceWindowsAfterDate": null,
  "ownerType": "Unknown",
  "maintenanceRecurrence": null,
  "maintenanceDuration": null,
  "maintenanceTimezone": "",
  "generateMaintenanceWindows": false,
  "info": {
    "state": "Active",
    "studioURL": "https://studio.example/c",
    "masterEndpoint": "m.example:3306",
    "appEndpoint": "a.example:3306",
    "openPorts": {
      "mysqlDDL": 3306,
      "mysqlDML": 3307,
      "websocket": 443
    },
    "redundancyLevel": 1,
    "firewallRanges": [
      "10.0.0.0/8"
    ],
    "units": 1,
    "milliUnits": 1000,
    "readyNodes": 0,
    "expectedNodes": 0,
    "endpointReady": false
  }
})");

  // What is written reads back to the same record.
  Cluster back = DecodeOK<Cluster>(EncodeOK(c, 0));
  // Compares the two texts, not the records, so no equality operator is needed. A member lost or
  // changed on the way back would alter the second text.
  EXPECT_EQ(EncodeOK(back, 0), EncodeOK(c, 0));
}

// Covers the record that the test above leaves out. The expected text is compact, and createdAt
// must keep its +02:00 instead of being turned into UTC.
TEST(Cluster, CellEncoding) {
  const Cluster c = DecodeOK<Cluster>(kCluster);
  ASSERT_TRUE(c.Cell);
  EXPECT_EQ(
      EncodeOK(*c.Cell, 0),
      R"({"cellID":"c1d2e3f4-0000-4000-8000-000000000005",)"
      R"("releaseID":"00000000-0000-0000-0000-000000000000","context":"","name":"Frankfurt",)"
      R"("storageClass":"","unitPriceCents":0,"provider":"AWS","region":"eu-central-1",)"
      R"("shortname":"","storageID":null,"bottomlessEnabled":true,"deployState":"",)"
      R"("scaleState":"Unspecified","createdAt":"2020-01-02T03:04:05+02:00","deletedAt":null,)"
      R"("defaultOperatorImage":"","defaultOperatorArgs":null,"clusterReportStorageURI":"",)"
      R"("clusterReportImage":"","singletuneStorageURI":"","kibanaCellID":null,)"
      R"("egressIPs":null,"backupStorageURI":"","backupSchedule":"",)"
      R"("incrementalBackupSchedule":"","aggAntiAffinityRequired":false,)"
      R"("maintenanceRecurrence":null,"maintenanceDuration":0,"maintenanceTimezone":"",)"
      R"("localVolumeStorageClass":"","cellGroupID":"00000000-0000-0000-0000-000000000000",)"
      R"("cellGroup":null,"bookImage":""})");
}

// Each case changes one spot of a good answer and expects the decoding to fail with an exact text.
// Type errors carry the path to the member, such as info.openPorts.websocket, and 1.5 is refused
// for an integer, not cut to 1. A null is refused for the plain ownerID, though it is accepted for
// optional members such as terminatedAt. For the date without a time, nothing is left where the
// layout wants "T", hence the empty text in that message.
TEST(Cluster, RefusesAnswers) {
  struct Case {
    const char* from;  // a part of the answer...
    const char* to;    // ...replaced by this
    const char* want;
  } cases[] = {
      {R"("ownerID": "3f2504e0-4f89-11d3-9a0c-0305e82c3301")", R"("ownerID": null)",
       "uuid: incorrect UUID length: "},
      {R"("units": 1,)", R"("units": 1.5,)",
       "json: cannot unmarshal number 1.5 into field info.units of type integer"},
      {R"("websocket": 443)", R"("websocket": "443")",
       "json: cannot unmarshal string into field info.openPorts.websocket of type integer"},
      {R"("createdAt": "2021-08-05T16:28:19.718Z")", R"("createdAt": "2021-08-05")",
       R"(parsing time "2021-08-05" as "2006-01-02T15:04:05Z07:00": cannot parse "" as "T")"},
      {R"("reports": [])", R"("reports": [{"clusterID": 7}])", nullptr},
  };
  for (const auto& c : cases) {
    // A fresh copy for each case, so that the changes do not add up.
    std::string answer = kCluster;
    const std::size_t at = answer.find(c.from);
    // If the answer above is edited and no longer contains the part, the case stops here instead
    // of decoding an unchanged answer.
    ASSERT_NE(at, std::string::npos) << c.from;
    answer.replace(at, std::string_view(c.from).size(), c.to);
    Cluster cl;
    Status st = json::DecodeText(answer, cl);
    ASSERT_FALSE(st.has_value()) << c.to;
    // A null `want` asks only that the answer is refused, whatever the text of the error.
    if (c.want != nullptr) {
      EXPECT_EQ(st.error().Text(), c.want) << c.to;
    }
  }
}

// Every single-byte corruption of a real answer either decodes or gives an
// error text; what decodes also encodes or gives an error text.
TEST(Cluster, CorruptedAnswersNeverCrash) {
  const std::string base = kCluster;
  // Characters that open, close or separate JSON values, parts of numbers, the first letter of
  // null, the escape character, a byte that cannot occur in UTF-8, and a zero byte.
  const char replacements[] = {'"', '{', '[', ']', '}',  ':',    ',', '9',
                               '.', 'e', '-', 'n', '\\', '\xff', '\0'};
  int decoded = 0, refused = 0;
  for (std::size_t i = 0; i < base.size(); ++i) {
    for (char r : replacements) {
      // Starts from the good text each time, so at most one byte differs. Where r equals the byte
      // already there, as '{' does at i = 0, the text is the unchanged answer and decodes.
      std::string text = base;
      text[i] = r;
      Cluster c;
      Status st = json::DecodeText(text, c);
      if (!st) {
        ASSERT_FALSE(st.error().Text().empty()) << text;
        ++refused;
        continue;
      }
      ++decoded;
      // A changed byte inside a string can still decode: '9' over the first letter of "orders"
      // gives the name "9rders". Such a record must be encoded or refused with a text; what is
      // written is not compared with anything.
      Result<std::string> out = json::EncodeToString(c);
      if (!out) {
        ASSERT_FALSE(out.error().Text().empty());
      }
    }
  }
  // Both outcomes occur, so the loop really exercised both paths.
  EXPECT_GT(decoded, 0);
  EXPECT_GT(refused, 0);
}

// Pins the text for the defaults, for both members set, and for no parameters at all. An empty
// optional around the whole record gives null, while a default record still writes both of its
// members.
TEST(ClustersParams, Encoding) {
  EXPECT_EQ(EncodeOK(ClustersParams{}, 0), R"({"terminated":false,"projectID":null})");
  ClustersParams p{true, util::ObjectIDFromString("6ba7b810-9dad-11d1-80b4-00c04fd430c8").value()};
  EXPECT_EQ(EncodeOK(p, 0),
            R"({"terminated":true,"projectID":"6ba7b810-9dad-11d1-80b4-00c04fd430c8"})");
  EXPECT_EQ(EncodeOK(std::optional<ClustersParams>(), 0), "null");
}

// Reads a nested list and, within it, a nested record. The card's month and year arrive as strings
// and are kept as text, so "04" does not lose its leading zero.
TEST(BillingAccount, DecodesInstruments) {
  const BillingAccount b = DecodeOK<BillingAccount>(
      R"({"billingAccountID":"6ba7b810-9dad-11d1-80b4-00c04fd430c8","revopsAccountID":"r-1",)"
      R"("orgID":"3f2504e0-4f89-11d3-9a0c-0305e82c3301","createdAt":"2022-02-02T02:02:02Z",)"
      R"("instruments":[{"id":"i-1","method":"card","isPrimary":true,"holderName":"Ann Lee",)"
      R"("status":"valid","lastFour":"4242","cardExpDate":{"month":"04","year":"2027"}}]})");
  EXPECT_EQ(b.RevopsAccountID, "r-1");
  ASSERT_TRUE(b.Instruments.has_value());
  const Instrument& i = (*b.Instruments)[0];
  EXPECT_TRUE(i.IsPrimary);
  EXPECT_EQ(i.LastFour, "4242");
  EXPECT_EQ(i.CardExpDate.Month, "04");
  EXPECT_EQ(i.CardExpDate.Year, "2027");
}

}  // namespace
}  // namespace calmora::graph::publicclient
