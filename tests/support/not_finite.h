// Values that are not numbers or infinite, for tests of what a corrupted
// frame can carry.
#pragma once

#include <limits>

namespace fdtest {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kInf = std::numeric_limits<double>::infinity();
inline constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();
inline constexpr float kInff = std::numeric_limits<float>::infinity();

}  // namespace fdtest
