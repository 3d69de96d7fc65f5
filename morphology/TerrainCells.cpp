/*
 * Finds the elevation of a map point in a DEM by averaging the data cells within a small reach of
 * it. At turns the reach into a window of rows and columns, cuts the window to the grid and
 * answers with a mean, no data or off the grid. The object owns its dataset, and a lookup changes
 * none of its members.
 */
#include "morphology/TerrainCells.h"

#include <algorithm>
#include <cmath>

namespace morphology
{

TerrainCells::TerrainCells(platform::raster::RasterDataset dem, double reach)
    : m_dem(std::move(dem)), m_reach(reach)
{
}

TerrainCells::Answer TerrainCells::At(double x, double y) const
{
    const auto& g = m_dem.Geometry();
    // Within this distance of a cell a vertex touches it.
    const double reachX =
        std::max(m_reach, platform::raster::GridGeometry::kSnapTolerance * g.cellWidth);
    const double reachY =
        std::max(m_reach, platform::raster::GridGeometry::kSnapTolerance * g.cellHeight);
    // Window edges in cells; rows count from the north, hence MaxY minus y. With MinX 0, cells 10
    // wide, a reach of 0.5 and x at 20.2, west is 1.97 and east 2.07, so columns 1 and 2 are read.
    const double west = (x - reachX - g.MinX()) / g.cellWidth;
    const double east = (x + reachX - g.MinX()) / g.cellWidth;
    const double north = (g.MaxY() - (y + reachY)) / g.cellHeight;
    const double south = (g.MaxY() - (y - reachY)) / g.cellHeight;
    const auto c0 = std::max<std::int64_t>(0, std::int64_t(std::floor(west)));
    const auto c1 = std::min<std::int64_t>(g.cols - 1, std::int64_t(std::floor(east)));
    const auto r0 = std::max<std::int64_t>(0, std::int64_t(std::floor(north)));
    const auto r1 = std::min<std::int64_t>(g.rows - 1, std::int64_t(std::floor(south)));
    // A window that misses the grid gives the default answer, OffGrid; one that overlaps it in
    // part goes on with the cells inside.
    if (c0 > c1 || r0 > r1 || !(east >= 0) || !(south >= 0) || !(west < double(g.cols)) ||
        !(north < double(g.rows)))
        return {};
    double sum = 0.0;
    int count = 0;
    for (auto r = r0; r <= r1; ++r)
        for (auto c = c0; c <= c1; ++c)
            if (const auto value = m_dem.ReadPixel(r, c)) {
                sum += *value;
                ++count;
            }
    if (count == 0)
        return {Found::NoData, 0.0};
    return {Found::Value, sum / count};
}

} // namespace morphology
