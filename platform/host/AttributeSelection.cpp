/*
 * Finds a layer or table by name, queries its data for matching object ids and stores them as its
 * selection. The query comes before any change, so when it throws, the old selection stays and no
 * listener is told.
 */
#include "platform/host/AttributeSelection.h"

#include "platform/com/Error.h"
#include "platform/gdb/QueryFilter.h"
#include "platform/gdb/Table.h"
#include "platform/gdb/Workspace.h"
#include "platform/host/Map.h"

#include <cstdint>
#include <vector>

namespace platform::host
{

namespace
{

constexpr const char* kSource = "platform::host::SelectByAttributes";

std::vector<std::int64_t> RowsOf(const DataSource& source, std::string where,
                                 const std::string& definitionQuery)
{
    // The brackets are needed because AND binds tighter than OR: for the clause "b = 2 OR c = 3",
    // rows with c = 3 would otherwise escape the definition query.
    if (!definitionQuery.empty()) {
        where = "(" + definitionQuery + ") AND (" + where + ")";
    }
    const auto filter = gdb::QueryFilter::Where(std::move(where));
    return gdb::Workspace::Open(source.workspace)->OpenTable(source.dataset)->SelectOids(&filter);
}

} // namespace

std::size_t SelectByAttributes(Map& map, const std::string& name, const std::string& where)
{
    std::vector<std::int64_t> ids;
    // A layer hides a table of the same name, even when the layer's kind makes the call fail.
    if (const auto layer = map.FindLayer(name)) {
        if (layer->Kind() != LayerKind::Feature) {
            throw Error(errors::kInvalidArgument, kSource,
                        "The layer \"" + name + "\" of map \"" + map.Name() +
                            "\" has no features to select.");
        }
        ids = RowsOf(layer->Source(), where, layer->DefinitionQuery());
        layer->SetSelection(ids);
    } else {
        std::shared_ptr<StandaloneTable> table;
        for (const auto& candidate : map.Tables()) {
            // Among tables of equal name the first wins.
            if (!table && candidate->Name() == name) {
                table = candidate;
            }
        }
        if (!table) {
            throw Error(errors::kNotFound, kSource,
                        "The map \"" + map.Name() + "\" has no layer or table \"" + name + "\".");
        }
        ids = RowsOf(table->Source(), where, {});
        table->SetSelection(ids);
    }
    map.SelectionChanged();
    return ids.size();
}

} // namespace platform::host
