/*
 * Takes a data preparation command from the click to its report. The click finds the application,
 * binds the framework's manager and hands over to the driver, which requests the layers the
 * derived class lists, passes them to that class's worker and turns the returned number into a
 * message and a report to the host. The application, the manager and the help topic are members
 * that the click fills and the driver reads, so the click's steps have to come first.
 */
#include "basin/server/PreproCommand.h"

#include "basin/params/Basinkit9Context.h"
#include "basin/params/modConst.h"
#include "basin/server/ServerState.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvLayers.h"
#include "framework/common/ErrorHandling.h"
#include "framework/common/QvError.h"
#include "framework/common/dCollection.h"
#include "platform/com/Error.h"
#include "platform/host/Application.h"
#include "platform/host/MapDocument.h"
#include "platform/ui/MsgBox.h"

namespace basin::server
{

namespace
{

using params::Basinkit9Context;

// Has to be given the exception while it is still held, which is why the handlers pass
// std::current_exception(); the result reads like "13, Type mismatch".
std::string ErrorText(std::exception_ptr error)
{
    const auto trapped = framework::common::ErrorHandling::TrappedError(error);
    return std::to_string(trapped.Number()) + ", " + trapped.Description();
}

} // namespace

void PreproCommand::OnCreate(const platform::com::ObjectPtr& hook)
{
    // The cast gives null when the hook is not the host's application; the click then looks for
    // the running one.
    m_app = std::dynamic_pointer_cast<platform::host::Application>(hook);
}

void PreproCommand::OnClick()
{
    try {
        if (!m_app)
            m_app = platform::host::Application::Running();
        if (!m_app)
            return;
        // Bound at the first click, not when the host builds its bars: the configuration the
        // user loads before choosing a command is the one it reads.
        bool bindingFailed = false;
        // A set flag ends the click before the driver runs, with no message from here.
        m_manager = ServerFramework(*m_app, bindingFailed);
        if (bindingFailed)
            return;
        if (m_helpTopic.empty())
            m_helpTopic = Caption();
        Driver(false);
    } catch (...) {
        // The driver handles the errors of its own steps, so what arrives here comes from the
        // binding above or from Title(), which the driver calls outside its try block.
        platform::ui::MsgBox(ErrorText(std::current_exception()));
    }
}

void PreproCommand::Driver(bool silent)
{
    // Read before the try block because the handler at the end needs it for its message box.
    const std::string title = Title();
    try {
        if (!m_manager) {
            const char* text = "Corelane is not loaded, load the framework and try again!";
            platform::ui::MsgBox(text);
            platform::host::Application::ReportFailure(text);
            return;
        }
        const auto& context = Basinkit9Context::Instance();
        std::string mapName;
        if (m_app && m_app->Document())
            mapName = m_manager->GetElementName(m_app->Document()->FocusMap().get());
        // The settings go by position, so their order must stay; the map name is empty when no
        // document is open.
        const std::vector<std::string> params = {title, context.sHelpFile, m_helpTopic,
                                                 "1",   mapName,           context.sConfigName};
        const auto result = m_manager->GetQvLayersByWrapper(m_manager.get(), LayerLists(), params,
                                                            FieldDefinitions());
        if (m_app)
            m_app->DoEvents();
        if (!result)
            throw platform::Error(platform::errors::kGeneric, title,
                                  "The layer request gave no result.");
        // The answer is keyed: "0" holds the layers and "1" the error. Each value is tested for
        // being an object before it is cast.
        const auto layersValue = result->GetValue("0");
        const auto layers =
            layersValue.IsObject() ? layersValue.As<framework::QvLayers>() : nullptr;
        if (!layers) {
            const auto errorValue = result->GetValue("1");
            const auto error =
                errorValue.IsObject() ? errorValue.As<framework::common::QvError>() : nullptr;
            // A cancelled request, or an answer with neither layers nor error, ends the run
            // without a message.
            if (error && !error->IsCancel()) {
                const std::string text =
                    error->toString() + " Problem with input themes.  Operation cancelled!";
                platform::ui::MsgBox(text, platform::ui::kOkOnly, title);
                platform::host::Application::ReportFailure(text);
            }
            return;
        }
        const std::int32_t outcome = Worker(*m_manager, layers);
        // The host keeps the run's outputs only when it hears of no failure or cancel: a
        // worker that ended with its own message has failed, whatever it said.
        if (outcome == 20000) {
            platform::host::Application::ReportCancel("Operation cancelled by the user!");
            return;
        }
        if (outcome != 0)
            platform::host::Application::ReportFailure(FailureText());
        // Silent drops only this closing message: a worker result of 1 has already been reported
        // to the host as a failure by now.
        if (silent)
            return;
        platform::ui::MsgBox(outcome == 0 ? SuccessText() : FailureText(), platform::ui::kOkOnly,
                             title);
    } catch (...) {
        const std::string text = ErrorText(std::current_exception());
        platform::ui::MsgBox(text, platform::ui::kOkOnly, title);
        platform::host::Application::ReportFailure(text);
    }
}

bool PreproCommand::InputsOk(const framework::QvProgWorkMgr* manager,
                             const std::shared_ptr<framework::QvLayers>& layers)
{
    // The order matters: the layers are tested for null before Count() is called on them, and only
    // the first problem found is shown.
    const char* problem = !manager  ? "Could not find the framework,Operation cancelled!"
                          : !layers ? "Problem with the input layers,Operation cancelled!"
                          : layers->Count() == 0 ? "Problem with input layers,Operation cancelled!"
                                                 : nullptr;
    if (problem)
        platform::ui::MsgBox(problem);
    return problem == nullptr;
}

} // namespace basin::server
