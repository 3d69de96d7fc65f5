// Private to platform/analysis: the steepest-descent pass of the flow direction over rows of
// float cells, eight cells at a time with AVX2.
#pragma once

#include <cstdint>

namespace platform::analysis::detail
{

/// True when this processor runs SteepestFloatRow (it needs AVX2).
bool SteepestFloatRowAvailable();

/// The codes (`out`) and same-elevation neighbours (`same`, bits in code order) of the cells
/// from..to-1 of an inner row of floats, none of them NoData, NaN or infinite and never its first
/// or last column, their neighbours read through three row pointers; as the portable loop of the
/// flow direction finds them, the drops compared in float64 after their row's factors (eight in
/// code order, see CellMetrics; east and west 1, south-west as south-east, north-east as
/// north-west). Returns the first cell not done: `from` when fewer than eight are given, else
/// `to`.
std::int64_t SteepestFloatRow(const float* up, const float* mid, const float* dn, std::uint8_t* out,
                              std::uint8_t* same, std::int64_t from, std::int64_t to,
                              const double* factor);

} // namespace platform::analysis::detail
