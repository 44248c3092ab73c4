// Every operation of the public client as it goes on the wire with the
// default fragment set: the document with the fragment definitions it
// needs, and the variables. The documents and variables are also checked
// against the State Service schema of the emulator (tools/), when Node.js
// and the emulator's packages are installed.
#include "graph/publicclient/operations_other.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "base/json/reader.h"
#include "base/json/writer.h"
#include "graph/publicclient/client.h"

namespace calmora::graph::publicclient {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
namespace pub = server::publicapi;

// Answers every request with a fixed body and keeps the last request body.
class WholeAnswerTransport final : public http::Transport {
 public:
  // The body reaches the caller only through the request's `body_sink`, in a single call; the
  // returned response carries nothing but the status. A test sets `answer` before a call and reads
  // `last_body` after it.
  Result<http::Response> RoundTrip(http::Request& request) override {
    // A copy, because the tests look at the body after the call has returned and the request may
    // be gone by then.
    last_body = request.body;
    http::Response r;
    r.status = 200;
    request.body_sink(answer);
    return r;
  }
  // Enough for the table's calls, which drop their results: only the request they send matters.
  // Tests that look at results set their own answer first.
  std::string answer = "{}";
  std::string last_body;
};

const char kID[] = "6ba7b810-9dad-11d1-80b4-00c04fd430c8";
// One ID serves as cluster, project, organization, user and key alike, so the expected variables
// can all be built from the same text.
const util::ObjectID kObjectID = util::ObjectIDFromString(kID).value();

// The body of one request, taken apart.
struct Sent {
  std::string query;
  std::string variables;  // the raw JSON text of the variables member
};

// The query is taken from the parsed JSON, with its escapes resolved, but the variables are cut
// out as raw text, so that member order, explicit nulls and escapes can be compared byte for byte.
// A body that is no object, or has no query, gives an empty `Sent`, which then fails the
// comparisons instead of crashing.
Sent Split(const std::string& body) {
  Sent s;
  Result<boost::json::value> v = json::ParseFirstValue(body);
  if (!v || !v->is_object() || !v->get_object().contains("query")) return s;
  const boost::json::string& q = v->get_object().at("query").get_string();
  s.query.assign(q.data(), q.size());
  // Searching the raw body finds the member itself and not text inside the query, since a quote
  // within a JSON string is written with a backslash before it. Without a match `variables` stays
  // empty, which differs from a member that holds null.
  const std::size_t at = body.find(",\"variables\":");
  // The searched text is 13 characters long, and 15 also takes off the last two of the body: the
  // closing brace and the one character after it. For `{"query":"q","variables":null}` plus a
  // newline, `at` is 12 and the size 31, so 4 characters from 25 on remain: `null`. This needs
  // variables to be the last member.
  if (at != std::string::npos) s.variables = body.substr(at + 13, body.size() - at - 15);
  return s;
}

// The names of the fragments the document defines, in order.
std::vector<std::string> DefinedFragments(std::string_view query) {
  std::vector<std::string> names;
  // Each search starts one character after the last hit, so a skipped hit cannot be found again
  // and the loop ends.
  for (std::size_t at = query.find("fragment "); at != std::string_view::npos;
       at = query.find("fragment ", at + 1)) {
    // Only a hit at the start of the text or of a line is a definition; the same word further
    // along a line is passed over.
    if (at > 0 && query[at - 1] != '\n') continue;
    // Nine is the length of `fragment ` with its space. From `fragment cellFields on Cell {` the
    // name runs up to the next space and gives `cellFields`.
    const std::size_t start = at + 9;
    names.emplace_back(query.substr(start, query.find(' ', start) - start));
  }
  return names;
}

// One request and what it must look like on the wire. Several tests run over the same rows, so a
// new operation is covered by all of them once it has a row.
struct Row {
  const char* name;
  // Compared by address with the entries of the operation tables, so it must point at the
  // operation object itself and not at a copy.
  const Operation* op;
  // Makes the call and drops its result; what was sent is read from the transport afterwards.
  std::function<void(const Client&, const Context&)> call;
  // The whole set the document must define, including fragments needed only by other fragments. An
  // empty set means that no definition may come before the operation.
  std::set<std::string> fragments;
  // Compared as text, so the order of members, nulls and escapes all count.
  std::string variables;
};

// Builds the table anew on each call. The rows outlive this function, so whatever their lambdas
// use is either static or captured by copy.
std::vector<Row> AllOperations() {
  // The quotes are part of the string, so it can be joined straight between raw literals: `{"id":`
  // + id + `}` is a complete JSON object.
  const std::string id = std::string("\"") + kID + "\"";
  // The set behind a full cluster record. The organization and maintenance window sets below start
  // from copies of it, so a change here reaches their rows too.
  const std::set<std::string> cluster = {"cellFields", "clusterFields", "clusterInfoFields",
                                         "clusterReportFields", "versionFields"};
  std::set<std::string> organization = cluster;
  organization.insert({"organizationFields", "projectFields", "subscriptionFields", "userFields",
                       "invitationFields"});
  std::set<std::string> windows = cluster;
  windows.insert("maintenanceWindowFields");

  // Static, as are the three parameter objects below: the lambdas name them without a capture and
  // run after this function has returned.
  static const pub::ClusterActionCreate create = [] {
    pub::ClusterActionCreate a;
    a.Name = "c";
    a.Profile = clusterprofile::Development;
    a.Plan = subscriptionplan::CloudFreeV1;
    // Sets the optional to an empty list, which goes out as `[]`. The optionals left unset, such
    // as the attributes, go out as `null`, so this row pins down both forms.
    a.FirewallRanges.emplace();
    return a;
  }();
  // Left at its defaults, which the expected text spells out: `terminated` is sent as false and
  // `projectID` as null, neither being left out.
  static const ClustersParams params;
  static const pub::OrganizationActionCreate org_create{
      "o", std::nullopt, std::nullopt, subscriptionplan::CloudTrialV1, std::nullopt};
  static const MaintenanceWindowsAfterDateParams after{Timestamp::Date(2024, 5, 1)};
  // Plain locals, unlike the statics above, so the lambdas that use `project` or `key` capture
  // them with `[=]`. A capture by reference would dangle as soon as the table is returned.
  const uuid::Project project(kObjectID);
  const uuid::APIKey key(kObjectID);

  using C = const Client&;
  using X = const Context&;
  return {
      {"Organizations", &kOrganizations, [](C c, X x) { (void)c.Organizations(x); }, organization,
       "null"},
      {"Clusters", &kClusters, [](C c, X x) { (void)c.Clusters(x, &params); }, cluster,
       R"({"params":{"terminated":false,"projectID":null}})"},
      {"Cluster", &kCluster, [](C c, X x) { (void)c.Cluster(x, kObjectID); }, cluster,
       R"({"id":)" + id + "}"},
      {"ClusterCreate", &kClusterCreate, [](C c, X x) { (void)c.ClusterCreate(x, create); },
       cluster,
       R"({"action":{"cellID":"00000000-0000-0000-0000-000000000000",)"
       R"("projectID":"00000000-0000-0000-0000-000000000000","name":"c","profile":"Development",)"
       R"("expiresAt":null,"plan":"CloudFreeV1","isH0":null,"customClusterSize":null,)"
       R"("attributes":null,"firewallRanges":[],"adminHashedPassword":"","units":0}})"},
      {"ClusterTerminate", &kClusterTerminate,
       [](C c, X x) { (void)c.ClusterTerminate(x, ClusterActionTerminate{kObjectID}); }, cluster,
       R"({"action":{"clusterID":)" + id + "}}"},
      {"ClusterPause",
       &kClusterPause,
       [](C c, X x) { (void)c.ClusterPause(x, ClusterPauseInput{kObjectID}); },
       {},
       R"({"input":{"clusterID":)" + id + "}}"},
      {"ClusterResume",
       &kClusterResume,
       [](C c, X x) { (void)c.ClusterResume(x, ClusterResumeInput{kObjectID}); },
       {},
       R"({"input":{"clusterID":)" + id + "}}"},
      {"APIKeyCreate",
       &kAPIKeyCreate,
       [=](C c, X x) {
         (void)c.APIKeyCreate(x, project, "ci \"key\"",
                              Timestamp::Date(2030, 1, 1, 0, 0, 0, 500000000));
       },
       {},
       R"({"expiresAt":"2030-01-01T00:00:00.5Z","name":"ci \"key\"","projectID":)" + id + "}"},
      {"APIKeys",
       &kAPIKeys,
       [=](C c, X x) { (void)c.APIKeys(x, project, std::nullopt); },
       {"apiKeyFields"},
       R"({"expired":null,"projectID":)" + id + "}"},
      {"APIKey",
       &kAPIKey,
       [=](C c, X x) { (void)c.APIKey(x, key); },
       {"apiKeyFields"},
       R"({"id":)" + id + "}"},
      {"APIKeyExpire",
       &kAPIKeyExpire,
       [=](C c, X x) { (void)c.APIKeyExpire(x, key); },
       {},
       R"({"id":)" + id + "}"},
      {"Cells", &kCells, [](C c, X x) { (void)c.Cells(x); }, {"cellFields"}, "null"},
      {"UpdateUserAttributes",
       &kUpdateUserAttributes,
       [](C c, X x) {
         (void)c.UpdateUserAttributes(
             x, {util::MapStringString(util::MapStringString::Map{{"team", "<db>"}})});
       },
       {},
       R"({"input":{"attributes":{"team":"\u003cdb\u003e"}}})"},
      {"ClusterReport",
       &kClusterReport,
       [](C c, X x) { (void)c.ClusterReport(x, ClusterReportInput{kObjectID}); },
       {"clusterReportFields"},
       R"({"input":{"clusterID":)" + id + "}}"},
      {"BookInvoicePreview",
       &kBookInvoicePreview,
       [](C c, X x) { (void)c.BookInvoicePreview(x, kObjectID, std::nullopt); },
       {"bookAmountFields", "bookInvoiceFields"},
       R"({"endBefore":null,"projectID":)" + id + "}"},
      {"InvoicePreview",
       &kInvoicePreview,
       [](C c, X x) {
         (void)c.InvoicePreview(x, kObjectID, Timestamp::Date(2024, 4, 1, 0, 0, 0, 0, 7200));
       },
       {"bookAmountFields"},
       R"({"endBefore":"2024-04-01T00:00:00+02:00","projectID":)" + id + "}"},
      {"SubscriptionUpgrade",
       &kSubscriptionUpgrade,
       [](C c, X x) {
         (void)c.SubscriptionUpgrade(x, {kObjectID, subscriptionplan::CloudTrialV1,
                                         subscriptionplan::CloudStandardV1, "r-1"});
       },
       {"subscriptionFields"},
       R"({"input":{"projectID":)" + id +
           R"(,"previousPlan":"CloudTrialV1","plan":"CloudStandardV1","revopsAccountID":"r-1"}})"},
      {"ProjectEditionUpdate",
       &kProjectEditionUpdate,
       [](C c, X x) { (void)c.ProjectEditionUpdate(x, {kObjectID, edition::Premium, "r-2"}); },
       {},
       R"({"input":{"projectID":)" + id + R"(,"Edition":"Premium","RevopsAccountID":"r-2"}})"},
      {"ClusterWithCertificates",
       &kClusterWithCertificates,
       [](C c, X x) { (void)c.ClusterWithCertificates(x, kObjectID); },
       {"cellFields", "certificateFields", "clusterInfoFields", "clusterWithCertificateFields"},
       R"({"id":)" + id + "}"},
      {"ClusterGetWithMaintenanceWindows", &kClusterGetWithMaintenanceWindows,
       [](C c, X x) { (void)c.ClusterGetWithMaintenanceWindows(x, kObjectID, &after); }, windows,
       R"({"id":)" + id + R"(,"input":{"afterDate":"2024-05-01T00:00:00Z"}})"},
      {"ClusterScale", &kClusterScale,
       [](C c, X x) { (void)c.ClusterScale(x, {kObjectID, std::nullopt, 500}); }, cluster,
       R"({"action":{"clusterID":)" + id + R"(,"units":null,"milliUnits":500}})"},
      {"ClusterPassword", &kClusterPassword,
       [](C c, X x) { (void)c.ClusterPassword(x, {kObjectID, "*h"}); }, cluster,
       R"({"action":{"clusterID":)" + id + R"(,"adminHashedPassword":"*h"}})"},
      {"ClusterMetadata", &kClusterMetadata,
       [](C c, X x) { (void)c.ClusterMetadata(x, {kObjectID, "n", clusterprofile::Development}); },
       cluster, R"({"action":{"clusterID":)" + id + R"(,"name":"n","profile":"Development"}})"},
      {"ClusterExpiration", &kClusterExpiration,
       [](C c, X x) { (void)c.ClusterExpiration(x, {kObjectID, std::nullopt}); }, cluster,
       R"({"action":{"clusterID":)" + id + R"(,"expiresAt":null}})"},
      {"ClusterUpgrade", &kClusterUpgrade, [](C c, X x) { (void)c.ClusterUpgrade(x, {kObjectID}); },
       cluster, R"({"action":{"clusterID":)" + id + "}}"},
      {"ClusterFirewall", &kClusterFirewall,
       [](C c, X x) {
         (void)c.ClusterFirewall(x, {kObjectID, std::vector<std::string>{"10.0.0.0/8"}});
       },
       cluster, R"({"action":{"clusterID":)" + id + R"(,"firewallRanges":["10.0.0.0/8"]}})"},
      {"ClusterConvert", &kClusterConvert,
       [](C c, X x) { (void)c.ClusterConvert(x, {kObjectID, subscriptionplan::CloudStandardV1}); },
       cluster, R"({"action":{"clusterID":)" + id + R"(,"plan":"CloudStandardV1"}})"},
      {"ClusterAddCertificate",
       &kClusterAddCertificate,
       [](C c, X x) { (void)c.ClusterAddCertificate(x, {kObjectID, "PEM\n"}); },
       {},
       R"({"action":{"clusterID":)" + id + R"(,"cert":"PEM\n"}})"},
      {"ClusterDeleteCertificate",
       &kClusterDeleteCertificate,
       [](C c, X x) { (void)c.ClusterDeleteCertificate(x, {kObjectID, "c1"}); },
       {},
       R"({"action":{"clusterID":)" + id + R"(,"name":"c1"}})"},
      {"Invitations",
       &kInvitations,
       [](C c, X x) { (void)c.Invitations(x, invitationstate::Pending); },
       {"userInvitationFields"},
       R"({"state":"Pending"})"},
      {"InvitationCreate",
       &kInvitationCreate,
       [](C c, X x) { (void)c.InvitationCreate(x, {kObjectID, "a@b.c"}); },
       {"invitationFields"},
       R"({"action":{"orgID":)" + id + R"(,"email":"a@b.c"}})"},
      {"InvitationAccept",
       &kInvitationAccept,
       [](C c, X x) { (void)c.InvitationAccept(x, kObjectID); },
       {},
       R"({"id":)" + id + "}"},
      {"InvitationRefuse",
       &kInvitationRefuse,
       [](C c, X x) { (void)c.InvitationRefuse(x, kObjectID); },
       {},
       R"({"id":)" + id + "}"},
      {"InvitationRevoke",
       &kInvitationRevoke,
       [](C c, X x) { (void)c.InvitationRevoke(x, kObjectID); },
       {},
       R"({"id":)" + id + "}"},
      {"Organization", &kOrganization, [](C c, X x) { (void)c.Organization(x, kObjectID); },
       organization, R"({"id":)" + id + "}"},
      {"FeatureFlags", &kFeatureFlags, [](C c, X x) { (void)c.FeatureFlags(x); }, {}, "null"},
      {"OrganizationWithBilling",
       &kOrganizationWithBilling,
       [](C c, X x) { (void)c.OrganizationWithBilling(x, kObjectID); },
       {"billingAccountFields", "instrumentFields", "organizationBillingFields"},
       R"({"id":)" + id + "}"},
      {"OrganizationCreate", &kOrganizationCreate,
       [](C c, X x) { (void)c.OrganizationCreate(x, &org_create); }, organization,
       R"({"action":{"name":"o","contactEmail":null,"projectName":null,"plan":"CloudTrialV1",)"
       R"("edition":null}})"},
      {"OrganizationCreate(null)", &kOrganizationCreate,
       [](C c, X x) { (void)c.OrganizationCreate(x, nullptr); }, organization,
       R"({"action":null})"},
      {"OrganizationRemoveUser",
       &kOrganizationRemoveUser,
       [](C c, X x) { (void)c.OrganizationRemoveUser(x, {kObjectID, kObjectID}); },
       {},
       R"({"action":{"orgID":)" + id + R"(,"userID":)" + id + "}}"},
      {"OrganizationDetailsUpdate",
       &kOrganizationDetailsUpdate,
       [](C c, X x) { (void)c.OrganizationDetailsUpdate(x, {kObjectID, std::nullopt, "a@b.c"}); },
       {},
       R"({"input":{"orgID":)" + id + R"(,"name":null,"contactEmail":"a@b.c"}})"},
      {"OrganizationCreateBillingAccount",
       &kOrganizationCreateBillingAccount,
       [](C c, X x) { (void)c.OrganizationCreateBillingAccount(x, {kObjectID, "r-1"}); },
       {"billingAccountFields"},
       R"({"action":{"orgID":)" + id + R"(,"revopsAccountID":"r-1"}})"},
      {"OrganizationCreateBillingAccountOnly",
       &kOrganizationCreateBillingAccountOnly,
       [](C c, X x) { (void)c.OrganizationCreateBillingAccountOnly(x, {kObjectID, "r-1"}); },
       {"billingAccountFields"},
       R"({"action":{"orgID":)" + id + R"(,"revopsAccountID":"r-1"}})"},
      {"OrganizationDeleteInstrument",
       &kOrganizationDeleteInstrument,
       [](C c, X x) { (void)c.OrganizationDeleteInstrument(x, {kObjectID, "i-1"}); },
       {},
       R"({"action":{"billingAccountID":)" + id + R"(,"instrumentID":"i-1"}})"},
      {"OrganizationSetDefaultInstrument",
       &kOrganizationSetDefaultInstrument,
       [](C c, X x) { (void)c.OrganizationSetDefaultInstrument(x, {kObjectID, "i-2"}); },
       {},
       R"({"action":{"billingAccountID":)" + id + R"(,"instrumentID":"i-2"}})"},
      {"FeatureFlagEnable",
       &kFeatureFlagEnable,
       [](C c, X x) { (void)c.FeatureFlagEnable(x, kObjectID, FeatureFlagIDCreditsBilling); },
       {},
       R"({"flag":"CreditsBilling","organizationID":)" + id + "}"},
      {"FeatureFlagDisable",
       &kFeatureFlagDisable,
       [](C c, X x) { (void)c.FeatureFlagDisable(x, kObjectID, FeatureFlagIDCLIPreview); },
       {},
       R"({"flag":"CLIPreview","organizationID":)" + id + "}"},
      {"Subscriptions",
       &kSubscriptions,
       [](C c, X x) { (void)c.Subscriptions(x); },
       {"subscriptionFields"},
       "null"},
      {"Subscription",
       &kSubscription,
       [](C c, X x) { (void)c.Subscription(x, kObjectID); },
       {"subscriptionFields"},
       R"({"id":)" + id + "}"},
      {"DevVersion",
       &kDevVersion,
       [](C c, X x) { (void)c.DevVersion(x); },
       {"versionFields"},
       "null"},
  };
}

