#include "utilities/Toolgrove9Context.h"

#include "framework/QvUtilsGen.h"

namespace utilities
{

Toolgrove9Context& Toolgrove9Context::Instance()
{
    static Toolgrove9Context context;
    return context;
}

framework::QvUtilsGen& Toolgrove9Context::Utils()
{
    if (!m_utils)
        m_utils = std::make_shared<framework::QvUtilsGen>();
    return *m_utils;
}

void Toolgrove9Context::Reset()
{
    m_forms.Reset();
    m_utils.reset();
}

} // namespace utilities
