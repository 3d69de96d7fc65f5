#pragma once

#include "tools/attributes/AttributeCommand.h"

namespace tools::attributes
{

/// "Calculate Length Downstream for Junctions": the length along the network from each junction to
/// the outlet. Its work after the gate comes with the network tools of the attribute menu.
class clsCalcDSLJunctions final : public AttributeCommand
{
  public:
    clsCalcDSLJunctions() : AttributeCommand(kInfo) {}

  private:
    static constexpr CommandInfo kInfo = {"Calculate Length Downstream for Junctions",
                                          "NerinVectorTools_CalcDSLJunctions",
                                          "Calculate downstream length for junctions",
                                          "Calculate Length Downstream for Junctions",
                                          74,
                                          "CalculateLengthDownstreamForJunctions",
                                          "Calculate Length Downstream for Junctions",
                                          true};
};

} // namespace tools::attributes
