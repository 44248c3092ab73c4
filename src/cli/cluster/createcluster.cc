/*
 * Turns the command line of `create-cluster` into one create request. CmdCreate makes a single
 * options object that the flag set fills while parsing; the pre-run step then checks which flags
 * were given and the form of name and password. Run comes after it: it checks expiry, region and
 * subscription against the data already held in `env`, builds the action and sends it. The first
 * failed check ends the command, so no create request goes out unless they have passed. The
 * password enters the action only as a hash.
 */
#include "cli/cluster/createcluster.h"

#include <calmora/build_info.h>
#include <fmt/core.h>
#include <locale.h>
#include <openssl/evp.h>
#include <wctype.h>

#include <algorithm>
#include <array>

#include "base/utf8.h"
#include "cli/cluster/clusterid.h"
#include "cli/cluster/commands.h"
#include "cli/pflag/util.h"
#include "cli/util/description.h"
#include "graph/general_format.h"

namespace calmora::cli::cluster {

namespace {

// Both limits are inclusive and count bytes, so a name of 40 bytes passes and one of 41 fails. The
// error texts take their numbers from these constants, but the tests spell them out.
constexpr std::size_t kMinNameLength = 5;
constexpr std::size_t kMaxNameLength = 40;
// The number 8 is also written by hand in the flag's help text and in the message of
// isValidPassword, so a change here has to be made there too.
constexpr std::size_t kMinPasswordLength = 8;

// Case mapping of single code points, as Unicode defines it, whatever the
// locale the process was started in.
locale_t utf8Locale() {
  // Made once, on first use, and shared from then on; it is never freed. newlocale returns a null
  // handle when the system has no such locale, so a caller has to test the result before using it.
  static const locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return loc;
}

// Whether some code point of `s` changes under `map`; bytes that are not
// UTF-8 stay as they are.
bool anyChangesUnder(std::string_view s, wint_t (*map)(wint_t, locale_t)) {
  const locale_t loc = utf8Locale();
  for (std::size_t i = 0; i < s.size();) {
    const DecodedRune r = DecodeRune(s.substr(i));
    // Moving on before the validity test matters: with the `continue` first, a byte such as 0xFF
    // would be decoded again forever.
    i += r.size;
    if (!r.valid) continue;
    const wint_t c = static_cast<wint_t>(r.rune);
    // The case functions must not be called with a null locale, hence the test ahead of the call.
    // Digits, punctuation and letters without case map to themselves and so never count as a
    // change.
    if (loc != static_cast<locale_t>(0) ? map(c, loc) != c : false) return true;
  }
  return false;
}

// ASCII letters only: é makes the result false, as a digit would. An empty string is ruled out by
// hand because all_of is true for an empty range.
bool isLetter(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  });
}

std::string LongHelp() {
  return util::Description()
      .Title("The `calmora create-cluster` command creates a Managed Service cluster.")
      .Paragraph(
          "The command outputs the `clusterID` of the cluster that is being created. It may take "
          "some time for the cluster to reach the active state. Run `calmora list-clusters "
          "--cluster-id <clusterID>` to view the cluster status.")
      .Example(
          "calmora create-cluster \\\n"
          "\t--cluster-name \"My First Cluster\" \\\n"
          "\t--cluster-password Wol9rWol9r \\\n"
          "\t--region-id ef8d7728-c25c-465c-bd4f-46aa728c01fc \\\n"
          "\t--ip-ranges \"\"")
      .Example(
          "calmora create-cluster \\\n"
          "\t--cluster-name \"My Second Cluster\" \\\n"
          "\t--cluster-password Wol9rWol9r2785 \\\n"
          "\t--region-id 8d3fb71f-4eb8-4ca7-ae85-547cd98887c8 \\\n"
          "\t--ip-ranges \"192.168.0.1/32\" \\\n"
          "\t--size 0.5")
      .Example(
          "calmora create-cluster \\\n"
          "\t--cluster-name \"My Third Cluster\"\\\n"
          "\t--cluster-password Wol9rWol9r2785tailed \\\n"
          "\t--region-id 8d3fb71f-4eb8-4ca7-ae85-547cd98887c8 \\\n"
          "\t--ip-ranges \"192.168.0.1/32\" \\\n"
          "\t--size 1.0 \\\n"
          "\t--expires-at 2022-01-02T15:04:05-0700")
      .String();
}

