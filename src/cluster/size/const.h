// Named constants of the cluster size vocabulary.
#pragma once

#include "cluster/size/units.h"

namespace calmora::cluster::size {

// Thousandths of a unit. The layouts of the same names in calmora::cluster arrive at these figures
// through Millis(): for S00, 1 leaf times redundancy 2 times height 0.125 times 1000 is 250.
inline constexpr MilliUnit S00{250};
inline constexpr MilliUnit S0{500};
inline constexpr MilliUnit S1{1000};

inline constexpr int DefaultNumCredits = 250;
inline constexpr int DefaultRedundancyLevel = 2;
inline constexpr int DefaultAggCount = 3;
inline constexpr int DefaultAggStorageGB = 128;
// The band table in units.cc repeats this and the next four leaf storage figures as literals, so a
// change here does not reach LeafStorage().
inline constexpr int DefaultLeafStorageGB = 1024;
inline constexpr int LargeSizeLeafStorageGB = 2048;
inline constexpr int S00LeafStorageGB = 128;
inline constexpr int S0LeafStorageGB = 256;
inline constexpr int S1LeafStorageGB = 512;
inline constexpr int CustomAggStorageGB = 128;
inline constexpr int CustomLeafCount = 1;

inline constexpr int H0QuotaUnits = 1;
inline constexpr int H0AggCount = 1;
inline constexpr int H0AggStorageGB = 128;
inline constexpr int H0LeafStorageGB = 128;
inline constexpr int H0LeafCount = 1;
// 720 hours are 30 days; the 360 hours for custom clusters are 15.
inline constexpr int H0LifetimeHours = 720;
inline constexpr int S00LifetimeHours = 720;
inline constexpr int CustomLifetimeHours = 360;
inline constexpr int CreditUnits = 16;
inline constexpr int RegularClusterUnitsMax = 16;
inline constexpr int DefaultMaxReportDurationMinutes = 60;
inline constexpr int CustomerReportDurationMinutes = 30;
inline constexpr int CustomAggCount = 1;
inline constexpr int CustomLowSizeUnits = 1;

}  // namespace calmora::cluster::size
