#pragma once

#include "batch/engine/BatchParameters.h"
#include "platform/com/LibraryContext.h"
#include "platform/ui/Forms.h"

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

namespace batch::engine
{

/// The library-wide state of the deliverable Stagerun9, one object for its five batch commands,
/// their dialogs and the shell: the framework binding, the last framework error, the run
/// parameters and the library's own GIS helper. Tests call Reset() in SetUp().
class Stagerun9Context : public platform::com::LibraryContext<Stagerun9Context>
{
    friend class platform::com::LibraryContext<Stagerun9Context>;

  public:
    /// The framework was found and a configuration name obtained.
    bool bFrameworkBound = false;
    /// The folder of the library file, ending in one separator.
    std::string sLibraryPath;
    /// The framework extension; nothing while the host has none.
    std::shared_ptr<framework::QvProgWorkMgr> pProgWorkMgr;
    /// The configuration name every configuration and layer request of the library passes.
    std::string sConfigName;
    /// The help file of that configuration.
    std::string sHelpFile;
    /// The last error raised with RaiseFrameworkError in this library, or taken from a layer
    /// request's result.
    std::shared_ptr<framework::common::QvError> lastFrameworkError;
    /// The run parameters of the batch dialogs.
    BatchParameters batchParameters;
    /// The library's dialogs, one instance of each.
    platform::ui::Forms forms;

    /// The library's own GIS helper, made on first use (not the framework's shared one).
    framework::QvUtilsGen& Utils();

    /// Raises a numbered framework error (20000 cancelled, 20003 general failure, ...) and keeps
    /// it as lastFrameworkError; never returns.
    [[noreturn]] void RaiseFrameworkError(std::int32_t number, std::string source,
                                          std::string description);

  private:
    Stagerun9Context() = default;
    std::shared_ptr<framework::QvUtilsGen> m_utils;
};

} // namespace batch::engine
