// A small rule-based validation framework for service inputs.
//
// A rule judges one value and returns nothing or a failure. Values reach the
// rules as a Subject: a neutral description of a C++ value (its kind, its
// type name for messages, whether it was reached through a reference and
// whether that reference was absent), built by SubjectOf(). Record
// validation applies rule lists to named fields and collects the failures in
// an Errors collection whose text lists the failing keys in ascending order.
//
// Blank (what Required refuses and what the other general rules let pass):
// an absent reference, an empty text, list or map, the number 0, false and
// the zero point in time. A value with a database form (a Value() member
// returning a Dynamic, such as identifiers and enumerations) is judged by
// that form, so an identifier is never blank.
#pragma once

#include <chrono>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ranges>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/timestamp.h"
#include "util/dynamic.h"

namespace calmora::util {

// What a rule sees of a value.
struct Subject {
  enum class Kind { kNil, kText, kInt, kUint, kFloat, kBool, kTime, kList, kMap, kOther };

  // The kind of the value, or for an absent reference the kind it refers to.
  Kind kind = Kind::kNil;
  // The value's type as messages name it ("string", "*int64", "util::ObjectID").
  std::string type_name;
  // Reached through a reference (optional or pointer).
  bool reference = false;
  // A reference with nothing behind it.
  bool absent = false;

  std::string text;               // kText
  std::int64_t int_value = 0;     // kInt
  std::uint64_t uint_value = 0;   // kUint
  double float_value = 0;         // kFloat
  bool bool_value = false;        // kBool
  Timestamp time;                 // kTime; blank when IsZero()
  std::size_t length = 0;         // kList, kMap: number of elements
  std::vector<Subject> elements;  // kList

  // Set when the value can tell whether it holds something (IsSet()).
  std::optional<bool> is_set;
  // Set when the value has a database form; blankness is judged by it.
  std::optional<Dynamic> database;
};

// True for the blank values described at the top of this file.
bool IsBlank(const Subject& v);

// A keyed collection of failures. Its text lists the entries in ascending
// byte order of key, each as "key: message", a nested collection as
// "key: (text)", separated by "; " and ended by ".".
class Errors {
 public:
  void Add(std::string key, Error error);
  void Add(std::string key, Errors nested);

  bool empty() const { return entries_.empty(); }
  std::size_t size() const { return entries_.size(); }
  std::string Text() const;
  Error ToError() const { return Error(Text()); }

 private:
  struct Entry {
    std::optional<Error> error;
    std::shared_ptr<const Errors> nested;
  };
  std::map<std::string, Entry, std::less<>> entries_;
};

// The failure of one rule: a message, or a collection (rules that judge the
// elements of a list).
class Violation {
 public:
  Violation(Error error) : error_(std::move(error)) {}
  Violation(Errors errors) : errors_(std::make_shared<const Errors>(std::move(errors))) {}

  const Errors* collection() const { return errors_.get(); }
  std::string Text() const;
  Error ToError() const;

 private:
  std::optional<Error> error_;
  std::shared_ptr<const Errors> errors_;
};

using RuleStatus = std::expected<void, Violation>;

// One rule. Any callable taking a Subject and returning Status or RuleStatus
// is a rule.
class Rule {
 public:
  template <typename F>
    requires(!std::is_same_v<F, Rule> &&
             (std::is_invocable_r_v<Status, const F&, const Subject&> ||
              std::is_invocable_r_v<RuleStatus, const F&, const Subject&>))
  Rule(F f) {  // NOLINT: any rule-shaped callable converts
    if constexpr (std::is_same_v<std::invoke_result_t<const F&, const Subject&>, RuleStatus>) {
      fn_ = std::move(f);
    } else {
      fn_ = [f = std::move(f)](const Subject& v) -> RuleStatus {
        Status s = f(v);
        if (!s) return std::unexpected(Violation(std::move(s).error()));
        return {};
      };
    }
  }

  RuleStatus operator()(const Subject& v) const { return fn_(v); }

