/*
 * Runs one batch option from the host's click to the finished layers. OnClick fills the option's
 * dialog from the configuration and calls DataMgmtWp, which requests the layers, lets DataMgmtWk
 * and RunChain carry out the steps, and turns the status that comes back into a box and a report
 * to the host. The status is 0 for success and 20000 for a cancel, and a set failedStep tells
 * which step it came from. Stagerun9Context is shared state that outlasts a run: work manager,
 * batch parameters and last framework error.
 */
#include "batch/engine/BatchCommand.h"

#include "batch/engine/BatchForm.h"
#include "batch/engine/BatchRunLog.h"
#include "batch/engine/Stagerun9Context.h"
#include "batch/engine/modConst.h"
#include "batch/engine/modQzBatchPrepro.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvLayers.h"
#include "framework/common/ErrorHandling.h"
#include "framework/common/QvError.h"
#include "framework/common/dCollection.h"
#include "platform/com/Variant.h"
#include "platform/host/Application.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "platform/host/MouseCursor.h"
#include "platform/host/MsgBoxWhenInPlace.h"
#include "platform/ui/MsgBox.h"
#include "tools/shell/modWorker.h"

namespace batch::engine
{

namespace
{

using platform::host::Application;

void Show(const std::string& text, const std::string& title)
{
    platform::ui::MsgBox(text, platform::ui::kOkOnly, title);
}

// Takes the exception_ptr rather than reading the current exception itself, so it has to be called
// with std::current_exception() from inside a catch block. An error with number 13 and description
// "Type mismatch" gives "13, Type mismatch".
std::string TrappedText(std::exception_ptr error)
{
    const auto trapped = framework::common::ErrorHandling::TrappedError(error);
    return std::to_string(trapped.Number()) + ", " + trapped.Description();
}

// The checks of the chosen layers that come before the first step: what they refuse is told
// under the option's title and named as theirs, never as the failure of a step that never ran.
const ChainStep& InputCheck()
{
    // Static because RunChain hands the address of this step out through failedStep, and
    // DataMgmtWp reads its title and failure text after RunChain has returned.
    static const ChainStep check{StepKind::Recondition, "Checking the input layers...",
                                 "Input layers",
                                 "Error occurred while checking the input layers, before the "
                                 "first step!"};
    return check;
}

} // namespace

std::string BatchCommand::HelpFile() { return Stagerun9Context::Instance().sHelpFile; }

void BatchCommand::OnCreate(const platform::com::ObjectPtr& hook)
{
    try {
        // A hook of another type leaves m_app null, which is why the later methods test m_app
        // before they use it.
        m_app = std::dynamic_pointer_cast<Application>(hook);
        auto& context = Stagerun9Context::Instance();
        // The flag sits in the shared context, so once one command has bound the framework the
        // others skip this. A failed attempt leaves it false, and the next command created tries
        // again.
        if (!context.bFrameworkBound)
            context.bFrameworkBound = modConst::BindFramework(m_app, modConst::kConfigFileName);
        if (!context.pProgWorkMgr)
            return;
        m_helpTopic = context.pProgWorkMgr->GetFunctionParam(
            context.sConfigName, m_option.helpFunction, "HelpTopic", "");
        // An option without a configured topic falls back to its caption, so the help button still
        // has a topic to pass on.
        if (m_helpTopic.empty())
            m_helpTopic = m_option.caption;
    } catch (...) {
        Show(TrappedText(std::current_exception()), "");
    }
}

// Fills the dialog's controls from the configured values. The work manager is used unchecked, so
// OnClick must have tested it first.
void BatchCommand::ReadParameters(BatchForm& dialog)
{
    auto& context = Stagerun9Context::Instance();
    for (const ParameterRead& read : m_option.parameters) {
        const std::string text = context.pProgWorkMgr->GetFunctionParam(
            context.sConfigName, read.function, read.parameter, "");
        // A missing or unreadable entry becomes the fallback number and then goes through the same
        // switch, so the fallback also decides which option button is chosen.
        const double number = BoxNumber(text).value_or(read.fallback);
        switch (read.shows) {
        case ParameterRead::Shows::Number:
            dialog.ControlNamed(read.control).SetText(platform::com::FormatDouble(number));
            break;
        // The two choice rules differ for numbers other than 0 and 1: a configured 2 chooses
        // control here, but otherControl under ChosenWhenOne.
        case ParameterRead::Shows::ChosenUnlessZero:
            dialog.Choose(number != 0 ? read.control : read.otherControl);
            break;
        case ParameterRead::Shows::ChosenWhenOne:
            dialog.Choose(number == 1 ? read.control : read.otherControl);
            break;
        }
    }
}

void BatchCommand::OnClick()
{
    // An error must not reach the host's event loop: it is shown as "<number>, <description>".
    try {
        auto& context = Stagerun9Context::Instance();
        // Tested before the dialog is made, so the user does not fill in a form for nothing.
        // DataMgmtWk tests again, which also catches a view that was switched while the dialog was
        // open.
        if (m_app && modConst::RefusedInLayoutView(*m_app, m_option.caption)) {
            Application::ReportFailure(std::string(modConst::kMsgLayoutView));
            return;
        }
        if (!context.pProgWorkMgr) {
            modConst::ShowMessage(modConst::kMsgFrameworkNotLoaded);
            Application::ReportFailure(std::string(modConst::kMsgFrameworkNotLoaded));
            return;
        }
        if (!context.pProgWorkMgr->ConfigurationReadable(
                context.sLibraryPath + std::string(modConst::kConfigFileName), m_option.caption))
            return;
        // Kept in a member because the dialog is needed after the click's first part: the layer
        // request shows its choices and the run log is written from it at the end of the chain.
        m_dialog = m_option.dialog();
        m_dialog->Load();
        ReadParameters(*m_dialog);
        // The batch parameters outlast a run, so without this reset a flag set by an earlier run
        // would still stand when this chain starts.
        if (m_option.clearsOuterWall)
            context.batchParameters.OuterWallBuilt = false;
        DataMgmtWp(false);
    } catch (...) {
        const std::string text = TrappedText(std::current_exception());
        Show(text, "");
        Application::ReportFailure(text);
    }
}

// With quiet set, the closing boxes for success, cancel and a failed step are left out, but the
// reports to the host are still made. Problems with the layer request itself are shown either way.
void BatchCommand::DataMgmtWp(bool quiet)
{
    auto& context = Stagerun9Context::Instance();
    const std::string& title = m_option.requestTitle;
    try {
        const auto manager = context.pProgWorkMgr;
        if (!manager) {
            modConst::ShowMessage(modConst::kMsgFrameworkNotLoaded);
            Application::ReportFailure(std::string(modConst::kMsgFrameworkNotLoaded));
            return;
        }
        const auto& request = m_option.request;
        // The order of this list and of params below is part of the call: the entries carry no
        // names, so moving one would give its text another meaning.
        const std::vector<std::string> lists = {
            request.tags,         request.inputs,       request.creation,  request.layerTypes,
            request.shapeTypes,   request.featureTypes, request.allowNull, request.names,
            request.descriptions, request.aliases};
        std::string mapName;
        if (m_app && m_app->Document())
            mapName = manager->GetElementName(m_app->Document()->FocusMap().get());
        const std::vector<std::string> params = {title, context.sHelpFile, m_helpTopic,
                                                 "1",   mapName,           context.sConfigName};
        const auto result = manager->GetQvLayersByWrapper1(
            manager.get(), lists, params, request.fieldDefinitions, m_dialog,
            std::make_shared<framework::common::dCollection>());
        // The lines below use result unchecked, so a null result has to leave through the
        // exception raised here; the catch block at the end then tells the user.
        if (!result)
            context.RaiseFrameworkError(20001, "DataMgmtWp",
                                        "Problem with input themes.  Operation cancelled!");

        // Started only after the layer request has returned, so the time spent on the request is
        // not part of the run time that the log works from.
        m_start = std::chrono::steady_clock::now();
        const platform::com::Variant layersValue = result->GetValue("0");
        auto layers = layersValue.IsObject() ? layersValue.As<framework::QvLayers>() : nullptr;
        // Entry "0" of the result carries the layers and entry "1" the error. Having neither
        // counts as a cancel by the user, as does an error whose IsCancel is true; only a real
        // error is shown.
        if (!layers) {
            const platform::com::Variant errorValue = result->GetValue("1");
            context.lastFrameworkError =
                errorValue.IsObject() ? errorValue.As<framework::common::QvError>() : nullptr;
            if (context.lastFrameworkError && !context.lastFrameworkError->IsCancel()) {
                const std::string text = context.lastFrameworkError->toString() +
                                         " Problem with input themes.  Operation cancelled!";
                Show(text, title);
                Application::ReportFailure(text);
            } else {
                Application::ReportCancel(std::string("Operation cancelled by the user!"));
            }
            // Cleared because the context is shared: an error left here would be taken by the
            // catch block of a later run for its own.
            context.lastFrameworkError.reset();
            return;
        }

        const ChainStep* stopped = nullptr;
        const std::int32_t status = DataMgmtWk(*manager, layers, stopped);
        // A step could return -1 as well, so the status alone does not prove a refusal. Only with
        // no step named does it come from the layout test in DataMgmtWk.
        if (status == kRefusedInLayoutView && !stopped) {
            // The refusal was shown; the run did nothing.
            Application::ReportFailure(std::string(modConst::kMsgLayoutView));
        } else if (status == 0) {
            if (!quiet)
                platform::host::MsgBoxWhenInPlace(m_option.successText, platform::ui::kOkOnly,
                                                  title);
        } else if (status == 20000) {
            const std::string& text = m_option.cancelText;
            if (!quiet)
                Show(text, stopped ? stopped->title : title);
            Application::ReportCancel(text);
        } else {
            // The option's general text comes first and the step's own on a second line. An error
            // outside the steps names no step, so then the first line stands alone.
            const std::string text =
                m_option.failureText + (stopped ? "\n" + stopped->failure : std::string());
            if (!quiet)
                Show(text, title);
            Application::ReportFailure(text);
        }
    } catch (...) {
        // A framework error in the context takes precedence over the caught exception, since it
        // also knows whether the user cancelled. Without one, the exception's number and text are
        // shown.
        if (!context.lastFrameworkError) {
            const std::string text = TrappedText(std::current_exception());
            Show(text, title);
            Application::ReportFailure(text);
        } else if (!context.lastFrameworkError->IsCancel()) {
            Show(context.lastFrameworkError->toString(), title);
            Application::ReportFailure(context.lastFrameworkError->toString());
        } else {
            Application::ReportCancel(context.lastFrameworkError->Description());
        }
        context.lastFrameworkError.reset();
    }
}

std::int32_t BatchCommand::DataMgmtWk(framework::QvProgWorkMgr& manager,
                                      const std::shared_ptr<framework::QvLayers>& layers,
                                      const ChainStep*& failedStep)
{
    // Cleared first, so that a null pointer on return reliably means that no step was to blame.
    failedStep = nullptr;
    if (!m_app || !layers || m_option.steps.empty())
        return 0;
    if (modConst::RefusedInLayoutView(*m_app, "Build Walls"))
        return kRefusedInLayoutView;
    // An error outside the steps ends the chain as a failure: shown, and its number returned.
    try {
        return RunChain(manager, *layers, failedStep);
    } catch (...) {
        const auto trapped =
            framework::common::ErrorHandling::TrappedError(std::current_exception());
        Show(std::to_string(trapped.Number()) + ", " + trapped.Description(),
             m_option.requestTitle);
        // An error without a number must not come back as 0, which the caller would read as
        // success, so it becomes 1.
        return trapped.Number() != 0 ? trapped.Number() : 1;
    }
}

std::int32_t BatchCommand::RunChain(framework::QvProgWorkMgr& manager, framework::QvLayers& layers,
                                    const ChainStep*& failedStep)
{
    auto& context = Stagerun9Context::Instance();
    if (const auto document = m_app->Document(); document && document->FocusMap())
        document->FocusMap()->Refresh();
    auto& cursor = m_app->GetMouseCursor();
    const int previousCursor = cursor.Current();
    // A destructor restores the cursor on every way out, including the early returns and an
    // exception. Declared before state and run, it acts after those two are gone, so the cursor
    // changes back last.
    struct RestoreCursor {
        platform::host::MouseCursor& cursor;
        int shape;
        ~RestoreCursor() { cursor.SetCursor(shape); }
    } restoreCursor{cursor, previousCursor};

    // The run's state lives for this run only; the environment of the run is restored and its
    // temporary grids go when the chain ends, however it ends.
    RunState state;
    tools::shell::modWorker::RasterRun run(m_app.get());
    // Filled by position, so the order must match the members of StepCall. Taking the front step
    // is allowed because DataMgmtWk has turned away an empty list.
    StepCall call{m_option,
                  *m_app,
                  manager,
                  layers,
                  context.Utils(),
                  context.batchParameters,
                  state,
                  run,
                  m_option.steps.front().title};
    const auto fail = [&](const ChainStep& step, std::int32_t status) {
        failedStep = &step;
        return status;
    };
    try {
        // Runs before any old output is released, so refused input leaves the results of an
        // earlier run alone.
        CheckRunInputs(call);
    } catch (...) {
        return fail(InputCheck(), tools::shell::modWorker::ReportWorkerError(
                                      std::current_exception(), m_option.requestTitle, 0));
    }
    // Steps run strictly in order and the first bad status ends the chain. If the second of three
    // steps returns 5, the first stays kept, the third never starts, and the reordering and the
    // log are skipped.
    for (const ChainStep& step : m_option.steps) {
        cursor.SetCursor(2);
        manager.SetMsg(step.status);
        call.title = step.title;
        std::int32_t status = 0;
        try {
            if (manager.iProgDebug() > 0)
                tools::shell::modWorker::ShowDebugListing(manager, layers, step.title);
            // BatchForm holds back the release of old outputs, so each goes here, just before its
            // step. Being inside the try, a failed release is reported as a failure of this step.
            ReleaseOldOutput(step.kind, call);
            status = RunStep(step.kind, call);
        } catch (...) {
            status = tools::shell::modWorker::ReportWorkerError(std::current_exception(),
                                                                step.title, status);
        }
        // Esc (or Ctrl-C) that came while the step wrote its outputs cancels the step: they are
        // not put in place.
        if (status == 0 && !m_app->GetCancelTracker().Continue())
            status = 20000;
        if (status == 0) {
            // What the step stored stays, with its layers, however a later step ends.
            try {
                // Called only for a step that ended well and was not cancelled. If the keeping
                // itself fails, the chain stops and this step is named, though its work had
                // succeeded.
                m_app->KeepRunSoFar();
            } catch (...) {
                return fail(step, tools::shell::modWorker::ReportWorkerError(
                                      std::current_exception(), step.title, 0));
            }
            continue;
        }
        // This box names the missing input. The status still goes back to DataMgmtWp, which adds
        // the general failure box unless it is quiet.
        if (status == -99 && !step.missingInput.empty())
            Show(step.missingInput, step.title);
        return fail(step, status);
    }
    cursor.SetCursor(2);
    manager.SetMsg("Reorder Layers...");
    modQzBatchPrepro::ReorderResultLayers(*m_app, context.Utils(), layers);
    // DataMgmtWk is public and can run without a click, in which case there is no dialog to write
    // the log from.
    if (m_dialog)
        WriteBatchLog(*m_app, m_option, *m_dialog, m_start);
    return 0;
}

} // namespace batch::engine
