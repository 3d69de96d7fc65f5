#pragma once

#include "tools/shell/QuellithCommand.h"

#include <memory>

namespace platform::network
{
class GeometricNetwork;
}

namespace tools::network
{

class NetworkLayerForm;

/// What Store Flow Direction and Set Flow Direction share: their creation keeps the host
/// application for the network procedures, and their click refuses the page layout, checks
/// the network-analysis extension and its current network, then shows the command's own form
/// modally, whose OK runs the worker. They send no layer request.
class FlowDirectionCommand : public shell::QuellithCommand
{
  public:
    void OnClick() override;

  protected:
    /// The title of the click's messages.
    virtual std::string ClickTitle() const = 0;
    /// The command's form, filled with what it needs beyond the shared members.
    virtual std::unique_ptr<NetworkLayerForm> MakeForm() = 0;
    void OnCreated() override;
    void Run() override;
};

} // namespace tools::network
