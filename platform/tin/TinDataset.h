#pragma once

#include "platform/tin/Tin.h"

#include <filesystem>
#include <string>

namespace platform::tin
{

/// A TIN stored as "<name>.tin" in a folder, in our binary format: a magic text and version, the
/// spatial reference as WKT, the nodes, the triangles, the constraint edges and a checksum of all
/// of it. A file is written beside its name and put in place only when complete and read back;
/// a damaged or cut file is refused.
class TinDataset
{
  public:
    static constexpr const char* kExtension = ".tin";

    /// Writes the TIN to the path (".tin" added when missing). Throws platform::Error naming the
    /// file when it cannot be written; an old file stays as it was then.
    static void Write(const Tin& tin, std::filesystem::path path);
    /// Reads a stored TIN. Throws platform::Error naming the file when it is missing, not a TIN
    /// file, of another version, or damaged.
    static Tin Read(const std::filesystem::path& path);
};

} // namespace platform::tin
