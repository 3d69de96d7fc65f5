#pragma once

#include "platform/com/LibraryContext.h"

#include <cstdint>
#include <memory>

namespace platform::gdb
{
class Row;
}

namespace tools::maptools
{

/// What the map tools of the library keep between calls: the outcome of the trace and relate
/// dialogs, and the relate state the related identifier tool and its Assign Attribute command
/// share. Tests call Reset() in SetUp().
class MapToolsContext : public platform::com::LibraryContext<MapToolsContext>
{
    friend class platform::com::LibraryContext<MapToolsContext>;

  public:
    /// The outcome of the last trace or relate dialog: 0 confirmed (the caller sets it before
    /// showing one), -1 cancelled.
    int iDialogResult = 0;

    /// The feature the last left click picked in the target layer, and the one the last right
    /// click picked in the source layer.
    std::shared_ptr<platform::gdb::Row> targetFeature;
    std::shared_ptr<platform::gdb::Row> sourceFeature;
    /// Positions of the target and source fields in their classes; -1 when not set.
    std::int32_t targetFieldIndex = -1;
    std::int32_t sourceFieldIndex = -1;

    /// Empties the relate state.
    void ClearRelate()
    {
        targetFeature.reset();
        sourceFeature.reset();
        targetFieldIndex = -1;
        sourceFieldIndex = -1;
    }

  private:
    MapToolsContext() = default;
};

} // namespace tools::maptools
