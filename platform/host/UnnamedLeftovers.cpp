/*
 * Gathers the datasets that the document's layers and tables name, then hands them with each
 * record to the removal, so that what is still named can be told from what was left over.
 */
#include "platform/host/UnnamedLeftovers.h"

#include "platform/gdb/UnnamedDatasets.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "platform/host/StandaloneTable.h"
#include "platform/sys/MadeRecord.h"

namespace platform::host
{

void RemoveUnnamedLeftovers(const MapDocument& document, const std::filesystem::path& path)
{
    try {
        const auto records = sys::RecordsOfEndedRuns(path);
        if (records.empty())
            return;
        std::vector<gdb::DatasetPlace> named;
        for (const auto& map : document.Maps()) {
            for (const auto& layer : map->AllLayers())
                named.emplace_back(layer->Source().workspace, layer->Source().dataset);
            for (const auto& table : map->Tables())
                named.emplace_back(table->Source().workspace, table->Source().dataset);
        }
        for (const auto& record : records) {
            // The record file goes last: if the removal throws, the file stays to be tried again.
            gdb::RemoveUnnamedDatasets(record.lines, named);
            // With an error code a failed delete does not throw, so the records after it are still
            // handled.
            std::error_code ignored;
            std::filesystem::remove(record.file, ignored);
        }
    } catch (const std::exception&) {
        // What stays is found again by the next opening.
    }
}

} // namespace platform::host
