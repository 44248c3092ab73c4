// The record codec: one encoder and one decoder for every record of the
// service's data model, driven by a member list that each record declares
// once.
//
// A record declares its members in order:
//
//   struct Cell {
//     util::ObjectID CellID;
//     std::string Name;
//     static constexpr auto kMembers = std::make_tuple(
//         json::Member("cellID", &Cell::CellID), json::Member("name", &Cell::Name));
//   };
//
// A record that embeds another derives from it and lists json::Embed<Base>()
// where the embedded members belong in the order. The embedded members
// count as the record's own, except that a JSON name used at a shallower
// level (the record's own members before those of what it embeds) hides the
// deeper one, which is then neither written nor read.
//
// Encoding writes every member, in order: absent optional values and lists
// as null, empty lists as [], map keys in ascending byte order. A member
// declared with .OmitEmpty() is left out when it is empty: an absent
// optional value, an empty text, list or map, and any other value that
// equals the value its type is made with (false, 0, an enumeration's zero).
//
// A record that shows values held elsewhere without copying them (its
// members borrow: std::string_view, std::span<const T>) declares
//   static constexpr bool kEncodeOnly = true;
// It is encoded by the same rules, member by member as declared, with no
// table and nothing embedded, and never decoded.
//
// Decoding matches each JSON member to a record member by exact name first,
// then ignoring ASCII letter case; JSON members without a match are skipped;
// record members that get no JSON member keep their value. A JSON null makes
// an optional value, a list or a map absent and leaves text, numbers,
// booleans and records unchanged; types that read their own JSON form see the
// null themselves. Integers must be written without fraction or exponent and
// fit their member.
//
// Supported member types: std::string, bool, integers, float and double,
// std::string_view and std::span<const T> (in records that are only encoded),
// std::optional<T>, Box<T>, std::vector<T>, std::map<std::string, T>,
// records, boost::json::value (any JSON value, kept as it came),
// std::chrono::nanoseconds (a span of time, an integer count of
// nanoseconds), and any type with
//   void WriteJSON(calmora::json::Writer&) const;
//   calmora::Status ReadJSON(const boost::json::value&);
// Such a type may also read the value of a JSON string straight from its
// text, exactly as ReadJSON reads the string:
//   calmora::Status ReadJSONString(std::string_view);
#pragma once

#include <atomic>
#include <boost/json/value.hpp>
#include <chrono>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/box.h"
#include "base/error.h"
#include "base/json/events.h"
#include "base/json/reader.h"
#include "base/json/writer.h"
#include "base/short_bytes.h"

namespace calmora::json {

// ---- Member declarations ---------------------------------------------------

template <typename C, typename M>
struct MemberDesc {
  std::string_view name;
  M C::* ptr;
  bool omit_empty = false;

