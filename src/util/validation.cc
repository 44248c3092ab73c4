/*
 * Implements the general rules and the collections that hold their failures. Check() runs a
 * value's rules until one fails; CollectFields() does so for each field and files the failure
 * under the field's key, and ValidateFields() flattens the collection into one error. Most rules
 * ask IsBlank() first and pass blank values, so a field that must be present also needs Required
 * or NilOrNotEmpty. The rule factories return closures that own their limits, so a Rule can
 * outlive the values it was built from.
 */
#include "util/validation.h"

#include <cxxabi.h>
#include <fmt/core.h>

#include <cstdlib>

#include "base/utf8.h"

namespace calmora::util {

namespace validation_internal {

std::string Demangle(const std::type_info& t) {
  int status = 0;
  // With a null buffer argument the function allocates the result with malloc, so it must be
  // released with free. That happens after the copy into out; free also accepts the null left by a
  // failure, when the mangled name is used.
  char* name = abi::__cxa_demangle(t.name(), nullptr, nullptr, &status);
  std::string out = status == 0 && name != nullptr ? name : t.name();
  std::free(name);
  // Every type of ours lives under calmora::; the rest of the name is enough.
  constexpr std::string_view kPrefix = "calmora::";
  // Only a leading prefix is dropped; the same namespace inside template arguments stays in the
  // name.
  if (out.starts_with(kPrefix)) out.erase(0, kPrefix.size());
  return out;
}

}  // namespace validation_internal

namespace {

// Each accessor result is dereferenced without a test, which relies on kind() having selected the
// matching case.
bool IsBlankDynamic(const Dynamic& d) {
  switch (d.kind()) {
    case Dynamic::Kind::kNull:
      return true;
    case Dynamic::Kind::kBool:
      return !*d.AsBool();
    case Dynamic::Kind::kInt:
      return *d.AsInt() == 0;
    case Dynamic::Kind::kFloat:
      return *d.AsFloat() == 0;
    case Dynamic::Kind::kText:
      return d.AsText()->empty();
    case Dynamic::Kind::kBytes:
      return d.AsBytes()->empty();
    case Dynamic::Kind::kList:
      return d.AsList()->empty();
    case Dynamic::Kind::kMap:
      return d.AsMap()->empty();
  }
  return false;
}

std::size_t RuneCount(std::string_view s) {
  std::size_t n = 0;
  while (!s.empty()) {
    // The loop ends only because each decoded rune takes at least one byte. An invalid byte counts
    // as one rune, so "\xff\xfe\xfd" gives 3.
    s.remove_prefix(DecodeRune(s).size);
    ++n;
  }
  return n;
}

// The %v form of a threshold.
std::string Describe(const Subject& v) {
  using K = Subject::Kind;
  switch (v.kind) {
    case K::kInt:
      return fmt::format("{}", v.int_value);
    case K::kUint:
      return fmt::format("{}", v.uint_value);
    case K::kFloat:
      return fmt::format("{}", v.float_value);
    case K::kTime:
      return v.time.UTC().FormatRFC3339();
    case K::kText:
      return v.text;
    case K::kBool:
      return v.bool_value ? "true" : "false";
    default:
      return v.type_name;
  }
}

bool IsNumber(const Subject& v) {
  using K = Subject::Kind;
  return v.kind == K::kInt || v.kind == K::kUint || v.kind == K::kFloat;
}

// Expects a numeric kind: anything but kInt and kUint is read from float_value, so callers test
// IsNumber() first.
long double AsLongDouble(const Subject& v) {
  using K = Subject::Kind;
  if (v.kind == K::kInt) return static_cast<long double>(v.int_value);
  if (v.kind == K::kUint) return static_cast<long double>(v.uint_value);
  return static_cast<long double>(v.float_value);
}

// Sign of a - b, or nothing when the two cannot be compared.
std::optional<int> Compare(const Subject& a, const Subject& b) {
  using K = Subject::Kind;
  // Uses nothing but "less than", so a NaN would come out as equal; the mixed path below rules it
  // out beforehand.
  auto sign = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
  if (a.kind == K::kTime && b.kind == K::kTime) {
    return a.time.Before(b.time) ? -1 : (b.time.Before(a.time) ? 1 : 0);
  }
  if (!IsNumber(a) || !IsNumber(b)) return std::nullopt;
  if (a.kind == K::kInt && b.kind == K::kInt) return sign(a.int_value, b.int_value);
  if (a.kind == K::kUint && b.kind == K::kUint) return sign(a.uint_value, b.uint_value);
  if (a.kind == K::kInt && b.kind == K::kUint) {
    // The sign is settled before the cast because -1 as an unsigned 64-bit value would be
    // 18446744073709551615 and rank above every smaller number.
    if (a.int_value < 0) return -1;
    return sign(static_cast<std::uint64_t>(a.int_value), b.uint_value);
  }
  if (a.kind == K::kUint && b.kind == K::kInt) {
    if (b.int_value < 0) return 1;
    return sign(a.uint_value, static_cast<std::uint64_t>(b.int_value));
  }
  // Reached only when at least one side is floating point; all integer pairs have returned by now
  // without any conversion to floating point.
  const long double x = AsLongDouble(a);
  const long double y = AsLongDouble(b);
  if (x != x || y != y) return std::nullopt;  // NaN orders with nothing
  return sign(x, y);
}

// Builds both limits, which are inclusive: a comparison result of 0 passes either way. Blank
// values pass before the comparison, so Min(1) accepts 0 but refuses -1.
Rule Threshold(Subject threshold, bool minimum) {
  return [threshold = std::move(threshold), minimum](const Subject& v) -> Status {
    if (IsBlank(v)) return Ok();
    const std::optional<int> c = Compare(v, threshold);
    if (!c) {
      return Fail(Errorf("cannot compare {} with {}", v.type_name, threshold.type_name));
    }
    if (minimum && *c < 0) return Fail(Errorf("must be no less than {}", Describe(threshold)));
    if (!minimum && *c > 0) return Fail(Errorf("must be no greater than {}", Describe(threshold)));
    return Ok();
  };
}

// The runes flag matters for texts only; lists and maps use the element count stored in the
// Subject. An empty value passes even with min at 1, because blankness is tested first.
Rule LengthRule(std::size_t min, std::size_t max, bool runes) {
  return [min, max, runes](const Subject& v) -> Status {
    using K = Subject::Kind;
    if (IsBlank(v)) return Ok();
    std::size_t n = 0;
    if (v.kind == K::kText) {
      n = runes ? RuneCount(v.text) : v.text.size();
    } else if (v.kind == K::kList || v.kind == K::kMap) {
      n = v.length;
    } else {
      return Fail(Errorf("cannot get the length of {}", v.type_name));
    }
    if (n < min || n > max) return Fail(Errorf("the length must be between {} and {}", min, max));
    return Ok();
  };
}

bool IsAtext(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  // The dot is allowed here, and its position is checked by IsEmailAddress(). Bytes above 127
  // match neither test, so non-ASCII letters are refused.
  return std::string_view(".!#$%&'*+/=?^_`{|}~-").find(c) != std::string_view::npos;
}

bool IsAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Letters, digits and hyphens, 1 to 63 characters, no hyphen at either end.
bool IsDomainLabel(std::string_view label) {
  if (label.empty() || label.size() > 63) return false;
  if (!IsAlnum(label.front()) || !IsAlnum(label.back())) return false;
  for (char c : label) {
    if (!IsAlnum(c) && c != '-') return false;
  }
  return true;
}

bool IsEmailAddress(std::string_view s) {
  if (s.size() > 254) return false;
  // Splitting at the last at sign leaves any earlier one in the local part, where IsAtext()
  // refuses it: "a@@b.c" gives the local part "a@".
  const std::size_t at = s.rfind('@');
  if (at == std::string_view::npos) return false;
  const std::string_view local = s.substr(0, at);
  std::string_view domain = s.substr(at + 1);
  if (local.empty() || local.size() > 64) return false;
  if (local.front() == '.' || local.back() == '.' || local.find("..") != std::string_view::npos) {
    return false;
  }
  for (char c : local) {
    if (!IsAtext(c)) return false;
  }
  while (true) {
    const std::size_t dot = domain.find('.');
    // Without a dot, the position is npos and substr() takes the whole remainder, so the last
    // label is checked before the loop returns. For "a@b." the remainder after the dot is empty
    // and fails as a label; "a@b" passes with its single label.
    if (!IsDomainLabel(domain.substr(0, dot))) return false;
    if (dot == std::string_view::npos) return true;
    domain.remove_prefix(dot + 1);
  }
}

}  // namespace

bool IsBlank(const Subject& v) {
  using K = Subject::Kind;
  if (v.absent) return true;
  // The database form takes precedence over the kind, so a type can decide its blankness through
  // Value().
  if (v.database) return IsBlankDynamic(*v.database);
  switch (v.kind) {
    case K::kNil:
      return true;
    case K::kText:
      return v.text.empty();
    case K::kInt:
      return v.int_value == 0;
    case K::kUint:
      return v.uint_value == 0;
    case K::kFloat:
      return v.float_value == 0;
    case K::kBool:
      return !v.bool_value;
    case K::kTime:
      return v.time.IsZero();
    case K::kList:
    case K::kMap:
      return v.length == 0;
    case K::kOther:
      return false;
  }
  return false;
}

void Errors::Add(std::string key, Error error) {
  // A second failure under the same key replaces the first. Each Entry holds either an error or a
  // nested collection, and Text() relies on that when it dereferences the error.
  entries_.insert_or_assign(std::move(key), Entry{std::move(error), nullptr});
}

void Errors::Add(std::string key, Errors nested) {
  entries_.insert_or_assign(std::move(key),
                            Entry{std::nullopt, std::make_shared<const Errors>(std::move(nested))});
}

std::string Errors::Text() const {
  if (entries_.empty()) return "";
  std::string out;
  for (const auto& [key, entry] : entries_) {
    if (!out.empty()) out += "; ";
    out += key;
    if (entry.nested) {
      // Recursion renders the nested collection with its own final period, giving "key: (1:
      // message.)".
      out += ": (" + entry.nested->Text() + ")";
    } else {
      out += ": " + entry.error->Text();
    }
  }
  out += ".";
  return out;
}

std::string Violation::Text() const { return errors_ ? errors_->Text() : error_->Text(); }

// Turning a collection into an Error keeps only its text; code that needs the keys must ask
// collection() first.
Error Violation::ToError() const { return errors_ ? errors_->ToError() : *error_; }

// An empty rule list passes any value.
RuleStatus Check(const Subject& v, std::span<const Rule> rules) {
  for (const Rule& rule : rules) {
    RuleStatus s = rule(v);
    if (!s) return s;
  }
  return {};
}

Errors CollectFields(std::vector<FieldRules> fields) {
  Errors errors;
  for (FieldRules& f : fields) {
    RuleStatus s = Check(f.value, f.rules);
    if (s) continue;
    if (const Errors* nested = s.error().collection()) {
      // The key can be moved because the fields were taken by value, but the collection is const
      // and shared by the Violation, so it is copied.
      errors.Add(std::move(f.key), *nested);
    } else {
      errors.Add(std::move(f.key), s.error().ToError());
    }
  }
  return errors;
}

Status ValidateFields(std::vector<FieldRules> fields) {
  Errors errors = CollectFields(std::move(fields));
  if (errors.empty()) return Ok();
  return Fail(errors.ToError());
}

Status Required(const Subject& v) {
  if (IsBlank(v)) return Fail("cannot be blank");
  return Ok();
}

Status NilOrNotEmpty(const Subject& v) {
  if (v.absent) return Ok();
  return Required(v);
}

Rule Length(std::size_t min, std::size_t max) { return LengthRule(min, max, false); }

Rule RuneLength(std::size_t min, std::size_t max) { return LengthRule(min, max, true); }

Status Email(const Subject& v) {
  // Blankness is tested before the kind, so the number 0 passes here while 7 gets the message
  // about its type.
  if (IsBlank(v)) return Ok();
  if (v.kind != Subject::Kind::kText) return Fail("must be either a string or byte slice");
  if (!IsEmailAddress(v.text)) return Fail("must be a valid email address");
  return Ok();
}

Rule MinOf(Subject threshold) { return Threshold(std::move(threshold), true); }

Rule MaxOf(Subject threshold) { return Threshold(std::move(threshold), false); }

}  // namespace calmora::util
