#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace framework
{
class QvLayer;
}
namespace platform::gdb
{
class Table;
}

namespace tools::debrisflow
{

/// The tags of the nine basin parameters Debris Flow Parameters writes and Debris Flow
/// Computation reads, in the order of BurnedBasin.
inline const std::vector<std::string_view> kBasinParameterTags = {
    "AREABURNEDLOW", "AREABURNEDMOD", "AREABURNEDHIGH", "SORTING", "ORGANICMATTER",
    "PERMEABILITY",  "DRAINAGE",      "SLPPCT",         "SLPPCT30"};

/// The field definitions of the nine parameters in a request, each a nullable double of width
/// 14 with 2 decimals, of the must-exist rule given (0: created when missing, 1: required).
std::vector<std::string> BasinParameterDefinitions(int mustExist);

/// The indexes in the table of the fields the definition's tags name (the definition's field
/// name of each tag); 20002 from source when a tag has no definition or its field is missing.
std::vector<int> FieldIndexes(framework::QvLayer& definition, platform::gdb::Table& table,
                              const std::vector<std::string_view>& tags, const std::string& source);

} // namespace tools::debrisflow
