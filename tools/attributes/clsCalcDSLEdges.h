#pragma once

#include "tools/attributes/AttributeCommand.h"

namespace tools::attributes
{

/// "Calculate Length Downstream for Edges": the length along the network from each edge to the
/// outlet. Its work after the gate comes with the network tools of the attribute menu.
class clsCalcDSLEdges final : public AttributeCommand
{
  public:
    clsCalcDSLEdges() : AttributeCommand(kInfo) {}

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
