#pragma once

#include "tools/attributes/AttributeCommand.h"

namespace tools::attributes
{

/// "Consolidate Attributes": a statistic of related features in a numeric field. Its work after the
/// gate comes with the network tools of the attribute menu.
class clsConsolidate final : public AttributeCommand
{
  public:
    clsConsolidate() : AttributeCommand(kInfo) {}

  private:
    static constexpr CommandInfo kInfo = {"Consolidate Attributes",
                                          "ConsolidateAttributes",
                                          "Consolidate values in a numeric field",
                                          "Consolidate values in a numeric field",
                                          28,
                                          "ConsolidateAttributes",
                                          "Consolidate Attributes"};
};

} // namespace tools::attributes
