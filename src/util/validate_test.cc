/*
 * Exercises the validation rules from the outside: values go through SubjectOf() or Field(), rules
 * judge them, and the exact failure text is compared, with an empty text standing for success. The
 * earlier tests cover the rules for set values, CIDR ranges, IP addresses, cron schedules and
 * lists. The later ones cover the general framework: blankness, lengths, thresholds, e-mail
 * addresses and the collection of field failures. Since messages are compared whole, a change of
 * wording, type name or key order breaks these tests.
 */
#include "util/validate.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/status_testing.h"
#include "util/mapstringstring.h"
#include "util/objectid.h"
#include "util/string_set.h"
#include "util/validation.h"

namespace calmora::util {
namespace {

using test_support::ErrorText;

// The result is dereferenced unchecked, so the literal must stay a text that ObjectIDFromString
// accepts.
ObjectID SomeID() { return *ObjectIDFromString("6ba7b810-9dad-11d1-80b4-00c04fd430c8"); }

// Separates two failures: a type without IsSet() is "not settable", while a type that has it but
// answers false is "not set". An absent reference falls in the second group when its target type
// has IsSet(), because SubjectOf() then records is_set as false. The text case shows that even a
// well-formed identifier is refused when it arrives as a plain string.
TEST(RulesTest, IsSet) {
  const struct {
    Subject in;
    const char* want;
  } cases[] = {
      {SubjectOf(SomeID()), ""},
      {SubjectOf(ObjectID()), "value (util::ObjectID) is not set"},
      {SubjectOf(std::optional<ObjectID>()), "value (*util::ObjectID) is not set"},
      {SubjectOf(std::optional<ObjectID>(SomeID())), ""},
      {SubjectOf(std::string("6ba7b810-9dad-11d1-80b4-00c04fd430c8")),
       "value (string) is not settable"},
      {SubjectOf(7), "value (int32) is not settable"},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorText(IsSet(c.in)), c.want) << c.in.type_name;
}

// Accepted inputs include both ends of the IPv4 prefix range, 0 and 32, and the IPv6 maximum of
// 128; 33 and 129 lie one past the limits. The other refusals cover a missing or signed prefix,
// extra zeros, a second slash, a leading space and a zone name.
TEST(RulesTest, IsValidCIDR) {
  const struct {
    Subject in;
    const char* want;
  } cases[] = {
      {SubjectOf("10.0.0.0/8"), ""},
      {SubjectOf("8.8.8.8/24"), ""},  // host bits may be set
      {SubjectOf("0.0.0.0/0"), ""},
      {SubjectOf("192.168.0.1/32"), ""},
      {SubjectOf("::1/128"), ""},
      {SubjectOf("2001:db8::/32"), ""},
      {SubjectOf("::ffff:10.0.0.1/120"), ""},
      {SubjectOf(std::optional<std::string>("10.0.0.0/8")), ""},
      {SubjectOf("10.0.0.0/33"), "invalid CIDR address: 10.0.0.0/33"},
      {SubjectOf("2001:db8::/129"), "invalid CIDR address: 2001:db8::/129"},
      {SubjectOf("10.0.0.0"), "invalid CIDR address: 10.0.0.0"},
      {SubjectOf("10.0.0.0/"), "invalid CIDR address: 10.0.0.0/"},
      {SubjectOf("10.0.0.0/+8"), "invalid CIDR address: 10.0.0.0/+8"},
      {SubjectOf("10.0.0.0/8/8"), "invalid CIDR address: 10.0.0.0/8/8"},
      {SubjectOf("10.0.0.0/0008"), "invalid CIDR address: 10.0.0.0/0008"},
      {SubjectOf("300.0.0.0/8"), "invalid CIDR address: 300.0.0.0/8"},
      {SubjectOf("010.0.0.0/8"), "invalid CIDR address: 010.0.0.0/8"},
      {SubjectOf(" 10.0.0.0/8"), "invalid CIDR address:  10.0.0.0/8"},
      {SubjectOf("fe80::1%eth0/64"), "invalid CIDR address: fe80::1%eth0/64"},
      {SubjectOf("x"), "invalid CIDR address: x"},
      {SubjectOf(""), "invalid CIDR address: "},
      // Values that are no text count as the empty text.
      {SubjectOf(8), "invalid CIDR address: "},
      {SubjectOf(std::optional<std::string>()), "invalid CIDR address: "},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorText(IsValidCIDR(c.in)), c.want) << c.in.text;
}

TEST(RulesTest, IsValidIPAndCron) {
  EXPECT_EQ(ErrorText(IsValidIP(SubjectOf("300.1.1.1"))), "300.1.1.1 is not a valid ip address");
  EXPECT_EQ(ErrorText(IsValidIP(SubjectOf("1.2.3"))), "1.2.3 is not a valid ip address");
  EXPECT_EQ(ErrorText(IsValidIP(SubjectOf("10.0.0.0/8"))), "10.0.0.0/8 is not a valid ip address");
  // The refused text is quoted in full, however long, so the message is not cut at 100 characters.
  EXPECT_EQ(ErrorText(IsValidIP(SubjectOf(std::string(100, '1')))),
            std::string(100, '1') + " is not a valid ip address");
  // A bool is judged as the empty text, which is why the message starts with a space.
  EXPECT_EQ(ErrorText(IsValidIP(SubjectOf(true))), " is not a valid ip address");
  for (const char* ok : {"1.2.3.4", "::1", "2001:db8::1", "::ffff:1.2.3.4"}) {
    EXPECT_EQ(ErrorText(IsValidIP(SubjectOf(ok))), "") << ok;
  }
  EXPECT_FALSE(CheckCIDR(std::string_view("10.0.0.0\0/8", 11)));

  EXPECT_EQ(ErrorText(IsValidExtendedCron(SubjectOf("0 3 * * 2#1"))), "");
  EXPECT_EQ(ErrorText(IsValidExtendedCron(SubjectOf("0 0 31 2 *"))), "");  // never comes, but valid
  EXPECT_EQ(ErrorText(IsValidExtendedCron(SubjectOf("0 3 * * 2#6"))),
            "0 3 * * 2#6 is not a valid extended cron schedule");
  EXPECT_EQ(ErrorText(IsValidExtendedCron(SubjectOf(3))), " is not a valid extended cron schedule");
}

TEST(RulesTest, MapValidationRules) {
  const Rule cidrs = MapValidationRules({IsValidCIDR});
  // Twelve elements are enough to give a failing element a two-digit index: "x" stands at 0 and 2,
  // "y" at 10.
  const std::vector<std::string> twelve = {"x",         "1.1.1.1/1", "x",         "1.1.1.1/1",
                                           "1.1.1.1/1", "1.1.1.1/1", "1.1.1.1/1", "1.1.1.1/1",
                                           "1.1.1.1/1", "1.1.1.1/1", "y",         "1.1.1.1/1"};
  const struct {
    Subject in;
    const char* want;
  } cases[] = {
      {SubjectOf(std::vector<std::string>{"10.0.0.0/8", "x"}), "1: invalid CIDR address: x."},
      {SubjectOf(std::vector<std::string>{"10.0.0.0/8", "::/0"}), ""},
      {SubjectOf(std::vector<std::string>{}), ""},
      // Keys sort as text: 10 before 2.
      {SubjectOf(twelve),
       "0: invalid CIDR address: x; 10: invalid CIDR address: y; 2: invalid CIDR address: x."},
      // Absent elements are skipped; a reference to a list is followed.
      {SubjectOf(std::vector<std::optional<std::string>>{std::nullopt, "bad"}),
       "1: invalid CIDR address: bad."},
      {SubjectOf(std::optional<std::vector<std::string>>({"bad"})),
       "0: invalid CIDR address: bad."},
      // Absent lists and values that are no list pass.
      {SubjectOf(std::optional<std::vector<std::string>>()), ""},
      {SubjectOf("x"), ""},
      {SubjectOf(12), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorText(cidrs(c.in)), c.want) << c.in.type_name;

  // Rules run in order until one fails; a list of lists nests collections.
  const Rule nested = MapValidationRules({MapValidationRules({Required, IsValidIP})});
  // In the first inner list the empty text at index 1 fails Required, so IsValidIP never sees it.
  // The empty second list passes and leaves no key 1 in the outer collection. Each nested text
  // keeps its own final period inside the parentheses, and the outer text adds another.
  EXPECT_EQ(ErrorText(nested(SubjectOf(
                std::vector<std::vector<std::string>>{{"1.2.3.4", ""}, {}, {"300.1.1.1"}}))),
            "0: (1: cannot be blank.); 2: (0: 300.1.1.1 is not a valid ip address.).");
}

TEST(ValidationTest, BlankValues) {
  // A type with no known kind and no database form becomes kOther, which is never blank.
  struct Plain {};
  // Lists are judged by length alone, so a list holding one 0 is not blank, whereas a reference to
  // 0 is followed and judged as the number. The zero Timestamp is blank but the Unix epoch is not,
  // so the two must not be treated as the same point in time.
  const struct {
    Subject in;
    bool blank;
  } cases[] = {
      {SubjectOf(""), true},
      {SubjectOf(" "), false},
      {SubjectOf(0), true},
      {SubjectOf(0.0), true},
      {SubjectOf(-1), false},
      {SubjectOf(0u), true},
      {SubjectOf(false), true},
      {SubjectOf(true), false},
      {SubjectOf(std::vector<int>{}), true},
      {SubjectOf(std::vector<int>{0}), false},
      {SubjectOf(std::optional<int>()), true},
      {SubjectOf(std::optional<int>(0)), true},
      {SubjectOf(std::optional<std::string>("a")), false},
      {SubjectOf(Timestamp()), true},
      {SubjectOf(Timestamp::FromUnix(0)), false},
      // Judged by their database text: never blank.
      {SubjectOf(ObjectID()), false},
      {SubjectOf(MapStringString()), true},
      {SubjectOf(MapStringString(MapStringString::Map{})), false},
      {SubjectOf(StringSet()), true},
      {SubjectOf(NewStringSet()), true},
      {SubjectOf(NewStringSet({"a"})), false},
      {SubjectOf(Plain{}), false},
  };
  for (const auto& c : cases) {
    // Required must fail for exactly the values IsBlank accepts, so both are checked against the
    // same expectation.
    EXPECT_EQ(IsBlank(c.in), c.blank) << c.in.type_name << " " << c.in.text;
    EXPECT_EQ(ErrorText(Required(c.in)), c.blank ? "cannot be blank" : "") << c.in.type_name;
  }
  // An absent reference passes while a present but empty text fails; Required would refuse both.
  EXPECT_EQ(ErrorText(NilOrNotEmpty(SubjectOf(std::optional<std::string>()))), "");
  EXPECT_EQ(ErrorText(NilOrNotEmpty(SubjectOf(std::optional<std::string>("")))), "cannot be blank");
}

TEST(ValidationTest, LengthAndThresholds) {
  // One character in two bytes of UTF-8, so 255 copies make 510 bytes: RuneLength(1, 255) accepts
  // them at its upper limit while Length(1, 50) counts bytes and refuses.
  const std::string e_acute = "\xc3\xa9";
  std::string accents;
  for (int i = 0; i < 255; ++i) accents += e_acute;
  // The time is 12:00 at an offset of 3600 seconds plus 500 nanoseconds. Messages show thresholds
  // in UTC, hence 11:00:00.0000005Z in the expected text.
  const Timestamp now = Timestamp::Date(2024, 1, 10, 12, 0, 0, 500, 3600);
  // The value 2^63 does not fit a signed 64-bit integer, so these cases fail if a mixed comparison
  // casts the unsigned side to signed. One nanosecond below the time threshold must already fail,
  // while equality passes.
  const struct {
    Rule rule;
    Subject in;
    std::string want;
  } cases[] = {
      {RuneLength(1, 255), SubjectOf(std::string(256, 'a')),
       "the length must be between 1 and 255"},
      {RuneLength(1, 255), SubjectOf(accents), ""},
      {Length(1, 50), SubjectOf(accents), "the length must be between 1 and 50"},
      {RuneLength(1, 2), SubjectOf(std::string("\xff\xfe\xfd")),
       "the length must be between 1 and 2"},
      {RuneLength(1, 2), SubjectOf(""), ""},  // blank passes
      {Length(1, 2), SubjectOf(std::vector<int>{1, 2, 3}), "the length must be between 1 and 2"},
      {Length(1, 2), SubjectOf(5), "cannot get the length of int32"},
      {Max(64), SubjectOf(65), "must be no greater than 64"},
      {Max(64), SubjectOf(std::optional<std::int64_t>(64)), ""},
      {Min(1), SubjectOf(0), ""},  // blank passes
      {Min(1), SubjectOf(-1), "must be no less than 1"},
      {Min(1), SubjectOf(std::uint64_t{1} << 63), ""},
      {Max(1), SubjectOf(std::uint64_t{1} << 63), "must be no greater than 1"},
      {Max(1.5), SubjectOf(2), "must be no greater than 1.5"},
      {Min(now), SubjectOf(now.Add(std::chrono::nanoseconds(-1))),
       "must be no less than 2024-01-10T11:00:00.0000005Z"},
      {Min(now), SubjectOf(now), ""},
      {Min(now), SubjectOf(std::optional<Timestamp>()), ""},
      {Min(now), SubjectOf(3), "cannot compare int32 with time"},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorText(c.rule(c.in)), c.want) << c.in.type_name;
}

TEST(ValidationTest, Email) {
  for (const char* ok : {"a@b", "user@example.com", "first.last+tag@sub.example.co",
                         "o'hara!#$%&*/=?^_`{|}~-@x-y.z", ""}) {
    EXPECT_EQ(ErrorText(Email(SubjectOf(ok))), "") << ok;
  }
  // Both lengths are one past their limit: 64 characters for the part before the at sign and 63
  // for a domain label.
  const std::string long_local = std::string(65, 'a') + "@b.c";
  const std::string long_label = "a@" + std::string(64, 'b') + ".c";
  // Grows by short, valid labels until at least 255 characters, so only the limit of 254 on the
  // whole address can refuse it.
  std::string too_long = "a@b";
  while (too_long.size() < 255) too_long += ".bbbbbbbbbb";
  for (const std::string& bad :
       {std::string("plain"), std::string("a@"), std::string("@b.c"), std::string("a@@b.c"),
        std::string("a b@c.d"), std::string(".a@b.c"), std::string("a.@b.c"),
        std::string("a..b@c.d"), std::string("a@b..c"), std::string("a@.b"), std::string("a@b."),
        std::string("a@-b.c"), std::string("a@b-.c"), std::string("a@b_c.d"),
        std::string("\xc3\xa9@b.c"), long_local, long_label, too_long}) {
    EXPECT_EQ(ErrorText(Email(SubjectOf(bad))), "must be a valid email address") << bad;
  }
  // The value must not be 0 here: a blank value passes Email before its kind is looked at.
  EXPECT_EQ(ErrorText(Email(SubjectOf(7))), "must be either a string or byte slice");
}

TEST(ValidationTest, FieldCollections) {
  const std::vector<std::string> ranges = {"10.0.0.0/8", "x"};
  const std::optional<std::int64_t> units = 65;
  const std::string name;
  // The fields are given out of key order to show that the text is sorted. A units value of 65
  // passes Min(1) and fails Max(64); the empty name stops at Required, so RuneLength adds nothing.
  // The default ObjectID yields no entry because its database form is not blank.
  Errors errors = CollectFields({
      Field("units", units, {Min(1), Max(64)}),
      Field("name", name, {Required, RuneLength(1, 255)}),
      Field("firewallRanges", ranges, {MapValidationRules({IsValidCIDR})}),
      Field("cellID", ObjectID(), {Required}),
  });
  EXPECT_EQ(errors.Text(),
            "firewallRanges: (1: invalid CIDR address: x.); name: cannot be blank; units: must be "
            "no greater than 64.");
  EXPECT_EQ(ErrorText(ValidateFields({Field("name", std::string("n"), {Required})})), "");
  // NilOrNotEmpty has to be in the list, since Email alone lets an empty text pass.
  EXPECT_EQ(ErrorText(ValidateFields(
                {Field("Contact email", std::optional<std::string>(""), {NilOrNotEmpty, Email})})),
            "Contact email: cannot be blank.");
}

}  // namespace
}  // namespace calmora::util
