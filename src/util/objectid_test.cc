/*
 * Checks ObjectID and ObjectIDArray by feeding them inputs in their text, JSON, GraphQL, database
 * and binary forms and comparing the resulting value or the exact error text. NamespaceDNS and its
 * text kDNS are the known pair that the tables parse to and format from. Text parsing is covered
 * in three ways: tables of chosen inputs, a run over mutated inputs, and a run that puts every
 * byte value in every position. Messages are compared literally, so a change of wording in the
 * parser must be matched here. The tests share only constants, so they can run in any order. The
 * last test covers Dynamic, the value type that the database forms pass through.
 */
#include "util/objectid.h"

#include <fmt/core.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>
#include <random>

#include "base/status_testing.h"

namespace calmora::util {
namespace {

// Must stay the canonical text of NamespaceDNS, because the tests compare one against the other in
// both directions.
constexpr std::string_view kDNS = "6ba7b810-9dad-11d1-80b4-00c04fd430c8";
constexpr std::string_view kZero = "00000000-0000-0000-0000-000000000000";

using test_support::OutcomeText;

// The inputs have 36, 36, 32, 38, 45 and 41 bytes, which covers each accepted length. Upper-case
// digits are accepted but must come out in lower case, so every form gives the same String().
TEST(ObjectID, ParsesEveryTextForm) {
  const std::string_view inputs[] = {
      "6ba7b810-9dad-11d1-80b4-00c04fd430c8",
      "6BA7B810-9DAD-11D1-80B4-00C04FD430C8",
      "6ba7b8109dad11d180b400c04fd430c8",
      "{6ba7b810-9dad-11d1-80b4-00c04fd430c8}",
      "urn:uuid:6ba7b810-9dad-11d1-80b4-00c04fd430c8",
      "urn:uuid:6ba7b8109dad11d180b400c04fd430c8",
  };
  for (std::string_view in : inputs) {
    Result<ObjectID> id = ObjectIDFromString(in);
    // ASSERT leaves the test on failure, which keeps the dereferences below from touching a result
    // without a value. The streamed operands are evaluated only when the check fails, so error()
    // is not called on a success.
    ASSERT_TRUE(id) << in << ": " << id.error().Text();
    EXPECT_EQ(*id, NamespaceDNS) << in;
    EXPECT_EQ(id->String(), kDNS) << in;
  }
}

// The expected texts also fix the order of the checks: length first, then the frame and the
// dashes, then the digits. The two spellings "format " and "format: " differ on purpose in the
// table: the colon belongs to a 41- or 45-byte input whose "urn:uuid:" prefix does not match.
TEST(ObjectID, ParseErrors) {
  struct Case {
    // An owned string with its own length, since one input holds a NUL byte. That case passes the
    // length 32 explicitly, as construction from the bare literal would stop after 30 characters.
    std::string in;
    std::string want;
  } cases[] = {
      {"", "uuid: incorrect UUID length: "},
      // Blanks are not trimmed: they change the length.
      {" 6ba7b810-9dad-11d1-80b4-00c04fd430c8",
       "uuid: incorrect UUID length:  6ba7b810-9dad-11d1-80b4-00c04fd430c8"},
      {"6ba7b810-9dad-11d1-80b4-00c04fd430c",
       "uuid: incorrect UUID length: "
       "6ba7b810-9dad-11d1-80b4-00c04fd430c"},
      // A dash moved by one is a format error, not a hexadecimal one.
      {"6ba7b8109-dad-11d1-80b4-00c04fd430c8",
       "uuid: incorrect UUID format 6ba7b8109-dad-11d1-80b4-00c04fd430c8"},
      {"[6ba7b810-9dad-11d1-80b4-00c04fd430c8]",
       "uuid: incorrect UUID format [6ba7b810-9dad-11d1-80b4-00c04fd430c8]"},
      // Inner faults of the braced and URN forms name the whole input.
      {"{6ba7b8109-dad-11d1-80b4-00c04fd430c8}",
       "uuid: incorrect UUID format {6ba7b8109-dad-11d1-80b4-00c04fd430c8}"},
      {"urn:uuid:6ba7b8109-dad-11d1-80b4-00c04fd430c8",
       "uuid: incorrect UUID format urn:uuid:6ba7b8109-dad-11d1-80b4-00c04fd430c8"},
      {"URN:UUID:6ba7b810-9dad-11d1-80b4-00c04fd430c8",
       "uuid: incorrect UUID format: URN:UUID:6ba7b810-9dad-11d1-80b4-00c04fd430c8"},
      {"urn:uuid-6ba7b8109dad11d180b400c04fd430c8",
       "uuid: incorrect UUID format: urn:uuid-6ba7b8109dad11d180b400c04fd430c8"},
      // Hexadecimal faults name the byte, and show it when printable.
      {"6ba7b810-9dad-11d1-80b4-00c04fd430cg", "invalid byte in hexadecimal text: U+0067 'g'"},
      {"g6a7b810-9dad-11d1-80b4-00c04fd430c8", "invalid byte in hexadecimal text: U+0067 'g'"},
      {"6ba7b8109dad11d180b400c04fd430'8", "invalid byte in hexadecimal text: U+0027 '''"},
      {"6ba7b8109dad11d180b400c04fd4 0c8", "invalid byte in hexadecimal text: U+0020 ' '"},
      {std::string("6ba7b8109dad11d180b400c04fd430\x01"
                   "8"),
       "invalid byte in hexadecimal text: U+0001"},
      {"6ba7b8109dad11d180b400c04fd430\x80"
       "8",
       "invalid byte in hexadecimal text: U+0080"},
      {"6ba7b8109dad11d180b400c04fd430\xe9"
       "8",
       "invalid byte in hexadecimal text: U+00E9 '\xc3\xa9'"},
      {std::string("6ba7b8109dad11d180b400c04fd430\0"
                   "8",
                   32),
       "invalid byte in hexadecimal text: U+0000"},
  };
  for (const Case& c : cases) {
    ObjectID id;
    EXPECT_EQ(OutcomeText(id.UnmarshalText(c.in)), c.want) << c.in;
    // The free function has to report the same error as the member, so each case goes through
    // both.
    Result<ObjectID> r = ObjectIDFromString(c.in);
    ASSERT_FALSE(r) << c.in;
    EXPECT_EQ(r.error().Text(), c.want);
  }
}

// Mutated inputs of every length: each either parses to an identifier whose
// canonical text parses back to it, or fails with one of the known messages.
TEST(ObjectID, MutatedInputsParseOrFailCleanly) {
  // The seeds have 36, 38, 45 and 32 bytes. One to three edits move the length by at most three,
  // so inputs land both on accepted lengths and next to them.
  const std::string seeds[] = {std::string(kDNS), "{" + std::string(kDNS) + "}",
                               "urn:uuid:" + std::string(kDNS), NamespaceDNS.EncodeToHex()};
  // Both "format" prefixes are needed: the one that continues with a space does not match a
  // message that continues with a colon.
  const std::string_view prefixes[] = {
      "uuid: incorrect UUID length: ", "uuid: incorrect UUID format ",
      "uuid: incorrect UUID format: ", "invalid byte in hexadecimal text: U+"};
  // A fixed start value makes each run produce the same inputs, so a failure can be reproduced.
  // The arithmetic wraps modulo 2^32, which is well defined for unsigned integers.
  std::uint32_t state = 12345;
  auto next = [&] { return state = state * 1664525u + 1013904223u; };
  int parsed = 0, failed = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string s = seeds[next() % std::size(seeds)];
    for (int edits = 1 + next() % 3; edits > 0; --edits) {
      // The test for an empty text avoids a remainder by zero. Otherwise pos is below s.size(), so
      // it is valid for overwriting and erasing, and an insertion lands before an existing
      // character, not after the last.
      const std::size_t pos = s.empty() ? 0 : next() % s.size();
      // Taken from the top eight bits of the state, so c can be any byte value, including NUL and
      // bytes outside ASCII.
      const char c = static_cast<char>(next() >> 24);
      switch (next() % 4) {
        case 0:
          if (!s.empty()) s[pos] = c;
          break;
        case 1:
          s.insert(s.begin() + pos, c);
          break;
        case 2:
          if (!s.empty()) s.erase(pos, 1);
          break;
        default:
          // The literal has 26 characters: 22 digits in both cases, the dash, the braces and the
          // colon. The remainder therefore never selects its terminating NUL. These characters are
          // the ones most likely to keep an input parseable.
          if (!s.empty()) s[pos] = "0123456789abcdefABCDEF-{}:"[next() % 26];
          break;
      }
    }
    Result<ObjectID> id = ObjectIDFromString(s);
    if (id) {
      ++parsed;
      // The mutated text itself may be upper case, braced or without dashes, so the round trip
      // starts from the canonical text and compares identifiers, not strings.
      Result<ObjectID> again = ObjectIDFromString(id->String());
      ASSERT_TRUE(again) << s;
      EXPECT_EQ(*again, *id) << s;
    } else {
      ++failed;
      const std::string& text = id.error().Text();
      EXPECT_TRUE(std::any_of(std::begin(prefixes), std::end(prefixes), [&](std::string_view p) {
        return text.starts_with(p);
      })) << text;
    }
  }
  // Both outcomes must have been exercised for the check to mean anything.
  EXPECT_GT(parsed, 100);
  EXPECT_GT(failed, 100);
}

// The canonical text of 32 hexadecimal digits.
std::string Dashed(const std::string& hex) {
  // Digits 8, 12, 16 and 20 are the starts of bytes 4, 6, 8 and 10. The argument must have at
  // least 20 characters, as substr throws when it starts past the end; the callers pass 32.
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
         hex.substr(16, 4) + "-" + hex.substr(20);
}

// Every byte value in every place of the dashed and the plain forms: a digit
// of either case decodes to its value, a dash out of place is a format
// error, anything else names the byte, and the pairs before the fault are
// already decoded (those after it untouched).
TEST(ObjectID, EveryByteInEveryPlace) {
  const ObjectID::ByteArray want = NamespaceDNS.Bytes();
  const std::string forms[] = {std::string(kDNS), NamespaceDNS.EncodeToHex()};
  for (const std::string& form : forms) {
    const bool dashed = form.size() == 36;
    for (std::size_t pos = 0; pos < form.size(); ++pos) {
      // Looks at the unmodified form, so it tells what the position should hold, whatever byte is
      // put there.
      const bool dash = dashed && form[pos] == '-';
      // The byte the digit at `pos` belongs to.
      const std::size_t pair = (pos - std::count(form.begin(), form.begin() + pos, '-')) / 2;
      for (int b = 0; b < 256; ++b) {
        std::string in = form;
        in[pos] = static_cast<char>(b);
        // A new all-zero identifier for each input, so that bytes the parser did not reach can be
        // recognised as 0 below.
        ObjectID id;
        const Status st = id.UnmarshalText(in);
        const bool hex = (b >= '0' && b <= '9') || (b >= 'a' && b <= 'f') || (b >= 'A' && b <= 'F');
        // The accepted byte depends on the position: exactly '-' in a dash's place, a hexadecimal
        // digit elsewhere. A dash in a digit's place is therefore expected to fail as an invalid
        // byte, not as a format error.
        if (dash ? b == '-' : hex) {
          ASSERT_TRUE(st) << in;
          std::string lower = in;
          for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
          ASSERT_EQ(id.String(), dashed ? lower : Dashed(lower));
          continue;
        }
        ASSERT_FALSE(st) << in;
        if (dash) {
          ASSERT_EQ(st.error().Text(), "uuid: incorrect UUID format " + in);
          // No byte may be decoded before all dashes are checked: even a fault at the last dash,
          // position 23, leaves the identifier zero.
          ASSERT_FALSE(id.IsSet());
          continue;
        }
        // Only the start is compared, because printable bytes are followed by the character
        // itself. For b = 0x67 the prefix ends in U+0067.
        ASSERT_TRUE(st.error().Text().starts_with(
            fmt::format("invalid byte in hexadecimal text: U+{:04X}", b)))
            << st.error().Text();
        const ObjectID::ByteArray got = id.Bytes();
        for (std::size_t k = 0; k < 16; ++k) {
          // The byte holding the bad digit stays 0 as well, even when its first digit was good:
          // with the fault in the second digit of byte 4, bytes 0 to 3 are decoded and byte 4 is
          // not.
          ASSERT_EQ(got[k], k < pair ? want[k] : 0) << in << " byte " << k;
        }
      }
    }
  }
}

// Random identifiers format as the bytes say, in both text forms.
TEST(ObjectID, FormatsAnyBytes) {
  // The constant seed keeps the sequence the same on every run.
  std::mt19937 rng(7);
  for (int i = 0; i < 2000; ++i) {
    ObjectID::ByteArray bytes;
    for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
    // Guarantees one identifier whose digits are all f, which random bytes would hardly give.
    if (i == 0) bytes.fill(0xFF);
    const ObjectID id(bytes);
    std::string hex;
    // The width of two keeps the leading zero: 0x0a must give "0a", or the following digits would
    // shift.
    for (std::uint8_t b : bytes) hex += fmt::format("{:02x}", b);
    ASSERT_EQ(id.EncodeToHex(), hex);
    ASSERT_EQ(id.String(), Dashed(hex));
  }
}

TEST(ObjectID, TextForms) {
  const ObjectID zero;
  EXPECT_FALSE(zero.IsSet());
  EXPECT_TRUE(NamespaceDNS.IsSet());
  EXPECT_EQ(zero.String(), kZero);
  EXPECT_EQ(NamespaceDNS.MarshalText(), kDNS);
  EXPECT_EQ(NamespaceDNS.EncodeToHex(), "6ba7b8109dad11d180b400c04fd430c8");
  EXPECT_EQ(NamespaceDNS.Type(), "UUID");

  ObjectID flag;
  // Braces and upper case together show that Set takes the same forms as UnmarshalText.
  ASSERT_TRUE(flag.Set("{6BA7B810-9DAD-11D1-80B4-00C04FD430C8}"));
  EXPECT_EQ(flag, NamespaceDNS);

  // Only one byte set, in the last position: still set.
  ObjectID::ByteArray last{};
  // Fails if IsSet stops before the last byte.
  last[15] = 1;
  EXPECT_TRUE(ObjectID(last).IsSet());
  EXPECT_EQ(ObjectID(last).String(), "00000000-0000-0000-0000-000000000001");
}

TEST(ObjectID, JSONForms) {
  EXPECT_EQ(ObjectID().MarshalJSON(), "\"00000000-0000-0000-0000-000000000000\"");
  std::string out;
  json::Writer w(out);
  // Writing two identifiers inside one array also checks that WriteJSON goes through the writer's
  // separators; the zero identifier must appear as text, not as null.
  w.BeginArray();
  NamespaceDNS.WriteJSON(w);
  ObjectID().WriteJSON(w);
  w.EndArray();
  EXPECT_EQ(out,
            R"(["6ba7b810-9dad-11d1-80b4-00c04fd430c8","00000000-0000-0000-0000-000000000000"])");

  struct Case {
    std::string json;
    std::string want;  // "" for success, giving NamespaceDNS
  } cases[] = {
      {R"("6ba7b810-9dad-11d1-80b4-00c04fd430c8")", ""},
      // Escapes are resolved before the text is parsed.
      {R"("\u0036ba7b810-9dad-11d1-80b4-00c04fd430c8")", ""},
      {"null", "uuid: incorrect UUID length: "},
      {R"("")", "uuid: incorrect UUID length: "},
      {"3", "json: cannot unmarshal number into value of type ObjectID"},
      {"true", "json: cannot unmarshal bool into value of type ObjectID"},
      {"[]", "json: cannot unmarshal array into value of type ObjectID"},
      {"{}", "json: cannot unmarshal object into value of type ObjectID"},
      {R"("6ba7b810-9dad-11d1-80b4-00c04fd430cg")", "invalid byte in hexadecimal text: U+0067 'g'"},
  };
  for (const Case& c : cases) {
    // One identifier reads the raw JSON text, the other an already parsed value. Both paths have
    // to agree on the value and on the message.
    ObjectID via_bytes, via_value;
    Status a = via_bytes.UnmarshalJSON(c.json);
    Status b = via_value.ReadJSON(boost::json::parse(c.json));
    if (c.want.empty()) {
      ASSERT_TRUE(a && b) << c.json;
      EXPECT_EQ(via_bytes, NamespaceDNS);
      EXPECT_EQ(via_value, NamespaceDNS);
    } else {
      EXPECT_EQ(OutcomeText(a), c.want) << c.json;
      EXPECT_EQ(OutcomeText(b), c.want) << c.json;
    }
  }
  ObjectID id;
  // An unterminated string and an empty text are not JSON at all. They are tried only through
  // UnmarshalJSON, since the boost::json::parse overload used in the loop throws on malformed
  // input.
  EXPECT_FALSE(id.UnmarshalJSON("\"6ba7b810"));
  EXPECT_FALSE(id.UnmarshalJSON(""));
}

TEST(ObjectID, GraphQLAndDatabaseForms) {
  std::string out;
  ObjectID().MarshalGQL(out);
  EXPECT_EQ(out, "\"00000000-0000-0000-0000-000000000000\"");
  EXPECT_EQ(NamespaceDNS.Value(), Dynamic::Text(std::string(kDNS)));

  // The length is passed because byte 10 is zero and would end a C string early. Bytes() returns a
  // temporary array, which lives until the end of this declaration's initialiser, long enough for
  // the copy.
  const std::string raw(reinterpret_cast<const char*>(NamespaceDNS.Bytes().data()), 16);
  struct Case {
    Dynamic in;
    std::string want;  // "" for success, giving NamespaceDNS
  } cases[] = {
      {Dynamic::Text(std::string(kDNS)), ""},
      {Dynamic::Bytes(std::string(kDNS)), ""},  // 36 bytes: read as text
      {Dynamic::Bytes(raw), ""},                // 16 bytes: taken raw
      {Dynamic::Text(raw), "uuid: incorrect UUID length: " + raw},
      {Dynamic::Bytes("abc"), "uuid: incorrect UUID length: abc"},
      {Dynamic::Null(), "uuid: cannot convert <nil> to UUID"},
      {Dynamic::Int(3), "uuid: cannot convert int64 to UUID"},
      {Dynamic::Float(1.5), "uuid: cannot convert float64 to UUID"},
      {Dynamic::Bool(true), "uuid: cannot convert bool to UUID"},
      {Dynamic::MakeList({Dynamic::Text(std::string(kDNS))}), "uuid: cannot convert list to UUID"},
      {Dynamic::MakeMap({}), "uuid: cannot convert map to UUID"},
  };
  for (const Case& c : cases) {
    // Scan forwards to UnmarshalGQL, so the database side must give the same value or message,
    // including the word UUID for the target type.
    ObjectID gql, db;
    Status a = gql.UnmarshalGQL(c.in);
    Status b = db.Scan(c.in);
    if (c.want.empty()) {
      ASSERT_TRUE(a && b) << c.in.KindName();
      EXPECT_EQ(gql, NamespaceDNS);
      EXPECT_EQ(db, NamespaceDNS);
    } else {
      EXPECT_EQ(OutcomeText(a), c.want);
      EXPECT_EQ(OutcomeText(b), c.want);
    }
  }
}

TEST(ObjectID, BinaryForms) {
  const ObjectID::ByteArray bytes = NamespaceDNS.Bytes();
  EXPECT_EQ(NamespaceDNS.MarshalBinary(), bytes);
  EXPECT_EQ(NamespaceDNS.Marshal(), bytes);
  EXPECT_EQ(ObjectID::Size(), 16u);

  // Lengths 15 and 17 are the neighbours of the only accepted one.
  for (std::size_t n : {0, 15, 17}) {
    std::vector<std::uint8_t> data(n, 0xAB);
    ObjectID id;
    EXPECT_EQ(OutcomeText(id.Unmarshal(data)),
              "uuid: UUID must be exactly 16 bytes long, got " + std::to_string(n) + " bytes");
    EXPECT_EQ(OutcomeText(id.UnmarshalBinary(data)), OutcomeText(id.Unmarshal(data)));
  }
  ObjectID id;
  ASSERT_TRUE(id.Unmarshal(bytes));
  EXPECT_EQ(id, NamespaceDNS);

  // Four bytes longer than needed, so that buf[16] can show that nothing is written past the
  // identifier.
  std::vector<std::uint8_t> buf(20, 0);
  Result<std::size_t> n = NamespaceDNS.MarshalTo(buf);
  ASSERT_TRUE(n);
  EXPECT_EQ(*n, 16u);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), buf.begin()));
  EXPECT_EQ(buf[16], 0);
  std::vector<std::uint8_t> small(15, 0);
  EXPECT_FALSE(NamespaceDNS.MarshalTo(small));
  // The refusal has to come before any copying: a partial write would leave nonzero bytes here.
  EXPECT_EQ(small, std::vector<std::uint8_t>(15, 0));

  ObjectID copy = NamespaceDNS.DeepCopy();
  ObjectID target;
  NamespaceDNS.DeepCopyInto(target);
  // Turns byte 6 of the copy from 0x11 into 0x41. The target made by DeepCopyInto must not follow
  // that change.
  copy.SetVersion(4);
  EXPECT_EQ(target, NamespaceDNS);
  EXPECT_NE(copy, NamespaceDNS);
}

