#pragma once

#include "platform/com/Object.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::gdb
{
class Table;
}

namespace platform::outside
{

/// A generator of unique identifiers: hands out blocks of consecutive identifiers per layer key.
/// The identifier manager's default generator is TableUniqueIdGen; the system's own generator
/// implements this interface too and is plugged in behind the manager.
class IUniqueIdGen : public virtual com::Object
{
  public:
    /// Reserves nRecs consecutive identifiers for the key of layerName and puts them into
    /// dArray[0 .. nRecs-1] in ascending order (dArray is resized). pTable is the dataset the
    /// identifiers are for; a generator may replace it. Returns the last identifier reserved,
    /// nRecs <= 0 reserves nothing and returns 0. Throws platform::Error naming the layer when
    /// nothing could be reserved, so a failure is never taken for a block of identifiers.
    virtual std::int32_t GetUniqueIds(const std::string& LayerName,
                                      std::shared_ptr<gdb::Table>& pTable, std::int32_t nRecs,
                                      std::vector<double>& dArray,
                                      const com::ObjectPtr& dOtherParams = {}) = 0;
    /// The next identifier of the dataset's key (a block of one).
    virtual std::int32_t GetUniqueId(const std::string& datasetName,
                                     std::shared_ptr<gdb::Table> pTable) = 0;
};

} // namespace platform::outside
