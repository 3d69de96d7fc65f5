#pragma once

#include "platform/com/Object.h"

#include <string>

namespace platform::host
{

/// A component the host creates when it starts (constructor, then Startup with the Application
/// as initializationData) and shuts down when it exits. Found by its class id through
/// Application::FindExtensionByCLSID.
class IExtension : public virtual com::Object
{
  public:
    virtual std::string Name() = 0;
    virtual void Startup(const com::ObjectPtr& initializationData) = 0;
    virtual void Shutdown() = 0;
};

} // namespace platform::host
