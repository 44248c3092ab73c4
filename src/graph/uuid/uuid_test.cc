/*
 * Checks that a typed identifier behaves exactly as the ObjectID it wraps while staying a distinct
 * type. The static assertions guard the type rules at compile time; the tests then compare each
 * output and input form with the plain ObjectID, and copy identifiers between kinds through SetID.
 */
#include "graph/uuid/uuid.h"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>
#include <type_traits>

#include "graph/uuid/book.h"

namespace calmora::graph::uuid {
namespace {

using util::Dynamic;
using util::NamespaceDNS;
using util::ObjectID;

// Kinds of identifier do not mix, nor pass for a plain ObjectID.
static_assert(!std::is_convertible_v<Project, Cell>);
// Stricter than the convertibility check above: not even an explicit cast turns a project into a
// cell.
static_assert(!std::is_constructible_v<Cell, Project>);
// Holds because Typed inherits ObjectID privately.
static_assert(!std::is_convertible_v<Project, ObjectID>);
// The constructor from ObjectID is explicit, so giving a plain identifier a kind has to be spelled
// out.
static_assert(!std::is_convertible_v<ObjectID, Project>);
static_assert(util::Identifier<Project> && util::Settable<Project>);
// The tag exists only as a type argument and adds no bytes to the object.
static_assert(sizeof(Project) == 16);

// Detects the method without calling it. AccountID carries a requires clause, so for other tags
// the expression is invalid and the concept is false instead of an error.
template <class T>
concept HasAccountID = requires(const T& t) { t.AccountID(); };
static_assert(HasAccountID<BookAccount> && !HasAccountID<BookEntry> && !HasAccountID<Project>);

TEST(TypedID, SharesEveryFormOfObjectID) {
  const Project p(NamespaceDNS);
  EXPECT_EQ(p.ID(), NamespaceDNS);
  EXPECT_EQ(p.String(), NamespaceDNS.String());
  EXPECT_EQ(p.MarshalText(), NamespaceDNS.MarshalText());
  EXPECT_EQ(p.MarshalJSON(), NamespaceDNS.MarshalJSON());
  EXPECT_EQ(p.EncodeToHex(), NamespaceDNS.EncodeToHex());
  EXPECT_EQ(p.Bytes(), NamespaceDNS.Bytes());
  EXPECT_EQ(p.MarshalBinary(), NamespaceDNS.MarshalBinary());
  EXPECT_EQ(p.Value(), NamespaceDNS.Value());
  EXPECT_EQ(p.Type(), "UUID");
  std::string gql_typed, gql_plain;
  p.MarshalGQL(gql_typed);
  NamespaceDNS.MarshalGQL(gql_plain);
  EXPECT_EQ(gql_typed, gql_plain);
  std::string json_typed, json_plain;
  json::Writer wt(json_typed), wp(json_plain);
  p.WriteJSON(wt);
  NamespaceDNS.WriteJSON(wp);
  EXPECT_EQ(json_typed, json_plain);

  // Reading: the same acceptance and the same errors.
  for (const char* text : {"urn:uuid:6ba7b8109dad11d180b400c04fd430c8", "short"}) {
    Result<Project> typed = Project::FromString(text);
    // The plain parser serves as the reference: the typed result must agree with it on acceptance,
    // and then on the value or the error text.
    Result<ObjectID> plain = util::ObjectIDFromString(text);
    ASSERT_EQ(typed.has_value(), plain.has_value()) << text;
    if (typed) {
      EXPECT_EQ(typed->ID(), *plain);
    } else {
      EXPECT_EQ(typed.error().Text(), plain.error().Text());
    }
  }
  Cell c;
  const auto raw = NamespaceDNS.Bytes();
  ASSERT_TRUE(c.UnmarshalGQL(Dynamic::Bytes(std::string(raw.begin(), raw.end()))));
  EXPECT_EQ(c.ID(), NamespaceDNS);
  User u;
  ASSERT_TRUE(u.ReadJSON(boost::json::parse(R"("6ba7b810-9dad-11d1-80b4-00c04fd430c8")")));
  EXPECT_EQ(u.ID(), NamespaceDNS);
  // Null is an error here, whereas a text enumeration ignores it.
  EXPECT_EQ(u.ReadJSON(boost::json::parse("null")).error().Text(), "uuid: incorrect UUID length: ");
}

TEST(TypedID, SetIDCopiesAcrossKinds) {
  Organization org;
  EXPECT_FALSE(org.IsSet());
  org.SetID(NamespaceDNS);
  EXPECT_TRUE(org.IsSet());
  ObjectID plain;
  // SetID takes an identifier of another kind although no conversion exists, which makes it the
  // deliberate way across kinds.
  plain.SetID(org);
  EXPECT_EQ(plain, NamespaceDNS);
  APIKey key;
  key.SetID(org);
  EXPECT_EQ(key.ID(), org.ID());

  BookAccount account(NamespaceDNS);
  EXPECT_EQ(account.AccountID(), account);
  BookSplit copy;
  BookSplit(NamespaceDNS).DeepCopyInto(copy);
  EXPECT_EQ(copy, BookSplit(NamespaceDNS));
}

}  // namespace
}  // namespace calmora::graph::uuid