// Failures found locally go out through env.Fail, those of the create call through env.Error. The
// reply carries just the identifier, since the cluster may still be starting when the call
// returns.
Status Run(config::Env& env, const createClusterOptions& options) {
  Result<graph::server::publicapi::ClusterActionCreate> action = generateCreateAction(env, options);
  if (!action) return env.Fail(action.error());
  Result<graph::publicclient::Cluster> created = env.CreateCluster(env.BackgroundCtx, *action);
  if (!created) return env.Error(created.error());
  return env.Success(clusterIDOutput{created->ClusterID});
}

}  // namespace

// These two flags may be left out because they have a value before parsing starts;
// requiredFlagsAreSet therefore doesn't ask for them.
createClusterOptions::createClusterOptions() {
  pflag::WithDefault(Size, "0.25");
  pflag::WithDefault(Subscription, "CloudStandardV1");
}

// The flags write straight into the fields of `options`, so that object has to live as long as
// `flags` is used for parsing.
void addCreateClusterFlags(cmdline::FlagSet& flags, createClusterOptions& options) {
  flags.String(options.ClusterName, "cluster-name", "", "",
               "A user-friendly name to identify the cluster. Run \"calmora list-clusters\" to "
               "see names of clusters");
  flags.String(options.ClusterPassword, "cluster-password", "", "",
               "A password to connect to the cluster. It must contain at least 8 characters "
               "including uppercase, lowercase, and special characters");
  flags.Var(options.CellID, "region-id", "",
            "ID of the region where the cluster will be located. Run \"calmora list-regions\" to "
            "find available regions and their IDs");
  flags.Var(options.Size, "size", "",
            fmt::format("Size of the cluster in decimals (e.g., 0.25, 0.5, 1.0, 2.0). The default "
                        "value is 0.25. Note that S-00 represents 0.25 size, S-0 for 0.5, S-1 for "
                        "1.0, S-2 for 2.0, and so on. Visit {} for details on available cluster "
                        "sizes and pricing",
                        calmora::build::kPricingURL));
  flags.Var(options.FirewallRanges, "ip-ranges", "",
            "List of IP addresses that are allowed to connect to the cluster in CIDR notation "
            "(e.g., \"\" to allow all traffic, \"192.168.0.1/32\", "
            "\"8.8.8.8/24,192.168.0.1/32\" to allow multiple IP address ranges)");
  flags.Var(options.ExpiresAt, "expires-at", "",
            "Expiration time of the cluster. Format: ISO 8601 or duration relative to the "
            "current time (e.g., \"2006-01-02T15:04:05-0700\", \"2006-01-02\", \"+3h30m\"). The "
            "value must be a future time. The default value is \u201cNever Expire\u201d. "
            "Specifying a time zone is optional but recommended. If no time zone is specified, "
            "the local time zone of the computer on which the command is run will be used");
  // Var hands back the flag it has just declared, which lets the field be set on it here. The flag
  // can still be left out, as the constructor gives the plan a value.
  flags.Var(options.Subscription, "subscription", "", "Subscription of the cluster").hidden = true;
}