  // The same member, left out of the encoding when it is empty.
  constexpr MemberDesc OmitEmpty() const { return {name, ptr, true}; }
};

// A record member with its JSON name.
template <typename C, typename M>
constexpr MemberDesc<C, M> Member(std::string_view name, M C::* ptr) {
  return {name, ptr};
}

template <typename Base>
struct EmbedDesc {
  using type = Base;
};

// The members of the base record `Base`, at this place in the order.
template <typename Base>
constexpr EmbedDesc<Base> Embed() {
  return {};
}

// ---- Type classification ---------------------------------------------------

template <typename T>
concept SelfCoded = requires(const T& c, T& m, Writer& w, const boost::json::value& v) {
  c.WriteJSON(w);
  { m.ReadJSON(v) } -> std::same_as<Status>;
};

template <typename T>
concept ReadsString = SelfCoded<T> && requires(T& m, std::string_view s) {
  { m.ReadJSONString(s) } -> std::same_as<Status>;
};

template <typename T>
concept Record = requires { T::kMembers; } && !SelfCoded<T>;

template <typename T>
concept EncodeOnly = Record<T> && requires { requires T::kEncodeOnly; };

// A value of T as it is made, one per type.
template <typename T>
const T& EmptyOf() {
  static const T empty{};
  return empty;
}

namespace detail {

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <typename T>
struct IsOptional<Box<T>> : std::true_type {};

template <typename T>
struct IsVector : std::false_type {};
template <typename T, typename A>
struct IsVector<std::vector<T, A>> : std::true_type {};

// A borrowed run of elements, encoded as a list.
template <typename T>
struct IsSpan : std::false_type {};
template <typename T, std::size_t N>
struct IsSpan<std::span<T, N>> : std::true_type {};

template <typename T>
struct IsStringMap : std::false_type {};
template <typename T, typename A>
struct IsStringMap<std::map<std::string, T, std::less<std::string>, A>> : std::true_type {};
template <typename T, typename A>
struct IsStringMap<std::map<std::string, T, std::less<>, A>> : std::true_type {};

template <typename T>
struct IsEmbed : std::false_type {};
template <typename B>
struct IsEmbed<EmbedDesc<B>> : std::true_type {};

template <typename T>
inline constexpr bool kUnsupported = false;

// Where a decode is, for error messages: a chain of stack frames, so that the
// success path pays nothing to keep it.
struct Path {
  const Path* parent;
  std::string_view name;  // member name; empty for a list element
  std::size_t index;      // list element index
};

// "json: cannot unmarshal <kind> into field <path> of type <type>".
Error KindError(const boost::json::value& v, std::string_view type, const Path* path);
// "json: cannot unmarshal number <text> into field <path> of type <type>".
Error NumberError(const boost::json::value& v, std::string_view type, const Path* path);

// Writes any JSON value with this program's own string escapes.
void EncodeAny(Writer& w, const boost::json::value& v);

template <typename T>
constexpr std::string_view TypeWord() {
  if constexpr (IsOptional<T>::value) {
    return TypeWord<typename T::value_type>();
  } else if constexpr (std::is_same_v<T, bool>) {
    return "boolean";
  } else if constexpr (std::is_integral_v<T>) {
    return "integer";
  } else if constexpr (std::is_floating_point_v<T>) {
    return "float";
  } else if constexpr (std::is_same_v<T, std::string>) {
    return "text";
  } else if constexpr (IsVector<T>::value) {
    return "list";
  } else if constexpr (IsStringMap<T>::value) {
    return "map";
  } else {
    return "record";
  }
}

// One member of a record's flattened member list, with its coders bound to
// the outermost record type.
struct FieldEntry {
  std::string_view name;
  int depth;
  void (*encode)(Writer& w, const void* record);
  Status (*decode)(const boost::json::value& v, void* record, const Path* path);
  // Where the member lies in the record, and how parser events decode
  // into it.
  std::size_t offset;
  const ValueOps* events;
  // Whether the member is left out of the encoding; null: never.
  bool (*omitted)(const void* record) = nullptr;
  // Whether the name needs no escapes (set by the table).
  bool plain_name = false;
};

// The flattened member list of one record type, shadowed members removed.
class RecordTable {
 public:
  // `entries` in declared order; the table applies the hiding rule.
  explicit RecordTable(std::vector<FieldEntry> entries);

  void Encode(Writer& w, const void* record) const;
  Status Decode(const boost::json::object& obj, void* record, const Path* path) const;

  const std::vector<FieldEntry>& fields() const { return fields_; }
  // How many 64-bit words a bit per member takes.
  std::size_t words() const { return (fields_.size() + 63) / 64; }

  // Sets each member of `record` that `hits` (a bit per member, in the
  // order of fields()) does not name to its value in `from`: only those
  // that `differ` names, where given.
  void Restore(void* record, const void* from, const std::uint64_t* hits,
               const std::uint64_t* differ) const;

  // The member that the JSON member `key` fills, or null. `hint` (0 for a
  // new object, then left as Find sets it) makes members given in the order
  // of the previous object (or else in declared order) cheap to find; after
  // a match it is the member's position plus one.
  const FieldEntry* Find(std::string_view key, std::size_t& hint) const {
    // The member that followed the previous match last time is tried here,
    // where nearly every member of a long list is found; any other is found
    // through the index, and is then guessed next time.
    // Every guess names a member, so it needs no bounds check.
    const std::size_t guess = follows_[hint].load(std::memory_order_relaxed);
    if (!fields_.empty() && bytes::Same(fields_[guess].name, key)) {
      hint = guess + 1;
      return &fields_[guess];
    }
    return FindIndexed(key, hint);
  }

