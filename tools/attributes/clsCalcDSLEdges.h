#pragma once

#include "tools/attributes/NetworkFormCommand.h"

namespace tools::attributes
{

/// "Calculate Length Downstream for Edges": the length along the network from each edge to the
/// outlet.
class clsCalcDSLEdges final : public NetworkFormCommand
{
  public:
    clsCalcDSLEdges() : NetworkFormCommand(kInfo, Kind::EdgeLengths) {}

  private:
    static constexpr CommandInfo kInfo = {"Calculate Length Downstream for Edges",
                                          "NerinVectorTools_CalcDSLEdges",
                                          "Calculate downstream length for edges",
                                          "Calculate Length Downstream for Edges",
                                          72,
                                          "CalculateLengthDownstreamForEdges",
                                          "Calculate Length Downstream for Edges",
                                          true};
};

} // namespace tools::attributes
