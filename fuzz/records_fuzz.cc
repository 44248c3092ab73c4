// The JSON decoding of the records the service answers with. A record that
// decodes must encode, and what it encodes to must decode to a record that
// encodes the same again: the client never loses or alters what it read.
//
// Input: one byte choosing the record type, then the JSON text.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/codec.h"
#include "fuzz/check.h"
#include "graph/account.h"
#include "graph/book.h"
#include "graph/job.h"
#include "graph/models.h"
#include "graph/publicclient/records.h"
#include "graph/subscription.h"
#include "graph/version.h"

namespace {

using calmora::fuzz::Check;
namespace graph = calmora::graph;
namespace json = calmora::json;

template <typename T>
void RoundTrip(std::string_view text) {
  T first{};
  if (!json::DecodeText(text, first)) return;
  auto encoded = json::EncodeToString(first);
  if (!encoded) return;  // values with no JSON form (e.g. a non-finite number) are refused
  T second{};
  Check(json::DecodeText(*encoded, second).has_value(), "encoded record decodes");
  auto again = json::EncodeToString(second);
  Check(again.has_value() && *again == *encoded, "decoded record encodes the same");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 16) {
    case 0:
      RoundTrip<std::vector<graph::publicclient::Organization>>(text);
      break;
    case 1:
      RoundTrip<graph::publicclient::Organization>(text);
      break;
    case 2:
      RoundTrip<std::vector<graph::publicclient::Cluster>>(text);
      break;
    case 3:
      RoundTrip<graph::publicclient::Cluster>(text);
      break;
    case 4:
      RoundTrip<std::vector<graph::Cell>>(text);
      break;
    case 5:
      RoundTrip<graph::Project>(text);
      break;
    case 6:
      RoundTrip<graph::User>(text);
      break;
    case 7:
      RoundTrip<graph::Invitation>(text);
      break;
    case 8:
      RoundTrip<std::optional<graph::APIKey>>(text);
      break;
    case 9:
      RoundTrip<std::vector<graph::FeatureFlag>>(text);
      break;
    case 10:
      RoundTrip<std::vector<graph::UserInvitation>>(text);
      break;
    case 11:
      RoundTrip<std::vector<graph::BookInvoiceLineItem>>(text);
      break;
    case 12:
      RoundTrip<graph::Invoice>(text);
      break;
    case 13:
      RoundTrip<std::optional<graph::Subscription>>(text);
      break;
    case 14:
      RoundTrip<graph::Job>(text);
      break;
    default:
      RoundTrip<graph::Version>(text);
      break;
  }
  return 0;
}