// Googletest builds a new fixture for each test, so an answer set in one test is not seen by the
// next. Within a test the answer stays until it is replaced.
class OperationsTest : public ::testing::Test {
 protected:
  OperationsTest()
      : transport_(std::make_shared<WholeAnswerTransport>()),
        client_(std::make_shared<Runner>("http://service/public", transport_), nullptr) {}

  // Runs one row and takes apart what it sent. The transport is shared state, so the result must
  // be read before the next call overwrites it.
  Sent Send(const Row& row) {
    // Without this, a call that sends nothing would be checked against the body of the row before
    // it.
    transport_->last_body.clear();
    row.call(client_, ctx_);
    return Split(transport_->last_body);
  }

  // Shared with the client's runner, which lets a test change the answer and read the last body
  // while the client is in use. It must stay declared before `client_`: members are initialized in
  // the order of declaration, and the client is built from it.
  std::shared_ptr<WholeAnswerTransport> transport_;
  Client client_;
  Context ctx_ = Context::Background();
};

TEST_F(OperationsTest, DocumentsAndVariablesWithTheDefaultFragmentSet) {
  for (const Row& row : AllOperations()) {
    // Adds the row's name to each failure below, which would otherwise not tell which operation it
    // came from.
    SCOPED_TRACE(row.name);
    const Sent sent = Send(row);
    // The operation's own text comes last, its indentation stripped.
    const std::string own = StripIndent(row.op->document);
    // An assertion that ends the test, because the next statement subtracts the length of `own`
    // from that of the query and is only meaningful when the query really ends with it.
    ASSERT_TRUE(sent.query.ends_with(own)) << sent.query;
    // Looks only at the text before the operation, so nothing in the operation itself can be taken
    // for a definition.
    const std::vector<std::string> defined =
        DefinedFragments(std::string_view(sent.query).substr(0, sent.query.size() - own.size()));
    // Each needed definition exactly once, nothing more.
    EXPECT_EQ(std::set<std::string>(defined.begin(), defined.end()).size(), defined.size());
    // The order of the definitions is left open, but the number must match, so a missing fragment
    // and a surplus one both fail.
    EXPECT_THAT(defined, ::testing::UnorderedElementsAreArray(row.fragments));
    EXPECT_EQ(sent.variables, row.variables);
  }
}

