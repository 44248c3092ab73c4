// The flag value for an identifier. It is an identifier itself, so commands
// use it wherever an ObjectID is expected.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "cmdline/value.h"
#include "util/objectid.h"

namespace calmora::cli::pflag {

class ObjectID : public cmdline::Value, public calmora::util::ObjectID {
 public:
  ObjectID() = default;
  explicit ObjectID(const calmora::util::ObjectID& id) : calmora::util::ObjectID(id) {}

  // Reads any of the identifier's text forms. A refused text leaves the
  // earlier identifier in place (the text parser alone may leave part of
  // a bad text behind).
  Status Set(std::string_view text) override;
  // Empty until set: the zero identifier means no value was given, and help
  // then shows no default.
  std::string String() const override;
  std::string Type() const override { return "UUID"; }
};

}  // namespace calmora::cli::pflag