Status requiredFlagsAreSet(const createClusterOptions& options, const cmdline::FlagSet& flags) {
  if (options.ClusterName.empty()) return Fail(pflag::NewErrNotSet("cluster-name"));
  if (Status st = isValidClusterName(options.ClusterName); !st) return st;
  if (Status st = isValidPassword(options.ClusterPassword); !st) return st;

  // Presence is read from the flag set and not from the value, because a value alone can't tell a
  // flag that was left out from one given empty.
  if (!flags.Changed("region-id")) {
    return Fail(pflag::NewErrNotSet(
        "region-id", pflag::Suggestion("run `calmora list-regions` to list the available regions "
                                       "and get their IDs")));
  }
  // An empty --ip-ranges is an answer too: it opens the cluster to all.
  if (!flags.Changed("ip-ranges")) {
    return Fail(pflag::NewErrNotSet(
        "ip-ranges", pflag::SampleValue("192.168.0.1/32"),
        pflag::SampleValue("\"\" to allow all the traffic"),
        pflag::SampleValue("192.168.0.1/32,192.168.0.2/32 to allow multiple IP ranges")));
  }
  return Ok();
}

Status isValidClusterName(std::string_view name) {
  if (name.empty()) return Fail(pflag::NewErrNotSet("cluster-name"));
  // The limits apply to what is left after trimming: two spaces, `abcd` and two more spaces are 8
  // bytes, but only 4 count, so the name is too short.
  const std::string_view trimmed = TrimSpace(name);
  if (trimmed.empty()) {
    return Fail("the flag --cluster-name should contain non-whitespace characters");
  }
  if (trimmed.size() < kMinNameLength) {
    return Fail(
        Errorf("the flag --cluster-name must be at least {} characters long", kMinNameLength));
  }
  if (trimmed.size() > kMaxNameLength) {
    return Fail(
        Errorf("the flag --cluster-name must be shorter than {} characters", kMaxNameLength));
  }
  return Ok();
}

Status isValidPassword(std::string_view password) {
  if (password.empty()) return Fail(pflag::NewErrNotSet("cluster-password"));
  if (password.size() < kMinPasswordLength) {
    return Fail("the flag --cluster-password must be at least 8 characters");
  }
  // A character that changes when lowered must have been upper-case. `abcdefgh` stays the same
  // under towlower_l and fails here; `12345678!?` does too, as it has no letters at all.
  if (!anyChangesUnder(password, towlower_l)) {
    return Fail("the flag --cluster-password must contain uppercase letters");
  }
  // The same test the other way round: in `ABCDEFGé` only é changes when raised, and that is
  // enough.
  if (!anyChangesUnder(password, towupper_l)) {
    return Fail("the flag --cluster-password must contain lowercase letters");
  }
  // Both cases are present by now, so what remains is to find one byte outside A-Z and a-z.
  // `AbCdEfGh` has none and fails; a digit, a space or a non-ASCII letter added to it would
  // satisfy the rule.
  if (isLetter(password)) {
    return Fail("the flag --cluster-password must contain a number or special character");
  }
  return Ok();
}

// Scans in list order and returns a copy, so the result doesn't depend on `cells` staying alive.
// With duplicate identifiers the earlier entry wins.
Result<graph::Cell> getCellByID(const std::vector<graph::Cell>& cells,
                                const calmora::util::ObjectID& id) {
  for (const graph::Cell& c : cells) {
    if (c.CellID == id) return c;
  }
  return Fail(Errorf(
      "region with ID ({}) not found, run `calmora list-regions` to list the available regions "
      "and get their IDs",
      id.String()));
}

Status checkSubscription(const graph::publicclient::Organization& org,
                         graph::subscriptionplan::Enum plan) {
  // A missing list is treated like an empty one. An expired entry doesn't end the search: a later
  // one with the same plan may still be active.
  if (org.Subscriptions) {
    for (const graph::Subscription& s : *org.Subscriptions) {
      if (s.Plan == plan && s.IsActive()) return Ok();
    }
  }
  return Fail(Errorf("no active subscription ({}) found for the organization ({}), contact support",
                     plan.String(), org.Name));
}

