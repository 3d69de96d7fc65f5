#pragma once

#include <string>
#include <utility>
#include <vector>

namespace platform::gdb
{

/// Where a dataset is, as a document names it: its workspace's path and its name.
using DatasetPlace = std::pair<std::string, std::string>;

/// The line of a record of what a run made for good (platform::sys::MadeRecord) for a dataset.
std::string MadeDatasetLine(const std::string& workspacePath, const std::string& dataset);

/// Removes the datasets that the lines of such records list, unless `named` holds them (the same
/// store however its path is spelled, the name in any case), each at once and outside any run:
/// what a killed run made and left unnamed. A dataset no longer there, or a store that does not
/// open, is passed over; the others are removed. Returns what was removed as "<dataset> in
/// <workspace>".
std::vector<std::string> RemoveUnnamedDatasets(const std::vector<std::string>& lines,
                                               const std::vector<DatasetPlace>& named);

} // namespace platform::gdb