// The tables the build writes the emulator's documents from hold every
// operation once, each under a name of its own.
TEST(OperationTablesTest, EveryOperationOnceUnderItsOwnName) {
  // A set of addresses: the two `OrganizationCreate` rows, with and without an action, share one
  // operation and count once here.
  std::set<const Operation*> tested;
  for (const Row& row : AllOperations()) tested.insert(row.op);
  std::set<const Operation*> listed;
  std::set<std::string_view> names;
  // The spans give both tables one type, whatever their lengths, so that a single loop can go over
  // them.
  for (const auto& table : {std::span<const NamedOperation>(kCommandOperations),
                            std::span<const NamedOperation>(kOtherOperations)}) {
    for (const NamedOperation& op : table) {
      // `second` is false when the element was already in the set, so an operation listed twice
      // fails, even if the two entries are in different tables. Names are checked the same way on
      // the next line.
      EXPECT_TRUE(listed.insert(op.operation).second) << op.name;
      EXPECT_TRUE(names.insert(op.name).second) << op.name;
    }
  }
  // Works in both directions: an operation in the tables without a row above fails, and so does a
  // row whose operation is in neither table. Adding an operation therefore takes both.
  EXPECT_EQ(listed, tested);
}

TEST_F(OperationsTest, InstrumentsOnlyThroughTheOrganization) {
  for (const Row& row : AllOperations()) {
    // As a view the name is compared by its characters; `==` on the bare `const char*` would
    // compare addresses.
    const std::string_view name = row.name;
    const Sent sent = Send(row);
    if (name == "OrganizationWithBilling") {
      EXPECT_THAT(sent.query, HasSubstr("instruments {"));
    } else if (name.starts_with("OrganizationCreateBillingAccount")) {
      // The prefix matches two rows, `OrganizationCreateBillingAccount` and the same name with
      // `Only`. The bare word is looked for, without a brace, so it may not occur anywhere in the
      // document, fragments included.
      EXPECT_THAT(sent.query, Not(HasSubstr("instruments"))) << name;
    }
  }
}

