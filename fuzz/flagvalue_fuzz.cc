// The typed flag values: each reads a text the user typed. A refused text
// must leave the earlier value as it was; an accepted one must print a text
// that the same value type reads back to the same value (where the printed
// text is meant to be read again).
//
// Input: one byte choosing the value type, then the text.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "cli/pflag/cidr.h"
#include "cli/pflag/objectid.h"
#include "cli/pflag/size.h"
#include "cli/pflag/subscription.h"
#include "cli/pflag/time.h"
#include "cmdline/value.h"
#include "fuzz/check.h"

namespace {

using calmora::fuzz::Check;
namespace pflag = calmora::cli::pflag;

bool Always(std::string_view) { return true; }
bool Never(std::string_view) { return false; }
// RFC 3339 writes a year in four digits. A time near either end of that
// range that its offset, or the local zone, moves past it prints with a
// five-digit or negative year, which no reader of the form takes again.
bool FourDigitYear(std::string_view printed) {
  return printed.size() > 4 && printed[4] == '-' && printed[0] != '-';
}

template <typename V>
void Exercise(std::string_view text, bool (*reads_back)(std::string_view printed)) {
  V value;
  const std::string before = value.String();
  if (!value.Set(text)) {
    Check(value.String() == before, "refused text keeps the earlier value");
    return;
  }
  const std::string printed = value.String();
  if (!reads_back(printed)) return;
  V again;
  Check(again.Set(printed).has_value(), "printed value is accepted again");
  Check(again.String() == printed, "printed value reads back to itself");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 7) {
    case 0:
      Exercise<pflag::CIDR>(text, Always);
      break;
    case 1:
      Exercise<pflag::ObjectID>(text, Always);
      break;
    case 2:
      // Prints whole units ("0" for the fractional sizes), not a size text.
      Exercise<pflag::Size>(text, Never);
      (void)pflag::ParseFloat32(text);
      break;
    case 3:
      Exercise<pflag::Subscription>(text, Always);
      break;
    case 4:
      Exercise<pflag::Time>(text, FourDigitYear);
      (void)calmora::ParseSpan(text);
      break;
    case 5: {
      bool b = false;
      calmora::cmdline::BoolValue value(b);
      (void)value.Set(text);
      break;
    }
    default: {
      // A later value replaces an earlier one, also after a refusal.
      pflag::CIDR cidr;
      const std::size_t half = text.size() / 2;
      (void)cidr.Set(text.substr(0, half));
      const std::string before = cidr.String();
      if (!cidr.Set(text.substr(half))) Check(cidr.String() == before, "refusal keeps the list");
      break;
    }
  }
  return 0;
}
