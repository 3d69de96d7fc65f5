#include "framework/frmMessage.h"

#include "framework/Corelane9Context.h"

namespace framework
{

std::shared_ptr<frmMessage> frmMessage::Shared()
{
    auto& slot = Corelane9Context::Instance().messageWindow;
    if (!slot)
        slot = std::make_shared<frmMessage>();
    return slot;
}

} // namespace framework
