#include "platform/network/UtilityNetworkAnalysisExt.h"

#include "platform/com/ComponentRegistry.h"
#include "platform/com/Error.h"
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

namespace
{

constexpr std::int32_t kStreamVersion = 1;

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
    stream.Write(current ? current->Name() : m_pendingCurrent);
    stream.Write(m_analysis.junctionWeightName);
    stream.Write(m_analysis.fromToEdgeWeightName);
    stream.Write(m_analysis.toFromEdgeWeightName);
    WriteFilter(stream, m_analysis.junctionFilter);
    WriteFilter(stream, m_analysis.edgeFilter);
    stream.Write(m_analysis.traceIndeterminateFlow);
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
    SyncLayers();
}

void UtilityNetworkAnalysisExt::SyncLayers()
{
    std::vector<std::string> disabled = m_pendingDisabled;
    for (const NetworkLayer& layer : m_analysis.Layers())
        if (layer.disabled)
            disabled.push_back(layer.name);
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
    // Names that found their layer are kept by the layer from now on.
    std::erase_if(m_pendingDisabled, [&](const std::string& name) {
        return std::any_of(m_analysis.Layers().begin(), m_analysis.Layers().end(),
                           [&](const NetworkLayer& layer) { return layer.name == name; });
    });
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
