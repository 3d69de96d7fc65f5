#pragma once

#include "framework/common/QvError.h"
#include "platform/com/LibraryContext.h"

#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <string>

namespace framework
{

class frmMessage;

/// The framework library's library-wide state, one object for every framework object of the
/// process: the last framework error, the debug level, the log files and the
/// shared message window.
class Corelane9Context : public platform::com::LibraryContext<Corelane9Context>
{
    friend class platform::com::LibraryContext<Corelane9Context>;

  public:
    /// The QvError stored last by RaiseFrameworkError or by a routine that keeps its own; readers
    /// take the reference.
    std::shared_ptr<common::QvError> lastFrameworkError;
    /// Bit 0 switches the framework's detailed log lines and debug windows on.
    std::int32_t debugLevel = 0;
    /// The number of the framework's own log file (0: none open).
    std::int16_t logFileNumber = 0;
    /// Open log files by their number; WriteToLog writes only to these.
    std::map<std::int16_t, std::shared_ptr<std::ostream>> logFiles;
    /// The one message window of the library, made on first use.
    std::shared_ptr<frmMessage> messageWindow;

    /// Raises a numbered framework error (QvErrors) and keeps it as lastFrameworkError; see
    /// common::ErrorHandling::RaiseFrameworkError.
    [[noreturn]] void RaiseFrameworkError(std::int32_t number, std::string source,
                                          std::string description = {});

  private:
    Corelane9Context() = default;
};

} // namespace framework