 private:
  const FieldEntry* FindIndexed(std::string_view key, std::size_t& hint) const;

  std::vector<FieldEntry> fields_;
  // For the start of an object (0) and after each member (its position
  // plus one): the position of the member that came next the last time,
  // tried before the index. Senders keep one order for every object of a
  // kind, though not always the declared one. Only a guess, and shared by
  // every reader of the record type, hence relaxed atomics.
  mutable std::unique_ptr<std::atomic<std::uint16_t>[]> follows_;
  // Exact names to field positions: open addressing over a power-of-two
  // table, each slot holding a position plus one (0: empty).
  std::vector<std::uint16_t> slots_;
};

template <typename T>
Status DecodeValue(const boost::json::value& v, T& out, const Path* path);

template <typename Outer, typename Holder, std::size_t I>
void EncodeField(Writer& w, const void* record);
template <typename Outer, typename Holder, std::size_t I>
Status DecodeField(const boost::json::value& v, void* record, const Path* path);
template <typename Outer, typename Holder, std::size_t I>
const ValueOps* FieldEvents();
template <typename Outer, typename Holder, std::size_t I>
bool FieldEmpty(const void* record);

template <typename Outer, typename Holder>
void CollectFields(std::vector<FieldEntry>& out, int depth, const Outer& sample);

template <typename Outer, typename Holder, std::size_t... I>
void CollectEach(std::vector<FieldEntry>& out, [[maybe_unused]] int depth,
                 [[maybe_unused]] const Outer& sample, std::index_sequence<I...>) {
  (
      [&] {
        using D = std::remove_cvref_t<decltype(std::get<I>(Holder::kMembers))>;
        if constexpr (IsEmbed<D>::value) {
          using Base = typename D::type;
          static_assert(std::is_base_of_v<Base, Outer>, "an embedded record must be a base class");
          CollectFields<Outer, Base>(out, depth + 1, sample);
        } else {
          constexpr auto desc = std::get<I>(Holder::kMembers);
          const auto offset =
              static_cast<std::size_t>(reinterpret_cast<const char*>(&(sample.*(desc.ptr))) -
                                       reinterpret_cast<const char*>(&sample));
          bool (*omitted)(const void*) = nullptr;
          if constexpr (desc.omit_empty) omitted = &FieldEmpty<Outer, Holder, I>;
          out.push_back(FieldEntry{desc.name, depth, &EncodeField<Outer, Holder, I>,
                                   &DecodeField<Outer, Holder, I>, offset,
                                   FieldEvents<Outer, Holder, I>(), omitted});
        }
      }(),
      ...);
}

template <typename Outer, typename Holder>
void CollectFields(std::vector<FieldEntry>& out, int depth, const Outer& sample) {
  constexpr std::size_t n = std::tuple_size_v<std::remove_cvref_t<decltype(Holder::kMembers)>>;
  CollectEach<Outer, Holder>(out, depth, sample, std::make_index_sequence<n>{});
}

template <typename T>
const RecordTable& TableOf() {
  static_assert(!EncodeOnly<T>, "a record that is only encoded has no table");
  static const RecordTable table = [] {
    std::vector<FieldEntry> entries;
    CollectFields<T, T>(entries, 0, EmptyOf<T>());
    return RecordTable(std::move(entries));
  }();
  return table;
}

template <typename T>
bool IsEmpty(const T& v);

// A member's name, as a key; `plain` when it needs no escapes.
inline void WriteName(Writer& w, std::string_view name, bool plain) {
  if (plain) {
    w.PlainKey(name);
  } else {
    w.Key(name);
  }
}

// An encode-only record: its members in declared order, each coded where it
// is met rather than through a table.
template <typename T, std::size_t... I>
void EncodeMembers(Writer& w, const T& v, std::index_sequence<I...>);

}  // namespace detail

// ---- Encoding --------------------------------------------------------------

// Writes `v` to `w`. A value that cannot be encoded (a point in time outside
// the years 0 to 9999, a non-finite float) records its error in `w`.
template <typename T>
void Encode(Writer& w, const T& v) {
  if constexpr (SelfCoded<T>) {
    v.WriteJSON(w);
  } else if constexpr (std::is_same_v<T, bool>) {
    w.Bool(v);
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    w.Int(v);
  } else if constexpr (std::is_integral_v<T>) {
    w.Uint(v);
  } else if constexpr (std::is_floating_point_v<T>) {
    w.Double(static_cast<double>(v), sizeof(T) == 4);
  } else if constexpr (std::is_same_v<T, std::chrono::nanoseconds>) {
    w.Int(v.count());
  } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view>) {
    w.String(v);
  } else if constexpr (detail::IsOptional<T>::value) {
    if (v) {
      Encode(w, *v);
    } else {
      w.Null();
    }
  } else if constexpr (detail::IsVector<T>::value || detail::IsSpan<T>::value) {
    w.BeginArray();
    for (const typename T::value_type& e : v) Encode(w, e);
    w.EndArray();
  } else if constexpr (detail::IsStringMap<T>::value) {
    w.BeginObject();
    for (const auto& [k, e] : v) {
      w.Key(k);
      Encode(w, e);
    }
    w.EndObject();
  } else if constexpr (EncodeOnly<T>) {
    constexpr std::size_t n = std::tuple_size_v<std::remove_cvref_t<decltype(T::kMembers)>>;
    detail::EncodeMembers(w, v, std::make_index_sequence<n>{});
  } else if constexpr (Record<T>) {
    detail::TableOf<T>().Encode(w, &v);
  } else if constexpr (std::is_same_v<T, boost::json::value>) {
    detail::EncodeAny(w, v);
  } else {
    static_assert(detail::kUnsupported<T>, "type has no JSON form");
  }
}

