/*
 * Carries out the steps of a layer request that need the user or a new dataset. ShowLayerForm sets
 * up an input processor, lets it fill either the framework's dialog or the tool's form, shows the
 * window modally and reads the answer. CreateMissingOutput works without a window, using a
 * processor of its own to run the output manager that fits the layer type and workspace. The class
 * holds no state between calls.
 */
#include "framework/LayerRequestDialog.h"

#include "framework/ILayerForm.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/clsInputProcessor.h"
#include "framework/common/QvKeyConstants.h"
#include "framework/common/dCollection.h"
#include "framework/frmBrowseLocation.h"
#include "framework/frmInputs.h"
#include "framework/modUtils.h"
#include "platform/com/Variant.h"
#include "platform/gdb/Workspace.h"
#include "platform/host/Application.h"

namespace framework
{

namespace
{

using common::KeyName;

// A shared handle on an object the caller keeps alive for the whole call.
template <class T> std::shared_ptr<T> Borrowed(T& object)
{
    // The aliasing constructor with an empty owner gives a pointer that counts no references and
    // deletes nothing. A copy kept after the caller's object is gone would dangle.
    return std::shared_ptr<T>(std::shared_ptr<void>(), &object);
}

} // namespace

bool LayerRequestDialog::ShowLayerForm(QvProgWorkMgr& manager, QvLayers& resolved,
                                       common::dCollection& dParams,
                                       const platform::com::ObjectPtr& userForm,
                                       std::string& errorText)
{
    errorText.clear();
    auto processor = std::make_shared<clsInputProcessor>();
    // List clicks are to be ignored while this is set, so filling the controls is not mistaken for
    // choices by the user.
    processor->bLoading = true;
    const std::string mapName = dParams.GetValueString(KeyName(common::E_MapName));
    processor->SetContext(&manager, manager.strConfigNodeName(), mapName);
    processor->init(Borrowed(resolved), Borrowed(dParams), &manager, userForm ? 1 : 0);

    std::shared_ptr<frmInputs> dialog;
    std::shared_ptr<ILayerForm> form;
    if (!userForm) {
        dialog = std::make_shared<frmInputs>();
        dialog->init(dParams, *processor->cInputLayers(), *processor->cOutputLayers(), manager,
                     *processor);
        processor->FillStandardControls(*dialog);
        form = dialog;
    } else {
        // The tool's form arrives as a plain object; one that does not implement ILayerForm gives
        // nullptr here and the request ends before any window opens.
        form = std::dynamic_pointer_cast<ILayerForm>(userForm);
        if (!form) {
            errorText = "The form given to the layer request is not a layer form.";
            return false;
        }
        processor->bLoading = true;
        const int inputs = processor->cInputLayers()->Count();
        const int outputs = processor->cOutputLayers()->Count();
        // Rows are matched to layers by index, so the counts must be equal. With 2 inputs and 0
        // outputs the form needs exactly 2 lists, and txtOutputs may be nullptr.
        if ((inputs > 0 && (!form->CboInputs() || form->CboInputs()->Count() != inputs)) ||
            (outputs > 0 && (!form->txtOutputs() || form->txtOutputs()->Count() != outputs))) {
            errorText = "The layer form does not offer one list per input and one name box per "
                        "output.";
            return false;
        }
        // The tool's own parameters travel as a collection nested in the request. A value that is
        // absent or of another type becomes an empty collection below, because init takes a
        // reference.
        auto formParams = std::dynamic_pointer_cast<common::dCollection>(
            dParams.GetValue(KeyName(common::E_UserFormdParams)).IsObject()
                ? dParams.GetValue(KeyName(common::E_UserFormdParams)).ToObject()
                : nullptr);
        if (!formParams)
            formParams = std::make_shared<common::dCollection>();
        // The form receives the processor first, since filling its controls may already raise
        // events that need it; BeforeDisplay then sees the filled lists.
        form->init(*formParams, manager, *processor);
        processor->FillStandardControls(*form);
        try {
            form->BeforeDisplay();
        } catch (const std::exception&) {
            // a form that cannot finish its own preparation is shown as it is
        }
    }
    // Cleared only once all filling is done, so clicks in the open window count as the user's.
    processor->bLoading = false;
    auto& window = form->Window();
    const platform::com::Variant color = dParams.GetValue(KeyName(common::E_FORMBGCOLOR));
    // A colour that is an object, not numeric or empty leaves the window's own background in
    // place.
    if (!color.IsObject() && color.IsNumeric() && !color.ToString().empty())
        window.SetBackColor(color.ToLong());
    const platform::com::Variant icon = dParams.GetValue(KeyName(common::E_FORMICON));
    if (!icon.IsObject() && !icon.ToString().empty())
        window.SetIcon(icon.ToString());
    // The modal call returns when the window closes, which is why bOK is read only afterwards.
    // Without an application the parent handle is 0.
    window.Show(platform::ui::kModal, manager.pApp() ? manager.pApp()->hWnd() : 0);
    const bool accepted = form->bOK();
    if (!accepted)
        errorText = processor->sErrMsg;
    // Only the dialog created here is unloaded, after its answer has been read; a form supplied by
    // the tool is left to the tool.
    if (dialog)
        dialog->Unload();
    return accepted;
}

std::int16_t LayerRequestDialog::CreateMissingOutput(
    QvProgWorkMgr& manager, QvLayer& output, std::shared_ptr<platform::gdb::Workspace>& workspace,
    const std::shared_ptr<platform::gdb::Workspace>& schema, std::string& sMsg)
{
    // Output preparation runs before the processor knows the request: its title is still empty.
    clsInputProcessor processor;
    processor.SetContext(&manager, manager.strConfigNodeName(), output.TargetDatasets());
    // Any value but 0 tells the caller that the output is not ready.
    if (!workspace)
        return 1;
    if (output.LayerType() == TableLayer)
        return processor.OutputTableLayerMgr(workspace, output, schema, sMsg);
    // Tables were handled above, so what leaves here is neither table nor feature class, such as a
    // raster: nothing is created and the request goes on.
    if (output.LayerType() != FeatureLayer)
        return 0;
    // Feature classes split by workspace: a shapefile folder goes to a manager that takes no
    // schema workspace, any other kind to one that does.
    if (workspace->Kind() == platform::gdb::WorkspaceKind::ShapefileFolder)
        return processor.OutputShapeFileMgr(workspace, output, sMsg);
    return processor.OutputFeatureLayerMgr(workspace, output, schema, sMsg);
}

void PlugInFrameworkDialogs(QvProgWorkMgr& manager)
{
    manager.SetLayerDialog(std::make_shared<LayerRequestDialog>());
    manager.SetWorkspaceDialog(std::make_shared<SetWorkspaceDialog>());
}

} // namespace framework
