#pragma once

#include "platform/com/LibraryContext.h"
#include "platform/ui/Forms.h"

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

namespace morphology
{

/// The slicing and terrain choices the morphology tools read from the configuration and the
/// characterisation dialogs write. Numbers that the configuration does not give keep their
/// previous value (zero in a fresh library).
struct MorphologySettings {
    bool IsTerrainTIN = false;
    bool IsDefinedBySliceCount = false;
    std::int16_t SliceCount = 0;
    double SliceIncrement = 0;
    double Extrusion = 0;
    bool IsDefinedBySliceCountBnd = false;
    std::int16_t SliceCountBnd = 0;
    double SliceIncrementBnd = 0;
    double ExtrusionBnd = 0;
    bool CharactExtBnd = true;
};

/// The library-wide state of the deliverable Dralith9: the framework binding, the last framework
/// error, the morphology settings, the boundary dialog's overwrite choice and the library's
/// dialogs. Tests call Reset() in SetUp().
class Dralith9Context : public platform::com::LibraryContext<Dralith9Context>
{
    friend class platform::com::LibraryContext<Dralith9Context>;

  public:
    /// True once a configuration with a non-empty name was loaded.
    bool bFrameworkBound = false;
    /// The folder of the library file, ending in one separator.
    std::string sLibraryPath;
    /// The configuration name LoadXml returned.
    std::string sConfigName;
    /// The library folder followed by the configuration's help file name.
    std::string sHelpFile;
    /// The framework extension; nothing while the host has none.
    std::shared_ptr<framework::QvProgWorkMgr> pProgWorkMgr;
    /// The last error raised with RaiseFrameworkError in this library.
    std::shared_ptr<framework::common::QvError> lastFrameworkError;
    MorphologySettings settings;
    /// "Overwrite existing Drainage Boundaries" of the boundary dialog; never stored.
    bool bOverwriteBoundaries = false;
    /// The library's dialogs, one instance of each.
    platform::ui::Forms forms;

    /// The library's own GIS helper, made on first use.
    framework::QvUtilsGen& Utils();

    /// Raises a numbered framework error and keeps it as lastFrameworkError; never returns.
    [[noreturn]] void RaiseFrameworkError(std::int32_t number, std::string source,
                                          std::string description);

  private:
    Dralith9Context() = default;
    std::shared_ptr<framework::QvUtilsGen> m_utils;
};

} // namespace morphology
