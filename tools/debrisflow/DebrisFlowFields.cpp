/*
 * Links the nine basin parameters to table fields: one function writes their definitions for a
 * layer request, the other finds the columns those definitions name.
 */
#include "tools/debrisflow/DebrisFlowFields.h"

#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/QvLayer.h"
#include "platform/gdb/Table.h"
#include "tools/shell/modWorker.h"

namespace tools::debrisflow
{

std::vector<std::string> BasinParameterDefinitions(int mustExist)
{
    // Paired by position with kBasinParameterTags, so both lists must change together. The first
    // entry with mustExist 0 reads "DrainageArea, AREABURNEDLOW, 0, 3, 14, 2, 1, AreaBurnedLow,
    // AreaBurnedLow, AreaBurnedLow".
    static const char* const names[] = {"AreaBurnedLow", "AreaBurnedMod", "AreaBurnedHigh",
                                        "Sorting",       "OrganicMatter", "Permeability",
                                        "Drainage",      "SLPPCT",        "SLPPCT30"};
    std::vector<std::string> definitions;
    for (std::size_t k = 0; k < kBasinParameterTags.size(); ++k) {
        const std::string name = names[k];
        definitions.push_back("DrainageArea, " + std::string(kBasinParameterTags[k]) + ", " +
                              std::to_string(mustExist) + ", 3, 14, 2, 1, " + name + ", " + name +
                              ", " + name);
    }
    return definitions;
}

std::vector<int> FieldIndexes(framework::QvLayer& definition, platform::gdb::Table& table,
                              const std::vector<std::string_view>& tags, const std::string& source)
{
    std::vector<int> indexes;
    for (const auto tag : tags) {
        const auto field =
            definition.Fields() ? definition.Fields()->GetQvFieldByTagName(tag) : nullptr;
        // The column is sought by the definition's field name, not by the tag, so the two may
        // differ. A missing definition and a missing column both end as -1.
        const int index = field ? table.FindField(field->Name()) : -1;
        if (index < 0)
            shell::modWorker::Raise(20002, source,
                                    "Problem with the field definition,Operation cancelled!");
        indexes.push_back(index);
    }
    return indexes;
}

} // namespace tools::debrisflow
