#include "tools/attributes/AttributeCommand.h"

#include "framework/ProgWorkMgr.h"
#include "framework/QvLayers.h"
#include "framework/QvUtilsGen.h"
#include "framework/common/ErrorHandling.h"
#include "framework/common/QvError.h"
#include "framework/common/dCollection.h"
#include "platform/host/Application.h"
#include "platform/host/MapDocument.h"
#include "platform/ui/MsgBox.h"
#include "tools/shell/Quellith9Context.h"
#include "tools/shell/modConst.h"

namespace tools::attributes
{

namespace
{

using shell::Quellith9Context;

constexpr const char* kNoThemes = "Problem with input themes.  Operation cancelled!";

} // namespace

void AttributeCommand::OnCreate(const platform::com::ObjectPtr& hook)
{
    if (m_info.keepsHostApplication)
        Quellith9Context::Instance().pHostApp =
            std::dynamic_pointer_cast<platform::host::Application>(hook);
    QuellithCommand::OnCreate(hook);
}

void AttributeCommand::OnClick()
{
    try {
        if (!BeforeGate())
            return;
        if (const auto app = Application(); app && shell::RefusedInLayoutView(*app, Caption()))
            return;
        if (!Quellith9Context::Instance().pProgWorkMgr) {
            shell::ShowMessage(shell::modConst::kMsgFrameworkNotLoaded);
            return;
        }
        Run();
    } catch (...) {
        ReportClickError(framework::common::ErrorHandling::TrappedError(std::current_exception(),
                                                                        Name() + ".OnClick"));
    }
}

void AttributeCommand::ReportClickError(const framework::common::QvError& error)
{
    if (!error.IsCancel())
        shell::ShowMessage(std::to_string(error.Number()) + ", " + error.Description());
}

bool AttributeCommand::DocumentSaved(const std::string& title)
{
    const auto& manager = Quellith9Context::Instance().pProgWorkMgr;
    if (!manager || !manager->pUtils()) {
        shell::ShowMessage(shell::modConst::kMsgFrameworkNotLoaded);
        return false;
    }
    // The command's own application: the library-wide one is set only by the commands that
    // were created first.
    return manager->pUtils()->IsDocumentSaved(Application().get(), "", title, false);
}

std::shared_ptr<framework::QvLayers> RequestLayers(shell::QuellithCommand& command,
                                                   const AttributeRequest& request)
{
    auto& context = Quellith9Context::Instance();
    const auto& manager = context.pProgWorkMgr;
    std::string mapName;
    if (const auto& document = manager->pQmDoc())
        mapName = manager->GetElementName(document->FocusMap().get());
    const std::vector<std::string> params = {
        request.title,  context.sHelpFile, command.sHelpTopic(),
        request.verify, mapName,           context.sConfigName};
    const auto result = manager->GetQvLayersByWrapper(manager.get(), request.lists, params,
                                                      request.fieldDefinitions);
    if (!result)
        context.RaiseFrameworkError(shell::modConst::kErrIncorrectArguments, request.errorSource,
                                    kNoThemes);
    const platform::com::Variant layersValue = result->GetValue("0");
    if (auto layers = layersValue.IsObject() ? layersValue.As<framework::QvLayers>() : nullptr)
        return layers;
    const platform::com::Variant errorValue = result->GetValue("1");
    context.lastFrameworkError =
        errorValue.IsObject() ? errorValue.As<framework::common::QvError>() : nullptr;
    if (context.lastFrameworkError && !context.lastFrameworkError->IsCancel())
        platform::ui::MsgBox(context.lastFrameworkError->toString() + " " + kNoThemes,
                             platform::ui::kOkOnly, request.title);
    context.lastFrameworkError.reset();
    return nullptr;
}

void ReportDriverError(std::exception_ptr error, const std::string& title)
{
    auto& context = Quellith9Context::Instance();
    if (!context.lastFrameworkError) {
        const auto trapped = framework::common::ErrorHandling::TrappedError(error);
        platform::ui::MsgBox(std::to_string(trapped.Number()) + ", " + trapped.Description(),
                             platform::ui::kOkOnly, title);
    } else if (!context.lastFrameworkError->IsCancel()) {
        platform::ui::MsgBox(context.lastFrameworkError->toString(), platform::ui::kOkOnly, title);
    }
    context.lastFrameworkError.reset();
}

} // namespace tools::attributes
