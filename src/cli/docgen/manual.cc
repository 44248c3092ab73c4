/*
 * Supplies the man page sections that help lacks, written in the markup of manual.h.
 * ManualSections chooses them by command: the root page gets the program-wide sections, the
 * subcommands it knows get refusals, shell examples or both, and other commands get none. Text
 * that never varies sits in string constants; functions build what depends on the transport's
 * table, on Facts, or on a verb and a target state. Complete fragments are joined with an empty
 * line, which is the markup's block separator, so they end without a newline of their own. No
 * state is kept between calls.
 */
#include "cli/docgen/manual.h"

#include <fmt/core.h>

#include <cstddef>
#include <string_view>

#include "base/ascii.h"
#include "base/http/conn.h"

namespace calmora::cli::docgen {

namespace {

// The transport's bounds, from its own table, so the page cannot say other
// than the program does.
std::string LimitsText() {
  // Only the list appended below follows the table. This introduction is fixed text, so a change
  // to the connect phases, the retry or the handling of long bodies has to be carried over here by
  // hand.
  std::string text =
      "Every request runs under these bounds; a run that reaches one ends with a \"fail\" "
      "envelope whose text ends with the message shown (<where> names the server, the proxy "
      "or the setting). Each phase of opening a connection has a time limit of its own, so "
      "opening one through a proxy for an `https://` URL may take up to three connect "
      "limits. There is no limit on a whole request, and none on the size of an answer's "
      "body: a long list arrives for as long as its data keeps coming. Nothing is retried, "
      "except that a query whose kept connection turns out closed before any byte of its "
      "answer is sent once more on a new one.";
  // Each entry becomes one tagged block, in table order: the empty line ends the block before it,
  // the line with name and value is the tag, and the bounds text follows as its paragraph. That
  // text is copied to be turned into a sentence: "opening a connection" would come out as "Opening
  // a connection.". The table's wording should therefore not end with a full stop. The emptiness
  // test keeps bounds[0] from being written on an empty string.
  for (const http::conn::Bound& b : http::conn::kBounds) {
    std::string bounds(b.bounds);
    if (!bounds.empty()) bounds[0] = UpperASCII(bounds[0]);
    text += fmt::format("\n\n* {}: {}\n{}.", b.name, b.shown, bounds);
    // The message as a run words it, <where> standing for what is at fault.
    if (!b.message.empty()) {
      // The leading blank keeps this sentence in the entry's paragraph. The message comes from the
      // transport's own function, so its wording follows the program, and the placeholder passed
      // for the location is set in italics by the markup.
      text += fmt::format(" Reached: \"{}\".", http::conn::Exceeded(b.id, "<where>"));
    }
  }
  return text;
}

// The three statuses differ in which member carries the text, and the shell examples below rely on
// it: `.data // .message` yields the message of a "fail" from `data` and that of an "error" from
// `message`, because an "error" has no `data`.
constexpr std::string_view kOutput =
    "Every run prints exactly one JSON document, the envelope, on standard output: an object "
    "indented by two blanks a level and followed by one newline. Its member `status` says how "
    "the run went, and which other member holds the text:\n\n"
    "* `\"success\"`\n"
    "The command did what was asked. `data` holds its result, described on the command's own "
    "page; a result without content is left out.\n\n"
    "* `\"fail\"`\n"
    "calmora refused the request or could not complete it: a flag missing or malformed, a "
    "cluster in the wrong state, no connection with the State Service. `data` is a string, the "
    "message; there is no `message` member.\n\n"
    "* `\"error\"`\n"
    "The State Service turned the request down. `message` holds its text; there is no `data` "
    "member.\n\n"
    "Help (`--help`, `calmora help` <command> or `calmora` alone) prints the help text instead, "
    "and no envelope. `calmora help` with words that name no command writes its message and "
    "the usage on standard error.";

// Mirrors main.cc: 0 is returned when Run is over and the output has not failed, so a "fail" or
// "error" envelope still ends with 0. The 1 comes from EnvelopeLost, whose message is quoted here
// word for word; the two have to be changed together.
constexpr std::string_view kExitStatus =
    "* 0\n"
    "Every run that printed its envelope, whatever its `status`. A script tells the outcome "
    "from the envelope (see EXAMPLES), never from the exit status: `if calmora "
    "suspend-cluster ...; then` is always true.\n\n"
    "* 1\n"
    "The envelope could not be written to standard output (a full disk, or a standard output "
    "closed at start): calmora then "
    "writes \"calmora: cannot write to standard output\" with the reason in parentheses on "
    "standard error.";

// Refusals common to the commands that need the State Service are explained once, on the root
// page, and ClusterRefusals points here instead of repeating them. The messages are copied text
// with placeholders where they vary, so rewording one where it is produced does not change the
// page.
constexpr std::string_view kDiagnostics =
    "Every command but `version` and `help` first checks the connection with the State "
    "Service. Its refusals are \"fail\" envelopes:\n\n"
    "* set the environmental variable CALMORA_API_KEY to the API Key (...)\n"
    "Neither `--api-key` nor `CALMORA_API_KEY` gave a key.\n\n"
    "* failed to establish the connection with the State Service located at <URL>: <reason>\n"
    "The State Service could not be reached or did not accept the key. The reason names the "
    "cause: the operating system's reason for a connection that failed (connection refused, "
    "network is unreachable, name not found, too many open files), the phase that ran out of "
    "time, a TLS "
    "failure with what to do about it, or the service's answer, such as \"graphql: server "
    "returned a non-200 status code: 401\" for a key it does not know.\n\n"
    "* the API Key gives access to no organizations (...)\n"
    "* the API Key gives access to no projects (...)\n"
    "The key is valid but sees nothing to work in.\n\n"
    "Each command's page lists its own refusals.";

std::string EnvironmentText(const Facts& facts) {
  // This is a format string, so a literal brace added to the text would have to be doubled. The
  // three named arguments are inserted as they are; a default-constructed Facts leaves those
  // places empty. In the proxy syntax the backticks close before each <word>, which keeps
  // punctuation to be typed in bold and placeholders in italics.
  return fmt::format(
      "* CALMORA_API_KEY\n"
      "The API key, used when `--api-key` is not given or given empty. Prefer it to the "
      "flag (see SECURITY).\n\n"
      "* STATE_SERVICE_URL\n"
      "The State Service's base URL, in place of the built-in {url}; requests go to it "
      "followed by \"/public\", with nothing normalised. When it is set but empty the run "
      "fails rather than fall back to the default. An `http://` URL (a local emulator, say) "
      "sends the key unencrypted.\n\n"
      "* HTTPS_PROXY, https_proxy\n"
      "The proxy for `https://` URLs, written `http://`[<user>`:`<password>`@`]<host>[`:`"
      "<port>] (the scheme may be left out; the port is 80 unless given). The connection "
      "goes through it in a tunnel (CONNECT), so the proxy sees only the host name. When "
      "both names are set, the upper-case one wins.\n\n"
      "* HTTP_PROXY, http_proxy\n"
      "The same for `http://` URLs; the proxy then sees the whole request, the key "
      "included.\n\n"
      "* NO_PROXY, no_proxy\n"
      "Hosts reached directly, separated by commas: `*` for every host; an IP address "
      "(`192.0.2.7`, `2001:db8::1`); a CIDR prefix (`10.0.0.0/8`, `2001:db8::/32`); a domain "
      "name, which matches itself and every name below it (`example.com`), or only the names "
      "below it when it starts with a dot or `*.` (`.example.com`). Any entry but a prefix "
      "may end in `:`<port> (`[2001:db8::1]:8443` for an IPv6 address), and then matches that "
      "port alone. Case does not matter. `localhost` and the loopback addresses are always "
      "reached directly.\n\n"
      "* SSL_CERT_FILE\n"
      "A file of PEM certificates to trust, such as the certificate of a local emulator's "
      "authority. Set, it and the hashed directory (`SSL_CERT_DIR`, or the system's) are "
      "all that is trusted.\n\n"
      "* SSL_CERT_DIR\n"
      "Directories of certificates under their hashed names (as `openssl rehash` writes "
      "them), separated by colons, in place of the system's.\n\n"
      "When neither is set, the certificates trusted are the system's, looked up in {dir} "
      "(on Debian those of the ca-certificates package), or, where that directory has no "
      "hashed names, read from {file}. A trust setting that cannot be used (a file that is "
      "missing, unreadable or not a regular file, a hashed name that is no regular file) "
      "ends an `https://` request with a \"fail\" envelope that names the variable and the "
      "file; it never falls back to another store.",
      fmt::arg("url", facts.state_service_url), fmt::arg("dir", facts.trust_dir),
      fmt::arg("file", facts.trust_file));
}

// The paragraph on core files describes the prctl(PR_SET_DUMPABLE, 0) call at the start of main
// and has to change with it. References such as "see ENVIRONMENT" are typed by hand, here and in
// the other texts, so renaming a heading in ManualSections means updating them too.
constexpr std::string_view kSecurity =
    "* Flag values are visible\n"
    "Other users of the machine can read a process's command line (ps(1), /proc). calmora "
    "overwrites the values of `--api-key` and `--cluster-password` as soon as it "
    "has read them, but until then they are visible, and the shell may keep them in its "
    "history. Prefer `CALMORA_API_KEY` in the environment, set from a file only you can "
    "read.\n\n"
    "* Secrets stay secret\n"
    "The key and the cluster password appear in no envelope and on no stream; a password "
    "given in a proxy setting or a URL is shown as \"xxxxx\".\n\n"
    "* No core files\n"
    "calmora marks itself not dumpable at start: it leaves no core file, and no other "
    "process of the same user can read its memory through /proc or a debugger.\n\n"
    "* Certificates are checked\n"
    "An `https://` connection needs TLS 1.2 or later and a certificate whose issuer is "
    "trusted (see ENVIRONMENT) and that names the host; nothing turns the check off.";

// Examples that more than one page shows.
constexpr std::string_view kCaptureID =
    "Create a cluster and keep its ID; stop with the message when there is none:\n\n"
    "  out=$(calmora create-cluster --cluster-name 'Orders DB' \\\n"
    "      --cluster-password \"$password\" --region-id \"$region\" \\\n"
    "      --ip-ranges 203.0.113.0/24)\n"
    "  id=$(printf '%s' \"$out\" |\n"
    "      jq -er 'select(.status == \"success\") | .data.clusterID') ||\n"
    "    { printf '%s\\n' \"$out\" | jq -r '.data // .message' >&2; exit 1; }";

// With `[]?` jq prints nothing when the result has no `clusters` member, which happens because
// content that is empty is left out; a plain `[]` would stop with an error on null.
constexpr std::string_view kActiveNames =
    "Print the names of the active clusters, one a line:\n\n"
    "  calmora list-clusters |\n"
    "    jq -r '.data.clusters[]? | select(.state == \"Active\") | .name'";

// Waits until the cluster `$id` is in `state`, for ten minutes at most.
std::string WaitLoop(std::string_view state) {
  // The reader's shell must have `id` set and be bash, for SECONDS. `state` lands unquoted in the
  // test, so it has to be one shell word. The deadline is checked after a failed comparison and
  // before the sleep: started at SECONDS 100, the loop gives up at the first mismatch at 700 or
  // later. A refused list-clusters yields no state and counts as a mismatch, so it is tried again.
  return fmt::format(
      "  deadline=$((SECONDS + 600))\n"
      "  until [ \"$(calmora list-clusters --cluster-id \"$id\" |\n"
      "           jq -r '.data.clusters[0].state')\" = {0} ]; do\n"
      "    if ((SECONDS >= deadline)); then echo \"$id is not {0}\" >&2; exit 1; fi\n"
      "    sleep 10\n"
      "  done",
      state);
}

std::string RootExamples() {
  // The three fragments go in as arguments, which the formatter does not scan: kCaptureID holds
  // literal shell braces that would break this call if pasted into the format string. Their order
  // matters to the reader, since the first sets the `id` that the wait loop uses.
  return fmt::format(
      "Test the outcome of a run with jq(1), and print the text of a refusal or an error:\n\n"
      "  out=$(calmora list-regions)\n"
      "  if [ \"$(printf '%s' \"$out\" | jq -r .status)\" = success ]; then\n"
      "    printf '%s\\n' \"$out\" | jq -r '.data.regions[]?.regionID'\n"
      "  else\n"
      "    printf '%s\\n' \"$out\" | jq -r '.data // .message' >&2\n"
      "  fi\n\n"
      "{}\n\n"
      "Wait until the cluster is Active, for ten minutes at most (bash):\n\n"
      "{}\n\n"
      "{}",
      kCaptureID, WaitLoop("Active"), kActiveNames);
}

// The refusals of the commands that act on one cluster.
std::string ClusterRefusals(std::string_view verb) {
  // `verb` does two jobs: it completes the quoted messages and selects the state the cluster must
  // be in. "suspend" gives "failed to suspend the cluster" and Active; any other verb gets the
  // Suspended wording, so a third command would need a case of its own.
  return fmt::format(
      "These refusals are \"fail\" envelopes; the cluster has not been changed.\n\n"
      "* no active cluster with the id (<ID>)\n"
      "No cluster of that ID could be looked up with the key: it does not exist, belongs to "
      "another organization, or the State Service could not be asked. The service's reason "
      "is not shown.\n\n"
      "* failed to {verb} the cluster (<ID>) because it's not bottomless\n"
      "The cluster was created in a region without unlimited storage: it is a standard "
      "cluster, and a standard cluster can never be suspended or resumed. Only a cluster "
      "created in a region with unlimited storage (a \"bottomless\" one) can.\n\n"
      "* failed to {verb} the cluster (<ID>) because it's (<state>)\n"
      "The cluster is not {state}. <state> is its state as `calmora list-clusters` shows "
      "it; a cluster that is still changing (Suspending, Resuming) can be tried again once "
      "the change is over.\n\n"
      "A failed connection is refused as calmora(1) describes under DIAGNOSTICS; a request "
      "the State Service turns down is an \"error\" envelope with its message.",
      fmt::arg("verb", verb),
      fmt::arg("state", verb == "suspend" ? "Active, the one state a cluster can be suspended "
                                            "from"
                                          : "Suspended, the one state a cluster can be resumed "
                                            "from"));
}

std::string WaitExample(std::string_view verb, std::string_view state) {
  // The status is tested before waiting because a refused request never brings the cluster to the
  // wanted state, and the loop would run out its ten minutes. WaitLoop's lines start with two
  // blanks and no empty line comes before them, so the whole script stays one example block.
  return fmt::format(
      "{verb} a cluster and wait until it is {state}, for ten minutes at most (bash):\n\n"
      "  out=$(calmora {cmd}-cluster --cluster-id \"$id\")\n"
      "  if [ \"$(printf '%s' \"$out\" | jq -r .status)\" != success ]; then\n"
      "    printf '%s\\n' \"$out\" | jq -r '.data // .message' >&2; exit 1\n"
      "  fi\n"
      "{loop}",
      fmt::arg("verb", verb == "suspend" ? "Suspend" : "Resume"), fmt::arg("cmd", verb),
      fmt::arg("state", state), fmt::arg("loop", WaitLoop(state)));
}

// The closing paragraph prepares for a refusal met only later: a cluster created in a region
// without unlimited storage is the one ClusterRefusals reports as not bottomless.
constexpr std::string_view kCreateRefusals =
    "These refusals are \"fail\" envelopes; nothing has been created.\n\n"
    "* the flag --<name> should be set\n"
    "A required flag is missing: `--cluster-name`, `--cluster-password`, "
    "`--ip-ranges` or `--region-id`.\n\n"
    "* the flag --cluster-name must be at least 5 characters long\n"
    "* the flag --cluster-name must be shorter than 40 characters\n"
    "* the flag --cluster-name should contain non-whitespace characters\n"
    "The name, without its leading and trailing blanks, must have 5 to 40 characters.\n\n"
    "* the flag --cluster-password must ...\n"
    "The password needs at least 8 characters, an upper-case and a lower-case letter, "
    "and a character that is not an ASCII letter (a digit or a special character).\n\n"
    "* region with ID (<ID>) not found, run `calmora list-regions` to list the available "
    "regions and get their IDs\n"
    "The region is not one of the organization's; `calmora list-regions` lists those.\n\n"
    "* expiration time (<time>) must be in the future\n"
    "`--expires-at` names a time that has passed.\n\n"
    "* no active subscription (<plan>) found for the organization (<name>), contact support\n"
    "The organization has no subscription that allows a new cluster.\n\n"
    "The region decides for good whether the cluster can be suspended: one created in a "
    "region with unlimited storage is bottomless and can be suspended and resumed, one "
    "created elsewhere is a standard cluster that cannot (calmora-suspend-cluster(1)). "
    "A request the State Service turns down is an \"error\" envelope with its message.";

// Separate from ClusterRefusals because terminating depends neither on the kind of storage nor on
// the Active or Suspended state. The entry for an unknown ID appears in both, so a new wording has
// to reach both.
constexpr std::string_view kTerminateRefusals =
    "These refusals are \"fail\" envelopes; the cluster has not been changed.\n\n"
    "* no active cluster with the id (<ID>)\n"
    "No cluster of that ID could be looked up with the key: it does not exist, belongs to "
    "another organization, or the State Service could not be asked.\n\n"
    "* cluster (<ID>) is already terminated\n"
    "The cluster carries a termination time.\n\n"
    "A request the State Service turns down is an \"error\" envelope with its message.";

// Uses the same filter as WaitLoop. Without a matching cluster, `[0]` gives null and jq prints
// "null" rather than nothing.
constexpr std::string_view kOneState =
    "The state of one cluster:\n\n"
    "  calmora list-clusters --cluster-id \"$id\" | jq -r '.data.clusters[0].state'";

// `@tsv` takes an array, hence the brackets around the two fields, and `-r` is what prints the tab
// itself instead of a quoted JSON string.
constexpr std::string_view kListRegionsExamples =
    "The ID and name of each region, separated by a tab:\n\n"
    "  calmora list-regions | jq -r '.data.regions[]? | [.regionID, .region] | @tsv'\n\n"
    "Which regions offer unlimited storage, so that their clusters can be suspended, is not "
    "part of this output.";

}  // namespace

// No suffix tested below is the ending of another, so at most one branch matches and their order
// is free. The suffixes begin with the hyphen that PageName puts between words: {"calmora",
// "list-regions"} becomes "calmora-list-regions". A renamed command silently loses its sections
// until its suffix is changed here.
std::vector<Section> ManualSections(const CommandDoc& cmd, const Facts& facts) {
  const std::string name = cmd.PageName();
  // Only the root has a path of one word. It is also the only page that uses `facts`.
  if (cmd.path.size() == 1) {
    return {{"OUTPUT", std::string(kOutput)},
            {"EXIT STATUS", std::string(kExitStatus)},
            {"DIAGNOSTICS", std::string(kDiagnostics)},
            {"ENVIRONMENT", EnvironmentText(facts)},
            {"LIMITS", LimitsText()},
            {"SECURITY", std::string(kSecurity)},
            {"EXAMPLES", RootExamples()}};
  }
  // The waiting step is a pointer to calmora(1), where RootExamples shows the loop with the same
  // `id`.
  if (name.ends_with("-create-cluster")) {
    return {{"DIAGNOSTICS", std::string(kCreateRefusals)},
            {"EXAMPLES", std::string(kCaptureID) +
                             "\n\nThen wait until it is Active, as calmora(1) shows under "
                             "EXAMPLES."}};
  }
  if (name.ends_with("-suspend-cluster")) {
    return {{"DIAGNOSTICS", ClusterRefusals("suspend")},
            {"EXAMPLES", WaitExample("suspend", "Suspended")}};
  }
  if (name.ends_with("-resume-cluster")) {
    return {{"DIAGNOSTICS", ClusterRefusals("resume")},
            {"EXAMPLES", WaitExample("resume", "Active")}};
  }
  if (name.ends_with("-terminate-cluster")) {
    return {{"DIAGNOSTICS", std::string(kTerminateRefusals)}};
  }
  if (name.ends_with("-list-clusters")) {
    return {{"EXAMPLES", std::string(kOneState) + "\n\n" + std::string(kActiveNames)}};
  }
  if (name.ends_with("-list-regions")) return {{"EXAMPLES", std::string(kListRegionsExamples)}};
  if (name.ends_with("-version")) {
    return {{"EXAMPLES", "The version alone:\n\n  calmora version | jq -r .data.version"}};
  }
  // Reached by the help command, among others; an empty result means no additional sections.
  return {};
}

}  // namespace calmora::cli::docgen
