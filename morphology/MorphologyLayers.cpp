/*
 * Carries a command's layer request to the framework and turns what comes back into layers, a
 * message or a reported outcome. A result collection holds the layers under key "0" and an error
 * under key "1"; RefusedWithError only inspects them, while LayersOf also records the error in the
 * shared Dralith9Context. ReportWrapperFailure later prefers that recorded error to the exception
 * it is given. The remaining helpers forward list clicks, check slice settings, list layers as
 * text and open a table for writing through the run's edits.
 */
#include "morphology/MorphologyLayers.h"

#include "framework/ILayerForm.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/clsInputProcessor.h"
#include "framework/common/ErrorHandling.h"
#include "framework/common/QvError.h"
#include "framework/common/QvKeyConstants.h"
#include "framework/common/dCollection.h"
#include "morphology/Dralith9Context.h"
#include "platform/com/Error.h"
#include "platform/com/Variant.h"
#include "platform/gdb/Table.h"
#include "platform/gdb/Workspace.h"
#include "platform/gdb/WorkspaceKind.h"
#include "platform/host/Application.h"
#include "platform/host/MapDocument.h"
#include "platform/host/StandaloneTable.h"
#include "platform/ui/MsgBox.h"
#include "tools/watershed/modWatershed.h"

namespace morphology::MorphologyLayers
{

std::shared_ptr<framework::common::dCollection>
Request(framework::QvProgWorkMgr& manager, const std::vector<std::string>& lists,
        const std::string& title, const std::string& helpTopic,
        const std::vector<std::string>& fieldDefinitions,
        const std::shared_ptr<framework::ILayerForm>& form)
{
    auto& context = Dralith9Context::Instance();
    // Stays empty when there is no document or no focus map; the request is made all the same.
    std::string mapName;
    if (const auto& document = manager.pQmDoc(); document && document->FocusMap())
        mapName = manager.GetElementName(document->FocusMap().get());
    const std::vector<std::string> params = {title, context.sHelpFile, helpTopic,
                                             "0",   mapName,           context.sConfigName};
    return manager.GetQvLayersByWrapper1(&manager, lists, params, fieldDefinitions, form, nullptr);
}

void PassListClick(framework::clsInputProcessor* processor, int index, framework::ILayerForm& form)
{
    // The exception ends here, so that nothing derived from std::exception leaves the click
    // handler.
    try {
        if (processor && !processor->bLoading)
            processor->cboInputsMgr(index, form);
    } catch (const std::exception& e) {
        platform::ui::MsgBox(std::to_string(framework::common::E_GeneralFailure) + ", " + e.what());
    }
}

bool RefusedWithError(framework::common::dCollection& result)
{
    // Layers win over an error: once key "0" holds a QvLayers the answer is false, whatever key
    // "1" holds.
    const platform::com::Variant layersValue = result.GetValue("0");
    if (layersValue.IsObject() && layersValue.As<framework::QvLayers>())
        return false;
    const platform::com::Variant errorValue = result.GetValue("1");
    const auto error =
        errorValue.IsObject() ? errorValue.As<framework::common::QvError>() : nullptr;
    // A missing error and a cancel both give false, so false alone does not mean that layers were
    // chosen.
    return error && !error->IsCancel();
}

std::shared_ptr<framework::QvLayers> LayersOf(framework::common::dCollection& result,
                                              const std::string& title)
{
    auto& context = Dralith9Context::Instance();
    const platform::com::Variant layersValue = result.GetValue("0");
    auto layers = layersValue.IsObject() ? layersValue.As<framework::QvLayers>() : nullptr;
    if (layers)
        return layers;
    const platform::com::Variant errorValue = result.GetValue("1");
    // Assigned even when key "1" holds no error, which clears an older one; ReportWrapperFailure
    // would otherwise show an error of an earlier request.
    context.lastFrameworkError =
        errorValue.IsObject() ? errorValue.As<framework::common::QvError>() : nullptr;
    // A result with neither layers nor an error goes the way of a cancel: it is reported to the
    // host without a message box.
    if (context.lastFrameworkError && !context.lastFrameworkError->IsCancel()) {
        const std::string text = context.lastFrameworkError->toString() +
                                 " Problem with input themes.  Operation cancelled!";
        platform::ui::MsgBox(text, platform::ui::kOkOnly, title);
        platform::host::Application::ReportFailure(text);
    } else {
        platform::host::Application::ReportCancel("Operation cancelled by the user!");
    }
    // Null tells the caller that the outcome has been reported already.
    return nullptr;
}

std::int32_t ReportWrapperFailure(std::exception_ptr error, const std::string& title)
{
    auto& context = Dralith9Context::Instance();
    const auto trapped = framework::common::ErrorHandling::TrappedError(error);
    // The recorded error takes precedence, and the trapped one is used only when the context holds
    // none. A cancel shows no message box, but its number is still returned.
    if (context.lastFrameworkError) {
        if (context.lastFrameworkError->IsCancel()) {
            platform::host::Application::ReportCancel(context.lastFrameworkError->Description());
        } else {
            const std::string text = context.lastFrameworkError->toString();
            platform::ui::MsgBox(text, platform::ui::kOkOnly, title);
            platform::host::Application::ReportFailure(text);
        }
        return context.lastFrameworkError->Number();
    }
    const std::string text = std::to_string(trapped.Number()) + ", " + trapped.Description();
    platform::ui::MsgBox(text, platform::ui::kOkOnly, title);
    platform::host::Application::ReportFailure(text);
    return trapped.Number();
}

std::string Listing(const framework::QvLayers& layers)
{
    std::string text;
    // Items count from 1. A null item is skipped without closing the gap: with the second of three
    // missing, the headings are Layer1 and Layer3.
    for (std::int32_t n = 1; n <= layers.Count(); ++n) {
        const auto layer = layers.Item(n);
        if (!layer)
            continue;
        text += "Layer" + std::to_string(n) + "=" + layer->TagName() + "\r\n" +
                layer->toString("  ") + "\r\n";
    }
    return text;
}

// Stopping the run is left to fail, which has to throw; if it returned, the caller would go on
// with the refused setting.
void CheckSliceSettings(bool byCount, std::int64_t count, double increment,
                        const std::function<void(const std::string&)>& fail)
{
    // Only the setting of the chosen mode is checked, so an increment of 0 passes while slicing
    // goes by count.
    if (byCount && count < 1)
        fail("Slice count must be a positive integer number.");
    // The negated comparison refuses NaN as well as 0 and negative numbers.
    if (!byCount && !(increment > 0))
        fail("Slice increment must be a positive number.");
}

// Finds out where the definition's table is stored, then opens it again through the run's edits,
// so that writes to it are committed or discarded with the rest of the run.
std::shared_ptr<platform::gdb::Table> WritableTable(tools::watershed::modWatershed::RunEdits& edits,
                                                    const framework::QvLayer& definition)
{
    platform::host::DataSource source;
    if (const auto standalone =
            std::dynamic_pointer_cast<platform::host::StandaloneTable>(definition.pTable())) {
        source = standalone->Source();
        // OpenTable below needs a dataset name, so the table's own name fills in when the source
        // has none.
        if (source.dataset.empty())
            source.dataset = standalone->Name();
    } else if (const auto table =
                   std::dynamic_pointer_cast<platform::gdb::Table>(definition.pTable())) {
        source.workspace = table->GetWorkspace() ? table->GetWorkspace()->PathName() : "";
        source.dataset = table->Name();
    } else {
        // A definition without a table ends here too, since both casts of a null pointer give
        // null.
        throw platform::Error(91, "WritableTable",
                              "The table " + definition.Name() + " could not be opened.");
    }
    return edits.WritableWorkspace(source)->OpenTable(source.dataset);
}

} // namespace morphology::MorphologyLayers