// The JSON text of `v`, compact (indent 0) or indented by `indent` spaces.
template <typename T>
Result<std::string> EncodeToString(const T& v, int indent = 0) {
  std::string out;
  Writer w(out, indent);
  Encode(w, v);
  if (w.error()) return Fail(*w.error());
  return out;
}

// ---- Decoding --------------------------------------------------------------

// Decodes `v` into `out` by the rules above. On failure `out` may hold part
// of the value; callers treat it as meaningless.
template <typename T>
Status Decode(const boost::json::value& v, T& out) {
  try {
    return detail::DecodeValue(v, out, nullptr);
  } catch (const std::bad_alloc& e) {
    return Fail(JSONErrorFrom(e));
  }
}

namespace detail {
template <typename T>
struct EventCoder;
}  // namespace detail

// How parser events decode into a T (events.h), by the rules above.
template <typename T>
const ValueOps* EventOps() {
  // A scalar and a gathered tree are both values the tree rules decode.
  static constexpr ValueOps ops{&detail::EventCoder<T>::Scalar, &detail::EventCoder<T>::String,
                                &detail::EventCoder<T>::Open, &detail::EventCoder<T>::Whole,
                                &detail::EventCoder<T>::Assign};
  return &ops;
}

// Parses the first JSON value of `text` and decodes it into `out`.
template <typename T>
Status DecodeText(std::string_view text, T& out) {
  Result<boost::json::value> v = ParseFirstValue(text);
  if (!v) return Fail(v.error());
  return Decode(*v, out);
}

