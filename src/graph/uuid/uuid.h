// Typed identifiers: one distinct type per kind of entity, so that a project
// identifier is not accepted where a cell identifier is expected. Each holds
// one ObjectID and offers every operation and form of it unchanged.
#pragma once

#include <concepts>
#include <cstddef>
#include <functional>
#include <string_view>

#include "base/error.h"
#include "util/objectid.h"

namespace calmora::graph::uuid {

struct BookAccountTag;

// Tag supplies kScalar, the name of the GraphQL scalar that carries the type.
template <class Tag>
class Typed : private util::ObjectID {
 public:
  static constexpr std::string_view kScalar = Tag::kScalar;

  constexpr Typed() = default;
  constexpr explicit Typed(const util::ObjectID& id) : util::ObjectID(id) {}

  static Result<Typed> FromString(std::string_view text) {
    Typed t;
    if (auto st = t.UnmarshalText(text); !st) return Fail(st.error());
    return t;
  }

  using util::ObjectID::ByteArray;
  using util::ObjectID::Bytes;
  using util::ObjectID::EncodeToHex;
  using util::ObjectID::ID;
  using util::ObjectID::IsSet;
  using util::ObjectID::Marshal;
  using util::ObjectID::MarshalBinary;
  using util::ObjectID::MarshalGQL;
  using util::ObjectID::MarshalJSON;
  using util::ObjectID::MarshalText;
  using util::ObjectID::MarshalTo;
  using util::ObjectID::ReadJSON;
  using util::ObjectID::Scan;
  using util::ObjectID::Set;
  using util::ObjectID::SetID;
  using util::ObjectID::SetVariant;
  using util::ObjectID::SetVersion;
  using util::ObjectID::Size;
  using util::ObjectID::String;
  using util::ObjectID::Type;
  using util::ObjectID::Unmarshal;
  using util::ObjectID::UnmarshalBinary;
  using util::ObjectID::UnmarshalGQL;
  using util::ObjectID::UnmarshalJSON;
  using util::ObjectID::UnmarshalText;
  using util::ObjectID::Value;
  using util::ObjectID::Variant;
  using util::ObjectID::Version;
  using util::ObjectID::WriteJSON;

  Typed DeepCopy() const { return *this; }
  void DeepCopyInto(Typed& target) const { target = *this; }

  // A book account identifier names the account itself.
  Typed AccountID() const
    requires std::same_as<Tag, BookAccountTag>
  {
    return *this;
  }

  friend bool operator==(const Typed& a, const Typed& b) { return a.ID() == b.ID(); }
  friend auto operator<=>(const Typed& a, const Typed& b) { return a.ID() <=> b.ID(); }
};

struct APIKeyTag {
  static constexpr std::string_view kScalar = "APIKeyID";
};
struct CellTag {
  static constexpr std::string_view kScalar = "CellID";
};
struct OrganizationTag {
  static constexpr std::string_view kScalar = "OrgID";
};
struct ProjectTag {
  static constexpr std::string_view kScalar = "ProjectID";
};
struct UserTag {
  static constexpr std::string_view kScalar = "UserID";
};

using APIKey = Typed<APIKeyTag>;
using Cell = Typed<CellTag>;
using Organization = Typed<OrganizationTag>;
using Project = Typed<ProjectTag>;
using User = Typed<UserTag>;

}  // namespace calmora::graph::uuid

template <class Tag>
struct std::hash<calmora::graph::uuid::Typed<Tag>> {
  std::size_t operator()(const calmora::graph::uuid::Typed<Tag>& id) const noexcept {
    return std::hash<calmora::util::ObjectID>{}(id.ID());
  }
};
