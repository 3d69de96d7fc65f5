#pragma once

#include "tools/attributes/AttributeCommand.h"

namespace tools::attributes
{

/// "Consolidate Attributes": a statistic of related features in a numeric field. After the gate the
/// click checks that the document is saved and shows frmConsolidate.
class clsConsolidate final : public AttributeCommand
{
  public:
    clsConsolidate() : AttributeCommand(kInfo) {}

  protected:
    void Run() override;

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
