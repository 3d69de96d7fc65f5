#pragma once

namespace utilities::modConst
{

/// The library's name: its ProgIDs' prefix and its per-user settings' name.
inline constexpr const char* kLibraryName = "Toolgrove9";
/// The title of message boxes that name none, and the category of every command.
inline constexpr const char* kTitle = "Toolgrove";
inline constexpr const char* kCategory = "Toolgrove";
/// The framework extension every command that needs the configuration looks up on its click.
inline constexpr const char* kFrameworkProgId = "Corelane9.QvProgWorkMgr";
/// The framework's resource numbers the commands ask for.
inline constexpr int kResTitle = 101;
inline constexpr int kResHelpTopic = 102;

} // namespace utilities::modConst
