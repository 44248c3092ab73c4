/*
 * Turns declared flags and a list of argument strings into writes on the variables the flags are
 * bound to. Declare builds a Flag and AddFlag indexes it by name, in a map that shares its
 * ownership, and by shorthand byte, in a table of plain pointers to the same objects. Parse walks
 * the arguments and passes its cursor to ParseLong or ParseShortGroup, so a value taken from the
 * following argument is not read again; both store through SetFlag. Mistakes in declarations abort
 * the process, while bad command lines come back as a Status.
 */
#include "cmdline/flag.h"

#include <fmt/core.h>

#include <cstdio>
#include <cstdlib>

#include "base/quote.h"

namespace calmora::cmdline {

namespace {

[[noreturn]] void Abort(const std::string& message) {
  std::fprintf(stderr, "cmdline: %s\n", message.c_str());
  std::abort();
}

}  // namespace

const Error& ErrHelp() {
  static const Error e = Error::Sentinel("help requested");
  return e;
}

bool Flag::DefaultIsZero() const {
  if (IsBool()) return def_value == "false";
  // The only zero of a text flag is the empty text: a default of "0" or "false" is still shown,
  // which the general test below would suppress.
  if (dynamic_cast<const StringValue*>(value) != nullptr) return def_value.empty();
  const std::string now = value->String();
  return now.empty() || now == "0" || now == "false" || now == "<nil>";
}

Flag& FlagSet::Var(Value& target, std::string_view name, std::string_view shorthand,
                   std::string_view usage) {
  return Declare(target, nullptr, name, shorthand, usage);
}

Flag& FlagSet::Declare(Value& value, std::unique_ptr<Value> adapter, std::string_view name,
                       std::string_view shorthand, std::string_view usage) {
  if (name.empty()) Abort("flag declared without a name");
  // AddFlag silently skips a name it already holds, so without this check the new Flag would die
  // on return and the caller would get a dangling reference.
  if (formal_.contains(name)) Abort(fmt::format("flag redefined: {}", name));
  if (shorthand.size() > 1 || shorthand == "-" || shorthand == "=") {
    Abort(fmt::format("{} shorthand {} is not a single usable character", name, Quote(shorthand)));
  }
  auto flag = std::make_shared<Flag>();
  flag->name = std::string(name);
  flag->shorthand = std::string(shorthand);
  flag->usage = std::string(usage);
  flag->def_value = value.String();
  // A boolean therefore never takes the following argument: "--verbose false" sets it to true and
  // leaves "false" positional.
  if (value.IsBoolFlag()) flag->no_opt_def_val = "true";
  flag->value = &value;
  flag->adapter = std::move(adapter);
  AddFlag(flag);
  return *flag;
}

Flag& FlagSet::String(std::string& target, std::string_view name, std::string_view shorthand,
                      std::string_view def, std::string_view usage) {
  // The default must be in the target before Declare runs, because Declare records value.String()
  // as def_value.
  target.assign(def);
  auto value = std::make_unique<StringValue>(target);
  // The reference is taken before the move; the order in which arguments are evaluated is
  // unspecified, so *value in the same call could read an emptied pointer.
  Value& bound = *value;
  return Declare(bound, std::move(value), name, shorthand, usage);
}

Flag& FlagSet::Bool(bool& target, std::string_view name, std::string_view shorthand, bool def,
                    std::string_view usage) {
  target = def;
  auto value = std::make_unique<BoolValue>(target);
  Value& bound = *value;
  return Declare(bound, std::move(value), name, shorthand, usage);
}

void FlagSet::AddFlag(const std::shared_ptr<Flag>& flag) {
  // Returning before the shorthand is touched means a skipped flag does not claim its letter
  // either.
  if (formal_.contains(flag->name)) return;
  if (!flag->shorthand.empty()) {
    // Without the cast, a byte above 127 could become a negative index where char is signed.
    const auto c = static_cast<unsigned char>(flag->shorthand[0]);
    if (shorthands_[c] != nullptr) {
      Abort(
          fmt::format("unable to redefine {} shorthand in flag set: it's already used for "
                      "{} flag",
                      QuoteRune(c), shorthands_[c]->name));
    }
    shorthands_[c] = flag.get();
  }
  formal_.emplace(flag->name, flag);
}

Flag* FlagSet::Lookup(std::string_view name) const {
  auto it = formal_.find(name);
  return it == formal_.end() ? nullptr : it->second.get();
}

bool FlagSet::Changed(std::string_view name) const {
  const Flag* flag = Lookup(name);
  if (flag == nullptr) Abort(fmt::format("no flag {} to ask about", name));
  return flag->changed;
}

Flag* FlagSet::LookupShorthand(unsigned char c) const { return shorthands_[c]; }

// Compares identity, not names: a different flag of the same name gives false. The pointer must
// not be null.
bool FlagSet::Contains(const Flag* flag) const {
  const Flag* found = Lookup(flag->name);
  return found == flag;
}

bool FlagSet::HasAvailableFlags() const {
  for (const auto& [name, flag] : formal_) {
    if (!flag->hidden) return true;
  }
  return false;
}

Status FlagSet::SetFlag(Flag& flag, std::string_view value) {
  Status st = flag.value->Set(value);
  if (!st) {
    const std::string flag_name = flag.shorthand.empty()
                                      ? "--" + flag.name
                                      : fmt::format("-{}, --{}", flag.shorthand, flag.name);
    return std::unexpected(
        Wrapf(st.error(), "invalid argument {} for {} flag", Quote(value), Quote(flag_name)));
  }
  // Reached only when Set succeeded, so a refused value does not mark the flag as given.
  flag.changed = true;
  return Ok();
}

// Positional arguments start afresh on each call, but flag values and their changed marks carry
// over from an earlier parse. On an error, whatever was set or collected before it stays.
Status FlagSet::Parse(std::span<const std::string> args) {
  args_.clear();
  std::size_t i = 0;
  while (i < args.size()) {
    const std::string& s = args[i++];
    // The size test sends "" and a lone "-" to the positional arguments and makes s[0] and s[1]
    // valid to read.
    if (s.size() < 2 || s[0] != '-') {
      args_.push_back(s);
      continue;
    }
    if (s[1] == '-') {
      if (s.size() == 2) {  // "--" ends the flags; the rest is positional
        args_.insert(args_.end(), args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
        break;
      }
      if (Status st = ParseLong(s, args, i); !st) return st;
    } else {
      if (Status st = ParseShortGroup(s, args, i); !st) return st;
    }
  }
  return Ok();
}

Status FlagSet::ParseLong(std::string_view s, std::span<const std::string> args,
                          std::size_t& next) {
  std::string_view name = s.substr(2);
  if (name.empty() || name[0] == '-' || name[0] == '=') {
    return Fail(fmt::format("bad flag syntax: {}", s));
  }
  // Only the first '=' splits, so "--name=a=b" gives "a=b". The separate has_value tells
  // "--output=", an explicit empty value, from "--output", which still needs one.
  const std::size_t eq = name.find('=');
  const bool has_value = eq != std::string_view::npos;
  std::string_view inline_value;
  if (has_value) {
    inline_value = name.substr(eq + 1);
    name = name.substr(0, eq);
  }
  Flag* flag = Lookup(name);
  if (flag == nullptr) {
    // Checked after the lookup, so a declared "help" flag takes precedence over the signal.
    if (name == "help") return std::unexpected(ErrHelp());
    return Fail(fmt::format("unknown flag: --{}", name));
  }
  if (has_value) return SetFlag(*flag, inline_value);
  // This comes before the next argument is considered, so a flag with a bare value takes another
  // one only through '='. Otherwise the next argument is used as it is, even if it begins with
  // '-'.
  if (!flag->no_opt_def_val.empty()) return SetFlag(*flag, flag->no_opt_def_val);
  if (next < args.size()) return SetFlag(*flag, args[next++]);
  return Fail(fmt::format("flag needs an argument: {}", s));
}

Status FlagSet::ParseShortGroup(std::string_view s, std::span<const std::string> args,
                                std::size_t& next) {
  // Messages quote the whole group as typed, so "-vx" reports "in -vx".
  const std::string_view group = s.substr(1);
  std::string_view rest = group;
  // Each round handles one letter. For "-vao" followed by "x", v and a take their bare value and
  // drop one letter each, then o has nothing left in the group and takes "x".
  while (!rest.empty()) {
    const auto c = static_cast<unsigned char>(rest[0]);
    Flag* flag = LookupShorthand(c);
    if (flag == nullptr) {
      if (c == 'h') return std::unexpected(ErrHelp());
      return Fail(fmt::format("unknown shorthand flag: {} in -{}", QuoteRune(c), group));
    }
    std::string_view value;
    if (rest.size() > 2 && rest[1] == '=') {  // -f=value
      value = rest.substr(2);
      rest = {};
    } else if (!flag->no_opt_def_val.empty()) {  // -f, possibly followed by more letters
      value = flag->no_opt_def_val;
      rest.remove_prefix(1);
    } else if (rest.size() > 1) {  // -fvalue
      value = rest.substr(1);
      rest = {};
    } else if (next < args.size()) {  // -f value
      value = args[next++];
      rest = {};
    } else {
      return Fail(fmt::format("flag needs an argument: {} in -{}", QuoteRune(c), group));
    }
    if (Status st = SetFlag(*flag, value); !st) return st;
  }
  return Ok();
}

// Works in two passes, because the column of the usage texts depends on the widest prefix of all
// visible flags.
std::string FlagSet::FlagUsages() const {
  struct Line {
    std::string prefix;
    const Flag* flag;
  };
  std::vector<Line> lines;
  std::size_t widest = 0;
  for (const auto& [name, flag] : formal_) {
    if (flag->hidden) continue;
    std::string prefix = flag->shorthand.empty()
                             ? fmt::format("      --{}", flag->name)
                             : fmt::format("  -{}, --{}", flag->shorthand, flag->name);
    if (!flag->IsBool()) prefix += " " + flag->value->Type();
    if (!flag->no_opt_def_val.empty()) {
      if (flag->value->Type() == "string") {
        prefix += fmt::format("[=\"{}\"]", flag->no_opt_def_val);
      } else if (!(flag->IsBool() && flag->no_opt_def_val == "true")) {
        prefix += fmt::format("[={}]", flag->no_opt_def_val);
      }
    }
    widest = std::max(widest, prefix.size());
    lines.push_back({std::move(prefix), flag.get()});
  }
  std::string out;
  for (const Line& line : lines) {
    out += line.prefix;
    // widest is at least each prefix's size, so the subtraction cannot wrap. With a widest prefix
    // of 21, one of 15 gets 21 - 15 + 3 = 9 spaces.
    out.append(widest - line.prefix.size() + 3, ' ');
    out += line.flag->usage;
    if (!line.flag->DefaultIsZero()) {
      if (line.flag->value->Type() == "string") {
        out += fmt::format(" (default {})", Quote(line.flag->def_value));
      } else {
        out += fmt::format(" (default {})", line.flag->def_value);
      }
    }
    out.push_back('\n');
  }
  return out;
}

}  // namespace calmora::cmdline
