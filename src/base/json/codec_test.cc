/*
 * Drives the record codec with small records that each bring out certain rules, and compares exact
 * JSON text, member values or error messages. The event tests decode one text twice, as a parsed
 * tree and through an EventDecoder, and demand the same encoding or a diversion. For that, Forward
 * passes parser events on, EventReader keeps one decoder over several texts, and
 * ExpectEventsMatchTree varies the piece size and the values decoded before. The last tests cover
 * the reader's errors and limits, the memory held, and failing allocations, which are armed
 * through counters shared with the allocator.
 */
#include "base/json/codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <boost/json/basic_parser_impl.hpp>
#include <boost/json/memory_resource.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/parse_options.hpp>
#include <boost/json/serialize.hpp>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/alloctest/failing_new.h"
#include "base/heap_testing.h"
#include "base/json/events.h"
#include "base/json/reader.h"
#include "base/timestamp.h"

namespace calmora::json {
namespace {

// Hands a basic_parser's events to an EventDecoder.
class Forward {
 public:
  // Boost's basic_parser requires these four limits of its handler. Taking the maxima of the
  // tree's own types means that the event path refuses no size that a tree could hold.
  static constexpr std::size_t max_array_size = boost::json::array::max_size();
  static constexpr std::size_t max_object_size = boost::json::object::max_size();
  static constexpr std::size_t max_string_size = boost::json::string::max_size();
  static constexpr std::size_t max_key_size = boost::json::string::max_size();

  // Only a reference is kept, so the decoder must outlive the parser that holds this handler.
  explicit Forward(EventDecoder& d) : d_(d) {}

  // Nothing to pass on: Start has already prepared the decoder, and its done() tells whether the
  // value is complete.
  bool on_document_begin(boost::json::error_code&) { return true; }
  bool on_document_end(boost::json::error_code&) { return true; }
  // The comma drops whatever the decoder's call gives and returns true, so the parser goes on even
  // after a diversion and still finds syntax errors further on.
  bool on_object_begin(boost::json::error_code&) { return d_.ObjectBegin(), true; }
  // The parser's member count `n` goes along; the flag tells the decoder whether an object or an
  // array ends.
  bool on_object_end(std::size_t n, boost::json::error_code&) { return d_.End(true, n), true; }
  bool on_array_begin(boost::json::error_code&) { return d_.ArrayBegin(), true; }
  bool on_array_end(std::size_t n, boost::json::error_code&) { return d_.End(false, n), true; }
  // The parser calls this for the leading parts of a key that it cannot give in one run, for
  // instance when a chunk ends inside it; on_key then brings the last part only.
  bool on_key_part(std::string_view s, std::size_t, boost::json::error_code&) {
    return d_.KeyPiece(s), true;
  }
  bool on_key(std::string_view s, std::size_t, boost::json::error_code&) { return d_.Key(s), true; }
  // As with keys, the decoder has to join the pieces itself, because on_string carries only the
  // final one.
  bool on_string_part(std::string_view s, std::size_t, boost::json::error_code&) {
    return d_.StringPiece(s), true;
  }
  bool on_string(std::string_view s, std::size_t, boost::json::error_code&) {
    return d_.String(s), true;
  }
  // Parts of a number can be dropped: the parser sums up the digits itself and reports the
  // finished value through one of the three calls below.
  bool on_number_part(std::string_view, boost::json::error_code&) { return true; }
  // The kind given by the parser is kept in the value, since DecodeInteger branches on it:
  // 9223372036854775808 comes through on_uint64 and is then refused by a signed 64-bit member.
  bool on_int64(std::int64_t v, std::string_view, boost::json::error_code&) {
    return d_.Scalar(boost::json::value(v)), true;
  }
  bool on_uint64(std::uint64_t v, std::string_view, boost::json::error_code&) {
    return d_.Scalar(boost::json::value(v)), true;
  }
  // Numbers such as 1.0 and 1e3 come here, which is why an integer member refuses them although
  // they are whole.
  bool on_double(double v, std::string_view, boost::json::error_code&) {
    return d_.Scalar(boost::json::value(v)), true;
  }
  bool on_bool(bool v, boost::json::error_code&) { return d_.Scalar(boost::json::value(v)), true; }
  // A value made without arguments is JSON null.
  bool on_null(boost::json::error_code&) { return d_.Scalar(boost::json::value()), true; }
  // Required by the parser's handler interface, but not reached here, as comments are off in the
  // options by default.
  bool on_comment_part(std::string_view, boost::json::error_code&) { return true; }
  bool on_comment(std::string_view, boost::json::error_code&) { return true; }

 private:
  EventDecoder& d_;
};

// Decodes texts with one EventDecoder, as the answer's parser does: the
// first JSON value of `text`, fed to the parser in pieces of `piece` bytes,
// into `out`, starting from `from` where given. False when the text is not
// JSON; `diverted` tells whether the decoder gave up on the value.
class EventReader {
 public:
  // The pointers are untyped: `out` and `from` must both point to the type that `ops` was made
  // for, because the coders cast them back without a check. A true result with `diverted` set
  // means that `out` is not to be used.
  bool Decode(std::string_view text, std::size_t piece, const ValueOps* ops, void* out,
              bool& diverted, const void* from = nullptr);

