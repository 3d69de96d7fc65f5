#pragma once

#include "basin/params/operations/LFPathOp.h"

#include <cstdint>

namespace basin::params
{

/// "Basinkit9.LFPathPreproOp": the 10-85 slope from the products of terrain preprocessing. The
/// path is the longer of two candidates: the path traced on the flow directions clipped to the
/// local area (the part of the watershed in the catchment that holds the watershed point), and
/// the stored longest flow path of the catchment's adjoint catchment joined to the catchment's
/// drainage line inside the local area. It is draped on "RawDEM", smoothed unless SMOOTH is
/// "0" (the smoothed path goes to "LONGESTFLOWPATH") and stored as by LFPathOp. The global form
/// is LFPathOp's, with the unit identifier and path identifier fields also found by name.
class LFPathPreproOp final : public lfpath::TracedSlopeOperation
{
  public:
    LFPathPreproOp() : TracedSlopeOperation(true) {}
    std::int16_t Evaluate(framework::QvField& pQvField, const platform::raster::RasterDataset*,
                          const platform::raster::RasterDataset*,
                          platform::geometry::Geometry& pPolygon,
                          framework::common::dCollection& dSupportingData) override;
};

} // namespace basin::params
