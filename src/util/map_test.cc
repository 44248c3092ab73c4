/*
 * Checks Map from its written forms through to the typed records decoded from it. The record types
 * below carry their own kMembers lists, so the decoding tests run the record codec on member lists
 * that can be read here. A test parses a JSON text, puts the value in a Map with a type name,
 * calls one method and compares the record, the error text or both. Failure cases also check what
 * was filled before the fault, as that is part of the contract.
 */
#include "util/map.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/json/reader.h"
#include "base/status_testing.h"
#include "base/timestamp.h"
#include "util/objectid.h"

namespace calmora::util {
namespace {

using ::testing::HasSubstr;

using test_support::ErrorText;

// A text that does not parse marks the test as failed without stopping it, because a fatal
// assertion cannot be used in a function that returns a value. The caller goes on with null, so
// later failures in the same test may only be a consequence.
boost::json::value Parse(std::string_view text) {
  Result<boost::json::value> v = json::ParseFirstValue(text);
  EXPECT_TRUE(v) << text;
  return v ? *v : boost::json::value();
}

struct Endpoint {
  std::string Host;
  std::int64_t Port = 0;

  static constexpr auto kMembers =
      std::make_tuple(json::Member("host", &Endpoint::Host), json::Member("port", &Endpoint::Port));
};

// The members differ in how they are read: an identifier and a time from text, an optional number,
// and a list of nested records.
struct Bucket {
  ObjectID BucketID;
  std::string Region;
  Timestamp CreatedAt;
  std::optional<std::int64_t> Quota;
  std::vector<Endpoint> Endpoints;

  // This order does not decide the order of filling. bucketID stands before region here, yet data
  // that gives region first keeps region when bucketID then fails.
  static constexpr auto kMembers = std::make_tuple(
      json::Member("bucketID", &Bucket::BucketID), json::Member("region", &Bucket::Region),
      json::Member("createdAt", &Bucket::CreatedAt), json::Member("quota", &Bucket::Quota),
      json::Member("endpoints", &Bucket::Endpoints));
};

// Declares the name it travels under.
struct LocalDisk {
  static constexpr std::string_view kTypeName = "disk";
  std::string Path;

