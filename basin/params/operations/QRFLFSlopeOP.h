#pragma once

#include "basin/params/operations/Operations.h"

#include <cstdint>

namespace basin::params
{

/// "Basinkit9.QRFLFSlopeOP": the 10-85 slope of the local watershed in feet per mile, as the
/// regression program's equations take it, measured along the watershed's longest flow path on
/// the nested "FlowDirGrid" with the elevations of the nested "RawDEM". The fractions of the
/// path length from the outlet that place the two slope points are the definition's "Point10"
/// (0.1) and "Point85" (0.85). With nested "LongestFlowPath3D" and "Slp1085Point" layers the 3D
/// path and its slope points are stored there, replacing the watershed's earlier ones. No
/// global form.
class QRFLFSlopeOP final : public LocalOperation
{
  public:
    std::int16_t Evaluate(framework::QvField& pQvField, const platform::raster::RasterDataset*,
                          const platform::raster::RasterDataset*, platform::geometry::Geometry&,
                          framework::common::dCollection& dSupportingData) override;
};

} // namespace basin::params
