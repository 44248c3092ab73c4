/*
 * Turns a comma-separated flag text into a stored list and back: Set checks the pieces into a
 * local list before replacing ips_, and String joins what ips_ holds.
 */
#include "cli/pflag/cidr.h"

#include "base/utf8.h"
#include "util/validate.h"

namespace calmora::cli::pflag {

Status CIDR::Set(std::string_view text) {
  std::vector<std::string> ips;
  if (!text.empty()) {
    std::size_t start = 0;
    while (true) {
      const std::size_t comma = text.find(',', start);
      const std::string_view piece = text.substr(
          start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
      if (auto st = ::calmora::util::CheckCIDR(TrimSpace(piece)); !st) return st;
      ips.emplace_back(piece);
      if (comma == std::string_view::npos) break;
      start = comma + 1;
    }
  }
  // Reached only when no piece was refused. An empty text skips the loop and arrives with an empty
  // list, which makes ips_ present.
  ips_ = std::move(ips);
  return Ok();
}

std::string CIDR::String() const {
  std::string out;
  if (!ips_) return out;
  for (std::size_t i = 0; i < ips_->size(); ++i) {
    if (i > 0) out += ',';
    out += (*ips_)[i];
  }
  return out;
}

}  // namespace calmora::cli::pflag
