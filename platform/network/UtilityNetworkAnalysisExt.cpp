/*
 * Ties the network analysis state to the focus map: adds the networks that the feature layers
 * belong to, lists those layers as network layers, and copies trace selections back to them. Load,
 * SyncLayers and the document listener all lead to Sync, which adds networks first, then restores
 * the current one, then rebuilds the layer list. Names read by Load wait in the pending members
 * until a Sync finds their network or layer. The analysis layers and m_hostLayers are filled side
 * by side, so one index serves both.
 */
#include "platform/network/UtilityNetworkAnalysisExt.h"

#include "platform/com/ComponentRegistry.h"
#include "platform/com/Error.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Workspace.h"
#include "platform/gdb/WorkspaceKind.h"
#include "platform/host/Application.h"
#include "platform/host/ComponentCategories.h"
#include "platform/host/Editor.h"
#include "platform/host/IDocumentEvents.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "platform/network/NetworkWorkspace.h"
#include "platform/network/NetworkWorkspaces.h"

#include <algorithm>
#include <cctype>

namespace platform::network
{

namespace
{

bool SameText(const std::string& a, const std::string& b)
{
    // The sizes are compared first because this form of std::equal takes no end for b and would
    // read past a shorter one.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // tolower is undefined for most negative values, which a plain char above 127 can
               // have; hence the casts.
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

/// The part of a dataset name after its last qualifier ("owner.class" in a database).
std::string BaseName(const std::string& name)
{
    // "main.owner.Pipes" gives "Pipes"; a name without a dot comes back whole.
    const auto dot = name.find_last_of('.');
    return dot == std::string::npos ? name : name.substr(dot + 1);
}

std::shared_ptr<host::Map> FocusMap(const std::weak_ptr<host::Application>& application)
{
    auto app = application.lock();
    if (!app || !app->Document())
        return nullptr;
    return app->Document()->FocusMap();
}

} // namespace

/// The map's networks go with the document that closes; an opened one brings its own.
class UtilityNetworkAnalysisExt::DocumentListener final : public host::IDocumentEvents
{
  public:
    explicit DocumentListener(UtilityNetworkAnalysisExt& extension) : m_extension(extension) {}
    void BeforeCloseDocument() override
    {
        m_extension.m_openedAtLoad.clear();
        m_extension.RemoveNetworks();
    }
    void OpenDocument() override
    {
        // The loading of the document's settings read the same layers a moment ago: its
        // workspaces serve once more, then go.
        OpenedWorkspaces opened = std::move(m_extension.m_openedAtLoad);
        m_extension.m_openedAtLoad.clear();
        m_extension.Sync(opened);
    }

  private:
    UtilityNetworkAnalysisExt& m_extension;
};

/// The networks of the database the editor starts to edit follow its workspace object.
class UtilityNetworkAnalysisExt::EditorListener final : public host::IEditEvents
{
  public:
    explicit EditorListener(std::weak_ptr<host::Editor> editor) : m_editor(std::move(editor)) {}
    void OnStartEditing() override
    {
        if (const auto editor = m_editor.lock())
            NetworkWorkspaces::Instance().Follow(editor->EditWorkspace());
    }

