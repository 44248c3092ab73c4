/*
 * Converts between JSON objects and C++ records, driven by a table of member entries, and writes
 * free-form JSON values. Building a table drops hidden names, then sets up a hash index and a
 * guess of which member follows which. Encoding walks the entries in declared order; decoding
 * walks the object in its own order, looks up each key with a hint carried over from the previous
 * one, and hands the value to the entry's decoder. Each decode step links a path frame on the
 * stack to its parent, and the error builders turn that chain into text.
 */
#include "base/json/codec.h"

#include <fmt/core.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "base/ascii.h"

namespace calmora::json::detail {

namespace {

// Member names of one record mostly differ in length or in their first,
// middle or last letter; the index probes past the rare collisions.
std::uint64_t NameHash(std::string_view s) {
  // The byte picks below index the first and last letter, so an empty name must leave here.
  if (s.empty()) return 0;
  const auto at = [&](std::size_t i) {
    return static_cast<std::uint64_t>(static_cast<unsigned char>(s[i]));
  };
  // Shifts bind tighter than ^, so each letter gets its own byte: "id" gives 0x64646902.
  const std::uint64_t h = s.size() ^ at(0) << 8 ^ at(s.size() / 2) << 16 ^ at(s.size() - 1) << 24;
  // Keeps the top 24 bits of the product, enough for the largest table of 2^17 slots.
  return (h * 0x9e3779b97f4a7c15u) >> 40;
}

// Frames "items", index 3 and "name" become "items[3].name"; an empty name marks an index frame.
std::string PathText(const Path* path) {
  // Collect from the innermost frame outwards, then write outermost first.
  std::vector<const Path*> frames;
  for (const Path* p = path; p != nullptr; p = p->parent) frames.push_back(p);
  std::string out;
  for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
    const Path* p = *it;
    if (p->name.empty()) {
      fmt::format_to(std::back_inserter(out), "[{}]", p->index);
    } else {
      if (!out.empty()) out.push_back('.');
      out.append(p->name);
    }
  }
  return out;
}

std::string Target(std::string_view type, const Path* path) {
  if (path == nullptr) return fmt::format("value of type {}", type);
  return fmt::format("field {} of type {}", PathText(path), type);
}

}  // namespace

Error KindError(const boost::json::value& v, std::string_view type, const Path* path) {
  return Errorf("json: cannot unmarshal {} into {}", KindName(v), Target(type, path));
}

Error NumberError(const boost::json::value& v, std::string_view type, const Path* path) {
  // The get_ accessors do not convert, so `v` must hold a number: every kind but the two integer
  // ones is read as a double.
  std::string text;
  switch (v.kind()) {
    case boost::json::kind::int64:
      text = fmt::format("{}", v.get_int64());
      break;
    case boost::json::kind::uint64:
      text = fmt::format("{}", v.get_uint64());
      break;
    default: {
      const double d = v.get_double();
      if (std::isfinite(d)) {
        AppendDouble(text, d);
      } else {
        text = d > 0 ? "+Inf" : "-Inf";
      }
    }
  }
  return Errorf("json: cannot unmarshal number {} into {}", text, Target(type, path));
}

// Recurses once per nesting level, so stack use grows with the depth of the value.
void EncodeAny(Writer& w, const boost::json::value& v) {
  switch (v.kind()) {
    case boost::json::kind::null:
      w.Null();
      break;
    case boost::json::kind::bool_:
      w.Bool(v.get_bool());
      break;
    case boost::json::kind::int64:
      w.Int(v.get_int64());
      break;
    case boost::json::kind::uint64:
      w.Uint(v.get_uint64());
      break;
    case boost::json::kind::double_:
      w.Double(v.get_double());
      break;
    case boost::json::kind::string:
      w.String(std::string_view(v.get_string().data(), v.get_string().size()));
      break;
    case boost::json::kind::array:
      w.BeginArray();
      for (const boost::json::value& e : v.get_array()) EncodeAny(w, e);
      w.EndArray();
      break;
    case boost::json::kind::object:
      w.BeginObject();
      for (const auto& kv : v.get_object()) {
        w.Key(std::string_view(kv.key().data(), kv.key().size()));
        EncodeAny(w, kv.value());
      }
      w.EndObject();
      break;
  }
}

