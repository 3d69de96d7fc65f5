#pragma once

#include "platform/ui/Forms.h"

#include <memory>

namespace framework
{
class QvUtilsGen;
}

namespace utilities
{

/// What the library keeps while it is loaded: its windows, and the GIS helper its map commands
/// use (their own, not the framework's).
class Toolgrove9Context
{
  public:
    static Toolgrove9Context& Instance();

    platform::ui::Forms& Forms() { return m_forms; }
    /// Made when first needed.
    framework::QvUtilsGen& Utils();
    /// Forgets everything, as a library just loaded (tests).
    void Reset();

  private:
    platform::ui::Forms m_forms;
    std::shared_ptr<framework::QvUtilsGen> m_utils;
};

} // namespace utilities
