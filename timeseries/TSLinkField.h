#pragma once

#include "platform/com/Object.h"

#include <cstdint>
#include <string>

namespace timeseries
{

/// How a layer's features are linked to the rows of a table: the key field of each side, their
/// indexes once resolved, and the two tables' names (the engine reads only ToTable).
class TSLinkField : public platform::com::Object
{
  public:
    std::string FromField;
    std::string ToField;
    std::int32_t lFromField = -1;
    std::int32_t lToField = -1;
    std::string FromTable;
    std::string ToTable;
};

} // namespace timeseries
