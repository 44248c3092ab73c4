/*
 * Keeps a set of strings in an optional container, so a set that was never filled can be told from
 * one that holds nothing. Union, Intersect and Difference build a new set and leave both operands
 * as they were. Code that dereferences set_ must first test it or create it.
 */
#include "util/string_set.h"

#include <fmt/core.h>

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>

#include "base/json/reader.h"

namespace calmora::util {

void StringSet::Add(std::string s) {
  if (!set_) set_.emplace();
  set_->insert(std::move(s));
}

// Looks up the view without building a std::string, because both Hash and std::equal_to<> are
// transparent.
bool StringSet::Has(std::string_view s) const { return set_ && set_->find(s) != set_->end(); }

bool StringSet::Remove(std::string_view s) {
  if (!set_) return false;
  auto it = set_->find(s);
  if (it == set_->end()) return false;
  // Removing the last member keeps the storage, so Elements() then gives an empty list, not an
  // absent one.
  set_->erase(it);
  return true;
}

std::size_t StringSet::Size() const { return set_ ? set_->size() : 0; }

std::optional<std::vector<std::string>> StringSet::Elements() const {
  if (!set_) return std::nullopt;
  return std::vector<std::string>(set_->begin(), set_->end());
}

StringSet StringSet::Copy() const { return *this; }

StringSet StringSet::Union(const StringSet& other) const {
  if (!set_) return other.Copy();
  // The copy has storage because of the check above, so out.set_ can be dereferenced.
  StringSet out = Copy();
  if (other.set_) out.set_->insert(other.set_->begin(), other.set_->end());
  return out;
}

StringSet StringSet::Intersect(const StringSet& other) const {
  if (!set_ || !other.set_) return StringSet();
  StringSet out;
  // Created before the loop so that {a} and {b} give an empty set with storage.
  out.set_.emplace();
  for (const std::string& s : *set_) {
    if (other.Has(s)) out.set_->insert(s);
  }
  return out;
}

StringSet StringSet::Difference(const StringSet& other) const {
  if (!set_) return StringSet();
  if (!other.set_) return Copy();
  StringSet out;
  out.set_.emplace();
  for (const std::string& s : *set_) {
    if (!other.Has(s)) out.set_->insert(s);
  }
  return out;
}

std::string StringSet::MarshalJSON() const {
  std::string out;
  json::Writer w(out);
  WriteJSON(w);
  return out;
}

Status StringSet::UnmarshalJSON(std::string_view json) {
  boost::json::error_code ec;
  // With ec passed, malformed text is reported there instead of thrown.
  const boost::json::value v = boost::json::parse(json, ec);
  if (ec) return Fail(Errorf("reading text set: {}", ec.message()));
  return ReadJSON(v);
}

void StringSet::WriteJSON(json::Writer& w) const {
  if (!set_) {
    w.Null();
    return;
  }
  w.BeginArray();
  for (const std::string& s : *set_) w.String(s);
  w.EndArray();
}

Status StringSet::ReadJSON(const boost::json::value& v) {
  // Members collect here and replace set_ only at the end, so ["a",3] fails without changing the
  // set. A null leaves fresh empty and thus yields storage.
  Set fresh;
  if (!v.is_null()) {
    if (!v.is_array()) return Fail(Errorf("json: cannot read {} as a text set", json::KindName(v)));
    for (const boost::json::value& e : v.get_array()) {
      if (!e.is_string()) {
        return Fail(Errorf("json: cannot read {} as a member of a text set", json::KindName(e)));
      }
      fresh.emplace(e.get_string());
    }
  }
  set_ = std::move(fresh);
  return Ok();
}

StringSet NewStringSet(std::span<const std::string> texts) {
  StringSet s;
  s.set_.emplace(texts.begin(), texts.end());
  return s;
}

StringSet NewStringSet(std::initializer_list<std::string_view> texts) {
  StringSet s;
  s.set_.emplace();
  for (std::string_view t : texts) s.set_->emplace(t);
  return s;
}

Subject ValidationSubject(const StringSet& set) {
  Subject s;
  s.kind = Subject::Kind::kMap;
  s.type_name = "util::StringSet";
  s.reference = !set.HasStorage();
  // The length is 0 with or without storage; this flag tells the two apart.
  s.absent = !set.HasStorage();
  s.length = set.Size();
  return s;
}

}  // namespace calmora::util
