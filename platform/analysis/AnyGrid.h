#pragma once

#include "platform/analysis/GridRef.h"
#include "platform/raster/AnyGrid.h"

#include <utility>

namespace platform::analysis
{

/// The raster module's grid of any cell type, with the accessor the hydrology operators were
/// written against. It is a raster::AnyGrid (pass it wherever one is expected) and every
/// raster::AnyGrid converts to it.
class AnyGrid : public raster::AnyGrid
{
  public:
    using raster::AnyGrid::variant;
    AnyGrid() = default;
    AnyGrid(raster::AnyGrid grid) : raster::AnyGrid(std::move(grid)) {}

    raster::AnyGrid& Cells() { return *this; }
    const raster::AnyGrid& Cells() const { return *this; }
};

/// The NoData value operators give a new grid of type T (see raster::DefaultNoData).
template <class T> constexpr T DefaultNoData() { return raster::DefaultNoData<T>(); }

} // namespace platform::analysis
