/*
 * Carries a command from the host's calls to its worker. OnCreate takes the application, binds the
 * framework and finds the help topic; OnClick wraps Click in the failure policy of the command's
 * face, and Click prepares the session and calls the derived class's Wrapper. RunCharacterisation
 * is the common body for such a wrapper: settings, layer request, worker, closing message. The
 * framework binding and the last framework error live in the Dralith9Context singleton, which the
 * commands share.
 */
#include "morphology/MorphologyCommand.h"

#include "framework/ILayerForm.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvLayers.h"
#include "framework/common/ErrorHandling.h"
#include "framework/common/QvError.h"
#include "framework/common/dCollection.h"
#include "morphology/Dralith9Context.h"
#include "morphology/MiscUtil.h"
#include "morphology/MorphologyLayers.h"
#include "morphology/modConst.h"
#include "platform/host/Application.h"
#include "platform/host/Editor.h"
#include "platform/host/MapDocument.h"
#include "platform/ui/MsgBox.h"

#include <exception>

namespace morphology
{
namespace
{

std::string FailureText(std::exception_ptr error)
{
    // An error numbered 6 and described as Overflow reads "6, Overflow".
    const auto trapped = framework::common::ErrorHandling::TrappedError(error);
    return std::to_string(trapped.Number()) + ", " + trapped.Description();
}

} // namespace

MorphologyCommand::~MorphologyCommand() = default;

std::string MorphologyCommand::HelpFile() { return Dralith9Context::Instance().sHelpFile; }

void MorphologyCommand::Bind()
{
    auto& context = Dralith9Context::Instance();
    // A failed connection leaves the flag false, so the next Bind tries again; after a success the
    // framework is not connected twice.
    if (!context.bFrameworkBound)
        context.bFrameworkBound =
            modConst::ConnectFramework(m_app.get(), modConst::kConfigFileName);
}

void MorphologyCommand::OnCreate(const platform::com::ObjectPtr& hook)
{
    const auto create = [&] {
        // The cast gives null when the hook is not an Application, and the later steps then work
        // with a null m_app.
        m_app = std::dynamic_pointer_cast<platform::host::Application>(hook);
        Bind();
        auto& context = Dralith9Context::Instance();
        if (!context.pProgWorkMgr)
            return;
        m_helpTopic = context.pProgWorkMgr->GetFunctionParam(
            context.sConfigName, m_face.helpFunction, context.pProgWorkMgr->GetResString(102), "");
        if (m_helpTopic.empty())
            m_helpTopic = m_face.caption;
    };
    // Propagate runs outside the try so that the host receives the exception. Show is as silent as
    // Ignore here, unlike in OnClick.
    if (m_face.clickFailure == CommandFace::OnFailure::Propagate) {
        create();
        return;
    }
    try {
        create();
    } catch (...) {
        // A failure while the host creates the command leaves it without a help topic.
    }
}

void MorphologyCommand::AttachApplication(const std::shared_ptr<platform::host::Application>& app)
{
    const auto attach = [&] {
        m_app = app;
        m_document = m_app ? m_app->Document() : nullptr;
        m_map = m_document ? m_document->FocusMap() : nullptr;
        m_editor = m_app ? platform::host::FindEditor(*m_app) : nullptr;
    };
    // Every policy but Propagate shows the box here, Ignore included.
    if (m_face.clickFailure == CommandFace::OnFailure::Propagate) {
        attach();
        return;
    }
    try {
        attach();
    } catch (...) {
        platform::ui::MsgBox(FailureText(std::current_exception()));
    }
}

void MorphologyCommand::Click()
{
    // Fetched anew on each click, because the document, its focus map or the editor may have
    // changed since the last one.
    m_document = m_app ? m_app->Document() : nullptr;
    m_map = m_document ? m_document->FocusMap() : nullptr;
    m_editor = m_app ? platform::host::FindEditor(*m_app) : nullptr;
    if (m_face.bindsOnClick) {
        Bind();
        // The click stops without a box of its own (the framework's absence was shown when the
        // libraries started), but its run could not do its work.
        if (!Dralith9Context::Instance().pProgWorkMgr) {
            platform::host::Application::ReportFailure(modConst::kMsgFrameworkNotLoaded);
            return;
        }
    }
    // Without a manager this check is passed over and the click goes on to Wrapper;
    // RunCharacterisation then reports the unloaded framework itself.
    if (const auto& context = Dralith9Context::Instance(); context.pProgWorkMgr) {
        if (!context.pProgWorkMgr->ConfigurationReadable(
                context.sLibraryPath + modConst::kConfigFileName, m_face.caption))
            return;
    }
    if (m_editor && m_editor->GetEditState() == platform::host::EditState::Editing) {
        const int answer = platform::ui::MsgBox("Do you want to save edits?", platform::ui::kYesNo,
                                                m_face.message);
        // Either answer ends the edit session; the answer only decides whether true or false is
        // passed. The wrapper runs after the session has been stopped.
        m_editor->StopEditing(answer == platform::ui::kYes);
    }
    // The 0 asks for the closing message. The returned status is not used, so outcomes reach the
    // host through its Report calls.
    Wrapper(0, m_app);
}

void MorphologyCommand::OnClick()
{
    switch (m_face.clickFailure) {
    case CommandFace::OnFailure::Propagate:
        Click();
        return;
    case CommandFace::OnFailure::Ignore:
        try {
            Click();
        } catch (...) {
        }
        return;
    case CommandFace::OnFailure::Show:
        try {
            Click();
        } catch (...) {
            // The text is built inside the handler, the only place where current_exception still
            // yields this failure.
            const std::string text = FailureText(std::current_exception());
            platform::ui::MsgBox(text);
            platform::host::Application::ReportFailure(text);
        }
        return;
    }
}

std::int32_t
MorphologyCommand::RunCharacterisation(std::int16_t isilent,
                                       const std::shared_ptr<platform::host::Application>& app,
                                       const Characterisation& run)
{
    auto& context = Dralith9Context::Instance();
    // Cleared first, or a cancel left by an earlier run would be taken for this run's when the
    // worker's status is judged below.
    context.lastFrameworkError.reset();
    try {
        // Click has already refreshed the members, but a silent call brings its own application.
        if (isilent == 1)
            AttachApplication(app);
        const auto manager = context.pProgWorkMgr;
        if (!manager) {
            platform::ui::MsgBox(modConst::kMsgFrameworkNotLoaded);
            platform::host::Application::ReportFailure(modConst::kMsgFrameworkNotLoaded);
            return 0;
        }
        // Must precede the request, whose layer lists depend on IsTerrainTIN.
        MiscUtil::ReadMorphologySettings(run.function);
        const auto result =
            MorphologyLayers::Request(*manager, run.lists(context.settings.IsTerrainTIN), run.title,
                                      m_helpTopic, run.fields, run.form);
        // A dialog that refused the layers chosen leaves its settings unwritten too: the
        // request's error, not a cancel, says how the run ended.
        if (run.cancelled && run.cancelled() &&
            !(result && MorphologyLayers::RefusedWithError(*result))) {
            platform::host::Application::ReportCancel("Operation cancelled by the user!");
            return 0;
        }
        if (!result)
            context.RaiseFrameworkError(20001, run.title,
                                        "Problem with input themes. Operation cancelled!");
        const auto layers = MorphologyLayers::LayersOf(*result, run.title);
        if (!layers)
            return 0;
        const std::int32_t status = run.worker(*manager, layers);
        // A cancel is recognised by this exact description; rewording it where it is raised would
        // turn cancels into reported failures.
        const bool cancelled =
            context.lastFrameworkError &&
            context.lastFrameworkError->Description() == "Operation cancelled by the user!";
        // Status 0 shows the completion text and any other the failure text, except 20000, which
        // shows no box. That status is still reported to the host below, since it is not 0.
        if (status != 20000 && isilent == 0)
            platform::ui::MsgBox(status == 0 ? run.completion() : run.failure(),
                                 platform::ui::kOkOnly, run.title);
        if (status != 0)
            (cancelled ? platform::host::Application::ReportCancel
                       : platform::host::Application::ReportFailure)(run.failure());
        return 0;
    } catch (...) {
        // The one path whose result can differ from 0; a worker's failure status ends in 0 as
        // well, having been reported.
        return MorphologyLayers::ReportWrapperFailure(std::current_exception(), run.title);
    }
}

} // namespace morphology
