#pragma once

#include "framework/common/frmMessage.h"

#include <memory>

namespace framework
{

/// The message window; the framework shares one instance (Shared()).
class frmMessage final : public common::frmMessage
{
  public:
    /// The framework's one message window, made on first use.
    static std::shared_ptr<frmMessage> Shared();
};

} // namespace framework
