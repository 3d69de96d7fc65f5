// Private to platform/gdb: whether a shapefile's files lie on the disk whole.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace platform::gdb
{

/// What is wrong with the files of one shapefile (or lone dBASE table) as they lie on the disk,
/// given by their upper-case extension (".SHP", ".SHX", ".DBF"; the others are not looked at):
/// each must hold the bytes its header says, every record of the .shx must lie inside the .shp,
/// the .shx must index as many records as the .dbf holds, and both as many as were written when
/// that is known. "" when nothing is wrong.
std::string ShapefileFault(const std::map<std::string, std::filesystem::path>& files,
                           std::optional<std::int64_t> recordsWritten);

} // namespace platform::gdb
