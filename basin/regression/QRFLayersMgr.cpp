/*
 * Merges the control layers with the gage extrapolation's layers, marks the merged set as optional
 * inputs and hands it to the manager as one request. The gage layers may be missing, but missing
 * control layers end the run with a reported failure. The answer is used only for a message box in
 * debug mode 1.
 */
#include "basin/regression/QRFLayersMgr.h"

#include "basin/params/modConst.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/common/dCollection.h"
#include "platform/com/Variant.h"
#include "platform/host/Application.h"

namespace basin::regression
{

void QRFLayersMgr::ManageControlLayers()
{
    namespace modConst = params::modConst;
    framework::QvProgWorkMgr& manager = *m_manager;
    const auto layers = modConst::GetControlLayers(manager);
    if (!layers) {
        // Without the control layers of QRFParams there is nothing to bind: no request.
        platform::host::Application::ReportFailure(kControlLayersNotConfigured);
        return;
    }
    if (const auto gageLayers = modConst::GetGageExtrapolationLayers(manager))
        for (const auto& layer : *gageLayers)
            layers->Add(layer, layer->TagName()); // a tag already listed keeps its definition
    // Runs after the merge so that the gage layers get both flags too, whatever the configuration
    // says.
    for (const auto& layer : *layers) {
        layer->SetAllowNull(true);
        layer->SetForInput(true);
    }
    const auto result = manager.GetQvLayersByCollection(
        *layers, *LayerRequestParameters(Caption(), ReadHelpTopic(), 1));
    // A missing result and a value of another type both end as null, which shows nothing.
    const platform::com::Variant resolved =
        result ? result->GetValue("0") : platform::com::Variant();
    const auto returned = resolved.Type() == platform::com::VariantType::Object
                              ? std::dynamic_pointer_cast<framework::QvLayers>(resolved.ToObject())
                              : nullptr;
    if (returned && manager.iProgDebug() == 1)
        manager.ShowMsgBox(returned->toString(""), std::to_string(returned->Count()) + " returned.",
                           1);
}

} // namespace basin::regression
