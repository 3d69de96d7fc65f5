#pragma once

#include "platform/com/Object.h"
#include "platform/raster/RasterDataset.h"

#include <memory>
#include <string>

namespace tools::shell
{

class IWshParamOp;

/// The ProgID of the parameter engine's watershed-parameter object.
inline constexpr const char* kWshParamProgId = "Basinkit9.WshParam";

/// One watershed parameter of the parameter engine: its keys and computation method, and the
/// raster (or custom operation) whose zonal statistic over a watershed gives its value. The
/// shell creates it by ProgID and hands it to the engine's feature extraction.
class IWshParam : public virtual platform::com::Object
{
  public:
    /// Keeps the texts and splits them into the engine's parallel lists.
    virtual void init(const std::string& sKeysIn, const std::string& sOptTypesIn) = 0;
    /// The keys given to init, under which callers file the object.
    virtual std::string sKeys() const = 0;
    virtual void SetpRaster(std::shared_ptr<platform::raster::RasterDataset> raster) = 0;
    virtual void SetpOperator(std::shared_ptr<IWshParamOp> op) = 0;
};

} // namespace tools::shell