TEST(ObjectID, VersionAndVariant) {
  // Byte 6 is 0x11, whose upper half is 1; byte 8 is 0x80, whose top bits 10 mean variant 1.
  EXPECT_EQ(NamespaceDNS.Version(), 1);
  EXPECT_EQ(NamespaceDNS.Variant(), 1);

  // Each variant is tested at the first and last value of its range of byte 8: top bits 0, 10, 110
  // and 111 give 0, 1, 2 and 3.
  struct Read {
    std::uint8_t byte8, variant;
  } reads[] = {{0x00, 0}, {0x7F, 0}, {0x80, 1}, {0xBF, 1},
               {0xC0, 2}, {0xDF, 2}, {0xE0, 3}, {0xFF, 3}};
  for (const Read& r : reads) {
    ObjectID::ByteArray b{};
    b[8] = r.byte8;
    // The cast prints a number; a std::uint8_t would be streamed as a character.
    EXPECT_EQ(ObjectID(b).Variant(), r.variant) << int(r.byte8);
  }

  // The variant replaces one, two or three top bits and keeps the rest. Values above 3 act as 3:
  // 0x12 with variant 7 keeps its low five bits, 0x12, and gains 0xE0, giving 0xF2.
  struct Write {
    std::uint8_t before, variant, after;
  } writes[] = {{0xFF, 0, 0x7F}, {0xFF, 1, 0xBF}, {0x00, 1, 0x80}, {0xFF, 2, 0xDF},
                {0x00, 2, 0xC0}, {0x00, 3, 0xE0}, {0x12, 7, 0xF2}};
  for (const Write& w : writes) {
    ObjectID::ByteArray b{};
    b[8] = w.before;
    ObjectID id(b);
    id.SetVariant(w.variant);
    EXPECT_EQ(id.Bytes()[8], w.after) << int(w.before) << " " << int(w.variant);
  }

  ObjectID::ByteArray b{};
  // Only the upper half may change: 0xAB keeps 0x0B, and version 5 adds 0x50, giving 0x5B.
  b[6] = 0xAB;
  ObjectID id(b);
  id.SetVersion(5);
  EXPECT_EQ(id.Bytes()[6], 0x5B);
  EXPECT_EQ(id.Version(), 5);
}

