/*
 * Converts 16-byte identifiers to and from text, JSON, GraphQL values and raw bytes, and lists of
 * them to and from a database array literal. Text is read by UnmarshalText, which picks the layout
 * from the length and decodes straight into the identifier, so a failed read may leave it partly
 * overwritten. The list type builds a new vector and installs it last, so its failed reads change
 * nothing. Reading and writing share the digit tables and the table of pair positions, which must
 * agree with the dashes.
 */
#include "util/objectid.h"

#include <openssl/evp.h>

#include <array>
#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>

#include "base/json/reader.h"
#include "base/quote.h"
#include "base/utf8.h"

namespace calmora::util {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// The value of each hexadecimal digit, -1 for any other byte.
constexpr auto kHexValue = [] {
  // The element type is signed so that -1 can mark a byte that is not a digit.
  std::array<std::int8_t, 256> t{};
  for (int c = 0; c < 256; ++c) {
    t[c] = c >= '0' && c <= '9'   ? c - '0'
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                  : -1;
  }
  return t;
}();

// The two lower-case digits of each byte value.
constexpr auto kHexPairs = [] {
  std::array<char, 512> t{};
  for (int b = 0; b < 256; ++b) {
    // Byte 0xAF (175) puts 'a' at 350 and 'f' at 351, so a writer copies two characters from twice
    // the byte's value.
    t[2 * b] = kHexDigits[b >> 4];
    t[2 * b + 1] = kHexDigits[b & 0x0F];
  }
  return t;
}();

// Names the offending byte as U+XXXX, followed by the character itself in
// single quotes when the byte, read as a code point, is printable.
Error InvalidByte(unsigned char b) {
  std::string text = fmt::format("invalid byte in hexadecimal text: U+{:04X}", b);
  // The letter g gives U+0067 'g', while a line break gives U+000A alone and does not break up the
  // message.
  if (IsPrintRune(b)) {
    text += " '";
    AppendRune(text, b);
    text += '\'';
  }
  return Error(std::move(text));
}

// Decodes hex pairs of src straight into dst, left to right, so that a fault
// leaves the pairs before it decoded.
Status DecodeHex(std::string_view src, std::uint8_t* dst) {
  // An odd last digit would be passed over silently, so callers must pass an even count; those
  // here pass 32 digits, which fill the 16 bytes of dst.
  for (std::size_t i = 0; i + 1 < src.size(); i += 2) {
    const auto p = static_cast<unsigned char>(src[i]);
    const auto q = static_cast<unsigned char>(src[i + 1]);
    const int a = kHexValue[p];
    const int b = kHexValue[q];
    // -1 has all its bits set, so the OR is negative when either digit is bad and one test covers
    // both. If both are bad, the first is reported.
    if ((a | b) < 0) return Fail(InvalidByte(a < 0 ? p : q));
    dst[i / 2] = static_cast<std::uint8_t>(a << 4 | b);
  }
  return Ok();
}

Error FormatError(std::string_view whole) {
  return Errorf("uuid: incorrect UUID format {}", whole);
}

// Where each byte's pair of digits starts in the 36-byte form.
constexpr std::uint8_t kCanonicalPairs[16] = {0,  2,  4,  6,  9,  11, 14, 16,
                                              19, 21, 24, 26, 28, 30, 32, 34};

// The 36-byte form; `whole` is the complete input, for messages.
Status DecodeCanonical(std::string_view t, std::uint8_t* dst, std::string_view whole) {
  // t must be exactly 36 bytes, as neither these reads nor the loop check bounds. Testing the
  // dashes first means a misplaced one is reported before dst is touched.
  if (t[8] != '-' || t[13] != '-' || t[18] != '-' || t[23] != '-') {
    return Fail(FormatError(whole));
  }
  for (std::size_t k = 0; k < 16; ++k) {
    // For k = 4 the digits are at 9 and 10, just past the dash at 8.
    const auto p = static_cast<unsigned char>(t[kCanonicalPairs[k]]);
    const auto q = static_cast<unsigned char>(t[kCanonicalPairs[k] + 1]);
    const int a = kHexValue[p];
    const int b = kHexValue[q];
    if ((a | b) < 0) return Fail(InvalidByte(a < 0 ? p : q));
    dst[k] = static_cast<std::uint8_t>(a << 4 | b);
  }
  return Ok();
}

Error TypeError(const boost::json::value& v, std::string_view type) {
  return Errorf("json: cannot unmarshal {} into value of type {}", json::KindName(v), type);
}

}  // namespace

