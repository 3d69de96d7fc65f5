#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace platform::host
{
class Application;
}

/// The constants of the library Stagerun9 and its framework binding.
namespace batch::engine::modConst
{

/// The deliverable's name, the first part of its ProgIDs ("Stagerun9.clsOption1").
inline constexpr std::string_view kLibraryName = "Stagerun9";
/// The title of the library's message boxes that have none of their own.
inline constexpr std::string_view kTitle = "Stagerun9";
/// The host category of every command of the library.
inline constexpr std::string_view kCategory = "Batch Terrain Preprocessing 9";
/// The configuration file every tool library loads from its own folder.
inline constexpr std::string_view kConfigFileName = "QuellithTools.xml";
/// The framework extension the library binds to.
inline constexpr std::string_view kFrameworkProgId = "Corelane9.QvProgWorkMgr";

inline constexpr std::string_view kMsgFrameworkNotLoaded =
    "Corelane is not loaded, load the framework and try again!";
inline constexpr std::string_view kMsgLayoutView =
    "Quellith will not run in Layout View. Please switch back to Map View and try again!";

/// The folder of the library file, ending in one separator.
std::string LibraryFolder();

/// Once per library: finds the framework extension among the host's, loads the configuration
/// file of that name from the library's folder and keeps the configuration name and its help
/// file (Stagerun9Context). True when a configuration name came back; the manager stays empty
/// when the framework is not loaded.
bool BindFramework(const std::shared_ptr<platform::host::Application>& pApp,
                   std::string_view sXMLFileName);

/// Shows a message box titled with the library's title when none is given, OK only.
void ShowMessage(std::string_view text, std::string_view title = {});

/// Whether the document of the application shows its page layout; shows the library's refusal,
/// titled as given, when it does.
bool RefusedInLayoutView(const platform::host::Application& application, std::string_view title);

} // namespace batch::engine::modConst