 private:
  // Kept from one Decode to the next, so that whatever the decoder retains between texts takes
  // part in the test.
  std::unique_ptr<EventDecoder> d_ = std::make_unique<EventDecoder>();
};

bool EventReader::Decode(std::string_view text, std::size_t piece, const ValueOps* ops, void* out,
                         bool& diverted, const void* from) {
  // An exception from the parser or a coder, a failed allocation for instance, counts as a failed
  // decode.
  try {
    EventDecoder* d = d_.get();
    // Start must come before the first event, as it sets the type and the target that the events
    // are decoded into.
    d->Start(ops, out, from);
    boost::json::parse_options opt;
    // Boost's default limit is 32 levels, so without this line deeper texts would fail here.
    opt.max_depth = kMaxDepth;
    boost::json::basic_parser<Forward> p(opt, *d);
    boost::json::error_code ec;
    // With a step of 0 the loop below would never move forward.
    if (piece == 0) piece = 1;
    // Ends as soon as the first value is complete; text that follows in later chunks is not looked
    // at.
    for (std::size_t at = 0; at < text.size() && !p.done(); at += piece) {
      const std::string_view chunk = text.substr(at, piece);
      // The first argument says that more input may follow, so a token cut off at the end of the
      // chunk is not yet an error.
      p.write_some(true, chunk.data(), chunk.size(), ec);
      if (ec) return false;
    }
    // A number at the top level, such as 42, is complete only once the input is known to end. The
    // same call turns an unfinished text such as "{" or an empty one into an error.
    if (!p.done()) p.write_some(false, nullptr, 0, ec);
    if (ec || !p.done()) return false;
    // Set only once the syntax has held; on the earlier returns the caller's value stays as it
    // was.
    diverted = d->diverted();
    return d->done();
  } catch (const std::exception&) {
    return false;
  }
}

// The same with a decoder of its own.
bool DecodeFromEvents(std::string_view text, std::size_t piece, const ValueOps* ops, void* out,
                      bool& diverted, const void* from = nullptr) {
  // Decode catches its own exceptions; this block also covers making the reader, which allocates
  // its decoder.
  try {
    EventReader reader;
    return reader.Decode(text, piece, ops, out, diverted, from);
  } catch (const std::exception&) {
    return false;
  }
}

// A type with its own JSON form that, like an identifier, refuses null.
struct Code {
  std::string text;
  // The prefix is written but not taken off again by ReadJSON, so a trip through text turns "x"
  // into "code:x". It shows in the output that the type's own form was used.
  void WriteJSON(Writer& w) const { w.String("code:" + text); }
  // There is no ReadJSONString, so Code is not a ReadsString type: the event path has to hand it
  // the string as a JSON value.
  Status ReadJSON(const boost::json::value& v) {
    if (!v.is_string()) return Fail(Errorf("code: not a string ({})", KindName(v)));
    text = std::string(v.get_string().data(), v.get_string().size());
    return Ok();
  }
};

struct Inner {
  std::int64_t A = 0;
  std::string B;
  static constexpr auto kMembers = std::make_tuple(Member("a", &Inner::A), Member("b", &Inner::B));
  // Also used by the codec: IsEmpty compares with a fresh Inner when a member of this type is
  // declared with OmitEmpty.
  bool operator==(const Inner&) const = default;
};

// Gathers 18 members that lead into the different branches of DecodeValue. Code has no equality,
// so whole records are compared by their encodings.
struct Kinds {
  std::string Text;
  std::int64_t Int = 0;
  // Narrower than the parsed 64 bits, so the range check decides: -2147483648 fits and 2147483648
  // does not.
  std::int32_t Small = 0;
  // Unsigned and 16 bits wide: 65535 fits, while -1 and 70000 are refused.
  std::uint16_t Port = 0;
  double Float = 0;
  bool Flag = false;
  Timestamp At;
  Code Id;
  std::optional<Code> MaybeId;
  std::optional<std::int64_t> MaybeInt;
  std::optional<Timestamp> MaybeAt;
  Inner Nested;
  Box<Inner> MaybeNested;
  // Inside an optional value a list can be absent (null) or empty ([]); Plain below has only the
  // empty state and is written as [] either way.
  std::optional<std::vector<std::string>> List;
  std::vector<Inner> Plain;
  std::optional<std::map<std::string, std::string>> Labels;
  // The elements of std::vector<bool> are packed bits without an address. The tree path reads each
  // into a local bool, and the event path gathers the list and decodes it as a tree.
  std::vector<bool> Bits;
  std::optional<std::chrono::nanoseconds> Span;