// Feeds prepared answers through the client and checks what the callers get. The order of the
// statements matters: each answer holds for the calls after it, and `last_body` shows only the
// latest call.
TEST_F(OperationsTest, Answers) {
  transport_->answer = R"({"data":{"apiKey":null}})";
  Result<std::optional<graph::APIKey>> key = client_.APIKey(ctx_, uuid::APIKey(kObjectID));
  // A null record is a successful result holding an empty optional, not an error, so the two
  // layers are checked one after the other.
  ASSERT_TRUE(key);
  EXPECT_FALSE(key->has_value());

  transport_->answer = R"({"data":{"apiKeyCreate":"ck_secret"}})";
  EXPECT_EQ(client_.APIKeyCreate(ctx_, uuid::Project(kObjectID), "k", std::nullopt).value(),
            "ck_secret");
  // An expiry that was not given is still sent, as an explicit null.
  EXPECT_EQ(Split(transport_->last_body).variables,
            std::string(R"({"expiresAt":null,"name":"k","projectID":")") + kID + "\"}");

  // The member is named after the service's field, which need not match the client's method: here
  // `updateAttributes` answers `UpdateUserAttributes`.
  transport_->answer = R"({"data":{"updateAttributes":true}})";
  EXPECT_EQ(client_.UpdateUserAttributes(ctx_, {}).value(), true);
  transport_->answer = R"({"data":{"organizationDetailsUpdate":true}})";
  EXPECT_EQ(client_.OrganizationDetailsUpdate(ctx_, {kObjectID, "n", std::nullopt}).value(), true);

  // The maintenance windows arrive inside the shared cluster record.
  transport_->answer = R"({"data":{"cluster":{"clusterID":")" + std::string(kID) +
                       R"(","info":{"state":"Active","masterEndpoint":"m"},)"
                       R"("maintenanceWindowsAfterDate":[{"duration":30,"manual":true}]}}})";
  Result<std::optional<graph::Cluster>> with_windows =
      client_.ClusterGetWithMaintenanceWindows(ctx_, kObjectID, nullptr);
  ASSERT_TRUE(with_windows);
  // Must end the test on failure, since the next line dereferences both the result and the
  // optional inside it.
  ASSERT_TRUE(with_windows->has_value());
  // Refers into `with_windows`, which is assigned again further down; `cluster` must not be used
  // after that.
  const graph::Cluster& cluster = **with_windows;
  EXPECT_EQ(cluster.Info->State, clusterstate::Active);
  // Checked before the first window is read by index, which an empty list would not allow.
  ASSERT_EQ(cluster.MaintenanceWindowsAfterDate->size(), 1u);
  EXPECT_EQ((*cluster.MaintenanceWindowsAfterDate)[0].Duration, 30);
  // A null parameter pointer goes out as `"input":null`; the member is not dropped.
  EXPECT_EQ(Split(transport_->last_body).variables,
            std::string(R"({"id":")") + kID + R"(","input":null})");
  // The same call for a cluster that is null: success again, with an empty optional.
  transport_->answer = R"({"data":{"cluster":null}})";
  with_windows = client_.ClusterGetWithMaintenanceWindows(ctx_, kObjectID, nullptr);
  ASSERT_TRUE(with_windows);
  EXPECT_FALSE(with_windows->has_value());

  transport_->answer = R"({"data":{"organization":{"orgID":")" + std::string(kID) +
                       R"(","billingAccounts":[{"revopsAccountID":"r-1","instruments":)"
                       R"([{"id":"i-1","isPrimary":true,"lastFour":"4242"}]}]}}})";
  // Unlike the cluster calls, this one returns the record itself and not an optional, so a single
  // check is enough before it is read.
  Result<Organization> org = client_.OrganizationWithBilling(ctx_, kObjectID);
  ASSERT_TRUE(org);
  EXPECT_EQ(org->OrgID, kObjectID);
  // Both lists are optional, hence a dereference before each index: first the organization's
  // accounts, then the instruments of the first account.
  const Instrument& instrument = (*(*org->BillingAccounts)[0].Instruments)[0];
  EXPECT_TRUE(instrument.IsPrimary);
  EXPECT_EQ(instrument.LastFour, "4242");

  transport_->answer = R"({"data":{"invoicePreview":{"billable":{"compute":)"
                       R"({"delta":5,"metric":"ComputeMicroHour"}},"balance":[],"usage":[]}}})";
  Result<graph::Invoice> invoice = client_.InvoicePreview(ctx_, kObjectID, std::nullopt);
  ASSERT_TRUE(invoice);
  // The answer carries a compute delta of 5, so the billable compute must not count as zero.
  EXPECT_FALSE(BillableComputeIsZero(&*invoice));

  transport_->answer = R"({"data":{"featureFlags":[{"flag":"NightlyBuild","public":true}]},)"
                       R"("errors":[{"message":"partly"}]})";
  Result<std::vector<graph::FeatureFlag>> flags = client_.FeatureFlags(ctx_);
  // An answer with errors is a failure even though it also carries data: the one flag that did
  // arrive is not handed to the caller.
  ASSERT_FALSE(flags);
  EXPECT_EQ(flags.error().Text(), "graphql: partly");
}

