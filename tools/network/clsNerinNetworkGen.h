#pragma once

#include "tools/shell/RequestCommand.h"

#include <memory>

namespace tools::network
{

class frmNerinNetwork;

/// Nerin Network Generation: turns the drainage lines, catchments and drainage points of
/// terrain preprocessing into a geometric network of NerinEdge (complex edges) and NerinJunction
/// (simple junctions) in the edge class's feature dataset, named by the user in
/// frmNerinNetwork. It relates junctions to catchments, builds the empty network, fills it with
/// one edge per drainage line and the junctions at their ends while writing JunctionID,
/// NextDownID and DrainID back into the inputs (BuildEdgesAndJunctions), gives the network's
/// orphan junction class a NerinID field, sets every edge's flow direction along its digitised
/// direction and makes the network current in the host's network-analysis extension.
///
/// Its writes go through the host's editor in two edit operations, "NerinEdge" and
/// "FlowDirection"; a failure aborts the run's operation and discards only a session the run
/// started itself.
class clsNerinNetworkGen final : public shell::RequestCommand
{
  public:
    clsNerinNetworkGen();
    ~clsNerinNetworkGen() override;

    std::string Caption() override { return "Nerin Network Generation"; }
    std::string Message() override { return "Generate default Quellith geometric network"; }
    std::string Name() override { return "NerinNetworkGeneration"; }
    std::string Tooltip() override { return "Generating Nerin Network"; }

    /// The worker; 0 success, 20000 cancelled, -1 a definition missing or an input outside the
    /// edge class's workspace (said already), otherwise the error's number (said already).
    std::int32_t NerinNetworkGenerationWk(framework::QvProgWorkMgr& manager,
                                          const std::shared_ptr<framework::QvLayers>& layers,
                                          const std::string& title);

  protected:
    std::int32_t HelpContext() const override { return 23; }
    shell::LayerRequest Request() const override;
    shell::DriverTexts Texts() const override;
    std::int32_t Worker(framework::QvProgWorkMgr& manager,
                        const std::shared_ptr<framework::QvLayers>& layers,
                        const std::string& title) override
    {
        return NerinNetworkGenerationWk(manager, layers, title);
    }
    void OnCreated() override;

  private:
    /// The form's one instance, made on first use.
    std::unique_ptr<frmNerinNetwork> m_form;
};

} // namespace tools::network