namespace detail {

template <typename T>
Status DecodeInteger(const boost::json::value& v, T& out, const Path* path) {
  switch (v.kind()) {
    case boost::json::kind::null:
      return Ok();
    case boost::json::kind::int64: {
      const std::int64_t x = v.get_int64();
      if (!std::in_range<T>(x)) return Fail(NumberError(v, "integer", path));
      out = static_cast<T>(x);
      return Ok();
    }
    case boost::json::kind::uint64: {
      const std::uint64_t x = v.get_uint64();
      if (!std::in_range<T>(x)) return Fail(NumberError(v, "integer", path));
      out = static_cast<T>(x);
      return Ok();
    }
    case boost::json::kind::double_:
      // The number had a fraction, an exponent or more digits than 64 bits
      // hold: none of them is an integer the service meant to send.
      return Fail(NumberError(v, "integer", path));
    default:
      return Fail(KindError(v, "integer", path));
  }
}

template <typename T>
Status DecodeFloat(const boost::json::value& v, T& out, const Path* path) {
  double x;
  switch (v.kind()) {
    case boost::json::kind::null:
      return Ok();
    case boost::json::kind::int64:
      x = static_cast<double>(v.get_int64());
      break;
    case boost::json::kind::uint64:
      x = static_cast<double>(v.get_uint64());
      break;
    case boost::json::kind::double_:
      x = v.get_double();
      break;
    default:
      return Fail(KindError(v, "float", path));
  }
  // The parser turns numbers too large for a double into infinities.
  if (!(x >= -std::numeric_limits<T>::max() && x <= std::numeric_limits<T>::max())) {
    return Fail(NumberError(v, "float", path));
  }
  out = static_cast<T>(x);
  return Ok();
}

template <typename T>
Status DecodeValue(const boost::json::value& v, T& out, const Path* path) {
  if constexpr (SelfCoded<T>) {
    return out.ReadJSON(v);
  } else if constexpr (std::is_same_v<T, bool>) {
    if (v.is_null()) return Ok();
    if (!v.is_bool()) return Fail(KindError(v, "boolean", path));
    out = v.get_bool();
    return Ok();
  } else if constexpr (std::is_integral_v<T>) {
    return DecodeInteger(v, out, path);
  } else if constexpr (std::is_floating_point_v<T>) {
    return DecodeFloat(v, out, path);
  } else if constexpr (std::is_same_v<T, std::chrono::nanoseconds>) {
    std::int64_t n = out.count();
    if (Status st = DecodeInteger(v, n, path); !st) return st;
    out = std::chrono::nanoseconds(n);
    return Ok();
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (v.is_null()) return Ok();
    const boost::json::string* s = v.if_string();
    if (s == nullptr) return Fail(KindError(v, "text", path));
    out.assign(s->data(), s->size());
    return Ok();
  } else if constexpr (IsOptional<T>::value) {
    if (v.is_null()) {
      out.reset();
      return Ok();
    }
    if (!out) out.emplace();
    return DecodeValue(v, *out, path);
  } else if constexpr (IsVector<T>::value) {
    if (v.is_null()) {
      out.clear();
      return Ok();
    }
    const boost::json::array* a = v.if_array();
    if (a == nullptr) return Fail(KindError(v, "list", path));
    out.clear();
    out.reserve(a->size());
    for (std::size_t i = 0; i < a->size(); ++i) {
      out.emplace_back();
      const Path p{path, {}, i};
      if constexpr (std::is_same_v<typename T::value_type, bool>) {
        bool b = false;
        if (Status st = DecodeValue((*a)[i], b, &p); !st) return st;
        out.back() = b;
      } else {
        if (Status st = DecodeValue((*a)[i], out.back(), &p); !st) return st;
      }
    }
    return Ok();
  } else if constexpr (IsStringMap<T>::value) {
    if (v.is_null()) {
      out.clear();
      return Ok();
    }
    const boost::json::object* o = v.if_object();
    if (o == nullptr) return Fail(KindError(v, "map", path));
    out.clear();
    for (const auto& kv : *o) {
      const std::string_view key(kv.key().data(), kv.key().size());
      const Path p{path, key, 0};
      if (Status st = DecodeValue(kv.value(), out[std::string(key)], &p); !st) return st;
    }
    return Ok();
  } else if constexpr (std::is_same_v<T, boost::json::value>) {
    out = v;
    return Ok();
  } else if constexpr (Record<T>) {
    if (v.is_null()) return Ok();
    const boost::json::object* o = v.if_object();
    if (o == nullptr) return Fail(KindError(v, "record", path));
    return TableOf<T>().Decode(*o, &out, path);
  } else {
    static_assert(kUnsupported<T>, "type has no JSON form");
  }
}

template <typename Outer, typename Holder, std::size_t I>
void EncodeField(Writer& w, const void* record) {
  constexpr auto desc = std::get<I>(Holder::kMembers);
  Encode(w, static_cast<const Outer*>(record)->*(desc.ptr));
}

// The emptiness that .OmitEmpty() leaves out (see the top of this file).
template <typename T>
bool IsEmpty(const T& v) {
  if constexpr (IsOptional<T>::value) {
    return !v;
  } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view> ||
                       IsVector<T>::value || IsSpan<T>::value || IsStringMap<T>::value) {
    return v.empty();
  } else if constexpr (std::equality_comparable<T>) {
    return v == T{};
  } else {
    static_assert(kUnsupported<T>, "type has no empty value to leave out");
  }
}

