#include "framework/Corelane9Context.h"

#include "framework/common/ErrorHandling.h"
#include "framework/frmMessage.h"

namespace framework
{

void Corelane9Context::RaiseFrameworkError(std::int32_t number, std::string source,
                                           std::string description)
{
    common::ErrorHandling::RaiseFrameworkError(lastFrameworkError, number, std::move(source),
                                               std::move(description));
}

} // namespace framework
