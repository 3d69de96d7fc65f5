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

namespace tools::shell
{

/// A custom watershed-parameter operation of the parameter engine, created by the ProgID the
/// configuration names. The engine's own operations implement it; the shell calls only
/// GetGlobalParameter, when it aggregates a global watershed.
class IWshParamOp : public virtual platform::com::Object
{
  public:
    /// Computes the parameter for a global watershed from the supporting data (keys such as
    /// "MFEATURE", "LOCALFEATURE", "RELATEDHUCSDCOL", "HUCPOLYLAYER", "PROGMGR") and leaves the
    /// value as text in pQvField's Value. 0 on success, non-zero on failure; an operation with
    /// nothing to add for a global watershed returns 0 and leaves the value as it was.
    virtual std::int16_t GetGlobalParameter(framework::QvField& pQvField,
                                            const platform::raster::RasterDataset* pRaster,
                                            const platform::raster::RasterDataset* pZonalRaster,
                                            const platform::geometry::Geometry* pPolygon,
                                            framework::common::dCollection& dSupportingData) = 0;
};

} // namespace tools::shell
