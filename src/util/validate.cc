/*
 * Adapts the network and cron parsers to the rule framework. A text rule takes the text out of a
 * Subject, tries to parse it and turns a refusal into a message quoting that text; nothing parsed
 * is kept. The list rule runs other rules on each present element and keys their failures by
 * index.
 */
#include "util/validate.h"

#include <fmt/core.h>

#include <string>

#include "base/net.h"
#include "util/extendedcron.h"

namespace calmora::util {

namespace {

// The text of a value that the text rules judge: a text, or a present
// reference to one; anything else counts as the empty text.
std::string_view TextOf(const Subject& v) {
  if (v.kind == Subject::Kind::kText && !v.absent) return v.text;
  return {};
}

}  // namespace

Status CheckCIDR(std::string_view text) {
  if (!net::ParseCIDR(text)) return Fail(Errorf("invalid CIDR address: {}", text));
  return Ok();
}

Status IsSet(const Subject& v) {
  if (!v.is_set) return Fail(Errorf("value ({}) is not settable", v.type_name));
  if (!*v.is_set) return Fail(Errorf("value ({}) is not set", v.type_name));
  return Ok();
}

Status IsValidCIDR(const Subject& v) { return CheckCIDR(TextOf(v)); }

Status IsValidIP(const Subject& v) {
  const std::string_view text = TextOf(v);
  if (!net::IsIPAddress(text)) return Fail(Errorf("{} is not a valid ip address", text));
  return Ok();
}

Status IsValidExtendedCron(const Subject& v) {
  const std::string_view text = TextOf(v);
  // Only acceptance counts and the result is dropped, so a schedule that never fires still passes.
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
      // A skipped element still uses up its index, so later failures keep their true position.
      if (element.absent) continue;
      RuleStatus s = Check(element, rules);
      if (s) continue;
      // A failure that is itself a collection is stored as one, so a list of lists keeps both
      // indexes, as in "0: (1: cannot be blank.).".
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
