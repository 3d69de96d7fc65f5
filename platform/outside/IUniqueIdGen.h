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

/// A generator of unique identifiers: hands out blocks of consecutive identifiers per layer
/// key. The identifier manager creates the system's generator "Serialith9.UniqueIDGen" by
/// ProgID and reaches it through this interface.
///
/// Failures throw platform::Error with the generator's text and reserve nothing, so a failure
/// is never taken for a block of identifiers.
class IUniqueIdGen : public virtual com::Object
{
  public:
    /// Reserves nRecs consecutive identifiers for the key of LayerName and returns the last of
    /// them; the block runs from the result - nRecs + 1 to the result. pTable is the dataset
    /// the identifiers are for (or nothing); dOtherParams optional settings of this call.
    virtual double GetUniqueId(const std::string& LayerName,
                               const std::shared_ptr<gdb::Table>& pTable, std::int32_t nRecs,
                               const com::ObjectPtr& dOtherParams = {}) = 0;
    /// Reserves as GetUniqueId does and puts the block into ids[0 .. nRecs-1] in ascending
    /// order; returns the last identifier. On failure ids stays as it was.
    virtual double GetUniqueIds(const std::string& LayerName,
                                const std::shared_ptr<gdb::Table>& pTable, std::int32_t nRecs,
                                std::vector<double>& ids,
                                const com::ObjectPtr& dOtherParams = {}) = 0;
    /// The name of the identifier (counter) field in force.
    virtual std::string UniqueIdFieldName() = 0;
    virtual bool CanUpdate(const std::string& LayerName) = 0;
    /// The name of the identifier table in force.
    virtual std::string UniqueIdTableName() = 0;
    /// The name of the layer-key table in force.
    virtual std::string LayerKeyTableName() = 0;
};

} // namespace platform::outside
