/*
 * Builds errors as shared immutable nodes, each pointing to its cause, so copying an Error shares
 * its node and Is can walk the chain.
 */
#include "base/error.h"

#include <new>

namespace calmora {

namespace {

// Made at start-up: when memory has run out, making the error could fail too.
const Error kOutOfMemory("out of memory");

}  // namespace

Error::Error(std::string text)
    : node_(std::make_shared<const Node>(Node{std::move(text), nullptr, nullptr})) {}

Error Error::Sentinel(std::string text) {
  auto node = std::make_shared<Node>(Node{std::move(text), nullptr, nullptr});
  // Set while the node is still mutable; its own address serves as the identity.
  node->id = node.get();
  return Error(std::shared_ptr<const Node>(std::move(node)));
}

Error Error::Wrap(std::string_view context, const Error& cause) {
  std::string text;
  text.reserve(context.size() + 2 + cause.Text().size());
  // The cause's text already includes its own causes, so one level is enough.
  text.append(context).append(": ").append(cause.Text());
  return Error(std::make_shared<const Node>(
      Node{std::move(text), std::make_shared<const Error>(cause), nullptr}));
}

bool Error::Is(const Error& target) const {
  for (const Error* e = this; e != nullptr; e = e->Cause()) {
    if (e->node_ == target.node_) return true;
    // Without the null test, any two ordinary errors would match, both having a null id.
    if (target.node_->id != nullptr && e->node_->id == target.node_->id) return true;
  }
  return false;
}

Error ErrorFrom(const std::exception& e) {
  if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr) return kOutOfMemory;
  return Error(e.what());
}

}  // namespace calmora
