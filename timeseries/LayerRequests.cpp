#include "timeseries/LayerRequests.h"

#include "framework/ProgWorkMgr.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/common/QvError.h"
#include "framework/common/QvKeyConstants.h"
#include "framework/common/dCollection.h"
#include "platform/com/Variant.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Workspace.h"
#include "platform/host/Layer.h"
#include "platform/host/MapDocument.h"
#include "platform/host/StandaloneTable.h"
#include "timeseries/Chronel9Context.h"

namespace timeseries
{

using platform::com::Variant;
namespace keys = framework::common;

std::shared_ptr<framework::QvLayers>
RequestLayers(framework::QvProgWorkMgr& progMgr, const platform::host::MapDocument* document,
              framework::QvLayers& request, const std::string& caption,
              const std::string& functionName, std::int16_t verify, std::string& helpTopic,
              std::string& errorText)
{
    const auto& context = Chronel9Context::Instance();
    helpTopic = progMgr.GetFunctionParam(std::string_view(context.ConfigName), functionName,
                                         progMgr.GetResString(keys::E_HelpTopic));
    if (helpTopic.empty())
        helpTopic = caption;
    framework::common::dCollection params;
    params.Add(Variant(caption), progMgr.GetResString(keys::E_Title));
    params.Add(Variant(context.LibraryHelpFile), progMgr.GetResString(keys::E_HelpFileName));
    params.Add(Variant(helpTopic), progMgr.GetResString(keys::E_HelpTopic));
    params.Add(Variant(verify), progMgr.GetResString(keys::E_Verify));
    params.Add(Variant(progMgr.GetElementName(document ? document->FocusMap().get() : nullptr)),
               progMgr.GetResString(keys::E_MapName));
    params.Add(Variant(context.ConfigName), progMgr.GetResString(keys::E_ConfigNodeName));
    errorText.clear();
    const auto result = progMgr.GetQvLayersByCollection(request, params);
    auto layers = result ? result->GetValue("0").As<framework::QvLayers>() : nullptr;
    if (!layers && result)
        if (auto error = result->GetValue("1").As<framework::common::QvError>();
            error && error->lNumber() != 20000)
            errorText = error->toString();
    return layers;
}

std::shared_ptr<platform::gdb::FeatureClass> FeatureClassOf(const framework::QvLayer* definition)
{
    if (!definition || !definition->pLayer() ||
        definition->pLayer()->Kind() != platform::host::LayerKind::Feature)
        return nullptr;
    const auto& source = definition->pLayer()->Source();
    return platform::gdb::Workspace::Open(source.workspace)->OpenFeatureClass(source.dataset);
}

std::shared_ptr<platform::gdb::Table> TableOf(const framework::QvLayer* definition)
{
    if (!definition)
        return nullptr;
    const auto& held = definition->pTable();
    if (auto table = std::dynamic_pointer_cast<platform::gdb::Table>(held))
        return table;
    if (auto standalone = std::dynamic_pointer_cast<platform::host::StandaloneTable>(held))
        return platform::gdb::Workspace::Open(standalone->Source().workspace)
            ->OpenTable(standalone->Source().dataset.empty() ? standalone->Name()
                                                             : standalone->Source().dataset);
    return nullptr;
}

} // namespace timeseries