  static constexpr auto kMembers = std::make_tuple(
      Member("text", &Kinds::Text), Member("int", &Kinds::Int), Member("small", &Kinds::Small),
      Member("port", &Kinds::Port), Member("float", &Kinds::Float), Member("flag", &Kinds::Flag),
      Member("at", &Kinds::At), Member("id", &Kinds::Id), Member("maybeID", &Kinds::MaybeId),
      Member("maybeInt", &Kinds::MaybeInt), Member("maybeAt", &Kinds::MaybeAt),
      Member("nested", &Kinds::Nested), Member("maybeNested", &Kinds::MaybeNested),
      Member("list", &Kinds::List), Member("plain", &Kinds::Plain),
      Member("labels", &Kinds::Labels), Member("bits", &Kinds::Bits), Member("span", &Kinds::Span));
};

// Two levels of embedding with hiding, as the client's records use it.
struct Grand {
  std::string Name;
  std::int64_t Depth = 0;
  static constexpr auto kMembers =
      std::make_tuple(Member("name", &Grand::Name), Member("depth", &Grand::Depth));
};
// Seen from Child, these members lie at depth 1 and Grand's at depth 2. The flattened names are
// name, depth, items, Note, depth, ownid, items, from which the table drops Grand's depth and
// Parent's items.
struct Parent : Grand {
  std::optional<std::vector<std::string>> Items;
  std::string Note;
  std::int64_t Depth = 0;  // hides Grand's "depth"
  static constexpr auto kMembers =
      std::make_tuple(Embed<Grand>(), Member("items", &Parent::Items),
                      Member("Note", &Parent::Note), Member("depth", &Parent::Depth));
};
struct Child : Parent {
  std::string OwnID;
  std::optional<std::vector<std::string>> Items;  // hides Parent's "items"
  static constexpr auto kMembers = std::make_tuple(Embed<Parent>(), Member("ownid", &Child::OwnID),
                                                   Member("items", &Child::Items));
};

// Names that differ only in letter case: exact wins, else the first declared.
struct Cased {
  std::string Lower, Upper;
  // The declared order matters: with the two swapped, the key "NAME" would fill Upper instead of
  // Lower.
  static constexpr auto kMembers =
      std::make_tuple(Member("name", &Cased::Lower), Member("Name", &Cased::Upper));
};

// A value tagged with the name of its type, holding any JSON value.
struct Tagged {
  std::string TypeName;
  // A container for this member is not walked event by event but gathered as a tree and assigned
  // whole.
  boost::json::value Data;
  static constexpr auto kMembers =
      std::make_tuple(Member("typeName", &Tagged::TypeName), Member("data", &Tagged::Data));
};

// A record that refers to itself through a Box.
struct Node {
  std::string Label;
  // Node is still incomplete here, so a std::optional<Node> could not be declared. The codec
  // treats Box like an optional value, and an empty one ends the chain as null.
  Box<Node> Next;
  static constexpr auto kMembers =
      std::make_tuple(Member("label", &Node::Label), Member("next", &Node::Next));
};

// Member names of every length the lookup compares differently.
struct Lengths {
  // The JSON names below are 1, 5, 8, 12, 16 and 20 bytes long.
  std::string A, B, C, D, E, F;
  bool operator==(const Lengths&) const = default;
  static constexpr auto kMembers = std::make_tuple(
      Member("q", &Lengths::A), Member("alpha", &Lengths::B), Member("eightchr", &Lengths::C),
      Member("twelve_chars", &Lengths::D), Member("sixteen_chars_16", &Lengths::E),
      Member("twenty_characters_20", &Lengths::F));
};

// A type with its own JSON form that an empty string leaves unchanged.
struct Sticky {
  std::string text;
  void WriteJSON(Writer& w) const { w.String(text); }
  Status ReadJSON(const boost::json::value& v) {
    if (!v.is_string()) return Fail(Errorf("sticky: not a string"));
    // Keeping the old text on "" makes leftovers visible: decoded over an earlier "z", the member
    // must first return to its value as made, or "z" would remain.
    if (!v.get_string().empty()) text = std::string(v.get_string().data(), v.get_string().size());
    return Ok();
  }
};

// Members whose value as made is not their type's empty one.
struct Preset {
  // With 7 instead of 0, a member reset to its type's zero differs from one restored to the
  // record's own starting value.
  std::int64_t N = 7;
  std::string S = "s";
  Code C{"c"};
  Box<Inner> Boxed = Inner{5, "p"};
  std::optional<std::vector<std::string>> List = std::vector<std::string>{"x"};
  // Absent at the start, unlike Boxed: {"b":"x"} gives Boxed an A of 5, but gives Maybe an A of 0.
  std::optional<Inner> Maybe;
  Sticky Kept{"k"};
  static constexpr auto kMembers =
      std::make_tuple(Member("n", &Preset::N), Member("s", &Preset::S), Member("c", &Preset::C),
                      Member("boxed", &Preset::Boxed), Member("list", &Preset::List),
                      Member("maybe", &Preset::Maybe), Member("kept", &Preset::Kept));
};

// Encodes and reports a failure without stopping the test; the empty string then returned makes
// the caller's comparison fail too.
template <typename T>
std::string Enc(const T& v, int indent = 0) {
  Result<std::string> s = EncodeToString(v, indent);
  // The message is evaluated only when the check fails, so error() is not called on a good result.
  EXPECT_TRUE(s.has_value()) << s.error().Text();
  return s.value_or("");
}

TEST(Codec, EncodeWritesEveryMemberInOrder) {
  Kinds k;
  // A record as made still writes its 18 members: absent optional values as null, but the plain
  // lists as [].
  EXPECT_EQ(Enc(k), R"({"text":"","int":0,"small":0,"port":0,"float":0,"flag":false,)"
                    R"("at":"0001-01-01T00:00:00Z","id":"code:","maybeID":null,"maybeInt":null,)"
                    R"("maybeAt":null,"nested":{"a":0,"b":""},"maybeNested":null,"list":null,)"
                    R"("plain":[],"labels":null,"bits":[],"span":null})");

  k.Text = "a<b";
  // Written as a subtraction because 9223372036854775808, the number behind the minus sign, does
  // not fit a signed 64-bit literal.
  k.Int = -9223372036854775807 - 1;
  k.Port = 65535;
  k.Float = 0.1;
  k.Flag = true;
  k.At = Timestamp::Date(2030, 1, 1);
  // Present with the value 0, which must come out as 0 and not as null.
  k.MaybeInt = 0;
  // The last argument is the zone's offset in seconds, -25200 for -07:00. The 718000000
  // nanoseconds are written as .718, without the trailing zeros.
  k.MaybeAt = Timestamp::Date(2021, 8, 5, 16, 28, 19, 718000000, -7 * 3600);
  k.MaybeNested = Inner{1, "x"};
  // Makes the list present but empty, so it changes from null to [].
  k.List.emplace();
  k.Plain = {Inner{2, "y"}};
  // Keys are ordered by byte, so the capital "B" (0x42) comes before "a" (0x61) and "b" (0x62).
  k.Labels = std::map<std::string, std::string>{{"b", "2"}, {"B", "1"}, {"a", "3"}};
  k.Bits = {true, false};
  // The unit on the wire is the nanosecond: -1500 ms becomes -1500000000.
  k.Span = std::chrono::milliseconds(-1500);
  EXPECT_EQ(Enc(k),
            R"({"text":"a\u003cb","int":-9223372036854775808,"small":0,"port":65535,)"
            R"("float":0.1,"flag":true,"at":"2030-01-01T00:00:00Z","id":"code:",)"
            R"("maybeID":null,"maybeInt":0,"maybeAt":"2021-08-05T16:28:19.718-07:00",)"
            R"("nested":{"a":0,"b":""},"maybeNested":{"a":1,"b":"x"},"list":[],)"
            R"("plain":[{"a":2,"b":"y"}],"labels":{"B":"1","a":"3","b":"2"},"bits":[true,false],)"
            R"("span":-1500000000})");
}

// Members left out when empty, beside one that is always written.
struct Sparse {
  std::string Text;
  std::int64_t Int = 0;
  bool Flag = false;
  std::optional<std::string> Maybe;
  std::vector<std::int64_t> List;
  std::map<std::string, std::string> Labels;
  Inner Nested;
  std::string Always;
  static constexpr auto kMembers = std::make_tuple(
      Member("text", &Sparse::Text).OmitEmpty(), Member("int", &Sparse::Int).OmitEmpty(),
      Member("flag", &Sparse::Flag).OmitEmpty(), Member("maybe", &Sparse::Maybe).OmitEmpty(),
      Member("list", &Sparse::List).OmitEmpty(), Member("labels", &Sparse::Labels).OmitEmpty(),
      Member("nested", &Sparse::Nested).OmitEmpty(), Member("always", &Sparse::Always));
};

TEST(Codec, OmitEmptyLeavesOutEmptyMembersOnly) {
  Sparse s;
  EXPECT_EQ(Enc(s), R"({"always":""})");
  // With indentation, a member left out must leave no blank line or stray comma behind.
  EXPECT_EQ(Enc(s, 1), "{\n \"always\": \"\"\n}");
  s.Maybe = "";  // present, though its text is empty
  // One changed member makes Nested differ from a fresh Inner, so the record is written whole, its
  // zero "a" included.
  s.Nested.B = "x";
  EXPECT_EQ(Enc(s), R"({"maybe":"","nested":{"a":0,"b":"x"},"always":""})");
  // Only the member itself is tested for emptiness: the 0 in the list and the "" in the map stay.
  // Nested equals Inner{} again and is left out.
  s = Sparse{"t", -1, true, "m", {0}, {{"k", ""}}, Inner{}, "a"};
  const std::string full =
      R"({"text":"t","int":-1,"flag":true,"maybe":"m","list":[0],"labels":{"k":""},"always":"a"})";
  EXPECT_EQ(Enc(s), full);
  Sparse back;
  ASSERT_TRUE(DecodeText(full, back));
  EXPECT_EQ(Enc(back), full);
}

// One declaration, held (decoded and encoded) or borrowed (encoded only).
template <typename Text>
struct ShownInner {
  Text Label;
  int N = 0;
  // A false value leaves the record an ordinary one with a table, since the EncodeOnly concept
  // asks for a true constant and not just for the name.
  static constexpr bool kEncodeOnly = std::is_same_v<Text, std::string_view>;
  static constexpr auto kMembers =
      std::make_tuple(Member("label", &ShownInner::Label).OmitEmpty(), Member("n", &ShownInner::N));
};

template <typename Text, typename Texts>
struct Shown {
  // With std::string this is the held form, with std::string_view the borrowed one; both run the
  // same member list, so their outputs can be compared directly.
  Text Name;
  Text Odd;
  std::optional<Text> Maybe;
  Texts List;
  std::optional<ShownInner<Text>> Inner;
  int Count = 0;
  static constexpr bool kEncodeOnly = std::is_same_v<Text, std::string_view>;
  // The second name contains quotes, so it is not plain and has to be written through Writer::Key,
  // which escapes it, rather than PlainKey.
  static constexpr auto kMembers = std::make_tuple(
      Member("name", &Shown::Name), Member("odd \"key\"", &Shown::Odd).OmitEmpty(),
      Member("maybe", &Shown::Maybe).OmitEmpty(), Member("list", &Shown::List).OmitEmpty(),
      Member("inner", &Shown::Inner).OmitEmpty(), Member("count", &Shown::Count).OmitEmpty());
};

using Held = Shown<std::string, std::vector<std::string>>;
using Borrowed = Shown<std::string_view, std::span<const std::string>>;

// The result points into `h` and copies no text, so `h` must live until the encoding is done.
Borrowed BorrowedOf(const Held& h) {
  Borrowed b{h.Name, h.Odd, std::nullopt, h.List, std::nullopt, h.Count};
  if (h.Maybe) b.Maybe = *h.Maybe;
  // Built member by member because the held and the borrowed ShownInner are two unrelated types.
  if (h.Inner) b.Inner = ShownInner<std::string_view>{h.Inner->Label, h.Inner->N};
  return b;
}

TEST(Codec, EncodeOnlyRecordWritesWhatTheHeldOneWrites) {
  const Held cases[] = {
      Held{},
      Held{"n\"q", "o", "", {"a", "b\n"}, ShownInner<std::string>{"", 0}, 3},
      Held{"", "", std::nullopt, {""}, ShownInner<std::string>{"l", -2}, 0},
  };
  for (const Held& h : cases) {
    for (int indent : {0, 2}) {
      const std::string held = Enc(h, indent);
      // The held form goes through RecordTable and the borrowed one through EncodeMembers, so
      // equal text means that the two encoders agree.
      EXPECT_EQ(Enc(BorrowedOf(h), indent), held);
      Held back;
      ASSERT_TRUE(DecodeText(held, back)) << held;
      EXPECT_EQ(Enc(back, indent), held);
    }
  }
  // Only "name" lacks OmitEmpty, so it is all that remains of a record as made.
  EXPECT_EQ(Enc(BorrowedOf(cases[0])), R"({"name":""})");
  // Here `inner` is present with an empty label and N = 0. The optional value is not empty, so it
  // is written; inside it the label is dropped and "n" stays.
  EXPECT_EQ(Enc(BorrowedOf(cases[1])),
            R"({"name":"n\"q","odd \"key\"":"o","maybe":"","list":["a","b\n"],)"
            R"("inner":{"n":0},"count":3})");
}

TEST(Codec, EncodeIndented) {
  Inner in{7, "s"};
  EXPECT_EQ(Enc(std::vector<Inner>{in}, 2), "[\n  {\n    \"a\": 7,\n    \"b\": \"s\"\n  }\n]");
}

TEST(Codec, EncodeFailures) {
  Kinds k;
  // The first year past the range that can be written.
  k.MaybeAt = Timestamp::Date(10000, 1, 1);
  Result<std::string> s = EncodeToString(k);
  ASSERT_FALSE(s.has_value());
  EXPECT_EQ(s.error().Text(), "time: year outside of range [0,9999] (10000)");

  // Takes away the first value that cannot be encoded, so that the infinity is the one left to
  // report.
  k.MaybeAt.reset();
  k.Float = std::numeric_limits<double>::infinity();
  s = EncodeToString(k);
  ASSERT_FALSE(s.has_value());
  EXPECT_EQ(s.error().Text(), "json: unsupported value: +Inf");
}

TEST(Codec, RoundTrip) {
  Kinds k;
  k.Text = "h\xc3\xa9";
  k.Int = 42;
  k.Float = -2.5e-7;
  // One nanosecond and an offset of 5 h 30 min (19800 s): neither may be rounded or dropped on the
  // way.
  k.At = Timestamp::Date(2021, 8, 5, 16, 28, 19, 1, 5 * 3600 + 1800);
  k.Id.text = "x";
  k.MaybeId = Code{"y"};
  k.List = std::vector<std::string>{"p", ""};
  // A present but empty map has to come back as {} and not as null.
  k.Labels.emplace();
  k.Plain = {Inner{1, "a"}, Inner{2, "b"}};
  const std::string text = Enc(k);

  Kinds back;
  ASSERT_TRUE(DecodeText(text, back).has_value());
  // The codec of Code writes a prefix that its reader keeps, so compare the
  // whole encoding after a second trip rather than the members one by one.
  EXPECT_EQ(back.Id.text, "code:x");
  // Takes off the prefix that Code adds, so that encoding again gives the first text.
  back.Id.text = "x";
  back.MaybeId->text = "y";
  EXPECT_EQ(Enc(back), text);
  EXPECT_TRUE(back.At == k.At);  // same instant and same offset

  // Members in any order: reversed, and rotated so that each lookup misses
  // the member after the previous match.
  const boost::json::value parsed = boost::json::parse(text);
  const boost::json::object& members = parsed.as_object();
  // The pointers lead into the object owned by `parsed`, which stays unchanged while they are
  // used.
  std::vector<const boost::json::key_value_pair*> order;
  for (const auto& kv : members) order.push_back(&kv);
  for (int shuffle = 0; shuffle < 2; ++shuffle) {
    boost::json::object moved;
    for (std::size_t i = 0; i < order.size(); ++i) {
      // Shuffle 0 reverses the order. Shuffle 1 takes positions 0, 7, 14, 3, 10, 17 and so on; 7
      // shares no factor with the 18 members, so each position comes up exactly once.
      const auto* kv = shuffle == 0 ? order[order.size() - 1 - i] : order[(i * 7) % order.size()];
      // A boost::json::object keeps the order of insertion, so the serialized text has the members
      // in the new order.
      moved[kv->key()] = kv->value();
    }
    // Fails if the step ever visited a position twice, since a repeated key would overwrite and
    // not add.
    ASSERT_EQ(moved.size(), members.size());
    Kinds again;
    ASSERT_TRUE(DecodeText(boost::json::serialize(moved), again).has_value());
    again.Id.text = "x";
    again.MaybeId->text = "y";
    EXPECT_EQ(Enc(again), text) << shuffle;
  }
}

TEST(Codec, DecodeMatchesExactThenIgnoringCase) {
  Cased c;
  // Both names match exactly, so neither their order in the text nor the fact that they fold alike
  // may send a value to the wrong member.
  ASSERT_TRUE(DecodeText(R"({"Name":"U","name":"L"})", c).has_value());
  EXPECT_EQ(c.Lower, "L");
  EXPECT_EQ(c.Upper, "U");

  Cased folded;
  ASSERT_TRUE(DecodeText(R"({"NAME":"first"})", folded).has_value());
  EXPECT_EQ(folded.Lower, "first");  // the first declared member that folds equal
  EXPECT_EQ(folded.Upper, "");

  Inner in{5, "keep"};
  ASSERT_TRUE(
      DecodeText(R"({"A":6,"unknown":{"deep":[1,2,{"x":null}]},"\u0062":"esc"})", in).has_value());
  EXPECT_EQ(in, (Inner{6, "esc"}));
}

TEST(Codec, DecodeNullByMemberKind) {
  // Values other than the defaults are set first; otherwise a member left alone could not be told
  // from one reset.
  Kinds k;
  k.Text = "t";
  k.Int = 1;
  k.Float = 1.5;
  k.Flag = true;
  k.At = Timestamp::Date(2020, 1, 1);
  k.MaybeInt = 3;
  k.MaybeAt = Timestamp::Date(2020, 1, 1);
  k.MaybeId = Code{"c"};
  k.Nested = Inner{1, "n"};
  k.MaybeNested = Inner{2, "m"};
  k.List = std::vector<std::string>{"x"};
  k.Plain = {Inner{}};
  k.Labels = std::map<std::string, std::string>{{"k", "v"}};
  const char* all_null =
      R"({"text":null,"int":null,"float":null,"flag":null,"at":null,"maybeInt":null,)"
      R"("maybeAt":null,"maybeID":null,"nested":null,"maybeNested":null,"list":null,)"
      R"("plain":null,"labels":null})";
  ASSERT_TRUE(DecodeText(all_null, k).has_value());
  // Scalars, times and nested records keep their values...
  EXPECT_EQ(k.Text, "t");
  EXPECT_EQ(k.Int, 1);
  EXPECT_EQ(k.Float, 1.5);
  EXPECT_TRUE(k.Flag);
  EXPECT_TRUE(k.At.Equal(Timestamp::Date(2020, 1, 1)));
  EXPECT_EQ(k.Nested, (Inner{1, "n"}));
  // ...optional values, lists and maps become absent.
  EXPECT_FALSE(k.MaybeInt.has_value());
  EXPECT_FALSE(k.MaybeAt.has_value());
  EXPECT_FALSE(k.MaybeId.has_value());
  EXPECT_FALSE(k.MaybeNested.has_value());
  EXPECT_FALSE(k.List.has_value());
  EXPECT_TRUE(k.Plain.empty());
  EXPECT_FALSE(k.Labels.has_value());

  // A type with its own form sees the null and may refuse it.
  Status st = DecodeText(R"({"id":null})", k);
  ASSERT_FALSE(st.has_value());
  // The error of the type's own reader is passed on as it is, without the field path that the
  // codec's own errors carry.
  EXPECT_EQ(st.error().Text(), "code: not a string (null)");
}

TEST(Codec, DecodeListsAndMaps) {
  Kinds k;
  // More elements than the new list, and with A = 9: neither the extra one nor the 9 may survive.
  k.Plain = {Inner{9, "old"}, Inner{8, "old"}};
  k.MaybeNested = Inner{1, "kept"};
  ASSERT_TRUE(DecodeText(R"({"list":[],"plain":[{"b":"new"}],"labels":{"z":"1","a":"2"},)"
                         R"("maybeNested":{"a":2},"bits":[true,null,true],"span":90})",
                         k)
                  .has_value());
  ASSERT_TRUE(k.List.has_value());  // [] is present and empty, unlike null
  EXPECT_TRUE(k.List->empty());
  ASSERT_EQ(k.Plain.size(), 1u);  // a list is replaced, not merged
  EXPECT_EQ(k.Plain[0], (Inner{0, "new"}));
  EXPECT_EQ(*k.Labels, (std::map<std::string, std::string>{{"a", "2"}, {"z", "1"}}));
  EXPECT_EQ(*k.MaybeNested, (Inner{2, "kept"}));  // a present record is filled in place
  // The null in the middle leaves the local bool at false, so it counts as an element and is not
  // dropped.
  EXPECT_EQ(k.Bits, (std::vector<bool>{true, false, true}));
  EXPECT_EQ(k.Span, std::chrono::nanoseconds(90));
}

TEST(Codec, EmbeddingAndHiding) {
  Child c;
  c.Name = "n";
  // The qualified names are needed to reach the hidden members; plain `Depth` in a Child means
  // Parent's.
  c.Grand::Depth = 1;
  c.Parent::Depth = 2;
  c.Parent::Items = std::vector<std::string>{"hidden"};
  c.OwnID = "id";
  c.Items = std::vector<std::string>{"own"};
  // Grand's members, Parent's own (its "items" hidden by Child's), Child's.
  EXPECT_EQ(Enc(c), R"({"name":"n","Note":"","depth":2,"ownid":"id","items":["own"]})");

  Child d;
  ASSERT_TRUE(DecodeText(R"({"NAME":"x","note":"y","depth":3,"ownID":"z","items":["a","b"]})", d)
                  .has_value());
  EXPECT_EQ(d.Name, "x");
  EXPECT_EQ(d.Note, "y");
  // The JSON "depth" goes to the shallower member only; Grand's, checked next, keeps its 0.
  EXPECT_EQ(d.Parent::Depth, 3);
  EXPECT_EQ(d.Grand::Depth, 0);
  EXPECT_EQ(d.OwnID, "z");
  EXPECT_EQ(d.Items, (std::vector<std::string>{"a", "b"}));
  EXPECT_FALSE(d.Parent::Items.has_value());
}

TEST(Codec, SelfReferenceThroughBox) {
  Node n;
  ASSERT_TRUE(
      DecodeText(R"({"label":"a","next":{"label":"b","next":{"label":"c"}}})", n).has_value());
  ASSERT_TRUE(n.Next && n.Next->Next);
  EXPECT_EQ(n.Next->Next->Label, "c");
  Node copy = n;  // deep copy
  // If the copy shared the boxed node, this would change `n` as well, which the next line rules
  // out.
  copy.Next->Label = "changed";
  EXPECT_EQ(n.Next->Label, "b");
  EXPECT_EQ(Enc(n), R"({"label":"a","next":{"label":"b","next":{"label":"c","next":null}}})");
}

TEST(Codec, RepeatedMembersAndAnyValues) {
  // A member given twice counts once, with its last value.
  Inner in;
  // The two "a" are one name, of which the tree keeps the last. "b" and "B" are two names in the
  // tree but one member, which is filled in order, so "y" wins.
  ASSERT_TRUE(DecodeText(R"({"a":1,"b":"x","a":2,"B":"y"})", in).has_value());
  EXPECT_EQ(in, (Inner{2, "y"}));

  // Any JSON value is kept as it came and written with this program's escapes.
  Tagged t;
  ASSERT_TRUE(DecodeText(R"({"typeName":"T","data":{"k":[1,-2,3.5,true,null,"<x>"],"e":{}}})", t)
                  .has_value());
  EXPECT_EQ(Enc(t), R"({"typeName":"T","data":{"k":[1,-2,3.5,true,null,"\u003cx\u003e"],"e":{}}})");
  // Null is a value like any other for such a member: it replaces the tree held before instead of
  // leaving it unchanged.
  ASSERT_TRUE(DecodeText(R"({"data":null})", t).has_value());
  EXPECT_TRUE(t.Data.is_null());
}

TEST(Codec, DecodeFailures) {
  // Numbers in the messages are printed from the parsed value, not from the source text: 1.0 is
  // reported as 1, 1e3 as 1000, and 1e400 as +Inf.
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {R"({"int":"5"})", "json: cannot unmarshal string into field int of type integer"},
      {R"({"int":1.5})", "json: cannot unmarshal number 1.5 into field int of type integer"},
      {R"({"int":1.0})", "json: cannot unmarshal number 1 into field int of type integer"},
      {R"({"int":1e3})", "json: cannot unmarshal number 1000 into field int of type integer"},
      {R"({"int":9223372036854775808})",
       "json: cannot unmarshal number 9223372036854775808 into field int of type integer"},
      {R"({"int":123456789012345678901234567890})",
       "json: cannot unmarshal number 1.2345678901234568e+29 into field int of type integer"},
      {R"({"small":2147483648})",
       "json: cannot unmarshal number 2147483648 into field small of type integer"},
      {R"({"port":-1})", "json: cannot unmarshal number -1 into field port of type integer"},
      {R"({"maybeInt":true})", "json: cannot unmarshal bool into field maybeInt of type integer"},
      {R"({"span":1.5})", "json: cannot unmarshal number 1.5 into field span of type integer"},
      {R"({"float":1e400})", "json: cannot unmarshal number +Inf into field float of type float"},
      {R"({"float":"1"})", "json: cannot unmarshal string into field float of type float"},
      {R"({"flag":0})", "json: cannot unmarshal number into field flag of type boolean"},
      {R"({"text":["a"]})", "json: cannot unmarshal array into field text of type text"},
      {R"({"list":{}})", "json: cannot unmarshal object into field list of type list"},
      {R"({"list":["a",1]})", "json: cannot unmarshal number into field list[1] of type text"},
      {R"({"plain":[{},{"a":"x"}]})",
       "json: cannot unmarshal string into field plain[1].a of type integer"},
      {R"({"nested":[]})", "json: cannot unmarshal array into field nested of type record"},
      {R"({"maybeNested":{"b":false}})",
       "json: cannot unmarshal bool into field maybeNested.b of type text"},
      {R"({"labels":{"k":1}})", "json: cannot unmarshal number into field labels.k of type text"},
      {R"({"labels":[]})", "json: cannot unmarshal array into field labels of type map"},
      {R"({"at":"2021-08-05"})",
       R"(parsing time "2021-08-05" as "2006-01-02T15:04:05Z07:00": cannot parse "" as "T")"},
      {R"({"maybeAt":7})", "json: cannot unmarshal number into a point in time"},
      {R"("text")", "json: cannot unmarshal string into value of type record"},
  };
  for (const auto& c : cases) {
    // A new record per case, as a failed decode may leave part of its value behind.
    Kinds k;
    Status st = DecodeText(c.in, k);
    ASSERT_FALSE(st.has_value()) << c.in;
    EXPECT_EQ(st.error().Text(), c.want) << c.in;
  }
}

