/*
 * Measures drainage areas on a TIN for the slicing run, which calls Range, Measure and Release in
 * that order for an area. Range keeps the polygon, and Measure relies on it. The object refers to
 * a TIN it does not own, so the TIN must outlive it.
 */
#include "morphology/TinTerrain.h"

#include "platform/tin/Tin.h"
#include "platform/tin/TinLayer.h"

#include <algorithm>

namespace morphology
{

TinTerrain TinTerrain::OfLayer(const platform::host::Layer& layer)
{
    return TinTerrain(platform::tin::TinOfLayer(layer));
}

std::optional<std::pair<double, double>>
TinTerrain::Range(const platform::geometry::Geometry& polygon)
{
    m_polygon = polygon;
    const auto draped = m_tin.InterpolateShape(polygon);
    // Nothing of the outline lies on the surface; returning here also keeps front() below off an
    // empty list.
    if (draped.IsEmpty())
        return std::nullopt;
    const auto points = draped.Points();
    double low = points.front().z, high = points.front().z;
    for (const auto& p : points) {
        low = std::min(low, p.z);
        high = std::max(high, p.z);
    }
    // The outline alone misses peaks and pits inside it: an outline from 100 to 120 with an inner
    // node at 135 gives 100 to 135.
    for (const auto& node : m_tin.SelectNodes(polygon)) {
        low = std::min(low, node.z);
        high = std::max(high, node.z);
    }
    return std::pair{low, high};
}

std::vector<platform::analysis::SliceMeasure> TinTerrain::Measure(const std::vector<double>& planes)
{
    // The constraint comes first, so that triangle edges follow the outline when the triangles are
    // selected.
    m_tin.InsertConstraint(m_polygon);
    m_tin.SelectTriangles(m_polygon);
    std::vector<platform::analysis::SliceMeasure> measures(planes.size());
    for (std::size_t i = 0; i < planes.size(); ++i) {
        // The area just above the plane, so that the terrain at the plane counts as below it.
        measures[i].area = m_tin.AreaVolumeBelow(planes[i] + 0.000001).planArea;
        measures[i].volume = m_tin.AreaVolumeBelow(planes[i]).volume;
    }
    return measures;
}

// Drops the selection only; the inserted constraint stays in the TIN in memory.
void TinTerrain::Release() { m_tin.ClearTriangleSelection(); }

} // namespace morphology
