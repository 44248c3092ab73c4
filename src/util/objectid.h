// ObjectID: the 16-byte identifier of every entity the State Service manages,
// with its text, JSON, GraphQL, database, binary and flag-value forms, the
// list type ObjectIDArray, and version-5 name-based identifiers.
//
// The canonical text is 36 lower-case hexadecimal digits with dashes after
// the 4th, 6th, 8th and 10th byte. The all-zero identifier means "not set".
#pragma once

#include <array>
#include <compare>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json/writer.h"
#include "util/dynamic.h"

namespace boost::json {
class value;
}

namespace calmora::util {

class ObjectID;

// Anything that names an entity by an ObjectID.
template <class T>
concept Identifier = requires(const T& t) {
  { t.ID() } -> std::same_as<ObjectID>;
};

// Anything that can tell whether it holds a value (used by validation rules).
template <class T>
concept Settable = requires(const T& t) {
  { t.IsSet() } -> std::convertible_to<bool>;
};

class ObjectID {
 public:
  using ByteArray = std::array<std::uint8_t, 16>;

  // The all-zero identifier, "not set".
  constexpr ObjectID() = default;
  constexpr explicit ObjectID(const ByteArray& bytes) : b_(bytes) {}

  ObjectID ID() const { return *this; }
  template <Identifier T>
  void SetID(const T& id) {
    b_ = id.ID().b_;
  }
  bool IsSet() const;

  // Canonical text.
  std::string String() const;
  std::string MarshalText() const { return String(); }
  // Parses the 32-, 36-, 38-, 41- and 45-byte text forms. On failure the
  // bytes decoded before the fault stay in place: treat the value as
  // meaningless after an error.
  Status UnmarshalText(std::string_view text);

  // Flag-value contract.
  Status Set(std::string_view text) { return UnmarshalText(text); }
  std::string Type() const { return "UUID"; }

  // JSON: a string holding the canonical text, also for the zero identifier.
  std::string MarshalJSON() const;
  Status UnmarshalJSON(std::string_view json);
  void WriteJSON(json::Writer& w) const;
  // A null reads as the empty text and so fails; another non-string fails
  // with a type error.
  Status ReadJSON(const boost::json::value& v);
  // The value of a JSON string: its canonical text.
  Status ReadJSONString(std::string_view s) { return UnmarshalText(s); }

  // GraphQL scalar: written as the quoted canonical text. Read from a text,
  // from a byte string (16 bytes are taken raw, other lengths as text).
  void MarshalGQL(std::string& out) const;
  Status UnmarshalGQL(const Dynamic& v);

  // Database value: the canonical text; read as UnmarshalGQL reads.
  Dynamic Value() const { return Dynamic::Text(String()); }
  Status Scan(const Dynamic& v) { return UnmarshalGQL(v); }

  // Binary form: exactly the 16 bytes.
  ByteArray Bytes() const { return b_; }
  ByteArray MarshalBinary() const { return b_; }
  ByteArray Marshal() const { return b_; }
  Status UnmarshalBinary(std::span<const std::uint8_t> data);
  Status Unmarshal(std::span<const std::uint8_t> data) { return UnmarshalBinary(data); }
  // Copies the bytes to the start of buf and returns 16; a buffer shorter
  // than Size() is refused rather than overrun.
  Result<std::size_t> MarshalTo(std::span<std::uint8_t> buf) const;
  static constexpr std::size_t Size() { return 16; }

  // The 32 hexadecimal digits without dashes.
  std::string EncodeToHex() const;

  std::uint8_t Version() const { return b_[6] >> 4; }
  void SetVersion(std::uint8_t v) { b_[6] = static_cast<std::uint8_t>((b_[6] & 0x0F) | (v << 4)); }
  // 0 NCS, 1 RFC 4122, 2 Microsoft, 3 future (also set for anything above 3).
  std::uint8_t Variant() const;
  void SetVariant(std::uint8_t v);

  ObjectID DeepCopy() const { return *this; }
  void DeepCopyInto(ObjectID& target) const { target.b_ = b_; }

  friend constexpr bool operator==(const ObjectID&, const ObjectID&) = default;
  friend constexpr auto operator<=>(const ObjectID&, const ObjectID&) = default;

 private:
  // Writes the 36 characters of the canonical text to out.
  void Format(char* out) const;

  ByteArray b_{};
};

Result<ObjectID> ObjectIDFromString(std::string_view text);

// Writes the canonical text.
std::ostream& operator<<(std::ostream& os, const ObjectID& id);

// The namespace of fully qualified domain names, 6ba7b810-9dad-11d1-80b4-00c04fd430c8.
inline constexpr ObjectID NamespaceDNS{ObjectID::ByteArray{0x6b, 0xa7, 0xb8, 0x10, 0x9d, 0xad, 0x11,
                                                           0xd1, 0x80, 0xb4, 0x00, 0xc0, 0x4f, 0xd4,
                                                           0x30, 0xc8}};

// The version-5 (SHA-1) name-based identifier of name in namespace ns.
ObjectID NewV5(const ObjectID& ns, std::string_view name);

// An ordered list of identifiers; absent (no list at all) and empty differ.
struct ObjectIDArray {
  std::optional<std::vector<ObjectID>> IDs;

  // The one-dimensional array literal {"id","id",...}; absent gives null.
  Dynamic Value() const;
  // Reads that literal from a text or byte string; null gives absent. On an
  // error the list keeps its previous content.
  Status Scan(const Dynamic& v);

  // JSON: an array of identifier strings, or null when absent.
  void WriteJSON(json::Writer& w) const;
  Status ReadJSON(const boost::json::value& v);

  friend bool operator==(const ObjectIDArray&, const ObjectIDArray&) = default;
};

}  // namespace calmora::util

template <>
struct std::hash<calmora::util::ObjectID> {
  std::size_t operator()(const calmora::util::ObjectID& id) const noexcept;
};
