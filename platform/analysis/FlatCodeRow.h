// Private to platform/analysis: the last scan of the flats of the flow direction (see
// FlowDirection.cpp), sixteen cells at a time with AVX2.
#pragma once

#include <cstdint>

namespace platform::analysis::detail
{

/// True when this processor runs FlatCodeRow (it needs AVX2).
bool FlatCodeRowAvailable();

/// The codes of the flat cells in [from, to) of an inner row of a grid of `cols` columns (never
/// its first or last column), from exact 16-bit counts `towards` (T) and `away` (A, 0xFFFF for a
/// flat without higher neighbours, which counts 0): the steepest fall of 2 T - A among the
/// neighbours in the flat (`innerRow`, the row's own, its column 0 the cell `rowStart`), the
/// first in code order on ties. Cells without neighbours in
/// a flat (`inner` 0: the drained cells among them), the cells of flats without an outlet (T
/// 0xFFFF) and those next to an outlet (T 1) keep their code; the others get theirs from the counts
/// alone, so that a row may be done again after its counts changed. Returns the first cell not done
/// (fewer than sixteen are left).
std::int64_t FlatCodeRow(std::uint8_t* d, const std::uint8_t* innerRow, std::int64_t rowStart,
                         const std::uint16_t* towards, const std::uint16_t* away, std::int64_t cols,
                         std::int64_t from, std::int64_t to);

} // namespace platform::analysis::detail
