#pragma once

#include "platform/host/IExtension.h"
#include "platform/network/NetworkAnalysisExt.h"

#include <memory>
#include <string>
#include <vector>

namespace platform::com
{
class ComponentRegistry;
}
namespace platform::host
{
class Application;
class ComponentCategories;
class Layer;
} // namespace platform::host

namespace platform::network
{

/// The network-analysis extension as the host runs it: the analysis state of the focus map
/// (NetworkAnalysisExt) tied to the map's feature layers. A feature layer is a network layer
/// when its dataset names a class of one of the map's networks (without regard to case); trace
/// results become the selections of those layers.
class UtilityNetworkAnalysisExt final : public host::IExtension
{
  public:
    /// The ProgID under which the host creates it and callers find it.
    static constexpr const char* kProgId = "korvaneEditorExt.UtilityNetworkAnalysisExt";

    std::string Name() override { return "Utility Network Analysis"; }
    /// Keeps the application (the initialization data) to reach its focus map.
    void Startup(const com::ObjectPtr& initializationData) override;
    void Shutdown() override;

    NetworkAnalysisExt& Analysis() { return m_analysis; }
    const NetworkAnalysisExt& Analysis() const { return m_analysis; }

    /// Reads the focus map's feature layers again, keeping the disabled flags of layers that
    /// stay. Call after the map's layers or the networks changed.
    void SyncLayers();
    /// Shows a trace result as the selections of the network layers of the current network.
    void ShowResults(const TraceResult& result);
    /// Clears the selections of the network layers.
    void ClearNetworkLayerSelections();

  private:
    void CopySelections();

    std::weak_ptr<host::Application> m_application;
    NetworkAnalysisExt m_analysis;
    std::vector<std::weak_ptr<host::Layer>> m_hostLayers; // parallel to m_analysis.Layers()
};

/// Registers the extension under its ProgID and files it among the extensions the host starts.
void RegisterComponents(com::ComponentRegistry& registry, host::ComponentCategories& categories);

} // namespace platform::network
