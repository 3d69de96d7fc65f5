#pragma once

#include "tools/attributes/NetworkFormCommand.h"

namespace tools::attributes
{

/// "Find Next Downstream Junction": the identifier of the next junction downstream on the network.
class clsNextDSJunctions final : public NetworkFormCommand
{
  public:
    clsNextDSJunctions() : NetworkFormCommand(kInfo, Kind::NextJunctions) {}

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
