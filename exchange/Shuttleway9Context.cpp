/*
 * Builds the helper on the first OwnUtils call and returns the kept object afterwards.
 */
#include "exchange/Shuttleway9Context.h"

#include "framework/QvUtilsGen.h"

namespace exchange
{

framework::QvUtilsGen& Shuttleway9Context::OwnUtils()
{
    if (!m_ownUtils)
        m_ownUtils = std::make_shared<framework::QvUtilsGen>();
    return *m_ownUtils;
}

} // namespace exchange
