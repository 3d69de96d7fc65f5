#pragma once

#include "basin/params/IWshParamOp.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <string>

namespace framework
{
class QvLayer;
class QvProgWorkMgr;
} // namespace framework

namespace basin::params
{

/// The common part of the engine's operations that have no global form.
class LocalOperation : public IWshParamOp
{
  public:
    std::int16_t GetGlobalParameter(framework::QvField&, const platform::raster::RasterDataset*,
                                    const platform::raster::RasterDataset*,
                                    const platform::geometry::Geometry*,
                                    framework::common::dCollection&) override
    {
        return 0;
    }
};

/// "Basinkit9.AreaOp": the area of the watershed polygon, in its map units squared or in the
/// UNITS area unit.
class AreaOp final : public LocalOperation
{
  public:
    std::int16_t Evaluate(framework::QvField& pQvField, const platform::raster::RasterDataset*,
                          const platform::raster::RasterDataset*,
                          platform::geometry::Geometry& pPolygon,
                          framework::common::dCollection& dSupportingData) override;
};

/// "Basinkit9.LineLengthOp": the length of the lines of the one nested line layer inside the
/// local watershed, in the layer's map units or the UNITS length unit.
class LineLengthOp final : public LocalOperation
{
  public:
    std::int16_t Evaluate(framework::QvField& pQvField, const platform::raster::RasterDataset*,
                          const platform::raster::RasterDataset*,
                          platform::geometry::Geometry& pPolygon,
                          framework::common::dCollection& dSupportingData) override;

  private:
    std::shared_ptr<framework::QvProgWorkMgr> m_progMgr;
};

/// "Basinkit9.CentroidYOp": the Y of the watershed's centroid (optionally projected into the
/// system of a projection file of the library's folder); with a nested "Centroid" point layer
/// the centroid is stored there, replacing the watershed's earlier one.
class CentroidYOp final : public IWshParamOp
{
  public:
    std::int16_t Evaluate(framework::QvField& pQvField, const platform::raster::RasterDataset*,
                          const platform::raster::RasterDataset*,
                          platform::geometry::Geometry& pPolygon,
                          framework::common::dCollection& dSupportingData) override;
    std::int16_t GetGlobalParameter(framework::QvField& pQvField,
                                    const platform::raster::RasterDataset*,
                                    const platform::raster::RasterDataset*,
                                    const platform::geometry::Geometry*,
                                    framework::common::dCollection& dSupportingData) override;

  private:
    std::int16_t Compute(framework::QvField& pQvField, framework::common::dCollection& data,
                         bool global);
    std::shared_ptr<framework::QvProgWorkMgr> m_progMgr;
};

/// "Basinkit9.PointExtractOp": the value of the nested raster at the watershed's point (the
/// feature of the nested point layer whose DrainID is the watershed's identifier).
class PointExtractOp final : public LocalOperation
{
  public:
    std::int16_t Evaluate(framework::QvField& pQvField, const platform::raster::RasterDataset*,
                          const platform::raster::RasterDataset*,
                          platform::geometry::Geometry& pPolygon,
                          framework::common::dCollection& dSupportingData) override;

  private:
    std::shared_ptr<framework::QvProgWorkMgr> m_progMgr;
};

/// "Basinkit9.QRFPermeABOP": the area-weighted FIELD value of the "PERMEAB" polygons.
class QRFPermeABOP final : public LocalOperation
{
  public:
    std::int16_t Evaluate(framework::QvField& pQvField, const platform::raster::RasterDataset*,
                          const platform::raster::RasterDataset*,
                          platform::geometry::Geometry& pPolygon,
                          framework::common::dCollection& dSupportingData) override;
};

/// "Basinkit9.QRFPrep25YrOP": the FIELD value of the "PRECIPITATION" polygon under the
/// watershed's outlet point.
class QRFPrep25YrOP final : public LocalOperation
{
  public:
    std::int16_t Evaluate(framework::QvField& pQvField, const platform::raster::RasterDataset*,
                          const platform::raster::RasterDataset*,
                          platform::geometry::Geometry& pPolygon,
                          framework::common::dCollection& dSupportingData) override;
};

/// "Basinkit9.QRFSnowOp": the "SNOWFALL" cell under the watershed's outlet point.
class QRFSnowOp final : public LocalOperation
{
  public:
    std::int16_t Evaluate(framework::QvField& pQvField, const platform::raster::RasterDataset*,
                          const platform::raster::RasterDataset*,
                          platform::geometry::Geometry& pPolygon,
                          framework::common::dCollection& dSupportingData) override;
};

/// The error line of an operation's local form: after msg and a CR LF "Error when computing
/// parameter <tag>: <description> line= <step>."; when msg is empty it becomes "Error when
/// computing parameter <tag> for the local watershed: <description> line= <step>.".
void AppendLocalError(std::string& msg, const std::string& tag, const std::string& description,
                      int step);

/// The nested layer definition of a tag, else the supporting data's definition of that tag,
/// whichever first carries a map layer; nothing otherwise.
std::shared_ptr<framework::QvLayer> LayerByTag(framework::QvField& field,
                                               const framework::common::dCollection& data,
                                               const std::string& tag);

} // namespace basin::params
