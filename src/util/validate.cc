#include "util/validate.h"

#include <arpa/inet.h>
#include <fmt/core.h>

#include <string>

#include "util/extendedcron.h"

namespace calmora::util {

namespace {

// inet_pton wants a terminated string; addresses are short, so anything
// longer is no address at all.
bool Parses(int family, std::string_view text) {
  constexpr std::size_t kMaxAddress = 64;
  if (text.size() > kMaxAddress || text.find('\0') != std::string_view::npos) return false;
  const std::string copy(text);
  unsigned char buf[16];
  return inet_pton(family, copy.c_str(), buf) == 1;
}

// The text of a value that the text rules judge: a text, or a present
// reference to one; anything else counts as the empty text.
std::string_view TextOf(const Subject& v) {
  if (v.kind == Subject::Kind::kText && !v.absent) return v.text;
  return {};
}

}  // namespace

Status CheckCIDR(std::string_view text) {
  auto invalid = [&] { return Fail(Errorf("invalid CIDR address: {}", text)); };
  const std::size_t slash = text.find('/');
  if (slash == std::string_view::npos) return invalid();
  const std::string_view address = text.substr(0, slash);
  const std::string_view prefix = text.substr(slash + 1);
  if (prefix.empty() || prefix.size() > 3) return invalid();
  int bits = 0;
  for (char c : prefix) {
    if (c < '0' || c > '9') return invalid();
    bits = bits * 10 + (c - '0');
  }
  // An IPv6 address always has a colon; an IPv4 address never does.
  const bool v6 = address.find(':') != std::string_view::npos;
  if (!Parses(v6 ? AF_INET6 : AF_INET, address)) return invalid();
  if (bits > (v6 ? 128 : 32)) return invalid();
  return Ok();
}

bool IsIPAddress(std::string_view text) {
  return Parses(text.find(':') != std::string_view::npos ? AF_INET6 : AF_INET, text);
}

Status IsSet(const Subject& v) {
  if (!v.is_set) return Fail(Errorf("value ({}) is not settable", v.type_name));
  if (!*v.is_set) return Fail(Errorf("value ({}) is not set", v.type_name));
  return Ok();
}

Status IsValidCIDR(const Subject& v) { return CheckCIDR(TextOf(v)); }

Status IsValidIP(const Subject& v) {
  const std::string_view text = TextOf(v);
  if (!IsIPAddress(text)) return Fail(Errorf("{} is not a valid ip address", text));
  return Ok();
}

Status IsValidExtendedCron(const Subject& v) {
  const std::string_view text = TextOf(v);
  if (!CronNext(text, Timestamp::Now())) {
    return Fail(Errorf("{} is not a valid extended cron schedule", text));
  }
  return Ok();
}

Rule MapValidationRules(std::vector<Rule> rules) {
  return [rules = std::move(rules)](const Subject& v) -> RuleStatus {
    if (v.absent || v.kind != Subject::Kind::kList) return {};
    Errors errors;
    for (std::size_t i = 0; i < v.elements.size(); ++i) {
      const Subject& element = v.elements[i];
      if (element.absent) continue;
      RuleStatus s = Check(element, rules);
      if (s) continue;
      if (const Errors* nested = s.error().collection()) {
        errors.Add(std::to_string(i), *nested);
      } else {
        errors.Add(std::to_string(i), s.error().ToError());
      }
    }
    if (errors.empty()) return {};
    return std::unexpected(Violation(std::move(errors)));
  };
}

}  // namespace calmora::util
