#pragma once

#include "platform/com/LibraryContext.h"
#include "platform/com/Object.h"

#include <cstdint>
#include <memory>
#include <string>

namespace framework
{
class QvProgWorkMgr;
class QvUtilsGen;
} // namespace framework
namespace framework::common
{
class QvError;
}
namespace platform::host
{
class Application;
}

namespace tools::shell
{

/// The library-wide state of the deliverable Quellith9, one object for every folder of tools/:
/// the framework binding, the host application some procedures reach the editor through, the
/// cancel flag of the library's dialogs and the library's own GIS helper. Tests call Reset() in
/// SetUp().
class Quellith9Context : public platform::com::LibraryContext<Quellith9Context>
{
    friend class platform::com::LibraryContext<Quellith9Context>;

  public:
    /// The framework was found and a non-empty configuration name obtained.
    bool bFrameworkBound = false;
    /// The folder of the library file, always ending in one separator.
    std::string sLibraryPath;
    /// The framework extension; nothing while the host has none.
    std::shared_ptr<framework::QvProgWorkMgr> pProgWorkMgr;
    /// The configuration name every configuration and layer request of the library passes.
    std::string sConfigName;
    /// The help file of that configuration.
    std::string sHelpFile;
    /// The host application, set by the creation handlers of the commands that need the editor.
    std::shared_ptr<platform::host::Application> pHostApp;
    /// Set by the library's dialogs when the user cancels them.
    bool bDialogCancelled = false;
    /// The library's one form of each debris-flow command (made by the command on first use):
    /// the form stays loaded after OK, and the worker reads the user's entries from it.
    platform::com::ObjectPtr debrisFlowDischargeForm;
    platform::com::ObjectPtr debrisFlowLADistrictForm;
    /// The last error raised with RaiseFrameworkError in this library.
    std::shared_ptr<framework::common::QvError> lastFrameworkError;
    /// The library's current-error state: the number and text a procedure reports without
    /// raising (the network procedures answer false and leave their reason here).
    struct ErrorState {
        std::int32_t number = 0;
        std::string description;
    };
    ErrorState errState;

    /// The library's own GIS helper, made on first use (not the framework's shared one).
    framework::QvUtilsGen& Utils();

    /// Raises a numbered framework error (20000 cancelled, 20002 incorrect field definition,
    /// ...) and keeps it as lastFrameworkError; never returns.
    [[noreturn]] void RaiseFrameworkError(std::int32_t number, std::string source,
                                          std::string description = {});

  private:
    Quellith9Context() = default;
    std::shared_ptr<framework::QvUtilsGen> m_utils;
};

} // namespace tools::shell
