// The JSON forms of the further records and inputs: member names spelled as
// the service spells them, every member sent, absent ones as null.
#include "graph/publicclient/inputs.h"

#include <gtest/gtest.h>

#include <string>

#include "base/json/codec.h"
#include "graph/account.h"
#include "graph/billing_account.h"
#include "graph/cluster_actions.h"
#include "graph/organization_actions.h"
#include "graph/server/public/cluster_actions.h"
#include "graph/server/public/organization_actions.h"
#include "graph/server/public/project_actions.h"
#include "graph/server/public/subscription_actions.h"
#include "graph/server/public/user_actions.h"

namespace calmora::graph {
namespace {

namespace pub = server::publicapi;
namespace pc = publicclient;

const char kID[] = "6ba7b810-9dad-11d1-80b4-00c04fd430c8";
// Parsed from kID, so the inputs hold the same identifier that the expected texts spell out.
const util::ObjectID kInputID = util::ObjectIDFromString(kID).value();

// Gives the JSON text or, when encoding fails, a text beginning with "error: ", so a failure
// appears as a mismatch in its own row and the other rows are still compared.
template <typename T>
std::string Encode(const T& v) {
  Result<std::string> s = json::EncodeToString(v);
  return s ? *s : "error: " + s.error().Text();
}

TEST(InputsTest, Encoding) {
  // The identifier with its JSON quotes, ready to be joined between the raw string pieces of the
  // expected texts.
  const std::string id = std::string("\"") + kID + "\"";
  const struct {
    std::string got;
    std::string want;
  } cases[] = {
      {Encode(pub::ClusterActionScale{kInputID, 2, std::nullopt}),
       R"({"clusterID":)" + id + R"(,"units":2,"milliUnits":null})"},
      {Encode(ClusterActionPassword{kInputID, "*h"}),
       R"({"clusterID":)" + id + R"(,"adminHashedPassword":"*h"})"},
      {Encode(ClusterActionMetadata{kInputID, "n", clusterprofile::Staging}),
       R"({"clusterID":)" + id + R"(,"name":"n","profile":"Staging"})"},
      {Encode(ClusterActionExpiration{kInputID, Timestamp::Date(2030, 1, 1)}),
       R"({"clusterID":)" + id + R"(,"expiresAt":"2030-01-01T00:00:00Z"})"},
      {Encode(ClusterActionExpiration{}),
       R"({"clusterID":"00000000-0000-0000-0000-000000000000","expiresAt":null})"},
      {Encode(pc::ClusterActionUpgrade{kInputID}), R"({"clusterID":)" + id + "}"},
      {Encode(ClusterActionFirewall{kInputID, std::vector<std::string>{}}),
       R"({"clusterID":)" + id + R"(,"firewallRanges":[]})"},
      {Encode(pc::ClusterActionConvert{kInputID, subscriptionplan::CloudStandardV1}),
       R"({"clusterID":)" + id + R"(,"plan":"CloudStandardV1"})"},
      {Encode(pc::ClusterActionAddCert{kInputID, "PEM"}),
       R"({"clusterID":)" + id + R"(,"cert":"PEM"})"},
      {Encode(ClusterActionDeleteCert{kInputID, "c"}), R"({"clusterID":)" + id + R"(,"name":"c"})"},
      {Encode(ClusterReportInput{kInputID}), R"({"clusterID":)" + id + "}"},
      {Encode(MaintenanceWindowsAfterDateParams{Timestamp::Date(2024, 5, 1, 2, 0, 0, 5000000)}),
       R"({"afterDate":"2024-05-01T02:00:00.005Z"})"},
      {Encode(pub::UpdateAttributesInput{util::MapStringString({{"b", "2"}, {"a", "<1>"}})}),
       R"({"attributes":{"a":"\u003c1\u003e","b":"2"}})"},
      {Encode(pub::UpdateAttributesInput{}), R"({"attributes":null})"},
      {Encode(OrganizationDetailsUpdateInput{kInputID, "n", std::nullopt}),
       R"({"orgID":)" + id + R"(,"name":"n","contactEmail":null})"},
      {Encode(OrganizationActionRemoveUser{kInputID, kInputID}),
       R"({"orgID":)" + id + R"(,"userID":)" + id + "}"},
      {Encode(pub::OrganizationActionCreate{}),
       R"({"name":null,"contactEmail":null,"projectName":null,"plan":null,"edition":null})"},
      {Encode(pub::OrganizationActionCreate{"o", "a@b.c", "p", subscriptionplan::CloudFreeV1,
                                            edition::Developer}),
       R"({"name":"o","contactEmail":"a@b.c","projectName":"p","plan":"CloudFreeV1",)"
       R"("edition":"Developer"})"},
      {Encode(pub::OrganizationActionCreateBillingAccount{kInputID, "r-1"}),
       R"({"orgID":)" + id + R"(,"revopsAccountID":"r-1"})"},
      {Encode(pub::OrganizationActionDeleteInstrument{kInputID, "i-1"}),
       R"({"billingAccountID":)" + id + R"(,"instrumentID":"i-1"})"},
      {Encode(pub::OrganizationActionSetDefaultInstrument{kInputID, "i-2"}),
       R"({"billingAccountID":)" + id + R"(,"instrumentID":"i-2"})"},
      {Encode(pc::InvitationActionCreate{kInputID, "a@b.c"}),
       R"({"orgID":)" + id + R"(,"email":"a@b.c"})"},
      {Encode(pub::SubscriptionUpgradeInput{kInputID, subscriptionplan::CloudTrialV1,
                                            subscriptionplan::CloudStandardV1, "r-1"}),
       R"({"projectID":)" + id +
           R"(,"previousPlan":"CloudTrialV1","plan":"CloudStandardV1","revopsAccountID":"r-1"})"},
      // Two members with a capital first letter, as the service spells them.
      {Encode(pub::ProjectEditionUpdateInput{kInputID, edition::Premium, std::nullopt}),
       R"({"projectID":)" + id + R"(,"Edition":"Premium","RevopsAccountID":null})"},
  };
  // A mismatch doesn't end the loop, so one run reports every row that differs.
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

// Decodes three records from sample answers. The flag and the invitation differ on purpose in how
// they treat a name outside their enumeration: the first keeps it, the second fails.
TEST(AccountRecordsTest, DecodeFromPublicAnswers) {
  APIKey key;
  // Decoding must succeed before the fields are worth checking, hence an assertion that ends the
  // test here.
  ASSERT_TRUE(json::DecodeText(
      R"({"apiKeyID":"6ba7b810-9dad-11d1-80b4-00c04fd430c8","name":"ci","createdAt":"2024-01-02T03:04:05Z",)"
      R"("expiredAt":null,"userID":"6ba7b811-9dad-11d1-80b4-00c04fd430c8"})",
      key));
  EXPECT_EQ(key.APIKeyID.ID(), kInputID);
  EXPECT_EQ(key.UserID.String(), "6ba7b811-9dad-11d1-80b4-00c04fd430c8");
  // The answer carries expiredAt as null, which leaves the optional empty.
  EXPECT_FALSE(key.ExpiredAt.has_value());
  // The answer has no projectID at all; a missing member isn't an error and leaves its field
  // unset.
  EXPECT_FALSE(key.ProjectID.IsSet());

  FeatureFlag flag;
  ASSERT_TRUE(json::DecodeText(R"({"flag":"SomethingNew","public":true})", flag));
  EXPECT_EQ(flag.Flag.String(), "SomethingNew");  // text enumerations are not checked in JSON
  // Since decoding lets an unlisted name through, code that needs a known flag has to ask IsValid
  // itself.
  EXPECT_FALSE(flag.Flag.IsValid());
  EXPECT_TRUE(flag.Public);

  UserInvitation inv;
  ASSERT_TRUE(json::DecodeText(R"({"invitationID":"6ba7b810-9dad-11d1-80b4-00c04fd430c8",)"
                               R"("state":"Accepted","organizationName":"acme",)"
                               R"("actedAt":"2024-01-02T03:04:05+01:00"})",
                               inv));
  // The state travels as its name and is turned into the number behind it, here 1 for "Accepted".
  EXPECT_EQ(inv.State, invitationstate::Accepted);
  // The offset of the text survives decoding: the time isn't converted to UTC, which would print
  // as 02:04:05Z.
  EXPECT_EQ(inv.ActedAt->FormatRFC3339(), "2024-01-02T03:04:05+01:00");
  // A state that isn't in the table makes decoding fail, unlike the flag above. The record is
  // reused from the previous step, so only the result is checked.
  EXPECT_FALSE(json::DecodeText(R"({"state":"Ignored"})", inv));
}

TEST(BillingAccountTest, SharedRecordFromAPublicAnswer) {
  // The public answer's instrument fields use the public names; only id,
  // method and status match the revenue-operations record's names.
  BillingAccount acct;
  // Members that match no field are passed over, so the decoding succeeds although much of the
  // instrument is dropped.
  ASSERT_TRUE(json::DecodeText(
      R"({"billingAccountID":"6ba7b810-9dad-11d1-80b4-00c04fd430c8","revopsAccountID":"r-1",)"
      R"("instruments":[{"id":"i-1","method":"card","isPrimary":true,"holderName":"A B",)"
      R"("status":"active","lastFour":"4242","cardExpDate":{"month":"12","year":"2030"}}]})",
      acct));
  EXPECT_EQ(acct.RevopsAccountID, "r-1");
  // The size is asserted before the first element is taken, so a missing instrument ends the test
  // instead of reading past the end.
  ASSERT_EQ(acct.Instruments->size(), 1u);
  const revops::Instrument& i = (*acct.Instruments)[0];
  EXPECT_EQ(i.ID, "i-1");
  EXPECT_EQ(i.Method, "card");
  EXPECT_EQ(i.Status, "active");
  // The answer says true, but under isPrimary, while the record listens to is_primary; the field
  // keeps its default.
  EXPECT_FALSE(i.IsPrimary);
  EXPECT_EQ(i.HolderName, "");
  // The same happens to lastFour, which the record knows as last4.
  EXPECT_EQ(i.LastFour, "");
  // The whole expiry object is skipped with its unmatched name cardExpDate, so the year inside it
  // is never read.
  EXPECT_EQ(i.CardExpDate.Year, "");

  // In its own system's names every member finds its field.
  revops::Instrument own;
  // A fresh record is used, so the values checked below can come only from this text. It repeats
  // the card data of the first answer under the names the record expects.
  ASSERT_TRUE(json::DecodeText(
      R"({"is_primary":true,"last4":"4242","card_expdate":{"month":"12","year":"2030"},)"
      R"("card_cvv":"123","postal_code":"10115"})",
      own));
  EXPECT_TRUE(own.IsPrimary);
  EXPECT_EQ(own.LastFour, "4242");
  // Reached through the nested object, which shows that card_expdate is decoded as a record of its
  // own.
  EXPECT_EQ(own.CardExpDate.Month, "12");
  EXPECT_EQ(own.CVV, "123");
  EXPECT_EQ(own.PostalCode, "10115");
}

}  // namespace
}  // namespace calmora::graph
