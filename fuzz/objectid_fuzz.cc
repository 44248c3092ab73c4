// Identifier text in every form a user or the service may send: the text
// forms, the JSON string, the database array literal and the flag value.
// Whatever text is accepted must name the identifier its canonical text
// names again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cli/pflag/objectid.h"
#include "fuzz/check.h"
#include "util/dynamic.h"
#include "util/objectid.h"

using calmora::fuzz::Check;
using calmora::util::ObjectID;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  if (auto id = calmora::util::ObjectIDFromString(text)) {
    const std::string canonical = id->String();
    Check(canonical.size() == 36, "canonical text has 36 characters");
    auto again = calmora::util::ObjectIDFromString(canonical);
    Check(again.has_value() && *again == *id, "canonical text reads back");
    auto hex = calmora::util::ObjectIDFromString(id->EncodeToHex());
    Check(hex.has_value() && *hex == *id, "hex text reads back");
    ObjectID from_json;
    Check(from_json.UnmarshalJSON(id->MarshalJSON()).has_value() && from_json == *id,
          "JSON text reads back");
  }

  ObjectID json_id;
  if (json_id.UnmarshalJSON(text)) {
    Check(calmora::util::ObjectIDFromString(json_id.String()) == json_id,
          "JSON-read identifier has a readable canonical text");
  }

  calmora::util::ObjectIDArray array;
  if (array.Scan(calmora::util::Dynamic::Text(std::string(text)))) {
    calmora::util::ObjectIDArray again;
    Check(again.Scan(array.Value()).has_value() && again == array, "array literal reads back");
  }

  calmora::cli::pflag::ObjectID flag;
  const ObjectID before = flag;
  if (flag.Set(text)) {
    Check(flag.IsSet() == !flag.String().empty(), "flag text is empty only when unset");
  } else {
    Check(static_cast<const ObjectID&>(flag) == before, "refused text keeps the earlier value");
  }
  return 0;
}
