/*
 * Makes the library's helper on demand and hands errors to the framework together with the
 * context's own lastFrameworkError slot.
 */
#include "morphology/Dralith9Context.h"

#include "framework/ProgWorkMgr.h"
#include "framework/QvUtilsGen.h"
#include "framework/common/ErrorHandling.h"
#include "framework/common/QvError.h"

namespace morphology
{

framework::QvUtilsGen& Dralith9Context::Utils()
{
    if (!m_utils)
        m_utils = std::make_shared<framework::QvUtilsGen>();
    return *m_utils;
}

void Dralith9Context::RaiseFrameworkError(std::int32_t number, std::string source,
                                          std::string description)
{
    // The method is declared noreturn, so this call must not come back; returning would be
    // undefined behaviour.
    framework::common::ErrorHandling::RaiseFrameworkError(
        lastFrameworkError, number, std::move(source), std::move(description));
}

} // namespace morphology