TEST(Codec, DecodeIntegersAtTheirLimits) {
  Kinds k;
  // 18446744073709551615 still fits an unsigned 64-bit number, so it reaches the float member as
  // uint64 and is rounded to the nearest double there.
  ASSERT_TRUE(DecodeText(R"({"int":-9223372036854775808,"small":-2147483648,"port":65535,)"
                         R"("maybeInt":-0,"float":18446744073709551615})",
                         k)
                  .has_value());
  EXPECT_EQ(k.Int, std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(k.Small, std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(k.Port, 65535);
  EXPECT_EQ(k.MaybeInt, 0);
  EXPECT_EQ(k.Float, 18446744073709551615.0);
}

// Decoding from parser events against decoding the parsed tree, for the
// same text cut into pieces of several sizes: where the event decoding
// keeps going it must give exactly the tree's record; wherever the tree's
// decoding fails, or a member comes twice, it must give up (the caller then
// decodes the tree). The same holds when the text is decoded over values
// decoded before with the same decoder from each of `earlier`, and from all
// of them in turn (starting from T as made, as a list read into one reused
// record does): nothing of those values may show.
struct Bare {
  // With no fields there is nothing a guess could name, so Find has to skip the comparison and go
  // to the index.
  static constexpr auto kMembers = std::make_tuple();
};

template <typename T>
void ExpectEventsMatchTree(const std::string& text, bool want_diverted,
                           const std::vector<std::string>& earlier = {}) {
  // The reference result, made with the tree decoder from the complete text.
  T tree{};
  const Status tree_st = DecodeText(text, tree);
  const T empty{};
  // The first run is empty: it decodes into a value just made, with nothing decoded before.
  std::vector<std::vector<std::string>> runs = {{}};
  for (const std::string& before : earlier) runs.push_back({before});
  // With a single earlier text this run would only repeat the one already added.
  if (earlier.size() > 1) runs.push_back(earlier);
  // Pieces of 1 byte cut every longer token apart; 4096 takes the short texts in one go.
  for (const std::size_t piece :
       {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{4096}}) {
    for (const std::vector<std::string>& run : runs) {
      // New for each run but shared by the texts within it, so only the run's own earlier texts
      // can leave a trace.
      EventReader reader;
      T events{};
      // Null says that `events` already holds its starting value. With earlier texts it holds
      // their leftovers, and `empty` tells what the members have to go back to.
      const T* from = run.empty() ? nullptr : &empty;
      std::string over;
      for (const std::string& before : run) {
        bool diverted = true;
        ASSERT_TRUE(reader.Decode(before, piece, EventOps<T>(), &events, diverted, from));
        // An earlier text that diverted would leave a meaningless value, so the helper accepts
        // only texts that decode to the end.
        ASSERT_FALSE(diverted) << before;
        over += " over " + before;
      }
      bool diverted = false;
      ASSERT_TRUE(reader.Decode(text, piece, EventOps<T>(), &events, diverted, from))
          << text << over << " in pieces of " << piece;
      EXPECT_EQ(diverted, want_diverted) << text << over << " in pieces of " << piece;
      // The event path gives no message of its own. It only has to divert, so that the tree's
      // error is the one reported.
      if (!tree_st) {
        EXPECT_TRUE(diverted) << text << over << ": the tree gives " << tree_st.error().Text();
      } else if (!diverted) {
        // Skipped after a diversion, because `events` may then be only partly filled.
        EXPECT_EQ(Enc(events), Enc(tree)) << text << over << " in pieces of " << piece;
      }
    }
  }
}

TEST(CodecEvents, SameRecordAsTheTreeOrGivesUp) {
  // Longer than the largest piece of 4096 bytes, so that this text is cut at every piece size.
  const std::string long_text(5000, 'x');
  // `diverted` is what the event path must report. Repeated members belong among the diversions
  // even though the tree accepts them.
  const struct {
    std::string in;
    bool diverted;
  } kinds[] = {
      {R"({"text":"a\u00e9\n\ud83d\ude00","int":-3,"small":7,"port":65535,"float":1.5e3,)"
       R"("flag":true,"at":"2024-01-02T03:04:05.5+02:00","id":"x","maybeID":null,"maybeInt":4,)"
       R"("maybeAt":"2024-01-02T03:04:05Z","nested":{"a":1,"b":"y"},"maybeNested":{"b":"z"},)"
       R"("list":["a",null,"b"],"plain":[{"a":1},{"b":"q"},null],"labels":{"k":"v","l":null},)"
       R"("bits":[true,false],"span":12})",
       false},
      {R"({"TEXT":"a","Int":2,"skip":{"deep":[1,{"x":[null,{"y":"z"}]}],"e":[]},"nested":null,)"
       R"("list":null,"labels":null,"maybeNested":null,"maybeAt":null,"bits":null})",
       false},
      {R"({"text":")" + long_text + R"(","list":[")" + long_text + R"("]})", false},
      {"null", false},
      {"{}", false},
      // a member given twice, exactly or in another letter case
      {R"({"text":"a","text":"b"})", true},
      {R"({"text":"a","TEXT":null})", true},
      {R"({"nested":{"a":1},"nested":{"b":"x"}})", true},
      {R"({"plain":[{"a":1},{"a":2,"A":3}]})", true},
      {R"({"labels":{"k":"1","k":"2"}})", true},
      // values the rules refuse, wherever they sit
      {R"({"int":"5"})", true},
      {R"({"int":1.5})", true},
      {R"({"port":70000})", true},
      {R"({"id":null})", true},
      {R"({"id":5})", true},
      {R"({"at":"yesterday"})", true},
      {R"({"nested":[1]})", true},
      {R"({"list":{"a":"b"}})", true},
      {R"({"text":["a"]})", true},
      {R"({"plain":[{"a":1},{"a":true}]})", true},
      {R"({"bits":[1]})", true},
      {R"([1])", true},
      {R"("text")", true},
  };
  // The first text fills the record and the second sets many members to null, so decoding over
  // them shows both kinds of leftover.
  for (const auto& c : kinds)
    ExpectEventsMatchTree<Kinds>(c.in, c.diverted, {kinds[0].in, kinds[1].in});

  // Diverts because "ownid" and "OWNID" fold to the same member, which is thus given twice.
  ExpectEventsMatchTree<Child>(
      R"({"name":"n","depth":2,"items":["a"],"ownid":"z","Note":"q","OWNID":"w"})", true);
  ExpectEventsMatchTree<Child>(R"({"name":"n","DEPTH":2,"items":["a"],"ownID":"z","NOTE":"q"})",
                               false);
  // No member to guess at all: every key is skipped.
  ExpectEventsMatchTree<Bare>(R"({"a":1,"b":{"c":[2]},"a":3})", false, {R"({"x":null})"});
  // No repetition: "NAME" falls to Lower by folding, while "Name" is exactly Upper.
  ExpectEventsMatchTree<Cased>(R"({"NAME":"x","Name":"y"})", false);
  // Both keys end at Lower, the first by folding and the second exactly, so the member is given
  // twice.
  ExpectEventsMatchTree<Cased>(R"({"nAME":"x","name":"y"})", true);
  ExpectEventsMatchTree<Tagged>(
      R"({"typeName":"T","data":{"k":[1,-2,3.5,true,null,"<x>"],"e":{}}})", false);
  // A value kept whole is a tree like any other: the last of two names counts.
  ExpectEventsMatchTree<Tagged>(R"({"data":{"a":1,"b":[2],"a":{"c":3}}})", false);
  const std::string chain = R"({"label":"a","next":{"label":"b","next":{"label":"c"}}})";
  ExpectEventsMatchTree<Node>(chain, false, {R"({"next":{"next":{}}})", R"({"label":"x"})"});
  // Shorter or emptier chains over one of three nodes: no label and no deeper node of the earlier
  // chain may show through.
  for (const char* in : {R"({"next":{"next":{}}})", R"({"next":{"next":null}})", R"({"next":{}})",
                         R"({"label":null,"next":{"label":null}})", "{}", "null"}) {
    ExpectEventsMatchTree<Node>(in, false, {chain});
  }
  // The outermost value need not be a record: EventOps works for a list or a map at the top as
  // well.
  ExpectEventsMatchTree<std::vector<Inner>>(R"([{"a":1},{"b":"x"},{}])", false);
  ExpectEventsMatchTree<std::map<std::string, Inner>>(R"({"p":{"a":1},"q":null})", false);
}

TEST(CodecEvents, OverAnEarlierValueStartsFromTheValueAsMade) {
  // The first text sets the seven members away from their starting values, the second makes
  // several null, and the third enters the two inner records without giving them a member.
  const std::vector<std::string> earlier = {
      R"({"n":1,"s":")" + std::string(100, 'l') +
          R"(","c":"d","boxed":{"a":9,"b":"q"},)"
          R"("list":["a","b"],"maybe":{"a":3,"b":"m"},"kept":"z"})",
      R"({"n":null,"s":null,"c":"e","boxed":null,"list":null,"maybe":null})",
      R"({"boxed":{},"maybe":{}})",
  };
  // Over the first earlier text, the third input must give N = 7 and S = "s" again, and Boxed as
  // {5, "x"} instead of {9, "x"}.
  for (const char* in :
       {"{}", "null", R"({"n":null,"s":null,"boxed":{"b":"x"},"list":null,"maybe":{"b":"y"}})",
        R"({"boxed":{"a":null},"maybe":{"a":null}})", R"({"boxed":null,"c":"f"})",
        R"({"list":[],"maybe":null,"kept":""})", R"({"n":2,"s":"t","list":["z"],"kept":"y"})"}) {
    ExpectEventsMatchTree<Preset>(in, false, earlier);
  }
  // Code refuses null, so this one has to divert whatever was decoded before.
  ExpectEventsMatchTree<Preset>(R"({"c":null})", true, earlier);
  // A boxed record dropped and made again (where the old one was, as like
  // as not) holds what was decoded into it as made, not over the old one.
  ExpectEventsMatchTree<Preset>(
      R"({"boxed":{"a":2}})", false,
      {R"({"boxed":{"a":1}})", R"({"boxed":null})", R"({"boxed":{"b":"x"}})"});
}