// Writes every document and its variables to a file and has the schema
// checker of tools/state-service-emulator parse, validate and coerce them.
TEST_F(OperationsTest, DocumentsValidateAgainstTheServiceSchema) {
  namespace fs = std::filesystem;
  // The variable takes precedence. Without it the source root is found from this file's own path
  // by going up four levels: `publicclient`, `graph`, `src`, then the root.
  const char* source_env = std::getenv("CALMORA_SOURCE_DIR");
  // Absolute: node resolves a relative module path from the checker's place.
  const fs::path source = fs::absolute(
      source_env != nullptr
          ? fs::path(source_env)
          : fs::path(__FILE__).parent_path().parent_path().parent_path().parent_path());
  const fs::path emulator = source / "tools" / "state-service-emulator";
  const fs::path checker =
      source / "src" / "graph" / "publicclient" / "testdata" / "check_documents.js";
  // Either one missing skips the test instead of failing it. The package directory is looked at
  // first, so node is not started when it is absent.
  if (!fs::exists(emulator / "node_modules" / "graphql") ||
      std::system("node --version > /dev/null 2>&1") != 0) {
    GTEST_SKIP() << "Node.js or the emulator's packages are not installed";
  }
  // A missing checker is a failure, not a skip: it belongs to the source tree and not to the
  // optional installation.
  ASSERT_TRUE(fs::exists(checker)) << checker;

  std::string out;
  json::Writer w(out);
  w.BeginArray();
  for (const Row& row : AllOperations()) {
    const Sent sent = Send(row);
    w.BeginObject();
    w.Key("name");
    w.String(row.name);
    w.Key("query");
    w.String(sent.query);
    w.Key("variables");
    // The variables are JSON text already and go in unchanged; written as a string they would
    // reach the checker quoted, and not as an object or null.
    w.Raw(sent.variables);
    w.EndObject();
  }
  w.EndArray();
  // One check after the last write covers the whole array, before any of it reaches the file.
  ASSERT_FALSE(w.error());

  // The process ID in the name keeps test processes running at the same time from overwriting each
  // other's file.
  const fs::path file =
      fs::temp_directory_path() / ("calmora-documents-" + std::to_string(::getpid()) + ".json");
  {
    // The stream lives in a block of its own, so it is flushed and closed before node opens the
    // file.
    std::ofstream f(file);
    f << out;
  }
  // The quotes keep a path with spaces in one argument. `2>&1` is needed because the pipe carries
  // standard output only, and the checker's error messages should appear in the report.
  const std::string command =
      "node '" + checker.string() + "' '" + emulator.string() + "' '" + file.string() + "' 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string report;
  char buf[4096];
  // Reads until `fread` returns 0, at the end of the output. Closing the pipe earlier could cut
  // the checker off while it is still writing.
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) report.append(buf, n);
  // The wait status, not the bare exit code; it is 0 only when the command ended normally with
  // exit code 0.
  const int status = ::pclose(pipe);
  fs::remove(file);
  EXPECT_EQ(status, 0) << report;
  // A clean exit alone would also fit a checker that looked at nothing, so the count it reports
  // must equal the number of rows, with both `OrganizationCreate` rows counted.
  EXPECT_THAT(report,
              HasSubstr("checked " + std::to_string(AllOperations().size()) + " documents"));
}

}  // namespace
}  // namespace calmora::graph::publicclient