// An identifier counts as set as soon as one byte is not zero.
bool ObjectID::IsSet() const {
  for (std::uint8_t b : b_) {
    if (b != 0) return true;
  }
  return false;
}

// Writes exactly 36 characters and no terminating zero; the caller provides the room.
void ObjectID::Format(char* out) const {
  for (std::size_t k = 0; k < 16; ++k) {
    std::memcpy(out + kCanonicalPairs[k], &kHexPairs[2 * b_[k]], 2);
  }
  out[8] = out[13] = out[18] = out[23] = '-';
}

std::string ObjectID::String() const {
  std::string out(36, '-');
  Format(out.data());
  return out;
}

std::string ObjectID::EncodeToHex() const {
  std::string out(32, '0');
  for (std::size_t i = 0; i < 16; ++i) std::memcpy(&out[2 * i], &kHexPairs[2 * b_[i]], 2);
  return out;
}

Status ObjectID::UnmarshalText(std::string_view text) {
  static constexpr std::string_view kURNPrefix = "urn:uuid:";
  // The length alone selects the layout: 32 bare digits, 36 with dashes, 38 with dashes and
  // braces, and 41 or 45 for the first two behind the 9-character prefix. Everything else, the
  // empty text included, fails without changing the identifier.
  switch (text.size()) {
    case 32:
      return DecodeHex(text, b_.data());
    case 36:
      return DecodeCanonical(text, b_.data(), text);
    case 38:
      if (text.front() != '{' || text.back() != '}') return Fail(FormatError(text));
      return DecodeCanonical(text.substr(1, 36), b_.data(), text);
    case 41:
    case 45:
      // The prefix must be in lower case. This message has a colon after "format" that FormatError
      // lacks, so the two wordings differ.
      if (!text.starts_with(kURNPrefix)) {
        return Fail(Errorf("uuid: incorrect UUID format: {}", text));
      }
      if (text.size() == 41) return DecodeHex(text.substr(9), b_.data());
      return DecodeCanonical(text.substr(9), b_.data(), text);
    default:
      return Fail(Errorf("uuid: incorrect UUID length: {}", text));
  }
}

Result<ObjectID> ObjectIDFromString(std::string_view text) {
  ObjectID id;
  // Decoding into a local means a partly filled identifier is dropped on failure and does not
  // reach the caller.
  if (auto st = id.UnmarshalText(text); !st) return Fail(st.error());
  return id;
}

std::ostream& operator<<(std::ostream& os, const ObjectID& id) { return os << id.String(); }

std::string ObjectID::MarshalJSON() const {
  std::string out;
  MarshalGQL(out);
  return out;
}

Status ObjectID::UnmarshalJSON(std::string_view json) {
  boost::system::error_code ec;
  boost::json::value v = boost::json::parse(json, ec);
  if (ec) return Fail(Errorf("invalid JSON: {}", ec.message()));
  return ReadJSON(v);
}

void ObjectID::WriteJSON(json::Writer& w) const {
  // Records hold many identifiers: format on the stack, not the heap, and
  // skip the scan for escapes, as the text is hexadecimal digits and dashes.
  char text[36];
  Format(text);
  w.PlainString(std::string_view(text, sizeof text));
}

Status ObjectID::ReadJSON(const boost::json::value& v) {
  // Null is not read as an unset identifier: empty text has no valid length, so this returns the
  // length error.
  if (v.is_null()) return UnmarshalText("");
  const boost::json::string* s = v.if_string();
  if (s == nullptr) return Fail(TypeError(v, "ObjectID"));
  return UnmarshalText(std::string_view(s->data(), s->size()));
}

void ObjectID::MarshalGQL(std::string& out) const {
  const std::size_t start = out.size();
  // 36 characters and two quotes, added after whatever out already holds. Value of ObjectIDArray
  // relies on this appending.
  out.resize(start + 38);
  out[start] = '"';
  Format(out.data() + start + 1);
  out[start + 37] = '"';
}

Status ObjectID::UnmarshalGQL(const Dynamic& v) {
  if (const std::string* text = v.AsText()) return UnmarshalText(*text);
  if (const std::string* bytes = v.AsBytes()) {
    // No text layout is 16 long, so bytes of that size can be taken as the raw identifier without
    // confusion. Bytes of another size are read as text.
    if (bytes->size() == 16) {
      std::memcpy(b_.data(), bytes->data(), 16);
      return Ok();
    }
    return UnmarshalText(*bytes);
  }
  return Fail(Errorf("uuid: cannot convert {} to UUID", v.KindName()));
}

