/*
 * Creates the library's GIS helper on demand and passes error raising on to the framework, handing
 * it the context's own slot for the last error.
 */
#include "tools/shell/Quellith9Context.h"

#include "framework/ProgWorkMgr.h"
#include "framework/QvUtilsGen.h"
#include "framework/common/ErrorHandling.h"
#include "framework/common/QvError.h"
#include "platform/host/Application.h"

namespace tools::shell
{

framework::QvUtilsGen& Quellith9Context::Utils()
{
    // Later calls return this same helper, so references already handed out stay valid while
    // m_utils keeps it.
    if (!m_utils)
        m_utils = std::make_shared<framework::QvUtilsGen>();
    return *m_utils;
}

void Quellith9Context::RaiseFrameworkError(std::int32_t number, std::string source,
                                           std::string description)
{
    framework::common::ErrorHandling::RaiseFrameworkError(
        lastFrameworkError, number, std::move(source), std::move(description));
}

} // namespace tools::shell
