#pragma once

#include "tools/attributes/AttributeCommand.h"

namespace tools::attributes
{

/// "Store Area Outlets...": the junction through which each drainage area drains. Before the
/// gate its click wants the framework and a saved document; its work after the gate comes with
/// the network tools of the attribute menu.
class clsStoreAreaOutlets final : public AttributeCommand
{
  public:
    clsStoreAreaOutlets() : AttributeCommand(kInfo) {}

  protected:
    bool BeforeGate() override { return DocumentSaved("Store Area Outlets"); }

  private:
    static constexpr CommandInfo kInfo = {"Store Area Outlets...",
                                          "NerinVectorTools_StoreAreaOutlet",
                                          "Store the ID of the junction that represents the "
                                          "outlet of an area",
                                          "Store the ID of the Outlet for an Area",
                                          27,
                                          "StoreAreaOutlets",
                                          "Store Area Outlets",
                                          true};
};

} // namespace tools::attributes
