// Typed flag values: the contract every flag's value fulfils (Set, String,
// Type), and the two built-in kinds, text and boolean.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace calmora::cmdline {

class Value {
 public:
  virtual ~Value() = default;

  // Parses s into the value. The error text is quoted after
  // "invalid argument ... flag: " in the parser's message.
  virtual Status Set(std::string_view s) = 0;

  // The current value as text; at declaration time this is the default that
  // help shows.
  virtual std::string String() const = 0;

  // The type word shown in help ("string", "bool", or a value's own name).
  virtual std::string Type() const = 0;

  // Boolean values need no argument: a bare "--name" sets them to "true".
  virtual bool IsBoolFlag() const { return false; }
};

// Text flag stored in a caller's string.
class StringValue : public Value {
 public:
  explicit StringValue(std::string& target) : target_(&target) {}
  StringValue(const StringValue&) = delete;
  StringValue& operator=(const StringValue&) = delete;

  Status Set(std::string_view s) override;
  std::string String() const override { return *target_; }
  std::string Type() const override { return "string"; }

 private:
  std::string* target_;
};

// Boolean flag stored in a caller's bool.
class BoolValue : public Value {
 public:
  explicit BoolValue(bool& target) : target_(&target) {}
  BoolValue(const BoolValue&) = delete;
  BoolValue& operator=(const BoolValue&) = delete;

  Status Set(std::string_view s) override;
  std::string String() const override { return *target_ ? "true" : "false"; }
  std::string Type() const override { return "bool"; }
  bool IsBoolFlag() const override { return true; }

 private:
  bool* target_;
};

// Accepts 1, t, T, TRUE, true, True, 0, f, F, FALSE, false and False.
// Anything else reads `strconv.ParseBool: parsing "<s>": invalid syntax`, the
// wording users of this flag style know.
Result<bool> ParseBool(std::string_view s);

}  // namespace calmora::cmdline