  private:
    std::weak_ptr<host::Editor> m_editor;
};

// An object that is not an Application leaves m_application empty: no listener is connected, and
// later readings find no map.
void UtilityNetworkAnalysisExt::Startup(const com::ObjectPtr& initializationData)
{
    m_application = std::dynamic_pointer_cast<host::Application>(initializationData);
    if (const auto app = m_application.lock(); app && app->Document()) {
        m_documentListener = std::make_shared<DocumentListener>(*this);
        app->Document()->Connect(m_documentListener);
    }
    ConnectEditor();
}

// Runs at Startup and again in every Sync, since the editor may not be found the first time. The
// flag keeps the listener from being connected twice.
void UtilityNetworkAnalysisExt::ConnectEditor()
{
    if (m_editorConnected)
        return;
    const auto app = m_application.lock();
    if (!app)
        return;
    if (const auto editor = host::FindEditor(*app)) {
        m_editorListener = std::make_shared<EditorListener>(editor);
        editor->Connect(m_editorListener);
        m_editorConnected = true;
        // An edit session already under way began before the listener was connected, so its start
        // is delivered by hand.
        if (editor->GetEditState() == host::EditState::Editing)
            m_editorListener->OnStartEditing();
    }
}

// The listeners are disconnected before m_application is reset, because the document and the
// editor are reached through it.
void UtilityNetworkAnalysisExt::Shutdown()
{
    if (const auto app = m_application.lock()) {
        if (m_documentListener && app->Document())
            app->Document()->Disconnect(m_documentListener);
        if (const auto editor = host::FindEditor(*app); editor && m_editorListener)
            editor->Disconnect(m_editorListener);
    }
    m_documentListener.reset();
    m_editorListener.reset();
    m_editorConnected = false;
    m_application.reset();
    m_hostLayers.clear();
    m_analysis.ClearLayers();
    m_openedAtLoad.clear();
    RemoveNetworks();
    // The networks of the run's databases are read again by the next one.
    NetworkWorkspaces::Instance().Reset();
}

void UtilityNetworkAnalysisExt::RemoveNetworks()
{
    // Removes the first network until none is left, so shifting indexes cannot make it skip one.
    // It relies on each removal lowering the count.
    while (m_analysis.NetworkCount() > 0)
        m_analysis.RemoveNetwork(*m_analysis.Network(0));
}

std::shared_ptr<host::Layer> UtilityNetworkAnalysisExt::HostLayer(std::size_t index) const
{
    return index < m_hostLayers.size() ? m_hostLayers[index].lock() : nullptr;
}

// Adds the network of each feature layer's class to the analysis. Workspaces already in opened are
// used again, and new ones are left there for the caller.
void UtilityNetworkAnalysisExt::AddNetworksOfLayers(
    const std::vector<std::shared_ptr<host::Layer>>& layers, OpenedWorkspaces& opened)
{
    auto& registry = NetworkWorkspaces::Instance();
    for (const auto& layer : layers) {
        if (layer->Kind() != host::LayerKind::Feature || layer->Source().workspace.empty())
            continue;
        const std::string& path = layer->Source().workspace;
        const std::string dataset = BaseName(layer->Source().dataset);
        // The try stands inside the loop so that a layer whose data cannot be read is passed over
        // and the rest are still handled.
        try {
            if (gdb::WorkspaceKindOfPath(path) == gdb::WorkspaceKind::ShapefileFolder)
                continue;
            // Opening a database costs as much as the rest of the reading: the layers of one
            // database, however their paths are spelled, share one open.
            std::string identity = host::WorkspaceIdentity(path);
            // Without this, all paths that yield no identity would share the empty key, and the
            // second would get the first one's workspace.
            if (identity.empty())
                identity = path;
            // The subscript inserts a null entry for a new identity. If Open throws, the entry
            // stays null, so the next layer of that database tries again.
            auto& workspace = opened[identity];
            if (!workspace)
                workspace = gdb::Workspace::Open(path);
            // Networks the registry already holds are used without the class check below.
            // Otherwise a dataset that is absent or of the simple type ends the layer's turn
            // before Of is called.
            std::shared_ptr<NetworkWorkspace> networks = registry.Find(*workspace);
            if (!networks) {
                // A database is read for networks only once one of its classes takes part in one.
                if (!workspace->Exists(dataset, gdb::DatasetType::FeatureClass) ||
                    workspace->OpenFeatureClass(dataset)->GetFeatureType() ==
                        gdb::FeatureType::Simple)
                    continue;
                networks = registry.Of(workspace);
            }
            if (const auto network = networks->Catalog().NetworkOfClass(dataset))
                m_analysis.AddNetwork(network);
        } catch (const std::exception&) {
            // Data that cannot be read takes part in no network.
        }
    }
}

namespace
{

// Written first and checked first. Load reads by position, so a change to the order or number of
// values needs a new number here.
constexpr std::int32_t kStreamVersion = 1;

// Writes four settings, a count and two numbers per range: the ranges {0, 5} and {10, 20} make
// nine values, ending 2, 0, 5, 10, 20. ReadFilter must keep the same order.
void WriteFilter(host::IVariantStream& stream, const FilterSetting& filter)
{
    stream.Write(filter.weightName);
    stream.Write(filter.toFromWeightName);
    stream.Write(filter.type);
    stream.Write(filter.notFlag);
    stream.Write(std::int32_t(filter.ranges.size()));
    for (const auto& [from, to] : filter.ranges) {
        stream.Write(from);
        stream.Write(to);
    }
}

FilterSetting ReadFilter(host::IVariantStream& stream)
{
    FilterSetting filter;
    filter.weightName = stream.Read().ToString();
    filter.toFromWeightName = stream.Read().ToString();
    filter.type = stream.Read().ToLong();
    filter.notFlag = stream.Read().ToBoolean();
    const std::int32_t count = stream.Read().ToLong();
    for (std::int32_t i = 0; i < count; ++i) {
        const double from = stream.Read().ToDouble();
        filter.ranges.push_back({from, stream.Read().ToDouble()});
    }
    return filter;
}

} // namespace

void UtilityNetworkAnalysisExt::Save(host::IVariantStream& stream)
{
    stream.Write(kStreamVersion);
    const auto current = m_analysis.CurrentNetwork();
    // With no current network, the name still waiting to be found is written again, so saving a
    // document whose network is out of reach does not lose the choice.
    stream.Write(current ? current->Name() : m_pendingCurrent);
    stream.Write(m_analysis.junctionWeightName);
    stream.Write(m_analysis.fromToEdgeWeightName);
    stream.Write(m_analysis.toFromEdgeWeightName);
    WriteFilter(stream, m_analysis.junctionFilter);
    WriteFilter(stream, m_analysis.edgeFilter);
    stream.Write(m_analysis.traceIndeterminateFlow);
    // Starts from the names that have not met their layer yet, so that a layer missing for now
    // keeps its flag in the document.
    std::vector<std::string> disabled = m_pendingDisabled;
    for (const NetworkLayer& layer : m_analysis.Layers())
        if (layer.disabled)
            disabled.push_back(layer.name);
    stream.Write(std::int32_t(disabled.size()));
    for (const std::string& name : disabled)
        stream.Write(name);
}

void UtilityNetworkAnalysisExt::Load(host::IVariantStream& stream)
{
    // The version is tested before any member is changed, so a rejected stream leaves the settings
    // as they were.
    const std::int32_t version = stream.Read().ToLong();
    if (version != kStreamVersion)
        throw Error(errors::kNotSupported, "UtilityNetworkAnalysisExt",
                    "The network analysis settings of the document have format " +
                        std::to_string(version) + ", which this version cannot read.");
    m_pendingCurrent = stream.Read().ToString();
    m_analysis.junctionWeightName = stream.Read().ToString();
    m_analysis.fromToEdgeWeightName = stream.Read().ToString();
    m_analysis.toFromEdgeWeightName = stream.Read().ToString();
    m_analysis.junctionFilter = ReadFilter(stream);
    m_analysis.edgeFilter = ReadFilter(stream);
    m_analysis.traceIndeterminateFlow = stream.Read().ToBoolean();
    m_pendingDisabled.clear();
    const std::int32_t count = stream.Read().ToLong();
    for (std::int32_t i = 0; i < count; ++i)
        m_pendingDisabled.push_back(stream.Read().ToString());
    m_openedAtLoad.clear();
    // Passing the member itself keeps the workspaces opened here until OpenDocument takes them.
    Sync(m_openedAtLoad);
}

void UtilityNetworkAnalysisExt::SyncLayers()
{
    // The workspaces of a loading are for the opening of the document that follows it alone:
    // a later reading opens its databases afresh and sees what changed in them since.
    m_openedAtLoad.clear();
    OpenedWorkspaces opened;
    Sync(opened);
}

void UtilityNetworkAnalysisExt::Sync(OpenedWorkspaces& opened)
{
    ConnectEditor();
    // Gathered before ClearLayers below, since the flags live in the layers about to be dropped. A
    // layer is recognised again by its name.
    std::vector<std::string> disabled = m_pendingDisabled;
    for (const NetworkLayer& layer : m_analysis.Layers())
        if (layer.disabled)
            disabled.push_back(layer.name);
    if (const auto map = FocusMap(m_application))
        AddNetworksOfLayers(map->AllLayers(), opened);
    // The name is cleared only on a match, so a network not yet present is looked for again at the
    // next reading.
    if (!m_pendingCurrent.empty()) {
        for (std::int32_t i = 0; i < m_analysis.NetworkCount(); ++i) {
            if (m_analysis.Network(i)->Name() == m_pendingCurrent) {
                m_analysis.SetCurrentNetwork(m_analysis.Network(i));
                m_pendingCurrent.clear();
                break;
            }
        }
    }
    m_analysis.ClearLayers();
    m_hostLayers.clear();
    const auto map = FocusMap(m_application);
    if (!map)
        return;
    // The database of each network that one is kept in; a network added by hand has none and
    // takes the layers of its classes by name.
    std::vector<std::string> databases;
    // Entry i belongs to network i. The layer loop uses the same index, so the networks must not
    // change between the two loops.
    for (std::int32_t i = 0; i < m_analysis.NetworkCount(); ++i) {
        const auto networks = NetworkWorkspaces::Instance().Holding(*m_analysis.Network(i));
        databases.push_back(networks ? host::WorkspaceIdentity(*networks->Workspace()) : "");
    }
    for (const auto& layer : map->AllLayers()) {
        if (layer->Kind() != host::LayerKind::Feature)
            continue;
        const std::string dataset = BaseName(layer->Source().dataset);
        const std::string database = host::WorkspaceIdentity(layer->Source().workspace);
        std::int32_t classId = 0;
        // A class id of 0 means not found, and the first match ends the search. If networks in
        // databases A and B both have a class Pipes, a layer from B passes over A's network and
        // takes its id from B's.
        for (std::int32_t i = 0; i < m_analysis.NetworkCount() && classId == 0; ++i) {
            if (!databases[std::size_t(i)].empty() && databases[std::size_t(i)] != database)
                continue;
            for (const NetworkClass& c : m_analysis.Network(i)->Classes())
                if (classId == 0 && SameText(c.name, dataset))
                    classId = c.classId;
        }
        if (classId == 0)
            continue;
        const bool off =
            std::find(disabled.begin(), disabled.end(), layer->Name()) != disabled.end();
        // Both lists grow in the same step, because HostLayer and CopySelections find the map
        // layer by the index of the network layer.
        m_analysis.AddLayer({layer->Name(), classId, off, {}});
        m_hostLayers.push_back(layer);
    }
    // Names that found their layer are kept by the layer from now on.
    std::erase_if(m_pendingDisabled, [&](const std::string& name) {
        // With "Edges" and "Pipes" pending and only a layer "Edges" listed, "Pipes" stays pending
        // and Save still writes it.
        return std::any_of(m_analysis.Layers().begin(), m_analysis.Layers().end(),
                           [&](const NetworkLayer& layer) { return layer.name == name; });
    });
}

// Hands the selections held in the analysis to the map layers. A layer whose class is not in the
// current network, or that no longer exists, is passed over and keeps what it has.
void UtilityNetworkAnalysisExt::CopySelections()
{
    const auto& layers = m_analysis.Layers();
    const auto current = m_analysis.CurrentNetwork();
    for (std::size_t i = 0; i < layers.size() && i < m_hostLayers.size(); ++i) {
        auto host = m_hostLayers[i].lock();
        if (!host || !current || !current->ClassById(layers[i].classId))
            continue;
        host->SetSelection(
            std::vector<std::int64_t>(layers[i].selection.begin(), layers[i].selection.end()));
    }
    // The map is told once, after the layers are set, rather than once per layer.
    if (const auto map = FocusMap(m_application))
        map->SelectionChanged();
}

void UtilityNetworkAnalysisExt::ShowResults(const TraceResult& result)
{
    m_analysis.ShowResults(result);
    CopySelections();
}

void UtilityNetworkAnalysisExt::ClearNetworkLayerSelections()
{
    m_analysis.ClearNetworkLayerSelections();
    CopySelections();
}

void RegisterComponents(com::ComponentRegistry& registry, host::ComponentCategories& categories)
{
    registry.Register(UtilityNetworkAnalysisExt::kProgId,
                      [] { return com::ObjectPtr(std::make_shared<UtilityNetworkAnalysisExt>()); });
    categories.Add(host::ComponentCategories::kExtensions, UtilityNetworkAnalysisExt::kProgId);
}

} // namespace platform::network
