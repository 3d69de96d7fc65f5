#pragma once

#include "platform/com/Object.h"

#include <cstdint>
#include <string>

namespace platform::host
{

/// A command the host shows on a menu or toolbar and runs on a click. The host creates it by
/// ProgID, calls OnCreate once with the hook (the Application), reads its properties to show
/// it, and calls OnClick synchronously when the user clicks an enabled command.
class ICommand : public virtual com::Object
{
  public:
    /// A picture handle for the button face, 0 for none.
    virtual std::int32_t Bitmap() = 0;
    virtual std::string Caption() = 0;
    virtual std::string Category() = 0;
    virtual bool Checked() = 0;
    virtual bool Enabled() = 0;
    virtual std::int32_t HelpContextID() = 0;
    virtual std::string HelpFile() = 0;
    /// The text the status bar shows while the pointer is over the command.
    virtual std::string Message() = 0;
    virtual std::string Name() = 0;
    virtual std::string Tooltip() = 0;
    /// hook is the host Application.
    virtual void OnCreate(const com::ObjectPtr& hook) = 0;
    virtual void OnClick() = 0;
};

} // namespace platform::host