 private:
  std::function<RuleStatus(const Subject&)> fn_;
};

// Runs the rules in order and returns the first failure.
RuleStatus Check(const Subject& v, std::span<const Rule> rules);
inline RuleStatus Check(const Subject& v, std::initializer_list<Rule> rules) {
  return Check(v, std::span<const Rule>(rules.begin(), rules.size()));
}

// One field of a record validation: the key it is reported under, its value
// and its rules.
struct FieldRules {
  std::string key;
  Subject value;
  std::vector<Rule> rules;
};

// Applies each field's rules in order (a field's first failure is its
// error) and collects the failures.
Errors CollectFields(std::vector<FieldRules> fields);
// The same as an error value: success when no field failed.
Status ValidateFields(std::vector<FieldRules> fields);

// General rules. All but Required and NilOrNotEmpty let blank values pass.

// "cannot be blank" for a blank value.
Status Required(const Subject& v);
// Passes an absent reference; otherwise as Required.
Status NilOrNotEmpty(const Subject& v);
// Length of a text in bytes, or the number of elements of a list or map.
Rule Length(std::size_t min, std::size_t max);
// Length of a text in characters (each invalid byte counts as one).
Rule RuneLength(std::size_t min, std::size_t max);
// A syntactically valid e-mail address.
Status Email(const Subject& v);

// Minimum and maximum of numbers (compared by value across integer and
// floating-point kinds) and of points in time. `threshold` is any value
// SubjectOf accepts.
Rule MinOf(Subject threshold);
Rule MaxOf(Subject threshold);

// ---------------------------------------------------------------------------
// Building subjects.

namespace validation_internal {

std::string Demangle(const std::type_info& t);

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <typename T>
struct IsSmartPointer : std::false_type {};
template <typename T, typename D>
struct IsSmartPointer<std::unique_ptr<T, D>> : std::true_type {};
template <typename T>
struct IsSmartPointer<std::shared_ptr<T>> : std::true_type {};

template <typename T>
concept CharPointer = std::is_same_v<T, const char*> || std::is_same_v<T, char*>;

template <typename T>
concept TextLike = std::is_convertible_v<const T&, std::string_view>;

// A C string is a text (a null one an absent text), not a reference to a char.
template <typename T>
concept Reference =
    IsOptional<T>::value || IsSmartPointer<T>::value || (std::is_pointer_v<T> && !CharPointer<T>);

template <typename T>
concept MapLike = std::ranges::range<T> && requires {
  typename T::key_type;
  typename T::mapped_type;
};

template <typename T>
struct IsSystemTime : std::false_type {};
template <typename D>
struct IsSystemTime<std::chrono::time_point<std::chrono::system_clock, D>> : std::true_type {};

template <typename T>
concept TimeLike = IsSystemTime<T>::value || std::is_same_v<T, Timestamp>;

template <typename T>
concept HasDatabaseForm = requires(const T& t) {
  { t.Value() } -> std::same_as<Dynamic>;
};

template <typename T>
concept HasIsSet = requires(const T& t) {
  { t.IsSet() } -> std::convertible_to<bool>;
};

// A type may describe itself with a function found by argument-dependent
// lookup: Subject ValidationSubject(const T&).
template <typename T>
concept HasOwnSubject = requires(const T& t) {
  { ValidationSubject(t) } -> std::same_as<Subject>;
};

template <typename T>
std::string TypeName() {
  if constexpr (std::is_same_v<T, bool>) {
    return "bool";
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    return "int" + std::to_string(sizeof(T) * 8);
  } else if constexpr (std::is_integral_v<T>) {
    return "uint" + std::to_string(sizeof(T) * 8);
  } else if constexpr (std::is_floating_point_v<T>) {
    return "float" + std::to_string(sizeof(T) * 8);
  } else if constexpr (TextLike<T>) {
    return "string";
  } else if constexpr (TimeLike<T>) {
    return "time";
  } else if constexpr (IsOptional<T>::value) {
    return "*" + TypeName<std::remove_cvref_t<typename T::value_type>>();
  } else if constexpr (IsSmartPointer<T>::value) {
    return "*" + TypeName<std::remove_cvref_t<typename T::element_type>>();
  } else if constexpr (std::is_pointer_v<T>) {
    return "*" + TypeName<std::remove_cvref_t<std::remove_pointer_t<T>>>();
  } else if constexpr (MapLike<T>) {
    return "map[" + TypeName<typename T::key_type>() + "]" + TypeName<typename T::mapped_type>();
  } else if constexpr (std::ranges::range<T>) {
    return "[]" + TypeName<std::remove_cvref_t<std::ranges::range_value_t<T>>>();
  } else {
    return Demangle(typeid(T));
  }
}

template <typename T>
Subject::Kind KindOf() {
  using K = Subject::Kind;
  if constexpr (std::is_same_v<T, bool>) {
    return K::kBool;
  } else if constexpr (std::is_enum_v<T> || (std::is_integral_v<T> && std::is_signed_v<T>)) {
    return K::kInt;
  } else if constexpr (std::is_integral_v<T>) {
    return K::kUint;
  } else if constexpr (std::is_floating_point_v<T>) {
    return K::kFloat;
  } else if constexpr (TextLike<T>) {
    return K::kText;
  } else if constexpr (TimeLike<T>) {
    return K::kTime;
  } else if constexpr (MapLike<T>) {
    return K::kMap;
  } else if constexpr (std::ranges::range<T>) {
    return K::kList;
  } else {
    return K::kOther;
  }
}

}  // namespace validation_internal

// Describes a value for the rules.
template <typename T>
Subject SubjectOf(const T& v) {
  namespace vi = validation_internal;
  if constexpr (std::is_same_v<T, Subject>) {
    return v;
  } else if constexpr (vi::HasOwnSubject<T>) {
    return ValidationSubject(v);
  } else if constexpr (vi::Reference<T>) {
    using Target = std::remove_cvref_t<decltype(*v)>;
    if (v) {
      Subject s = SubjectOf(*v);
      s.reference = true;
      s.type_name = vi::TypeName<T>();
      return s;
    }
    Subject s;
    s.kind = vi::KindOf<Target>();
    s.type_name = vi::TypeName<T>();
    s.reference = true;
    s.absent = true;
    if constexpr (vi::HasIsSet<Target>) s.is_set = false;
    return s;
  } else {
    Subject s;
    s.kind = vi::KindOf<T>();
    s.type_name = vi::TypeName<T>();
    if constexpr (std::is_same_v<T, bool>) {
      s.bool_value = v;
    } else if constexpr (std::is_enum_v<T>) {
      s.int_value = static_cast<std::int64_t>(v);
    } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
      s.int_value = v;
    } else if constexpr (std::is_integral_v<T>) {
      s.uint_value = v;
    } else if constexpr (std::is_floating_point_v<T>) {
      s.float_value = static_cast<double>(v);
    } else if constexpr (vi::CharPointer<T>) {
      if (v == nullptr) {
        s.reference = true;
        s.absent = true;
      } else {
        s.text = v;
      }
    } else if constexpr (vi::TextLike<T>) {
      s.text = std::string(std::string_view(v));
    } else if constexpr (std::is_same_v<T, Timestamp>) {
      s.time = v;
    } else if constexpr (vi::TimeLike<T>) {
      const auto since = v.time_since_epoch();
      const auto secs = std::chrono::floor<std::chrono::seconds>(since);
      const auto rest = std::chrono::duration_cast<std::chrono::nanoseconds>(since - secs);
      s.time = Timestamp::FromUnix(secs.count(), rest.count());
    } else if constexpr (vi::MapLike<T>) {
      s.length = std::ranges::distance(v);
    } else if constexpr (std::ranges::range<T>) {
      for (const auto& e : v) s.elements.push_back(SubjectOf(e));
      s.length = s.elements.size();
    }
    if constexpr (vi::HasIsSet<T>) s.is_set = static_cast<bool>(v.IsSet());
    if constexpr (vi::HasDatabaseForm<T>) s.database = v.Value();
    return s;
  }
}

template <typename T>
Rule Min(const T& threshold) {
  return MinOf(SubjectOf(threshold));
}
template <typename T>
Rule Max(const T& threshold) {
  return MaxOf(SubjectOf(threshold));
}

// Runs the rules on one value; the first failure as an error value.
template <typename T>
Status Validate(const T& value, std::initializer_list<Rule> rules) {
  RuleStatus s = Check(SubjectOf(value), rules);
  if (!s) return Fail(s.error().ToError());
  return Ok();
}

// Builds a field entry: Field("name", a.Name, {Required, RuneLength(1, 255)}).
template <typename T>
FieldRules Field(std::string key, const T& value, std::vector<Rule> rules) {
  return FieldRules{std::move(key), SubjectOf(value), std::move(rules)};
}

}  // namespace calmora::util