std::string hashPassword(std::string_view password) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> d1{}, d2{};
  unsigned int n1 = 0, n2 = 0;
  // SHA-1 over memory cannot fail short of a broken library.
  EVP_Digest(password.data(), password.size(), d1.data(), &n1, EVP_sha1(), nullptr);
  // The second round hashes the 20 raw bytes of the first digest, not their hexadecimal text; `n1`
  // keeps the unused rest of the larger buffer out of it. Hashing the text instead would give a
  // different value.
  EVP_Digest(d1.data(), n1, d2.data(), &n2, EVP_sha1(), nullptr);
  std::string out = "*";
  // Two digits per byte, zero-padded, so 0x0C becomes `0C`. The result always has 41 characters:
  // the star and 40 digits.
  for (unsigned int i = 0; i < n2; ++i) out += fmt::format("{:02X}", d2[i]);
  return out;
}

Result<graph::server::publicapi::ClusterActionCreate> generateCreateAction(
    const config::Env& env, const createClusterOptions& options) {
  // IsSet comes first because a cluster without an expiry has no instant to compare. The error
  // shows the time in UTC, whatever zone the user typed.
  if (options.ExpiresAt.IsSet() && Timestamp::Now().After(options.ExpiresAt.Instant())) {
    return Fail(Errorf("expiration time ({}) must be in the future",
                       graph::FormatGeneralTime(options.ExpiresAt.Instant().UTC())));
  }
  // The canonical text, also for the zero identifier.
  const calmora::util::ObjectID& region_id = options.CellID;
  Result<graph::Cell> region = getCellByID(env.Cells, region_id);
  if (!region) return Fail(region.error());

  std::vector<graph::ClusterAttribute> attributes;
  // The attribute depends on the region alone; no flag of this command asks for it.
  if (region->BottomlessEnabled) attributes.emplace_back(graph::ClusterAttributeBottomless);

  if (Status st = checkSubscription(env.Organization, options.Subscription.Plan()); !st) {
    return Fail(st.error());
  }

  graph::server::publicapi::ClusterActionCreate action;
  action.CellID = region_id;
  action.ProjectID = env.Project.ProjectID;
  action.Name = options.ClusterName;
  action.Profile = graph::clusterprofile::Production;
  // Left untouched when the flag wasn't given, so the action carries no expiry.
  if (options.ExpiresAt.IsSet()) action.ExpiresAt = options.ExpiresAt.Instant();
  action.Plan = options.Subscription.Plan();
  action.CustomClusterSize = options.Size.CustomClusterSize();
  action.Attributes = std::move(attributes);
  // When the flag holds no ranges the action gets an empty list. requiredFlagsAreSet has by then
  // made sure that the user gave the flag, so an empty list is a choice and not an oversight.
  action.FirewallRanges = options.FirewallRanges.IPs().value_or(std::vector<std::string>{});
  action.AdminHashedPassword = hashPassword(options.ClusterPassword);
  // Units and CustomClusterSize both come from the one size value, so the two can't disagree about
  // what the user asked for.
  action.Units = options.Size.Units();
  return action;
}

// `env` is captured by reference and has to outlive the returned command.
std::unique_ptr<cmdline::Command> CmdCreate(config::Env& env) {
  // Shared ownership, because the flags point into this object after the function has returned.
  // The copies held by the two callbacks keep it alive as long as the command.
  auto options = std::make_shared<createClusterOptions>();
  auto cmd = std::make_unique<cmdline::Command>("create-cluster",
                                                "Create a Managed Service cluster", LongHelp());
  cmd->args = cmdline::NoArgs;
  cmd->silence_errors = cmd->silence_usage = true;
  addCreateClusterFlags(cmd->Flags(), *options);

  // Presence can be checked only after parsing, so it happens here and not while the flags are
  // declared. The `run` callback doesn't repeat these checks and relies on them having passed.
  cmd->pre_run = [options](cmdline::Command& self, std::span<const std::string>) {
    return requiredFlagsAreSet(*options, self.Flags());
  };
  cmd->run = [&env, options](cmdline::Command&, std::span<const std::string>) {
    return Run(env, *options);
  };
  return cmd;
}

}  // namespace calmora::cli::cluster
