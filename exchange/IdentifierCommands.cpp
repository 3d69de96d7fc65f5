// The identifier step commands: the cross-reference and the identifier update.
#include "exchange/Commands.h"
#include "exchange/Shuttleway.h"
#include "exchange/Shuttleway9Context.h"
#include "exchange/frmBrowseForWorkspace.h"
#include "exchange/modConst.h"
#include "framework/ProgWorkMgr.h"
#include "framework/common/dCollection.h"
#include "platform/host/Application.h"
#include "platform/ui/Form.h"
#include "platform/ui/MsgBox.h"

namespace exchange
{

using platform::com::Variant;

const CommandTexts UniqueIDXRef::kTexts = {"Update UniqueID Reference Table",
                                           "Update NerinID Lookup Table",
                                           "FCExport",
                                           "Update NerinID Lookup Table.",
                                           68,
                                           "UniqueIDXRef",
                                           "",
                                           "UniqueIDXRef"};
const CommandTexts UniqueIDUpdate::kTexts = {
    "Update UniqueID", "Update UniqueID", "FCExport", "Update UniqueID", 68, "UniqueIDXRef", "",
    "UniqueIDUpdate"};

UniqueIDXRef::UniqueIDXRef() : ExchangeCommand(kTexts) {}
UniqueIDUpdate::UniqueIDUpdate() : ExchangeCommand(kTexts) {}

namespace
{

// The workspace dialog unless a batch runs; false when the user did not confirm it.
bool ConfirmWorkspace(const std::shared_ptr<platform::host::Application>& app, const char* title,
                      const std::string& helpTopic)
{
    auto& context = Shuttleway9Context::Instance();
    if (context.m_bBatchMode)
        return true;
    framework::common::dCollection dialog;
    // Both commands use the parameters of this one function, so the update's dialog opens with the
    // same Workspace as the cross-reference's; only title and help topic differ.
    dialog.Add(Variant("UniqueIDXRef"), "FunctionName");
    dialog.Add(Variant(title), "Title");
    dialog.Add(Variant(helpTopic), "HelpTopic");
    dialog.Add(Variant(modConst::FunctionParam("UniqueIDXRef", "Workspace")), "Workspace");
    auto form = context.forms.Default<frmBrowseForWorkspace>();
    form->init(dialog, context.m_pProgWorkMgr.get());
    // Modal, so bOk is settled by the time Show returns. Without an application the form gets 0 as
    // its owner window.
    form->Show(platform::ui::kModal, app ? app->hWnd() : 0);
    return form->bOk;
}

// The end of an identifier step: success is said outside a batch; a failure stops the batch and
// the host's run keeps nothing of the step.
void Finish(bool done, bool cancelled, const char* successText, const char* caption)
{
    auto& context = Shuttleway9Context::Instance();
    // Success leaves m_bStepOk as it was; only the branches below clear it. In a batch nothing is
    // shown, because a message box would hold up the steps that follow.
    if (done) {
        if (!context.m_bBatchMode)
            modConst::Message(successText, platform::ui::kOkOnly, caption);
        return;
    }
    context.m_bStepOk = false;
    if (cancelled)
        platform::host::Application::ReportCancel(caption);
    else
        platform::host::Application::ReportFailure(caption);
}

} // namespace

// Asks for the workspace, lets the engine rebuild the cross-reference and leaves the outcome to
// Finish. The same engine object serves the whole run, since Cancelled() is asked of it after the
// work to tell a user's stop from an error.
void UniqueIDXRef::Worker()
{
    auto& context = Shuttleway9Context::Instance();
    Shuttleway engine;
    engine.init(context.m_pProgWorkMgr, m_map);
    if (!ConfirmWorkspace(m_app, "Select Workspace for UniqueID Reference Table Update",
                          m_helpTopic)) {
        // Declining the dialog ends the step just as a cancelled run does in Finish, so a batch
        // does not go on, but the host gets an empty text instead of the caption.
        context.m_bStepOk = false;
        platform::host::Application::ReportCancel("");
        return;
    }
    const auto result = engine.DoUniqueIDXRef(context.m_pProgWorkMgr);
    // Zero is success. The cancelled flag matters only for other results, as Finish returns before
    // looking at it when the step is done.
    Finish(result == 0, engine.Cancelled(), "UniqueIDXRef table has been successfully updated.",
           kTexts.caption);
}

// Follows the same course as the cross-reference command, with the engine's identifier update as
// its work. A change to how a step is confirmed or ended belongs in ConfirmWorkspace and Finish,
// so that both commands keep the same behaviour.
void UniqueIDUpdate::Worker()
{
    auto& context = Shuttleway9Context::Instance();
    Shuttleway engine;
    engine.init(context.m_pProgWorkMgr, m_map);
    if (!ConfirmWorkspace(m_app, "Select Workspace for UniqueID Update", m_helpTopic)) {
        context.m_bStepOk = false;
        platform::host::Application::ReportCancel("");
        return;
    }
    std::string progress;
    const auto result = engine.DoUniqueIDUpdate(context.m_pProgWorkMgr, &progress);
    Finish(result == 0, engine.Cancelled(), "Update UniqueID operation successfully completed.",
           kTexts.caption);
}

} // namespace exchange