TEST(ObjectID, NameBased) {
  // A widely published version-5 value (DNS namespace, name "python.org").
  ObjectID id = NewV5(NamespaceDNS, "python.org");
  EXPECT_EQ(id.String(), "886313e1-3b8a-5372-9b90-0c9aee199e5d");
  EXPECT_EQ(id.Version(), 5);
  EXPECT_EQ(id.Variant(), 1);
  EXPECT_EQ(NewV5(NamespaceDNS, "python.org"), id);
  // The name is hashed as given, so a trailing dot makes another identifier. The next check shows
  // that the namespace takes part too.
  EXPECT_NE(NewV5(NamespaceDNS, "python.org."), id);
  EXPECT_NE(NewV5(ObjectID(), "python.org"), id);
}

TEST(ObjectIDArray, DatabaseForm) {
  ObjectID second = NamespaceDNS;
  ASSERT_TRUE(second.UnmarshalText("6ba7b811-9dad-11d1-80b4-00c04fd430c8"));

  // An absent list becomes a database null and an empty one the literal {}, so the difference
  // survives storage.
  EXPECT_TRUE(ObjectIDArray{}.Value().IsNull());
  EXPECT_EQ(ObjectIDArray{std::vector<ObjectID>{}}.Value(), Dynamic::Text("{}"));
  const ObjectIDArray two{std::vector<ObjectID>{NamespaceDNS, second}};
  const std::string literal =
      R"({"6ba7b810-9dad-11d1-80b4-00c04fd430c8","6ba7b811-9dad-11d1-80b4-00c04fd430c8"})";
  EXPECT_EQ(two.Value(), Dynamic::Text(literal));

  struct Ok {
    Dynamic in;
    ObjectIDArray want;
  } oks[] = {
      {Dynamic::Text(literal), two},
      {Dynamic::Bytes(literal), two},
      {Dynamic::Text(" { 6ba7b810-9dad-11d1-80b4-00c04fd430c8 ,\"6ba7b811-9dad-11d1-80b4-"
                     "00c04fd430c8\" } "),
       two},
      {Dynamic::Text("{}"), ObjectIDArray{std::vector<ObjectID>{}}},
      {Dynamic::Null(), ObjectIDArray{}},
  };
  for (const Ok& c : oks) {
    // Starts with one element, so a Scan that appended instead of replacing would fail the
    // comparison.
    ObjectIDArray a{std::vector<ObjectID>{second}};
    ASSERT_TRUE(a.Scan(c.in)) << OutcomeText(a.Scan(c.in));
    EXPECT_EQ(a, c.want);
  }

  // The messages quote the literal with its inner quotes escaped. In {"a" "b"} the missing comma
  // is reported although "a" is no identifier either, so syntax faults take precedence there.
  struct Bad {
    Dynamic in;
    std::string want;
  } bads[] = {
      {Dynamic::Text("{NULL}"), "uuid: cannot convert <nil> to UUID"},
      {Dynamic::Text(R"({"abc"})"), "uuid: incorrect UUID length: abc"},
      {Dynamic::Text("{6ba7b810-9dad-11d1-80b4-00c04fd430cg}"),
       "invalid byte in hexadecimal text: U+0067 'g'"},
      {Dynamic::Text(""), R"(uuid: cannot parse array "": expected "{" at the start)"},
      {Dynamic::Text("{"), R"(uuid: cannot parse array "{": unexpected end)"},
      {Dynamic::Text(R"({"a)"), R"(uuid: cannot parse array "{\"a": unterminated quoted element)"},
      {Dynamic::Text("{{}}"),
       R"(uuid: cannot parse array "{{}}": only one-dimensional arrays are supported)"},
      {Dynamic::Text("{,}"), R"(uuid: cannot parse array "{,}": empty element)"},
      {Dynamic::Text("{} x"), R"(uuid: cannot parse array "{} x": unexpected text after "}")"},
      {Dynamic::Text(R"({"a" "b"})"),
       R"(uuid: cannot parse array "{\"a\" \"b\"}": expected "," or "}" after an element)"},
      {Dynamic::Int(1), "uuid: cannot convert int64 to ObjectIDArray"},
  };
  for (const Bad& c : bads) {
    // The earlier content must survive each failure, whether the literal's syntax, an element or
    // the kind of value is at fault.
    ObjectIDArray a{std::vector<ObjectID>{second}};
    EXPECT_EQ(OutcomeText(a.Scan(c.in)), c.want);
    EXPECT_EQ(a, ObjectIDArray{std::vector<ObjectID>{second}}) << "changed by a failed scan";
  }
}

TEST(ObjectIDArray, JSONForm) {
  std::string out;
  json::Writer w(out);
  w.BeginArray();
  ObjectIDArray{}.WriteJSON(w);
  ObjectIDArray{std::vector<ObjectID>{}}.WriteJSON(w);
  ObjectIDArray{std::vector<ObjectID>{NamespaceDNS}}.WriteJSON(w);
  w.EndArray();
  EXPECT_EQ(out, R"([null,[],["6ba7b810-9dad-11d1-80b4-00c04fd430c8"]])");

  // Begins as an empty list, so the null has to turn it into an absent one and not merely leave it
  // without elements.
  ObjectIDArray a{std::vector<ObjectID>{}};
  ASSERT_TRUE(a.ReadJSON(boost::json::parse("null")));
  EXPECT_FALSE(a.IDs.has_value());
  ASSERT_TRUE(a.ReadJSON(boost::json::parse(R"(["6ba7b810-9dad-11d1-80b4-00c04fd430c8"])")));
  EXPECT_EQ(a, (ObjectIDArray{std::vector<ObjectID>{NamespaceDNS}}));
  // Neither this failure nor the next may alter a; the comparison at the end relies on the list
  // read just before.
  EXPECT_EQ(OutcomeText(a.ReadJSON(boost::json::parse(R"(["x"])"))),
            "uuid: incorrect UUID length: x");
  EXPECT_EQ(OutcomeText(a.ReadJSON(boost::json::parse("{}"))),
            "json: cannot unmarshal object into value of type ObjectIDArray");
  EXPECT_EQ(a, (ObjectIDArray{std::vector<ObjectID>{NamespaceDNS}}));
}

TEST(Dynamic, KindsStayDistinct) {
  // Equal content is not enough for equality: the kind counts too, which is what lets 16 raw bytes
  // be told from a 16-character text.
  EXPECT_NE(Dynamic::Text("a"), Dynamic::Bytes("a"));
  EXPECT_EQ(Dynamic::Bytes("a").KindName(), "[]byte");
  EXPECT_EQ(Dynamic::Text("a").AsBytes(), nullptr);
  EXPECT_EQ(*Dynamic::Bytes("a").AsBytes(), "a");
  // Equality has to descend through the map and the list, as the last two values differ only in
  // the innermost integer.
  Dynamic nested = Dynamic::MakeMap({{"k", Dynamic::MakeList({Dynamic::Int(1), Dynamic()})}});
  EXPECT_EQ(nested, Dynamic::MakeMap({{"k", Dynamic::MakeList({Dynamic::Int(1), Dynamic()})}}));
  EXPECT_NE(nested, Dynamic::MakeMap({{"k", Dynamic::MakeList({Dynamic::Int(2), Dynamic()})}}));
}

}  // namespace
}  // namespace calmora::util