Status ObjectID::UnmarshalBinary(std::span<const std::uint8_t> data) {
  if (data.size() != 16) {
    return Fail(Errorf("uuid: UUID must be exactly 16 bytes long, got {} bytes", data.size()));
  }
  std::memcpy(b_.data(), data.data(), 16);
  return Ok();
}

Result<std::size_t> ObjectID::MarshalTo(std::span<std::uint8_t> buf) const {
  // A larger buffer is accepted; the bytes after the first 16 stay as they are, and the result
  // tells how many were written.
  if (buf.size() < 16) {
    return Fail(Errorf("uuid: buffer of {} bytes is too small for a UUID", buf.size()));
  }
  std::memcpy(buf.data(), b_.data(), 16);
  return std::size_t{16};
}

std::uint8_t ObjectID::Variant() const {
  // The variant is coded in the leading bits of byte 8: 0 gives 0, 10 gives 1, 110 gives 2 and 111
  // gives 3. For 0x80, the mask 0xC0 leaves 0x80, so the result is 1.
  const std::uint8_t b = b_[8];
  if ((b & 0x80) == 0) return 0;
  if ((b & 0xC0) == 0x80) return 1;
  if ((b & 0xE0) == 0xC0) return 2;
  return 3;
}

void ObjectID::SetVariant(std::uint8_t v) {
  std::uint8_t& b = b_[8];
  switch (v) {
    case 0:
      b &= 0x7F;
      break;
    case 1:
      // Clears the bits of the prefix before setting them and keeps the rest: 0xFF becomes 0x3F,
      // then 0xBF, which Variant reads as 1.
      b = (b & 0x3F) | 0x80;
      break;
    case 2:
      b = (b & 0x1F) | 0xC0;
      break;
    // Values above 3 are treated as 3.
    default:
      b |= 0xE0;
      break;
  }
}

// The same namespace and name give the same identifier each time. The namespace bytes are hashed
// before the name, and swapping them would change each result.
ObjectID NewV5(const ObjectID& ns, std::string_view name) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  const ObjectID::ByteArray ns_bytes = ns.Bytes();
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  // Only an exhausted or broken crypto library fails here; no input can.
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha1(), nullptr) != 1 ||
      EVP_DigestUpdate(ctx.get(), ns_bytes.data(), ns_bytes.size()) != 1 ||
      EVP_DigestUpdate(ctx.get(), name.data(), name.size()) != 1 ||
      EVP_DigestFinal_ex(ctx.get(), digest, &len) != 1 || len < 16) {
    std::fputs("fatal: SHA-1 digest failed\n", stderr);
    std::abort();
  }
  ObjectID::ByteArray bytes;
  // SHA-1 yields 20 bytes, of which the first 16 are used.
  std::memcpy(bytes.data(), digest, 16);
  ObjectID id(bytes);
  // The version and variant overwrite digest bits, so they must be set after the copy.
  id.SetVersion(5);
  id.SetVariant(1);
  return id;
}

// --- ObjectIDArray -------------------------------------------------------

namespace {

bool IsArraySpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

struct ArrayElement {
  std::string text;
  // Kept apart from the text so that a quoted "NULL" remains ordinary text.
  bool null = false;
};

// Splits a one-dimensional array literal such as {"a",b,NULL} into its
// elements. Quoted elements may hold backslash escapes; unquoted ones are
// trimmed, and the unquoted word NULL (any case) is a null element.
Result<std::vector<ArrayElement>> SplitArrayLiteral(std::string_view s) {
  auto fail = [&](std::string_view why) {
    return Fail(Errorf("uuid: cannot parse array {}: {}", Quote(s), why));
  };
  // The one read position; each step leaves it just past what it has consumed.
  std::size_t i = 0;
  auto skip_space = [&] {
    while (i < s.size() && IsArraySpace(s[i])) ++i;
  };
  skip_space();
  if (i == s.size() || s[i] != '{') return fail("expected \"{\" at the start");
  ++i;
  std::vector<ArrayElement> out;
  skip_space();
  // The empty array is handled apart because the loop insists on an element. That is why {a,}
  // fails with "empty element".
  if (i < s.size() && s[i] == '}') {
    ++i;
  } else {
    for (;;) {
      skip_space();
      if (i == s.size()) return fail("unexpected end");
      ArrayElement e;
      if (s[i] == '{') return fail("only one-dimensional arrays are supported");
      if (s[i] == '"') {
        ++i;
        bool closed = false;
        while (i < s.size()) {
          char c = s[i++];
          if (c == '"') {
            closed = true;
            break;
          }
          if (c == '\\') {
            // A backslash as the last character leaves closed false, so it is reported as an
            // unterminated element.
            if (i == s.size()) break;
            c = s[i++];
          }
          // An escaped character stands for itself: \" adds a quote, and \n adds the letter n, not
          // a line break.
          e.text += c;
        }
        if (!closed) return fail("unterminated quoted element");
      } else {
        // Remembers a backslash, so that \NULL is the text NULL and not a null element.
        bool escaped = false;
        while (i < s.size() && s[i] != ',' && s[i] != '}') {
          char c = s[i++];
          if (c == '"' || c == '{') return fail("unexpected character in element");
          if (c == '\\') {
            if (i == s.size()) return fail("unexpected end");
            c = s[i++];
            escaped = true;
          }
          e.text += c;
        }
        while (!e.text.empty() && IsArraySpace(e.text.back())) e.text.pop_back();
        if (e.text.empty()) return fail("empty element");
        if (!escaped && e.text.size() == 4) {
          std::string upper = e.text;
          // Only ASCII letters are raised, independent of the locale.
          for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
          e.null = upper == "NULL";
        }
      }
      out.push_back(std::move(e));
      skip_space();
      if (i == s.size()) return fail("unexpected end");
      if (s[i] == '}') {
        ++i;
        break;
      }
      if (s[i] != ',') return fail("expected \",\" or \"}\" after an element");
      ++i;
    }
  }
  skip_space();
  if (i != s.size()) return fail("unexpected text after \"}\"");
  return out;
}

}  // namespace

