/*
 * Makes the context's GIS helper on demand, here where QvUtilsGen is a complete type.
 */
#include "timeseries/Chronel9Context.h"

#include "framework/QvUtilsGen.h"

namespace timeseries
{

framework::QvUtilsGen& Chronel9Context::Utils()
{
    if (!m_utils)
        m_utils = std::make_shared<framework::QvUtilsGen>();
    return *m_utils;
}

} // namespace timeseries
