#pragma once

#include "utilities/ToolgroveCommand.h"

namespace platform::host
{
class Application;
}

namespace utilities
{

/// "Create Overview": the overview window draws its area of interest hollow, outlined in red.
class QvCreateOverview final : public ToolgroveCommand
{
  public:
    std::string Caption() override { return "Create Overview"; }
    std::string Name() override { return {}; }
    std::string Message() override { return "Create Overview."; }
    std::string Tooltip() override { return "Create Overview."; }
    void OnClick() override;
};

/// Gives the application's overview window, when it has one, the area-of-interest symbol: a
/// hollow fill with a red outline.
void SetOverviewSymbol(const platform::host::Application& application);

} // namespace utilities
