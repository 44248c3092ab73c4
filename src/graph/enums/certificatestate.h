// The state of a certificate uploaded for a cluster.
#pragma once

#include "graph/enums/int_enum.h"

namespace calmora::graph::certificatestate {

// Names the states 0 to 2. A text that names no state fails to read and leaves Unspecified, not
// Error, so Error means that this name was read or set, and a failed read shows in the returned
// Status.
class CertificateState : public enums::IntEnum<CertificateState> {
 public:
  static constexpr std::string_view kTypeName = "CertificateState";
  static constexpr auto kEntries = enums::Consecutive({"Unspecified", "Uploaded", "Error"});

  using IntEnum::IntEnum;
  bool IsACertificateState() const { return IsA(); }
};

inline constexpr CertificateState Unspecified = CertificateState::Named("Unspecified");
inline constexpr CertificateState Uploaded = CertificateState::Named("Uploaded");
inline constexpr CertificateState Error = CertificateState::Named("Error");

}  // namespace calmora::graph::certificatestate
