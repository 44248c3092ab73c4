/*
 * Tests the identifier flag: five text forms read to one identifier, parser errors come out of Set
 * unchanged, and a failed Set leaves the held identifier alone. The last test covers the zero
 * identifier, where IsSet follows the value and not the fact that Set was called.
 */
#include "cli/pflag/objectid.h"

#include <gtest/gtest.h>

#include <string>

namespace calmora::cli::pflag {
namespace {

// The form String writes: lower case, hyphenated, without braces or prefix. It is also the text of
// NamespaceDNS, so the first test can compare both the text and the identifier.
constexpr const char* kCanonical = "6ba7b810-9dad-11d1-80b4-00c04fd430c8";

TEST(ObjectIDFlag, AllFiveFormsGiveTheSameIdentifier) {
  for (const char* text : {
           "6ba7b8109dad11d180b400c04fd430c8",
           "6BA7B810-9DAD-11D1-80B4-00C04FD430C8",
           "{6ba7b810-9dad-11d1-80b4-00c04fd430c8}",
           "urn:uuid:6ba7b8109dad11d180b400c04fd430c8",
           "urn:uuid:6ba7b810-9dad-11d1-80b4-00c04fd430c8",
       }) {
    SCOPED_TRACE(text);
    ObjectID id;
    ASSERT_TRUE(id.Set(text).has_value());
    EXPECT_TRUE(id.IsSet());
    EXPECT_EQ(id.String(), kCanonical);
    EXPECT_EQ(id.ID(), calmora::util::NamespaceDNS);
  }
}

TEST(ObjectIDFlag, ParseErrorsPassUnchangedAndKeepEarlierValue) {
  struct Case {
    std::string text;
    std::string error;
  };
  // The braced text without hyphens is 34 characters long, which none of the accepted forms is
  // (32, 36, 38, 41 and 45), so its length is refused. The three after it have lengths 36, 38 and
  // 45 and fail on their form instead: a misplaced hyphen, round brackets and an upper-case
  // prefix.
  const Case cases[] = {
      {"", "uuid: incorrect UUID length: "},
      {"{6ba7b8109dad11d180b400c04fd430c8}",
       "uuid: incorrect UUID length: {6ba7b8109dad11d180b400c04fd430c8}"},
      {"6ba7b8109-dad-11d1-80b4-00c04fd430c8",
       "uuid: incorrect UUID format 6ba7b8109-dad-11d1-80b4-00c04fd430c8"},
      {"(6ba7b810-9dad-11d1-80b4-00c04fd430c8)",
       "uuid: incorrect UUID format (6ba7b810-9dad-11d1-80b4-00c04fd430c8)"},
      {"URN:UUID:6ba7b810-9dad-11d1-80b4-00c04fd430c8",
       "uuid: incorrect UUID format: URN:UUID:6ba7b810-9dad-11d1-80b4-00c04fd430c8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ObjectID id;
    const Status st = id.Set(c.text);
    ASSERT_FALSE(st.has_value());
    EXPECT_EQ(st.error().Text(), c.error);
  }

  // A bad digit late in the text: the bytes before it would be decoded
  // already, yet the flag keeps what it held.
  ObjectID id;
  ASSERT_TRUE(id.Set("11111111-2222-3333-4444-555555555555").has_value());
  const Status st = id.Set("6ba7b810-9dad-11d1-80b4-00c04fd430cg");
  ASSERT_FALSE(st.has_value());
  // Only the last character is not a hexadecimal digit, and the message names it by code point and
  // by character.
  EXPECT_NE(st.error().Text().find("U+0067 'g'"), std::string::npos) << st.error().Text();
  EXPECT_EQ(id.String(), "11111111-2222-3333-4444-555555555555");
}

TEST(ObjectIDFlag, ZeroIdentifierShowsNoText) {
  ObjectID id;
  EXPECT_FALSE(id.IsSet());
  EXPECT_EQ(id.String(), "");
  EXPECT_EQ(id.Type(), "UUID");
  ASSERT_TRUE(id.Set("00000000-0000-0000-0000-000000000000").has_value());
  // Set succeeded, yet the flag still reads as unset, because the identifier it now holds is the
  // zero one.
  EXPECT_FALSE(id.IsSet());
  EXPECT_EQ(id.String(), "");
  // The identifier's own forms still write the zero identifier in full.
  EXPECT_EQ(id.MarshalJSON(), "\"00000000-0000-0000-0000-000000000000\"");
}

}  // namespace
}  // namespace calmora::cli::pflag
