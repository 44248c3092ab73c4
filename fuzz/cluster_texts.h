// The clusters a list answer gives, as their full JSON texts in order: what
// the list targets compare between two ways of reading the same answer.
// Parts decoded apart are joined back in order, and counted.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/json/codec.h"
#include "graph/publicclient/client.h"
#include "graph/publicclient/records.h"

namespace calmora::fuzz {

// A record's full JSON form, or why it has none.
inline std::string Text(const graph::publicclient::Cluster& c) {
  Result<std::string> text = json::EncodeToString(c);
  return text ? *text : "no JSON form: " + text.error().Text();
}

class Collect final : public graph::publicclient::ElementReceiver<graph::publicclient::Cluster> {
 public:
  Status Begin() override {
    texts.clear();
    return Ok();
  }
  Status Element(const graph::publicclient::Cluster& c) override {
    texts.push_back(Text(c));
    return Ok();
  }
  std::unique_ptr<ElementReceiver<graph::publicclient::Cluster>> Part() override {
    return std::make_unique<Collect>();
  }
  void Join(ElementReceiver<graph::publicclient::Cluster>& part) override {
    const auto& more = static_cast<Collect&>(part).texts;
    texts.insert(texts.end(), more.begin(), more.end());
    ++joined;
  }
  std::vector<std::string> texts;
  int joined = 0;
};

}  // namespace calmora::fuzz