Dynamic ObjectIDArray::Value() const {
  // An absent list becomes a database null, while a present but empty one becomes {}.
  if (!IDs) return Dynamic::Null();
  std::string out;
  // Each identifier takes 38 characters with its quotes, plus a comma. Two need 79 in all, and 80
  // are reserved.
  out.reserve(2 + IDs->size() * 39);
  out += '{';
  for (std::size_t i = 0; i < IDs->size(); ++i) {
    if (i > 0) out += ',';
    (*IDs)[i].MarshalGQL(out);
  }
  out += '}';
  return Dynamic::Text(std::move(out));
}

Status ObjectIDArray::Scan(const Dynamic& v) {
  if (v.IsNull()) {
    IDs.reset();
    return Ok();
  }
  const std::string* text = v.AsText();
  // Bytes are accepted as well and hold the same literal.
  if (text == nullptr) text = v.AsBytes();
  if (text == nullptr) {
    return Fail(Errorf("uuid: cannot convert {} to ObjectIDArray", v.KindName()));
  }
  auto elements = SplitArrayLiteral(*text);
  if (!elements) return Fail(elements.error());
  std::vector<ObjectID> ids(elements->size());
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const ArrayElement& e = (*elements)[i];
    // A null element goes to the identifier's own Scan, which decides what null means there.
    Status st = e.null ? ids[i].Scan(Dynamic::Null()) : ids[i].UnmarshalText(e.text);
    if (!st) return st;
  }
  // Reached only when all elements were read, so a bad one leaves the old list in place.
  IDs = std::move(ids);
  return Ok();
}

void ObjectIDArray::WriteJSON(json::Writer& w) const {
  if (!IDs) {
    w.Null();
    return;
  }
  w.BeginArray();
  for (const ObjectID& id : *IDs) id.WriteJSON(w);
  w.EndArray();
}

Status ObjectIDArray::ReadJSON(const boost::json::value& v) {
  if (v.is_null()) {
    IDs.reset();
    return Ok();
  }
  const boost::json::array* a = v.if_array();
  if (a == nullptr) return Fail(TypeError(v, "ObjectIDArray"));
  std::vector<ObjectID> ids(a->size());
  for (std::size_t i = 0; i < ids.size(); ++i) {
    // Null in place of the whole list makes it absent, but null as an element fails, because
    // ObjectID refuses it.
    if (auto st = ids[i].ReadJSON((*a)[i]); !st) return st;
  }
  IDs = std::move(ids);
  return Ok();
}

}  // namespace calmora::util

std::size_t std::hash<calmora::util::ObjectID>::operator()(
    const calmora::util::ObjectID& id) const noexcept {
  const auto b = id.Bytes();
  std::uint64_t lo, hi;
  // Copying avoids an unaligned read. The halves depend on the machine's byte order, so the hash
  // should not be stored or sent elsewhere.
  std::memcpy(&lo, b.data(), 8);
  std::memcpy(&hi, b.data() + 8, 8);
  // Without the multiplication, identifiers with two equal halves would all give 0, and swapping
  // the halves would not change the hash. Unsigned overflow simply wraps.
  return std::hash<std::uint64_t>{}(lo ^ (hi * 0x9E3779B97F4A7C15ULL));
}