template <typename T, std::size_t... I>
void EncodeMembers(Writer& w, const T& v, std::index_sequence<I...>) {
  w.BeginObject();
  (
      [&] {
        using D = std::remove_cvref_t<decltype(std::get<I>(T::kMembers))>;
        static_assert(!IsEmbed<D>::value, "a record that is only encoded embeds nothing");
        constexpr auto desc = std::get<I>(T::kMembers);
        const auto& m = v.*(desc.ptr);
        if constexpr (desc.omit_empty) {
          if (IsEmpty(m)) return;
        }
        static const bool plain = Writer::IsPlain(desc.name);
        WriteName(w, desc.name, plain);
        Encode(w, m);
      }(),
      ...);
  w.EndObject();
}

template <typename Outer, typename Holder, std::size_t I>
bool FieldEmpty(const void* record) {
  constexpr auto desc = std::get<I>(Holder::kMembers);
  return IsEmpty(static_cast<const Outer*>(record)->*(desc.ptr));
}

template <typename Outer, typename Holder, std::size_t I>
Status DecodeField(const boost::json::value& v, void* record, const Path* path) {
  constexpr auto desc = std::get<I>(Holder::kMembers);
  return DecodeValue(v, static_cast<Outer*>(record)->*(desc.ptr), path);
}

// ---- Decoding from parser events (events.h) --------------------------------

// What one type makes of the parser's events. Every value that has to be
// checked is checked by DecodeValue itself, on a value made from the event,
// so both ways of decoding apply one set of rules; only the containers that
// a record is made of (records, lists, maps, optional values) are walked
// event by event. A refused value diverts the decoder (events.h).
//
// Over an earlier value (`from` given, events.h), a value that decoding
// replaces whole (a text, a number, a boolean) is decoded as it comes; any
// other starts as a copy of `from`, except records, whose members are
// restored when the object ends, and lists and maps, which decoding empties.
template <typename T>
inline constexpr bool kReplacedWhole = std::is_same_v<T, std::string> || std::is_arithmetic_v<T> ||
                                       std::is_same_v<T, std::chrono::nanoseconds>;

template <typename T>
struct EventCoder {
  static bool Scalar(const boost::json::value& v, void* out, const void* from) {
    T& t = *static_cast<T*>(out);
    if constexpr (IsOptional<T>::value) {
      if (v.is_null()) return DecodeValue(v, t, nullptr).has_value();  // absent
      const auto [inner, inner_from] = Enter(t, from);
      return EventCoder<typename T::value_type>::Scalar(v, inner, inner_from);
    } else {
      if (from != nullptr && (v.is_null() || !kReplacedWhole<T>)) Assign(out, from);
      return DecodeValue(v, t, nullptr).has_value();
    }
  }

  // A value the events gave whole: a container gathered as a tree (Gather).
  static bool Whole(const boost::json::value& v, void* out) {
    return DecodeValue(v, *static_cast<T*>(out), nullptr).has_value();
  }