TEST(Codec, MembersFoundWhateverTheirOrder) {
  // The lookup guesses each member from the order of the object before: a
  // changed order, and names that differ from the guessed member's by one
  // byte at its start, middle or end, must find exactly what the names say.
  const std::string in_order =
      R"({"q":"1","alpha":"2","eightchr":"3","twelve_chars":"4","sixteen_chars_16":"5",)"
      R"("twenty_characters_20":"6"})";
  // Five objects: declared order, reversed, declared again, then right names that each follow a
  // name differing in one byte, and last mostly names of a wrong length or with a changed byte. A
  // guess learned from one object is thus wrong in the next.
  const std::string text =
      "[" + in_order + "," +
      R"({"twenty_characters_20":"f","sixteen_chars_16":"e","twelve_chars":"d","eightchr":"c",)"
      R"("alpha":"b","q":"a"},)" +
      in_order + "," +
      R"({"r":"x","q":"a","alphb":"x","alpha":"b","eightchs":"x","eightchr":"c",)"
      R"("twelve-chars":"x","twelve_chars":"d","sixteen_chars_17":"x","sixteen_chars_16":"e",)"
      R"("Xwenty_characters_20":"x","twenty_characters_20":"f"},)"
      R"({"twelve_charsX":"x","sixteen.chars_16":"x","twenty_characters_2":"x","eightchr":"C"}])";
  // In the last row only "eightchr" is a real name; the others must match nothing, even where one
  // is the beginning of the other.
  const std::vector<Lengths> want = {
      {"1", "2", "3", "4", "5", "6"}, {"a", "b", "c", "d", "e", "f"},
      {"1", "2", "3", "4", "5", "6"}, {"a", "b", "c", "d", "e", "f"},
      {"", "", "C", "", "", ""},
  };
  std::vector<Lengths> got;
  ASSERT_TRUE(DecodeText(text, got).has_value());
  EXPECT_EQ(got, want);
  // The same names in different list elements are not repetitions, so nothing diverts.
  ExpectEventsMatchTree<std::vector<Lengths>>(text, false);
}

