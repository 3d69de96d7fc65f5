#pragma once

#include "tools/attributes/AttributeCommand.h"

namespace tools::attributes
{

/// "Accumulate Attributes": a statistic of the features upstream in a numeric field. After the gate
/// the click checks that the document is saved and the network-analysis extension (without a
/// current network only next-down tracing is offered) and shows frmAccumulate.
class clsAccumulate final : public AttributeCommand
{
  public:
    clsAccumulate() : AttributeCommand(kInfo) {}

  protected:
    void Run() override;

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