RecordTable::RecordTable(std::vector<FieldEntry> entries) {
  // A name declared at several depths belongs to the shallowest declaration;
  // the deeper ones are hidden. Two declarations of one name at the same
  // depth would make the record ambiguous: that is a mistake in the record.
  fields_.reserve(entries.size());
  for (const FieldEntry& e : entries) {
    bool keep = true;
    for (const FieldEntry& o : entries) {
      if (&o == &e || o.name != e.name) continue;
      if (o.depth < e.depth) keep = false;
      // This also aborts when a shallower declaration would hide both.
      if (o.depth == e.depth) {
        std::fprintf(stderr, "json: record declares the member name \"%.*s\" twice\n",
                     static_cast<int>(e.name.size()), e.name.data());
        std::abort();
      }
    }
    if (keep) {
      fields_.push_back(e);
      fields_.back().plain_name = Writer::IsPlain(e.name);
    }
  }
  // A power of two lets a mask replace the modulo, and at least half the slots stay empty, so
  // every probe ends. Five members give 16 slots.
  std::size_t size = 4;
  while (size < fields_.size() * 2) size *= 2;
  // Slots hold index + 1 in 16 bits, with 0 meaning empty.
  if (fields_.size() >= 0xffff) {
    std::fprintf(stderr, "json: record declares too many members\n");
    std::abort();
  }
  slots_.assign(size, 0);
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    std::size_t s = NameHash(fields_[i].name) & (size - 1);
    while (slots_[s] != 0) s = (s + 1) & (size - 1);
    slots_[s] = static_cast<std::uint16_t>(i + 1);
  }
  // Until an object has been read, members are guessed in declared order,
  // the first after the last.
  follows_ = std::make_unique<std::atomic<std::uint16_t>[]>(fields_.size() + 1);
  // Entry 0 is the guess at the start of an object, entry i + 1 the guess after member i. Three
  // members start as 0, 1, 2, 0.
  for (std::size_t i = 0; i <= fields_.size(); ++i) {
    const std::size_t next = i < fields_.size() ? i : 0;
    follows_[i].store(static_cast<std::uint16_t>(next), std::memory_order_relaxed);
  }
}

void RecordTable::Encode(Writer& w, const void* record) const {
  w.BeginObject();
  for (const FieldEntry& f : fields_) {
    if (f.omitted != nullptr && f.omitted(record)) continue;
    WriteName(w, f.name, f.plain_name);
    f.encode(w, record);
  }
  w.EndObject();
}

// An exact match wins over one that differs in case; among the latter the first declared wins. On
// nullptr the hint stays as it was.
const FieldEntry* RecordTable::FindIndexed(std::string_view key, std::size_t& hint) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t s = NameHash(key) & mask; slots_[s] != 0; s = (s + 1) & mask) {
    const std::size_t i = slots_[s] - 1u;
    if (bytes::Same(fields_[i].name, key)) {
      // Relaxed order is enough: the value is only a guess, and any index stored here is valid in
      // the unchanging fields_.
      follows_[hint].store(static_cast<std::uint16_t>(i), std::memory_order_relaxed);
      hint = i + 1;
      return &fields_[i];
    }
  }
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    if (EqualFoldASCII(fields_[i].name, key)) {
      hint = i + 1;
      return &fields_[i];
    }
  }
  return nullptr;
}

// Copies from `from` the members whose bit in `hits` is clear, and, given `differ`, only those
// whose bit there is set. Both arrays need one word per 64 members, rounded up.
void RecordTable::Restore(void* record, const void* from, const std::uint64_t* hits,
                          const std::uint64_t* differ) const {
  for (std::size_t base = 0; base < fields_.size(); base += 64) {
    std::uint64_t missing = ~hits[base / 64];
    if (differ != nullptr) missing &= differ[base / 64];
    // Clears the bits past the last member: with 70 members the second word keeps 6 bits, mask
    // 0x3f. A full word skips this, as shifting by 64 is undefined.
    if (fields_.size() - base < 64) missing &= (std::uint64_t{1} << (fields_.size() - base)) - 1;
    for (; missing != 0; missing &= missing - 1) {
      const FieldEntry& f = fields_[base + static_cast<std::size_t>(std::countr_zero(missing))];
      f.events->assign(static_cast<char*>(record) + f.offset,
                       static_cast<const char*>(from) + f.offset);
    }
  }
}

// Unknown keys are ignored. The first error ends the walk, and members decoded before it keep
// their new values.
Status RecordTable::Decode(const boost::json::object& obj, void* record, const Path* path) const {
  std::size_t hint = 0;
  for (const auto& kv : obj) {
    const std::string_view key(kv.key().data(), kv.key().size());
    const FieldEntry* f = Find(key, hint);
    if (f == nullptr) continue;
    // Lives only for this iteration, so a decoder must not keep the pointer. It carries the
    // declared name, not the key's spelling.
    const Path p{path, f->name, 0};
    if (Status st = f->decode(kv.value(), record, &p); !st) return st;
  }
  return Ok();
}

}  // namespace calmora::json::detail
