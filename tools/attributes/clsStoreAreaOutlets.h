#pragma once

#include "tools/attributes/AttributeCommand.h"

#include <cstdint>
#include <memory>
#include <string>

namespace framework
{
class QvLayers;
class QvProgWorkMgr;
} // namespace framework

namespace tools::attributes
{

class frmStoreAreaOutlets;

/// "Store Area Outlets...": the NerinID of the junction through which each area of the layer
/// Area drains, into its JunctionID (-1 where none is found), by one of three methods: the
/// junctions on the area's outline (JunctionIntersect), the network junction nearest to the
/// area's drainage point, or the JunctionID of the first area downstream by NextDownID. Before
/// the gate its click wants the framework and a saved document; then the form, the layer request
/// of the method and the worker. Areas left without an outlet are listed in
/// "StoreAreaOutletErrors.log" beside the document.
class clsStoreAreaOutlets final : public AttributeCommand
{
  public:
    clsStoreAreaOutlets();
    ~clsStoreAreaOutlets() override;

    /// The driver; silent suppresses the closing texts.
    void StoreAreaOutletsWp(bool silent);
    /// The worker: 0 when every area got an outlet, 20000 when cancelled or when some areas are
    /// left without one (reported already), else the number of the error it has shown.
    std::int32_t StoreAreaOutletsWk(framework::QvProgWorkMgr& manager,
                                    const std::shared_ptr<framework::QvLayers>& layers,
                                    const std::string& title);

  protected:
    bool BeforeGate() override { return DocumentSaved("Store Area Outlets"); }
    void Run() override { StoreAreaOutletsWp(false); }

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
    std::unique_ptr<frmStoreAreaOutlets> m_form;
    bool m_leftPending = false;
};

} // namespace tools::attributes
