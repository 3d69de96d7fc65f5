#pragma once

#include "tools/shell/QuellithCommand.h"

#include <cstdint>
#include <string>

namespace tools::maptools
{

/// Assign Attribute, the one item of the related identifier tool's shortcut menu: copies the
/// value of the source feature's field into the target feature's field (as the field converts
/// it) and stores the target feature, inside the host editor's session on that workspace as
/// the operation "Assign Related Identifier", or in a session of its own saved at once.
class clsRelateAssignAttribute final : public shell::QuellithCommand
{
  public:
    std::string Caption() override { return "Assign Attribute"; }
    std::string Message() override { return ""; }
    std::string Name() override { return "AssignAttribute"; }
    std::string Tooltip() override { return ""; }
    std::int32_t HelpContextID() override { return 76; }

    void OnCreate(const platform::com::ObjectPtr& hook) override;
    void OnClick() override;
};

} // namespace tools::maptools
