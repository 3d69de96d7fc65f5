#pragma once

#include "platform/com/Object.h"

#include <string>

namespace framework
{
class QvFields;
class QvProgWorkMgr;
} // namespace framework
namespace framework::common
{
class dCollection;
}
namespace platform::gdb
{
class Row;
}
namespace platform::raster
{
class RasterDataset;
}

namespace basin::params
{

/// What other deliverables call of the extraction engine "Basinkit9.ExtractParams", which they
/// create by ProgID (the tool library's global parameters): the engine's own class implements it.
class IExtractParams : public virtual platform::com::Object
{
  public:
    /// Computes the required parameters of a watershed feature over the zone raster's cells
    /// inside its polygon, writes the non-empty values into the feature's fields and stores it.
    /// False, with a note appended to strMsg, when an error stopped the computation.
    virtual bool ExtParametersByFeatureG(framework::QvProgWorkMgr* pProgmgr,
                                         platform::gdb::Row& pFeature,
                                         const platform::raster::RasterDataset* pZonalRaster,
                                         framework::QvFields& cQvFields, std::string& strMsg,
                                         framework::common::dCollection* dWshParams,
                                         framework::common::dCollection* dSupportingData) = 0;
};

} // namespace basin::params
