// The batch commands: one dialog, then the copy step, the cross-reference and the identifier
// update run by the host one after the other in batch mode.
#include "exchange/Commands.h"
#include "exchange/Shuttleway9Context.h"
#include "exchange/frmBrowseLocation.h"
#include "exchange/modConst.h"
#include "framework/common/dCollection.h"
#include "platform/com/ClassId.h"
#include "platform/host/Application.h"
#include "platform/host/CommandBar.h"
#include "platform/host/MsgBoxWhenInPlace.h"
#include "platform/ui/Form.h"
#include "platform/ui/MsgBox.h"

namespace exchange
{

using platform::com::Variant;

const CommandTexts QvSWYDoExport::kTexts = {"Export GeoDataset",
                                            "Export Feature Classes",
                                            "DoExport",
                                            "Export Feature Classes/Update NerinID (UniqueID).",
                                            0,
                                            "DoExport",
                                            "",
                                            "QvSWYDoExport",
                                            false,
                                            false,
                                            true};
const CommandTexts QvSWYDoImport::kTexts = {"Import GeoDataset",
                                            "Import Feature Classes",
                                            "DoImport",
                                            "Import Feature Classes/Update NerinID (UniqueID).",
                                            0,
                                            "DoImport",
                                            "",
                                            "QvSWYDoImport",
                                            false,
                                            false,
                                            true};

QvSWYDoExport::QvSWYDoExport() : ExchangeCommand(kTexts) {}
QvSWYDoImport::QvSWYDoImport() : ExchangeCommand(kTexts) {}

namespace
{

struct BatchTexts {
    const char* copyStep;
    const char* function;
    const char* dialogTitle;
    const char* completionTitle;
    const char* completionText;
    const char* nullLine;
};

constexpr BatchTexts kExportBatch = {"Shuttleway9.ExportFCR",
                                     "FCExport",
                                     "Select Workspaces for GeoDataset Export",
                                     "Export GeoDataset",
                                     "Export GeoDataset operation successfully completed.",
                                     " record(s) with a null identifier not exported."};
constexpr BatchTexts kImportBatch = {"Shuttleway9.ImportFCR",
                                     "FCImport",
                                     "Select Workspaces for GeoDataset Import",
                                     "Import GeoDataset",
                                     "Import GeoDataset operation successfully completed.",
                                     " record(s) with a null identifier not imported."};

void RunBatch(const BatchTexts& texts, platform::host::Application* app,
              const std::string& helpTopic)
{
    auto& context = Shuttleway9Context::Instance();
    const char* steps[] = {texts.copyStep, "Shuttleway9.UniqueIDXRef",
                           "Shuttleway9.UniqueIDUpdate"};
    for (const char* progId : steps)
        if (!app || !app->FindCommandItem(platform::com::ClassId::FromProgId(progId))) {
            modConst::Message(std::string("Command Item: ") + progId + " is not found.");
            return;
        }
    framework::common::dCollection dialog;
    dialog.Add(Variant(texts.function), "FunctionName");
    dialog.Add(Variant(texts.dialogTitle), "Title");
    dialog.Add(Variant(helpTopic), "HelpTopic");
    dialog.Add(Variant(modConst::FunctionParam(texts.function, "FromWorkspace")), "FromWorkspace");
    dialog.Add(Variant(modConst::FunctionParam(texts.function, "ToWorkspace")), "ToWorkspace");
    auto form = context.forms.Default<frmBrowseLocation>();
    form->init(dialog, context.m_pProgWorkMgr.get());
    form->Show(platform::ui::kModal, app->hWnd());
    if (!form->bOk)
        return;
    // Each step that ended well stays whatever a later one does; a failing step stops the batch.
    for (const char* progId : steps) {
        app->ExecuteCommand(progId);
        if (!context.m_bStepOk)
            return;
        app->KeepRunSoFar();
    }
    std::string text = texts.completionText;
    if (context.m_lNullIDCnt != 0)
        text += modConst::kCrLf + std::to_string(context.m_lNullIDCnt) + texts.nullLine;
    platform::host::MsgBoxWhenInPlace(text, platform::ui::kOkOnly, texts.completionTitle);
}

} // namespace

void QvSWYDoExport::Worker() { RunBatch(kExportBatch, m_app.get(), m_helpTopic); }
void QvSWYDoImport::Worker() { RunBatch(kImportBatch, m_app.get(), m_helpTopic); }

} // namespace exchange
