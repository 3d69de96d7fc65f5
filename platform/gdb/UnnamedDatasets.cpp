/*
 * Writes the tab-separated record lines of made datasets, and deletes the datasets of such lines
 * that the caller's list does not hold. Both directions rely on the same separator and the leading
 * word "dataset".
 */
#include "platform/gdb/UnnamedDatasets.h"

#include "platform/gdb/RunWorkspace.h"
#include "platform/gdb/Workspace.h"
#include "platform/gdb/WorkspaceImpl.h"
#include "platform/sys/OutputRun.h"

#include <algorithm>

namespace platform::gdb
{

namespace
{

constexpr char kSeparator = '\t';

} // namespace

std::string MadeDatasetLine(const std::string& workspacePath, const std::string& dataset)
{
    return "dataset" + std::string(1, kSeparator) + workspacePath + kSeparator + dataset;
}

std::vector<std::string> RemoveUnnamedDatasets(const std::vector<std::string>& lines,
                                               const std::vector<DatasetPlace>& named)
{
    // Both sides of the later comparison go through RunKeyOf and Upper, so the list must be keyed
    // here exactly as each line is in the loop.
    std::vector<DatasetPlace> keep;
    for (const auto& [workspace, dataset] : named)
        keep.emplace_back(RunKeyOf(workspace), Upper(dataset));
    std::vector<std::string> removed;
    const sys::OutsideRun outside;
    for (const std::string& line : lines) {
        // For "dataset<tab>/data/a.gpkg<tab>Gauges" first is 7 and second 20, so the path is the
        // 12 characters from 8 and the name starts at 21. Without a first tab the search is not
        // repeated, since npos + 1 would wrap to 0.
        const auto first = line.find(kSeparator);
        const auto second = first == std::string::npos ? first : line.find(kSeparator, first + 1);
        if (second == std::string::npos || line.compare(0, first, "dataset") != 0)
            continue;
        const std::string workspace = line.substr(first + 1, second - first - 1);
        const std::string dataset = line.substr(second + 1);
        if (std::find(keep.begin(), keep.end(),
                      DatasetPlace{RunKeyOf(workspace), Upper(dataset)}) != keep.end())
            continue;
        try {
            const auto store = Workspace::Open(workspace);
            // A dataset listed twice is gone by its second line and so is reported once.
            if (!store || !store->Exists(dataset))
                continue;
            store->DeleteDataset(dataset);
            removed.push_back(dataset + " in " + workspace);
        } catch (const std::exception&) {
            // Left as it is: a store that is gone or refuses now loses nothing by it.
        }
    }
    return removed;
}

} // namespace platform::gdb
