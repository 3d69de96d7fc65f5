#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace platform::host
{
class Application;
}

/// The library's constants and its binding to the framework extension.
namespace morphology::modConst
{

inline constexpr std::string_view kLibraryName = "Dralith9";
inline constexpr const char* kConfigFileName = "QuellithTools.xml";
inline constexpr const char* kFrameworkProgId = "Corelane9.QvProgWorkMgr";
inline constexpr const char* kMsgFrameworkNotLoaded =
    "Corelane is not loaded, load the framework and try again!";

/// The folder of the library file, ending in one separator.
std::string LibraryFolder();

/// Binds the library to the framework extension of the host: keeps the extension, loads the
/// configuration file of the library's folder and keeps its name and help file. True when a
/// configuration with a non-empty name was loaded; false, doing nothing, when already bound.
bool ConnectFramework(const platform::host::Application* pApp, std::string_view sXmlName);

} // namespace morphology::modConst