  static bool String(std::string_view s, void* out, const void* from) {
    T& t = *static_cast<T*>(out);
    if constexpr (std::is_same_v<T, std::string>) {
      // Most texts are short, and fit the room the text before left. The
      // operation's size argument is not used: where the text has to grow,
      // this library hands it the new room, not the size asked for.
      t.resize_and_overwrite(s.size(), [&](char* d, std::size_t) {
        bytes::Copy(d, s.data(), s.size());
        return s.size();
      });
      return true;
    } else if constexpr (IsOptional<T>::value) {
      const auto [inner, inner_from] = Enter(t, from);
      return EventCoder<typename T::value_type>::String(s, inner, inner_from);
    } else {
      if (from != nullptr && !kReplacedWhole<T>) Assign(out, from);
      if constexpr (ReadsString<T>) {
        return t.ReadJSONString(s).has_value();
      } else {
        // Other types see the string as a value: one value kept for the
        // purpose, so that none is built per string.
        return DecodeValue(StringValue(s), t, nullptr).has_value();
      }
    }
  }

  static void Open(EventDecoder& d, bool object, void* out, const void* from) {
    T& t = *static_cast<T*>(out);
    if constexpr (SelfCoded<T> || std::is_same_v<T, boost::json::value>) {
      d.Gather(EventOps<T>(), out, from);
    } else if constexpr (IsOptional<T>::value) {
      const auto [inner, inner_from] = Enter(t, from);
      EventCoder<typename T::value_type>::Open(d, object, inner, inner_from);
    } else if constexpr (IsVector<T>::value) {
      if (object) return d.Divert();
      if constexpr (std::is_same_v<typename T::value_type, bool>) {
        d.Gather(EventOps<T>(), out, from);  // no element of its own to decode into
      } else {
        t.clear();
        d.PushList(EventOps<typename T::value_type>(), &Append, out);
      }
    } else if constexpr (IsStringMap<T>::value) {
      if (!object) return d.Divert();
      t.clear();
      d.PushMap(EventOps<typename T::mapped_type>(), &Insert, out);
    } else if constexpr (Record<T>) {
      if (!object) return d.Divert();
      d.PushRecord(&TableOf<T>(), out, from);
    } else {
      d.Divert();  // a text, number or boolean never takes a container
    }
  }

  static void Assign(void* out, const void* from) {
    *static_cast<T*>(out) = *static_cast<const T*>(from);
  }

  // For an optional value that is not null: the value inside, made present,
  // and what it starts from. A value already present over an earlier one is
  // kept for its storage and starts from the value of `from`, or from an
  // empty one where `from` has none.
  static std::pair<void*, const void*> Enter(T& t, const void* from) {
    using V = typename T::value_type;
    const T* f = static_cast<const T*>(from);
    if (!t) {
      if (f != nullptr && *f) {
        t.emplace(**f);
      } else {
        t.emplace();
      }
      return {&*t, nullptr};
    }
    if (f == nullptr) return {&*t, nullptr};
    return {&*t, *f ? &**f : &EmptyOf<V>()};
  }

  static void* Append(void* list) {
    if constexpr (IsVector<T>::value && !std::is_same_v<typename T::value_type, bool>) {
      return &static_cast<T*>(list)->emplace_back();
    } else {
      return nullptr;
    }
  }

  static void* Insert(void* map, std::string_view key, bool& fresh) {
    if constexpr (IsStringMap<T>::value) {
      auto [it, inserted] = static_cast<T*>(map)->try_emplace(std::string(key));
      fresh = inserted;
      return &it->second;
    } else {
      return nullptr;
    }
  }
};

template <typename Outer, typename Holder, std::size_t I>
const ValueOps* FieldEvents() {
  using M = std::remove_cvref_t<
      decltype(static_cast<Outer*>(nullptr)->*(std::get<I>(Holder::kMembers).ptr))>;
  return EventOps<M>();
}

}  // namespace detail

}  // namespace calmora::json

// A record's codec is a chain of templates over all its members, nested
// records included; instantiated in every file that encodes or decodes the
// record, it cost most of the compile time of the project. A header that
// declares records therefore ends with CALMORA_JSON_EXTERN_RECORD(T) for each
// of them, and one source file of its unit compiles them all with
// CALMORA_JSON_RECORD(T). Both stand at global scope.
#define CALMORA_JSON_EXTERN_RECORD(T) \
  extern template const ::calmora::json::detail::RecordTable& ::calmora::json::detail::TableOf<T>();
#define CALMORA_JSON_RECORD(T) \
  template const ::calmora::json::detail::RecordTable& ::calmora::json::detail::TableOf<T>();
