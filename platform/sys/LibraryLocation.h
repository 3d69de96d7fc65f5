#pragma once

#include <filesystem>

namespace platform::sys
{

/// The file of the shared library (or program) whose code or data holds the address, as an
/// absolute path: what a deliverable asks for its own folder and name, e.g.
/// LibraryFile(reinterpret_cast<const void*>(&SomeFunctionOfTheLibrary)). Throws
/// platform::Error when the address belongs to no loaded file.
std::filesystem::path LibraryFile(const void* address);

} // namespace platform::sys
