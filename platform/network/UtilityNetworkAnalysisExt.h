#pragma once

#include "platform/host/IExtension.h"
#include "platform/host/IPersistVariant.h"
#include "platform/network/NetworkAnalysisExt.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform::com
{
class ComponentRegistry;
}
namespace platform::gdb
{
class Workspace;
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
///
/// The map's networks are those its feature layers take part in: reading the layers (SyncLayers,
/// and the host's opening of a document) adds the networks of their classes, from the one
/// network workspace of each database (NetworkWorkspaces), to those added by hand; a document
/// closing removes them all. While the host's editor edits a database, that database's
/// networks follow the editor's workspace object (NetworkWorkspaces::Follow).
///
/// The map document keeps its settings: weights, filters, the indeterminate-flow setting, the
/// disabled layers and the current network's name, which becomes current again once a network
/// of that name is among the map's networks when the layers are next read.
class UtilityNetworkAnalysisExt final : public host::IExtension, public host::IPersistVariant
{
  public:
    /// The ProgID under which the host creates it and callers find it.
    static constexpr const char* kProgId = "korvaneEditorExt.UtilityNetworkAnalysisExt";

    std::string Name() override { return "Utility Network Analysis"; }
    /// Keeps the application (the initialization data) to reach its focus map.
    void Startup(const com::ObjectPtr& initializationData) override;
    void Shutdown() override;

    std::string ID() override { return kProgId; }
    /// Throws platform::Error for a stream of another format version.
    void Load(host::IVariantStream& stream) override;
    void Save(host::IVariantStream& stream) override;

    NetworkAnalysisExt& Analysis() { return m_analysis; }
    const NetworkAnalysisExt& Analysis() const { return m_analysis; }

    /// Reads the focus map's feature layers again, keeping the disabled flags of layers that
    /// stay, and adds the networks their classes take part in. Call after the map's layers or
    /// the networks changed. A layer whose data cannot be read is no network layer.
    void SyncLayers();
    /// The map layer of Analysis().Layers()[index] as the last SyncLayers read it; nullptr when
    /// it is gone.
    std::shared_ptr<host::Layer> HostLayer(std::size_t index) const;
    /// Shows a trace result as the selections of the network layers of the current network.
    void ShowResults(const TraceResult& result);
    /// Clears the selections of the network layers.
    void ClearNetworkLayerSelections();

  private:
    class DocumentListener;
    class EditorListener;

    /// The workspaces a reading of the layers opened, by database: its layers of one database
    /// share one open of it.
    using OpenedWorkspaces = std::map<std::string, std::shared_ptr<gdb::Workspace>>;

    void CopySelections();
    /// Reads the layers with the workspaces in `opened`, adding those it opens.
    void Sync(OpenedWorkspaces& opened);
    void AddNetworksOfLayers(const std::vector<std::shared_ptr<host::Layer>>& layers,
                             OpenedWorkspaces& opened);
    void RemoveNetworks();
    void ConnectEditor();

    std::weak_ptr<host::Application> m_application;
    std::string m_pendingCurrent;               // read from the document, not yet found
    std::vector<std::string> m_pendingDisabled; // likewise, layer names
    NetworkAnalysisExt m_analysis;
    std::vector<std::weak_ptr<host::Layer>> m_hostLayers; // parallel to m_analysis.Layers()
    std::shared_ptr<DocumentListener> m_documentListener;
    std::shared_ptr<EditorListener> m_editorListener;
    bool m_editorConnected = false;
    // What the reading of a document's layers at its loading opened, for the reading of the
    // same layers the host's opening of the document makes right after; empty otherwise.
    OpenedWorkspaces m_openedAtLoad;
};

/// Registers the extension under its ProgID and files it among the extensions the host starts.
void RegisterComponents(com::ComponentRegistry& registry, host::ComponentCategories& categories);

} // namespace platform::network
