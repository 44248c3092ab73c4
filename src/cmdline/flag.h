// Flags and flag sets: declaration, POSIX-style parsing (long names with
// "--", one-letter shorthands with "-" that may be grouped) and the aligned
// flag listing of the help text.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "cmdline/value.h"

namespace calmora::cmdline {

// The help signal: returned by a parse that meets an undeclared --help or -h,
// or by any hook or run action that wants the command's help printed instead
// of running on. The command that receives it prints its help and succeeds.
const Error& ErrHelp();

struct Flag {
  std::string name;
  std::string shorthand;  // empty, or exactly one character
  std::string usage;
  // The value the flag is bound to, which the declaring caller owns; for a
  // text or boolean flag, the adapter below over the caller's variable.
  Value* value = nullptr;
  std::unique_ptr<Value> adapter;
  std::string def_value;  // value->String() when the flag was declared
  std::string
      no_opt_def_val;  // the value a bare "--name" stands for; empty: an argument is required
  bool hidden = false;
  bool changed = false;  // set by a successful parse of the flag

  bool IsBool() const { return value->IsBoolFlag(); }

  // Whether help leaves out the "(default ...)" note.
  bool DefaultIsZero() const;
};

class FlagSet {
 public:
  FlagSet() = default;
  FlagSet(const FlagSet&) = delete;
  FlagSet& operator=(const FlagSet&) = delete;
  FlagSet(FlagSet&&) = default;
  FlagSet& operator=(FlagSet&&) = default;

  // The one way to declare a flag: bound to `target`, which the caller owns
  // (a member of the command's options, say) and which must outlive every
  // set the flag is added to. A parse sets the target; what it holds now is
  // the default that help shows. A name declared twice, an empty name or a
  // shorthand that is not a single character other than '-' and '=' is a
  // programming error and aborts.
  Flag& Var(Value& target, std::string_view name, std::string_view shorthand,
            std::string_view usage);

  // The same for a plain text or boolean variable, first set to `def`.
  Flag& String(std::string& target, std::string_view name, std::string_view shorthand,
               std::string_view def, std::string_view usage);
  Flag& Bool(bool& target, std::string_view name, std::string_view shorthand, bool def,
             std::string_view usage);

  // Whether the flag `name` of this set was given on the command line, also
  // when the value given equals the default. Asking for a name the set does
  // not hold is a programming error and aborts.
  bool Changed(std::string_view name) const;

  // Takes in a flag declared in another set (an inherited one) unless a flag
  // of that name is already present. A clashing shorthand aborts.
  void AddFlag(const std::shared_ptr<Flag>& flag);

  Flag* Lookup(std::string_view name) const;
  Flag* LookupShorthand(unsigned char c) const;
  bool Contains(const Flag* flag) const;

  // Flags by ascending name.
  const std::map<std::string, std::shared_ptr<Flag>, std::less<>>& flags() const { return formal_; }
  bool HasAvailableFlags() const;  // any flag that is not hidden

  // Parses the arguments: flags are set, everything else is kept in Args().
  // Flags and positional arguments may be mixed; "--" ends the flags.
  Status Parse(std::span<const std::string> args);
  const std::vector<std::string>& Args() const { return args_; }

  // One line per visible flag in ascending order of name, usage texts
  // aligned in one column, each line ending with a newline.
  std::string FlagUsages() const;

 private:
  Flag& Declare(Value& value, std::unique_ptr<Value> adapter, std::string_view name,
                std::string_view shorthand, std::string_view usage);
  Status ParseLong(std::string_view s, std::span<const std::string> args, std::size_t& next);
  Status ParseShortGroup(std::string_view s, std::span<const std::string> args, std::size_t& next);
  Status SetFlag(Flag& flag, std::string_view value);

  std::map<std::string, std::shared_ptr<Flag>, std::less<>> formal_;
  std::array<Flag*, 256> shorthands_{};
  std::vector<std::string> args_;
};

}  // namespace calmora::cmdline
