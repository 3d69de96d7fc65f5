#pragma once

#include "platform/com/LibraryContext.h"
#include "platform/ui/Forms.h"

#include <memory>
#include <string>

namespace framework
{
class QvUtilsGen;
}

namespace timeseries
{

/// The library-wide state of the deliverable Chronel9: the framework binding (bound flag,
/// library folder, configuration name, help file) and the library's own GIS helper. The library
/// keeps no reference to the framework extension: each command looks it up when clicked. Tests
/// call Reset() in SetUp().
class Chronel9Context : public platform::com::LibraryContext<Chronel9Context>
{
    friend class platform::com::LibraryContext<Chronel9Context>;

  public:
    /// True once ConnectFramework succeeded; until then every command creation binds again.
    bool FrameworkBound = false;
    /// The library's folder, always ending with a separator once set.
    std::string LibraryFolder;
    /// The configuration name LoadXml returned; passed to every configuration request.
    std::string ConfigName;
    /// LibraryFolder followed by the configuration's help file name.
    std::string LibraryHelpFile;
    /// The library's forms.
    platform::ui::Forms forms;

    /// The library's own GIS helper, made on first use (colours and the step-index table).
    framework::QvUtilsGen& Utils();

  private:
    Chronel9Context() = default;
    std::shared_ptr<framework::QvUtilsGen> m_utils;
};

} // namespace timeseries