TEST(CodecEvents, NotJSON) {
  for (const char* in :
       {"", "{", R"({"text":"a")", "{'a':1}", "[1,]", "\"a\xff\"", R"("\udc00")"}) {
    Kinds k;
    bool diverted = false;
    // False means that the text is not JSON, which is separate from a diversion: for valid JSON of
    // the wrong shape the result is true with the flag set.
    EXPECT_FALSE(DecodeFromEvents(in, 3, EventOps<Kinds>(), &k, diverted)) << in;
  }
}

TEST(CodecEvents, LongStringInPiecesIsNotHeldOnceHandedOver) {
  // What the heap holds besides the decoded record, after a 4 MiB string
  // that came in pieces (the decoder gathers it before handing it over).
  const std::string piece(64 << 10, 'x');
  // HeapHeld gives nothing where the figures cannot be relied on, so it has to be checked before
  // it is dereferenced below.
  if (!test_support::HeapHeld())
    GTEST_SKIP() << "the heap's figures do not follow the allocations here";
  EventDecoder events;
  Inner in;
  // Taken once the decoder and the record exist, so that only what the decoding adds is counted.
  const std::size_t before = *test_support::HeapHeld();
  // The events are sent by hand in the parser's order: Start, object, key, pieces, last piece,
  // end.
  events.Start(EventOps<Inner>(), &in);
  events.ObjectBegin();
  events.Key("b");
  // 64 pieces of 64 KiB make 4 MiB; the "y" after them is the final piece and adds the one byte
  // expected below.
  for (int i = 0; i < 64; ++i) events.StringPiece(piece);
  events.String("y");
  events.End(true, 1);
  ASSERT_TRUE(events.done());
  ASSERT_FALSE(events.diverted());
  ASSERT_EQ(in.B.size(), (std::size_t{4} << 20) + 1);
  // The growth may be the string's own capacity plus 1 MiB. A gathering buffer still held would
  // add about 4 MiB and go past that.
  EXPECT_LT(*test_support::HeapHeld() - before, in.B.capacity() + (std::size_t{1} << 20));
}

