#pragma once

#include "platform/com/LibraryContext.h"

#include <string>

namespace uniqueid
{

/// The library-wide state of the deliverable Serialith9: the library's folder, where the
/// settings file "Serialith9.ini" and the default identifier database "corelane.gpkg" live.
/// Tests set the folder to one of their own and call Reset() in SetUp().
class Serialith9Context : public platform::com::LibraryContext<Serialith9Context>
{
    friend class platform::com::LibraryContext<Serialith9Context>;

  public:
    /// The library's folder with a trailing "/"; found from the library's file when empty.
    std::string sDllPath;

    /// sDllPath, found first when it is empty.
    const std::string& LibraryFolder();

  private:
    Serialith9Context() = default;
};

} // namespace uniqueid
