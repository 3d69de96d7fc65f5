#include "basin/params/Basinkit9Context.h"

#include "framework/QvUtilsGen.h"

namespace basin::params
{

framework::QvUtilsGen& Basinkit9Context::Utils()
{
    if (!m_utils)
        m_utils = std::make_shared<framework::QvUtilsGen>();
    return *m_utils;
}

} // namespace basin::params