// Counts the bytes it hands out and has back, and the most held at once.
struct CountingResource : boost::json::memory_resource {
  std::size_t live = 0;
  std::size_t peak = 0;

  void* do_allocate(std::size_t n, std::size_t align) override {
    // The aligned form of operator new must be paired with the aligned, sized delete below.
    void* p = ::operator new(n, std::align_val_t(align));
    live += n;
    // The peak is taken after adding, so it includes the block being handed out.
    peak = std::max(peak, live);
    return p;
  }
  void do_deallocate(void* p, std::size_t n, std::size_t align) override {
    live -= n;
    ::operator delete(p, n, std::align_val_t(align));
  }
  // Equal only to itself: memory must go back to the object that counted it, or `live` would be
  // wrong in both.
  bool do_is_equal(const memory_resource& other) const noexcept override { return this == &other; }
};

TEST(Reader, FirstValueAndBadInput) {
  struct Case {
    std::string in;
    // Positions in these messages count from 0: in [1,] the bracket that does not belong is byte
    // 3, and of 100000 opening brackets the 1001st, at byte 1000, is one level too many.
    const char* want_error;  // nullptr: parses
    const char* want_value;
  } cases[] = {
      {R"({"a":1} trailing garbage {)", nullptr, R"({"a":1})"},
      {"123 456", nullptr, "123"},
      {"  42", nullptr, "42"},
      {R"({"a":1,"a":2})", nullptr, R"({"a":2})"},  // a repeated member: the last one counts
      {R"({"a":1,"b":[2],"a":{"c":3,"c":[4]},"b":5})", nullptr, R"({"a":{"c":[4]},"b":5})"},
      {"", "unexpected end of JSON input", nullptr},
      {"   ", "unexpected end of JSON input", nullptr},
      {R"({"a":)", "unexpected end of JSON input", nullptr},
      {"{'a':1}", "json: syntax error (at byte 1)", nullptr},
      {"[1,]", "json: syntax error (at byte 3)", nullptr},
      {"nul", "unexpected end of JSON input", nullptr},
      {"\"a\xff\"", "json: syntax error (at byte 2)", nullptr},
      {"\"\xed\xa0\x80\"", "json: syntax error (at byte 1)", nullptr},
      {R"("\udc00")", "json: illegal trailing surrogate (at byte 7)", nullptr},
      {std::string(100000, '[') + std::string(100000, ']'),
       "json: nesting deeper than 1000 levels (at byte 1000)", nullptr},
  };
  for (const auto& c : cases) {
    Result<boost::json::value> v = ParseFirstValue(c.in);
    if (c.want_error == nullptr) {
      ASSERT_TRUE(v.has_value()) << c.in << ": " << v.error().Text();
      // Compared as compact text, which also shows which value of a repeated name was kept.
      EXPECT_EQ(boost::json::serialize(*v), c.want_value);
    } else {
      ASSERT_FALSE(v.has_value()) << c.in.substr(0, 40);
      EXPECT_EQ(v.error().Text(), c.want_error) << c.in.substr(0, 40);
    }
  }
  // A name repeated many times holds one value, not all of them until the
  // object's end: the tree's memory stays that of one member.
  std::string repeated = "{";
  for (int i = 0; i < 20000; ++i) repeated += R"("a":"a string too long to be held inline",)";
  repeated += R"("a":"last"})";
  // Declared outside the inner block because the storage_ptr does not own it: the value must be
  // destroyed before its resource, and before `live` is checked.
  CountingResource counted;
  {
    Result<boost::json::value> v = ParseFirstValue(repeated, boost::json::storage_ptr(&counted));
    ASSERT_TRUE(v.has_value()) << v.error().Text();
    EXPECT_EQ(boost::json::serialize(*v), R"({"a":"last"})");
  }
  // Holding the 20000 strings of 35 characters until the end of the object would take at least
  // 700000 bytes.
  EXPECT_LT(counted.peak, 4096u);
  EXPECT_EQ(counted.live, 0u);

  // Nesting up to the limit is fine, and decoding it into a record whose
  // members do not expect it skips it.
  std::string deep = R"({"b":"x","skip":)" + std::string(998, '[') + std::string(998, ']') + "}";
  Inner in;
  // The outer object and 998 arrays make 999 levels, which is within the limit of 1000.
  ASSERT_TRUE(DecodeText(deep, in).has_value());
  EXPECT_EQ(in.B, "x");
}

