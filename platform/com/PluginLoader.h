#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace platform::com
{

class ComponentRegistry;

/// What happened to one library of a plugin folder.
struct PluginLoadFailure {
    std::filesystem::path library;
    std::string reason; ///< dlerror's text, or why the library was refused
};

/// The outcome of loading a plugin folder.
struct PluginLoadReport {
    std::vector<std::filesystem::path> loaded; ///< in the order they were loaded (by name)
    std::vector<PluginLoadFailure> failed;
};

/// Loads every deliverable of a plugin folder: each regular file "*.so" directly inside it,
/// in name order, is opened with dlopen and its qv_register_components entry point is called
/// with the registry. Only code that no one but the user (or root) can have changed is loaded:
/// a library that is a symbolic link, belongs to another user or may be written by its group
/// or by others, or has no entry point of its own is refused and reported. Loaded libraries
/// stay loaded for the life of the process, since the registry holds their factories.
///
/// Throws platform::Error when the folder does not exist, is not a folder, is reached through a
/// symbolic link, belongs to another user, or may be written by its group or by others (anyone
/// there could then plant code in it); when a folder above it belongs to another user or may be
/// written by its group or by others without the sticky bit (anyone there could put another
/// folder in its place); or when a configuration in it ("*.xml", which the libraries read) is a
/// symbolic link, belongs to another user or may be written by its group or by others.
PluginLoadReport LoadPluginFolder(const std::filesystem::path& folder, ComponentRegistry& registry);

} // namespace platform::com
