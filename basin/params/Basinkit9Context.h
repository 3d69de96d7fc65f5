#pragma once

#include "platform/com/LibraryContext.h"
#include "platform/ui/Forms.h"

#include <cstdint>
#include <memory>
#include <string>

namespace framework
{
class QvUtilsGen;
}

namespace basin::params
{

/// The library-wide state of the deliverable Basinkit9, one object for every folder of basin/:
/// the framework binding of modConst.BindFramework and the library's own GIS helper. Tests call
/// Reset() in SetUp().
class Basinkit9Context : public platform::com::LibraryContext<Basinkit9Context>
{
    friend class platform::com::LibraryContext<Basinkit9Context>;

  public:
    /// The library's folder with a trailing separator; empty until the first binding.
    std::string sDllPath;
    /// The configuration name LoadXml returned; passed to every later framework request.
    std::string sConfigName;
    /// sDllPath followed by the configuration's help file name.
    std::string sHelpFile;
    /// Set by the commands after a successful binding, so that the binding runs once.
    bool bFrameworkBound = false;
    /// Set while the Delineate map tool handles a click: the parameter reply is then shown on
    /// the desktop too. The server's start-up clears it.
    bool bDesktopRequest = false;
    /// Numbers the zone rasters of this run so that each call gets a name of its own.
    std::int64_t zoneCounter = 0;
    /// The library's forms (the server form among them).
    platform::ui::Forms forms;

    /// The library's own GIS helper, made on first use (not the framework's shared one).
    framework::QvUtilsGen& Utils();

  private:
    Basinkit9Context() = default;
    std::shared_ptr<framework::QvUtilsGen> m_utils;
};

} // namespace basin::params