// An allocation that fails while a text is parsed or a value decoded,
// whichever one it is, ends in the error "json: out of memory".
TEST(Codec, AllocationThatFailsIsOutOfMemory) {
  if (!alloctest::kCanFailAllocations) {
    GTEST_SKIP()
        << "no allocation can be made to fail where the sanitizer runtime keeps operator new";
  }
  // Two of the three strings are too long to be stored in place, so they need allocations besides
  // that of the list.
  const std::string text =
      R"(["a text too long to be held in place", "b", "another text held on its own"])";
  // Parsed before any failure is armed, so that in the decoding half only Decode can fail.
  const Result<boost::json::value> parsed = ParseFirstValue(text);
  ASSERT_TRUE(parsed);
  for (const bool decoding : {false, true}) {
    int failed = 0;
    // Run n makes the n-th allocation fail. The loop ends with the first run that needs fewer than
    // n, so each allocation has had its turn.
    for (long n = 1;; ++n) {
      // Empty again in each run; storage left from the run before would change the number of
      // allocations.
      std::vector<std::string> out;
      alloctest::allocations_failed = 0;
      alloctest::fail_allocation = n;
      Status st;
      if (decoding) {
        st = Decode(*parsed, out);
      } else if (Result<boost::json::value> v = ParseFirstValue(text); !v) {
        st = Fail(v.error());
      }
      // Disarmed before any check, since the test framework and the error text allocate too.
      alloctest::fail_allocation = 0;
      if (alloctest::allocations_failed == 0) break;
      // An allocation may fail and the work still succeed; such a run is no error and is not
      // counted.
      if (st) continue;
      ++failed;
      EXPECT_EQ(st.error().Text(), "json: out of memory")
          << (decoding ? "decoding " : "parsing ") << n;
    }
    // Without this check the test would also pass if no failure had ever reached the codec.
    EXPECT_GT(failed, 0) << (decoding ? "decoding" : "parsing");
  }
}

}  // namespace
}  // namespace calmora::json
