#include "platform/network/UtilityNetworkAnalysisExt.h"

#include "platform/com/ComponentRegistry.h"
#include "platform/host/Application.h"
#include "platform/host/ComponentCategories.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"

#include <algorithm>
#include <cctype>

namespace platform::network
{

namespace
{

bool SameText(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

/// The part of a dataset name after its last qualifier ("owner.class" in a database).
std::string BaseName(const std::string& name)
{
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

void UtilityNetworkAnalysisExt::Startup(const com::ObjectPtr& initializationData)
{
    m_application = std::dynamic_pointer_cast<host::Application>(initializationData);
}

void UtilityNetworkAnalysisExt::Shutdown()
{
    m_application.reset();
    m_hostLayers.clear();
    m_analysis.ClearLayers();
}

void UtilityNetworkAnalysisExt::SyncLayers()
{
    std::vector<std::string> disabled;
    for (const NetworkLayer& layer : m_analysis.Layers())
        if (layer.disabled)
            disabled.push_back(layer.name);
    m_analysis.ClearLayers();
    m_hostLayers.clear();
    const auto map = FocusMap(m_application);
    if (!map)
        return;
    for (const auto& layer : map->AllLayers()) {
        if (layer->Kind() != host::LayerKind::Feature)
            continue;
        const std::string dataset = BaseName(layer->Source().dataset);
        std::int32_t classId = 0;
        for (std::int32_t i = 0; i < m_analysis.NetworkCount() && classId == 0; ++i)
            for (const NetworkClass& c : m_analysis.Network(i)->Classes())
                if (classId == 0 && SameText(c.name, dataset))
                    classId = c.classId;
        if (classId == 0)
            continue;
        const bool off =
            std::find(disabled.begin(), disabled.end(), layer->Name()) != disabled.end();
        m_analysis.AddLayer({layer->Name(), classId, off, {}});
        m_hostLayers.push_back(layer);
    }
}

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
