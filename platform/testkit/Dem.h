#pragma once

#include "platform/raster/Grid.h"

#include <cstdint>

namespace platform::testkit
{

/// NoData value of the DEMs below.
inline constexpr float kDemNoData = -9999.0f;

/// A small random surface for property tests: 1..maxSide columns and rows, whole-number
/// elevations 0..levels-1 (so it has pits, nested pits and flats), and about noDataShare of its
/// cells NoData (kDemNoData). The same seed gives the same grid on every machine.
raster::Grid<float> RandomDem(std::uint32_t seed, int maxSide, int levels, double noDataShare);

/// A fractal terrain (fractional Brownian motion of value noise, octaves down to two cells)
/// quantised to whole metres, which leaves pits and flats as real DEMs have. 0..~1000 m, cell size
/// 10, no NoData. Built in parallel; the same arguments give the same grid whatever the thread
/// count.
raster::Grid<float> FractalDem(std::int64_t cols, std::int64_t rows, std::uint32_t seed);

} // namespace platform::testkit