  static constexpr auto kMembers = std::make_tuple(json::Member("path", &LocalDisk::Path));
};

TEST(MapTest, JSONGraphQLAndDatabaseForms) {
  Map m{"Bucket", Parse(R"({"region":"<eu>","n":[1,2.5,true,null]})")};
  const std::string want =
      R"({"typeName":"Bucket","data":{"region":"\u003ceu\u003e","n":[1,2.5,true,null]}})";
  EXPECT_EQ(json::EncodeToString(m).value(), want);

  std::string gql;
  ASSERT_TRUE(m.MarshalGQL(gql));
  EXPECT_EQ(gql, want + "\n");

  Result<Dynamic> db = m.Value();
  ASSERT_TRUE(db);
  // The stored bytes have no line break at the end, unlike the GraphQL form.
  EXPECT_EQ(*db, Dynamic::Bytes(want));
  Map back;
  ASSERT_TRUE(back.Scan(*db));
  EXPECT_EQ(back, m);

  // Empty members are written out, not omitted.
  EXPECT_EQ(json::EncodeToString(Map{}).value(), R"({"typeName":"","data":null})");
}

TEST(MapTest, RefusedInputs) {
  Map m;
  // The calls run while the table is built, from top to bottom and on the same map, so a new case
  // must not count on m being untouched.
  const struct {
    Status got;
    const char* want;
  } cases[] = {
      {m.UnmarshalGQL(Dynamic::Text("{}")), "Map.UnmarshalGQL(string) not implemented"},
      {m.UnmarshalGQL(Dynamic::Null()), "Map.UnmarshalGQL(<nil>) not implemented"},
      {m.Scan(Dynamic::Text("{}")), "string is not a []byte"},
      {m.Scan(Dynamic::Int(3)), "int64 is not a []byte"},
      {m.Scan(Dynamic::Bytes("")), "unexpected end of JSON input"},
      {m.Scan(Dynamic::Bytes(R"({"typeName":7})")), "json: cannot unmarshal number"},
  };
  for (const auto& c : cases) EXPECT_THAT(ErrorText(c.got), HasSubstr(c.want));

  // A number JSON cannot carry is refused instead of written as garbage.
  const Map inf{"Bucket", boost::json::value(INFINITY)};
  // The text already in the buffer shows that a refused value leaves the output as it was, with no
  // half-written JSON behind it.
  std::string gql = "kept";
  EXPECT_EQ(ErrorText(inf.MarshalGQL(gql)), "json: unsupported value: +Inf");
  EXPECT_EQ(gql, "kept");
  EXPECT_FALSE(inf.Value());
}

TEST(MapTest, DecodeFillsMembersThroughTheirOwnForms) {
  // Two keys differ from the member names in letter case and still match, also inside the nested
  // endpoint. The member named unknown belongs to nothing in Bucket and is skipped without an
  // error.
  const Map m{"Bucket", Parse(R"({
      "BUCKETID": "6BA7B810-9DAD-11D1-80B4-00C04FD430C8",
      "Region": "eu-west-1",
      "createdAt": "2021-08-05T16:28:19.718+02:00",
      "quota": 12,
      "endpoints": [{"host": "a", "port": 1}, {"HOST": "b"}],
      "unknown": {"x": 1}})")};
  Bucket b;
  ASSERT_TRUE(m.Decode(b));
  // The identifier is held as bytes, so the upper-case digits of the input come back in lower
  // case.
  EXPECT_EQ(b.BucketID.String(), "6ba7b810-9dad-11d1-80b4-00c04fd430c8");
  EXPECT_EQ(b.Region, "eu-west-1");
  // The offset and the milliseconds survive; the time is not turned into UTC.
  EXPECT_EQ(b.CreatedAt.FormatRFC3339(), "2021-08-05T16:28:19.718+02:00");
  EXPECT_EQ(b.Quota, 12);
  ASSERT_EQ(b.Endpoints.size(), 2u);
  EXPECT_EQ(b.Endpoints[1].Host, "b");
}

TEST(MapTest, DecodeOfDataOfAnyShape) {
  const struct {
    const char* data;
    const char* err;  // empty: success
    // What Region must hold afterwards, given that it starts as "kept". With region "r1" followed
    // by the 9-character bucketID, r1 is stored first, then the identifier fails on its length, so
    // r1 remains.
    const char* region;
  } cases[] = {
      {"null", "", "kept"},
      {"{}", "", "kept"},
      {R"({"region": null})", "", "kept"},
      {R"("text")", "map: cannot decode string into Bucket", "kept"},
      {"[1, 2]", "map: cannot decode array into Bucket", "kept"},
      {"3.5", "map: cannot decode number into Bucket", "kept"},
      {"true", "map: cannot decode bool into Bucket", "kept"},
      // Members are filled in order; a fault keeps what came before it.
      {R"({"region": "r1", "bucketID": "not-an-id"})", "uuid: incorrect UUID length: not-an-id",
       "r1"},
      {R"({"region": "r2", "createdAt": "yesterday"})", "parsing time", "r2"},
      {R"({"region": 5})", "json: cannot unmarshal number into field region", "kept"},
      {R"({"region": "r3", "quota": 1.5})", "quota", "r3"},
      {R"({"region": "r4", "endpoints": {"host": "a"}})", "endpoints", "r4"},
      {R"({"endpoints": [7]})", "endpoints[0]", "kept"},
  };
  for (const auto& c : cases) {
    Bucket b;
    b.Region = "kept";
    const Status st = Map{"Bucket", Parse(c.data)}.Decode(b);
    if (*c.err == '\0') {
      EXPECT_TRUE(st) << c.data << ": " << ErrorText(st);
    } else {
      EXPECT_THAT(ErrorText(st), HasSubstr(c.err)) << c.data;
    }
    EXPECT_EQ(b.Region, c.region) << c.data;
  }
}

TEST(MapTest, DecodeOneOfChoosesByTypeName) {
  using Choice = std::variant<std::monostate, Endpoint, Bucket, LocalDisk>;
  // One text has a member for each record type, so the member that gets filled proves which type
  // was chosen.
  const boost::json::value data = Parse(R"({"host": "h", "region": "r", "path": "/p"})");

  Choice out;
  // The inner parentheses are needed: without them the preprocessor would split the macro argument
  // at the comma between the braces.
  ASSERT_TRUE((Map{"Bucket", data}.DecodeOneOf(out)));
  ASSERT_TRUE(std::holds_alternative<Bucket>(out));
  EXPECT_EQ(std::get<Bucket>(out).Region, "r");

  // The variant still holds the Bucket from the call before, so this also checks that the old
  // record is replaced.
  ASSERT_TRUE((Map{"disk", data}.DecodeOneOf(out)));
  ASSERT_TRUE(std::holds_alternative<LocalDisk>(out));
  EXPECT_EQ(std::get<LocalDisk>(out).Path, "/p");

  // The name must match exactly; no match is no error and no record.
  for (const char* name : {"bucket", "LocalDisk", "Bucket ", "util::Bucket"}) {
    // LocalDisk finds nothing because its kTypeName, "disk", takes the place of the class name
    // instead of adding to it.
    ASSERT_TRUE((Map{name, data}.DecodeOneOf(out))) << name;
    EXPECT_TRUE(std::holds_alternative<std::monostate>(out)) << name;
  }

  // The record comes back with Decode's error.
  ASSERT_EQ(ErrorText(Map{"Endpoint", Parse(R"({"host": "h", "port": "80"})")}.DecodeOneOf(out)),
            "json: cannot unmarshal string into field port of type integer");
  ASSERT_TRUE(std::holds_alternative<Endpoint>(out));
  // The host came before the faulty port in the data, so it is already filled.
  EXPECT_EQ(std::get<Endpoint>(out).Host, "h");

  EXPECT_EQ(ErrorText(Map{"", data}.DecodeOneOf(out)),
            "m.TypeName must exist in order to call DecodeOneOf");
  // An Endpoint was held before this call, so a refused empty name clears the variant too.
  EXPECT_TRUE(std::holds_alternative<std::monostate>(out));
}

TEST(MapTest, GeneralValueFormat) {
  const struct {
    const char* json;
    const char* want;
  } cases[] = {
      {"null", "<nil>"},
      {R"("plain text")", "plain text"},
      {"[]", "[]"},
      {"{}", "map[]"},
      {R"({"b": [1, -2, 2.5, 1e21], "a": {"y": false, "x": null}, "c": "s"})",
       "map[a:map[x:<nil> y:false] b:[1 -2 2.5 1e+21] c:s]"},
      {"18446744073709551615", "18446744073709551615"},
  };
  for (const auto& c : cases) {
    std::string out;
    // The function appends, so each case needs its own empty text. The last case is the largest
    // unsigned 64-bit number, which would lose digits if it passed through a double.
    AppendGeneralValue(out, Parse(c.json));
    EXPECT_EQ(out, c.want) << c.json;
  }
}

}  // namespace
}  // namespace calmora::util
