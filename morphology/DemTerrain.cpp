/*
 * Range clips the cells read at construction to one polygon and keeps the result in m_clipped,
 * which Measure then slices. Measure therefore depends on the latest Range having succeeded, and
 * the next Range drops the earlier clip first.
 */
#include "morphology/DemTerrain.h"

#include "framework/QvUtilsGen.h"
#include "platform/analysis/AnalysisEnvironment.h"
#include "platform/geometry/SpatialReference.h"

#include <exception>

namespace morphology
{

// m_cells reads from m_dem, since dem is already moved from, so m_dem must stay declared before
// m_cells.
DemTerrain::DemTerrain(framework::QvUtilsGen& utils, platform::raster::RasterDataset dem,
                       double zFactor)
    : m_utils(utils), m_dem(std::move(dem)), m_cells(m_dem.Read()), m_zFactor(zFactor)
{
}

std::optional<std::pair<double, double>>
DemTerrain::Range(const platform::geometry::Geometry& polygon)
{
    m_clipped.reset();
    try {
        const auto envelope = polygon.GetEnvelope();
        if (!m_utils.SetAnalysisEnvironment(&m_dem, &envelope))
            return std::nullopt;
        // Declared only after the environment was set, so the previous default returns even when
        // the clip throws.
        struct Restore {
            ~Restore()
            {
                try {
                    platform::analysis::AnalysisContext::Instance().RestorePreviousDefault();
                } catch (const std::exception&) {
                }
            }
        } restore;
        m_clipped = m_utils.extractByPolygon(m_cells, polygon, 6, 0);
    } catch (const std::exception&) {
        m_clipped.reset();
    }
    if (!m_clipped)
        return std::nullopt;
    return platform::analysis::ElevationRange(*m_clipped, m_zFactor);
}

std::vector<platform::analysis::SliceMeasure> DemTerrain::Measure(const std::vector<double>& planes)
{
    // Without a clip, the result still has one default measure per plane: three planes give three
    // entries.
    if (!m_clipped)
        return std::vector<platform::analysis::SliceMeasure>(planes.size());
    return platform::analysis::MeasureSlices(*m_clipped, m_zFactor, planes);
}

double GetZUnitFactor(const platform::raster::RasterDataset& dem)
{
    try {
        const auto reference =
            platform::geometry::SpatialReference::FromWkt(dem.GetSpatialReference().wkt);
        return reference.ZMetresPerUnit().value_or(1.0);
    } catch (const std::exception&) {
        return 1.0;
    }
}

} // namespace morphology
