/*
 * Asks the framework for the layers a command needs and turns its definitions into tables and
 * feature classes. RequestLayers packs the parameters, sends the request and, when no layers come
 * back, reports the outcome to the host itself, so a caller only has to stop on a null result.
 * TableOf and FeatureClassOf then take single definitions, the second by narrowing what the first
 * finds.
 */
#include "timeseries/LayerRequests.h"

#include "framework/ProgWorkMgr.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/QvUtilsGen.h"
#include "framework/common/QvError.h"
#include "framework/common/QvKeyConstants.h"
#include "framework/common/dCollection.h"
#include "platform/com/Variant.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/host/Application.h"
#include "platform/host/MapDocument.h"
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
    // Add takes the value first and its key second; the keys are resource strings of the manager.
    framework::common::dCollection params;
    params.Add(Variant(caption), progMgr.GetResString(keys::E_Title));
    params.Add(Variant(context.LibraryHelpFile), progMgr.GetResString(keys::E_HelpFileName));
    params.Add(Variant(helpTopic), progMgr.GetResString(keys::E_HelpTopic));
    params.Add(Variant(verify), progMgr.GetResString(keys::E_Verify));
    params.Add(Variant(progMgr.GetElementName(document ? document->FocusMap().get() : nullptr)),
               progMgr.GetResString(keys::E_MapName));
    params.Add(Variant(context.ConfigName), progMgr.GetResString(keys::E_ConfigNodeName));
    // Cleared before the request, so text left from an earlier call cannot pass for an error of
    // this one.
    errorText.clear();
    const auto result = progMgr.GetQvLayersByCollection(request, params);
    // The reply holds the layers under "0" and the error under "1".
    auto layers = result ? result->GetValue("0").As<framework::QvLayers>() : nullptr;
    if (layers)
        return layers;
    // Without its layers the command ends here, and so does its run: cancelled (the host tells
    // a refusal from the user's cancel), or failed with the request's error.
    const auto error = result ? result->GetValue("1").As<framework::common::QvError>() : nullptr;
    // Number 20000 is reported as a cancel and leaves errorText empty. Every other outcome is a
    // failure; without an error object errorText stays empty too, and a caption of "Transfer ID"
    // is reported as "Transfer ID: no layers were returned."
    if (error && error->lNumber() == 20000) {
        platform::host::Application::ReportCancel(error->Description());
    } else {
        if (error)
            errorText = error->toString();
        platform::host::Application::ReportFailure(
            errorText.empty() ? caption + ": no layers were returned." : errorText);
    }
    return layers;
}

std::shared_ptr<platform::gdb::Table> TableOf(framework::QvProgWorkMgr& progMgr,
                                              framework::QvLayer* definition)
{
    if (!definition || !progMgr.pUtils())
        return nullptr;
    return progMgr.pUtils()->TableOfDefinition(*definition);
}

std::shared_ptr<platform::gdb::FeatureClass> FeatureClassOf(framework::QvProgWorkMgr& progMgr,
                                                            framework::QvLayer* definition)
{
    // The cast gives null both for a missing table and for one that is no feature class.
    return std::dynamic_pointer_cast<platform::gdb::FeatureClass>(TableOf(progMgr, definition));
}

} // namespace timeseries
