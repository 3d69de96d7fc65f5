#pragma once

#include "tools/attributes/AttributeCommand.h"

namespace tools::attributes
{

/// "Find Next Downstream Junction": the identifier of the next junction downstream on the network.
/// Its work after the gate comes with the network tools of the attribute menu.
class clsNextDSJunctions final : public AttributeCommand
{
  public:
    clsNextDSJunctions() : AttributeCommand(kInfo) {}

  private:
    static constexpr CommandInfo kInfo = {
        "Find Next Downstream Junction",
        "NerinVectorTools_NextDS",
        "Determine NextDownID in a junction feature class (requires network)",
        "Find Next Downstream Junction",
        73,
        "FindNextDownstreamJunction",
        "Find Next Downstream Junction",
        true};
};

} // namespace tools::attributes
