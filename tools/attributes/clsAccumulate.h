#pragma once

#include "tools/attributes/AttributeCommand.h"

namespace tools::attributes
{

/// "Accumulate Attributes": a statistic of the features upstream in a numeric field. Its work after
/// the gate comes with the network tools of the attribute menu.
class clsAccumulate final : public AttributeCommand
{
  public:
    clsAccumulate() : AttributeCommand(kInfo) {}

  private:
    static constexpr CommandInfo kInfo = {"Accumulate Attributes",
                                          "AccumulateAttributes",
                                          "Accumulate values in a numeric field",
                                          "Accumulate values in a numeric field",
                                          13,
                                          "AccumulateAttributes",
                                          "Accumulate Attributes"};
};

} // namespace tools::attributes
