#include "base/json/codec.h"

#include <fmt/core.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace calmora::json::detail {

namespace {

bool EqualFoldASCII(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x == y) continue;
    if (x >= 'A' && x <= 'Z') x += 'a' - 'A';
    if (y >= 'A' && y <= 'Z') y += 'a' - 'A';
    if (x != y) return false;
  }
  return true;
}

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
      if (o.depth == e.depth) {
        std::fprintf(stderr, "json: record declares the member name \"%.*s\" twice\n",
                     static_cast<int>(e.name.size()), e.name.data());
        std::abort();
      }
    }
    if (keep) fields_.push_back(e);
  }
}

void RecordTable::Encode(Writer& w, const void* record) const {
  w.BeginObject();
  for (const FieldEntry& f : fields_) {
    w.Key(f.name);
    f.encode(w, record);
  }
  w.EndObject();
}

const FieldEntry* RecordTable::Find(std::string_view key, std::size_t& hint) const {
  // Answers usually list members in declared order, so the search starts
  // just after the previous match and most lookups succeed at once.
  const std::size_t n = fields_.size();
  for (std::size_t k = 0, i = hint; k < n; ++k, ++i) {
    if (i == n) i = 0;
    const std::string_view name = fields_[i].name;
    if (name.size() == key.size() && std::memcmp(name.data(), key.data(), key.size()) == 0) {
      hint = i + 1;
      return &fields_[i];
    }
  }
  for (const FieldEntry& f : fields_) {
    if (EqualFoldASCII(f.name, key)) return &f;
  }
  return nullptr;
}

Status RecordTable::Decode(const boost::json::object& obj, void* record, const Path* path) const {
  std::size_t hint = 0;
  for (const auto& kv : obj) {
    const std::string_view key(kv.key().data(), kv.key().size());
    const FieldEntry* f = Find(key, hint);
    if (f == nullptr) continue;
    const Path p{path, f->name, 0};
    if (Status st = f->decode(kv.value(), record, &p); !st) return st;
  }
  return Ok();
}

}  // namespace calmora::json::detail
