#pragma once

#include "tools/attributes/AttributeCommand.h"

namespace tools::attributes
{

/// "Assign NerinID": unique identifiers from the identifier manager into the identifier field
/// of chosen feature layers of one map and workspace, through the dialog frmAssignNerinID.
class clsAssignNerinID final : public AttributeCommand
{
  public:
    clsAssignNerinID() : AttributeCommand(kInfo) {}

  protected:
    bool ReportsMissingFrameworkOnCreate() override { return true; }
    /// The host editor must be there: "Could not find Editor" otherwise.
    bool BeforeGate() override;
    /// The document-saved check, then the dialog.
    void Run() override;

  private:
    static constexpr CommandInfo kInfo = {"Assign NerinID",
                                          "AssignNerinID",
                                          "Assign NerinID to feature classes",
                                          "Assign NerinID",
                                          12,
                                          "AssignNerinID",
                                          "Assign NerinID"};
};

} // namespace tools::attributes
