#pragma once

#include "platform/com/Object.h"
#include "platform/geometry/Geometry.h"
#include "platform/raster/RasterDataset.h"

#include <cstdint>

namespace framework
{
class QvField;
}
namespace framework::common
{
class dCollection;
}

namespace basin::params
{

/// A watershed parameter operation: what a parameter definition names under CUSTOPNAME (created
/// by ProgID from the classes registered in the component registry, never from a library a
/// configuration names).
///
/// Contract: an operation reads its settings from the definition's additional parameters and
/// its context from the supporting data ("MSG", "PROGMGR", "MAP", "LOCALFEATURE", "MFEATURE",
/// ...); it writes the value as text into the definition's Value and leaves it as it was when it
/// cannot compute one; it reports problems by appending lines to "MSG" (after a CR LF) and then
/// returns 1, else 0. Operations show no message boxes, so they run unattended in the server.
class IWshParamOp : public virtual platform::com::Object
{
  public:
    /// The parameter of one local watershed. pRaster: the definition's value raster or nothing;
    /// pZonalRaster: the zone raster (1 inside the watershed, NoData elsewhere) or nothing;
    /// pPolygon: the watershed polygon, which an operation may replace (the caller keeps what
    /// it leaves there).
    virtual std::int16_t Evaluate(framework::QvField& pQvField,
                                  const platform::raster::RasterDataset* pRaster,
                                  const platform::raster::RasterDataset* pZonalRaster,
                                  platform::geometry::Geometry& pPolygon,
                                  framework::common::dCollection& dSupportingData) = 0;
    /// The parameter of a global watershed (master feature, upstream units and the unit layer
    /// come through the supporting data). Callers pass nothing for the three objects.
    virtual std::int16_t GetGlobalParameter(framework::QvField& pQvField,
                                            const platform::raster::RasterDataset* pRaster,
                                            const platform::raster::RasterDataset* pZonalRaster,
                                            const platform::geometry::Geometry* pPolygon,
                                            framework::common::dCollection& dSupportingData) = 0;
};

/// The creatable class "Basinkit9.IWshParamOp" that carries the interface: both operations do
/// nothing and return 0.
class clsIWshParamOp final : public IWshParamOp
{
  public:
    std::int16_t Evaluate(framework::QvField&, const platform::raster::RasterDataset*,
                          const platform::raster::RasterDataset*, platform::geometry::Geometry&,
                          framework::common::dCollection&) override
    {
        return 0;
    }
    std::int16_t GetGlobalParameter(framework::QvField&, const platform::raster::RasterDataset*,
                                    const platform::raster::RasterDataset*,
                                    const platform::geometry::Geometry*,
                                    framework::common::dCollection&) override
    {
        return 0;
    }
};

} // namespace basin::params
