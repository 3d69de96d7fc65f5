#pragma once

#include <cstdint>

namespace exchange
{

/// What a copy does to the target rows (0 to 3 are also the RemoveRecs modes of the exchange
/// functions).
enum OpTypes : std::int16_t {
    Append = 0,
    RemoveExistingAndAppend = 1,
    Overwrite = 2,
    DonotOverwrite = 3,
    DeleteIfExist = 4,
    Increment = 10,
};

/// The row states of the exchange field ISDONE, one bit each.
enum IsDoneValues : std::int32_t {
    ExportNew = 1,
    ExportExist = 2,
    UpdateXRef = 4,
    UpdateNerinID = 8,
    ImportNew = 16,
    ImportExist = 32,
};

} // namespace exchange
