#pragma once

#include "tools/attributes/NetworkFormCommand.h"

namespace tools::attributes
{

/// "Calculate Length Downstream for Junctions": the length along the network from each junction to
/// the outlet.
class clsCalcDSLJunctions final : public NetworkFormCommand
{
  public:
    clsCalcDSLJunctions() : NetworkFormCommand(kInfo, Kind::JunctionLengths) {}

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
