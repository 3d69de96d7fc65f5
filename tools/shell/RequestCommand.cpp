/*
 * Runs a command that asks the user for layers and then works on them. A click passes the view
 * check and the shell's checks, and Run() enters Driver, which gets the layers from RequestLayers
 * and gives them to Worker. Errors the framework hands back travel through lastFrameworkError in
 * the shared context, which is cleared after each report so that it cannot be taken for the error
 * of a later run.
 */
#include "tools/shell/RequestCommand.h"

#include "framework/ProgWorkMgr.h"
#include "framework/QvLayers.h"
#include "framework/common/ErrorHandling.h"
#include "framework/common/QvError.h"
#include "framework/common/dCollection.h"
#include "platform/host/Application.h"
#include "platform/host/MapDocument.h"
#include "platform/host/MsgBoxWhenInPlace.h"
#include "platform/ui/MsgBox.h"
#include "tools/shell/Quellith9Context.h"
#include "tools/shell/modConst.h"

namespace tools::shell
{

namespace
{

void Show(const std::string& text, const std::string& title)
{
    platform::ui::MsgBox(text, platform::ui::kOkOnly, title);
}

} // namespace

void RequestCommand::OnClick()
{
    try {
        // Tested ahead of the shell's own check so that the message box carries the command's
        // caption; the shell's check would title it with the library's name.
        if (const auto app = Application(); app && RefusedInLayoutView(*app, Caption())) {
            platform::host::Application::ReportFailure(std::string(modConst::kMsgLayoutView));
            return;
        }
    } catch (...) {
        // the shell's click reports what went wrong in reaching the view
    }
    QuellithCommand::OnClick();
}

std::shared_ptr<framework::QvLayers>
RequestLayers(QuellithCommand& command, const LayerRequest& request, const DriverTexts& texts,
              const std::string& verify, const platform::com::ObjectPtr& userForm)
{
    // The manager is used below without a test, so the caller must have made sure that the
    // framework is bound, as Driver does.
    auto& context = Quellith9Context::Instance();
    const auto& manager = context.pProgWorkMgr;
    // The framework receives these lists by position alone, so their order must stay as it is; the
    // same holds for params below.
    const std::vector<std::string> lists = {
        request.tags,         request.inputs,       request.creation,  request.layerTypes,
        request.shapeTypes,   request.featureTypes, request.allowNull, request.names,
        request.descriptions, request.aliases};
    std::string mapName;
    if (const auto app = command.Application(); app && app->Document())
        mapName = manager->GetElementName(app->Document()->FocusMap().get());
    const std::vector<std::string> params = {texts.title, context.sHelpFile, command.sHelpTopic(),
                                             verify,      mapName,           context.sConfigName};
    // Both calls send the same lists, parameters and field definitions; a form of the command's
    // own only adds the form and an empty collection.
    const auto result =
        userForm
            ? manager->GetQvLayersByWrapper1(manager.get(), lists, params, request.fieldDefinitions,
                                             userForm,
                                             std::make_shared<framework::common::dCollection>())
            : manager->GetQvLayersByWrapper(manager.get(), lists, params, request.fieldDefinitions);
    // The raise has to leave the function by throwing, since the next statement uses result.
    if (!result)
        context.RaiseFrameworkError(20001, texts.errorSource, texts.noResultText);

    // The answer holds the layers under "0" and the error under "1". The error is looked at only
    // when no layers came back.
    const platform::com::Variant layersValue = result->GetValue("0");
    if (auto layers = layersValue.IsObject() ? layersValue.As<framework::QvLayers>() : nullptr)
        return layers;
    const platform::com::Variant errorValue = result->GetValue("1");
    context.lastFrameworkError =
        errorValue.IsObject() ? errorValue.As<framework::common::QvError>() : nullptr;
    // Having neither layers nor an error object is treated like a cancel, with the library's
    // standard cancel text in place of a description.
    if (context.lastFrameworkError && !context.lastFrameworkError->IsCancel()) {
        const std::string text = context.lastFrameworkError->toString() +
                                 " Problem with input themes.  Operation cancelled!";
        Show(text, texts.title);
        platform::host::Application::ReportFailure(text);
    } else {
        // The user left the layer request: nothing was done, and nothing is kept.
        platform::host::Application::ReportCancel(context.lastFrameworkError
                                                      ? context.lastFrameworkError->Description()
                                                      : std::string(modConst::kMsgCancelledByUser));
    }
    // The error has been reported here, so it is dropped; ReportDriverError would otherwise prefer
    // it to the exception of a later failure.
    context.lastFrameworkError.reset();
    return nullptr;
}

void ReportDriverError(std::exception_ptr error, const std::string& title)
{
    auto& context = Quellith9Context::Instance();
    // An error held in the context wins over the exception in flight, which is translated only
    // when the context holds none.
    if (!context.lastFrameworkError) {
        const auto trapped = framework::common::ErrorHandling::TrappedError(error);
        const std::string text = std::to_string(trapped.Number()) + ", " + trapped.Description();
        Show(text, title);
        platform::host::Application::ReportFailure(text);
    } else if (!context.lastFrameworkError->IsCancel()) {
        Show(context.lastFrameworkError->toString(), title);
        platform::host::Application::ReportFailure(context.lastFrameworkError->toString());
    } else {
        platform::host::Application::ReportCancel(context.lastFrameworkError->Description());
    }
    // Cleared last, because the branches above still read from it.
    context.lastFrameworkError.reset();
}

void RequestCommand::Driver(bool silent)
{
    // Fetched outside the try block because the handler needs the title; an exception from Texts()
    // itself goes to the caller, which is the shell's OnClick when Run() started the driver.
    const DriverTexts texts = Texts();
    try {
        const auto manager = Quellith9Context::Instance().pProgWorkMgr;
        if (!manager) {
            Show(std::string(modConst::kMsgFrameworkNotLoaded), "");
            platform::host::Application::ReportFailure(
                std::string(modConst::kMsgFrameworkNotLoaded));
            return;
        }
        // An empty result needs no message here, since RequestLayers has already reported the
        // reason.
        const auto layers = RequestLayers(*this, Request(), texts, "1", UserForm());
        if (!layers || !HasWorker())
            return;
        // The status decides both the closing box and the report to the host. With 0 the success
        // text is shown and nothing is reported; with 1 the failure text is shown and reported as
        // a failure; with 20000 no box appears and a cancel is reported. When silent is set the
        // boxes are left out, but the reports are still made.
        const std::int32_t status = Worker(*manager, layers, texts.title);
        // Success is told once the outputs are in place: a commit that fails is no success.
        if (status == 0 && !silent)
            platform::host::MsgBoxWhenInPlace(SuccessText(texts), platform::ui::kOkOnly,
                                              texts.title);
        else if (status != 20000 && !silent)
            Show(texts.failure, texts.title);
        // The host keeps the outputs of a run only when it ends well (the worker reported its
        // own error first; that report is the one the run keeps).
        if (status == 20000)
            platform::host::Application::ReportCancel(std::string(modConst::kMsgCancelledByUser));
        else if (status != 0)
            platform::host::Application::ReportFailure(texts.failure);
    } catch (...) {
        // Runs before the report so that a command's own message comes ahead of the error's.
        BeforeDriverErrorReport();
        ReportDriverError(std::current_exception(), texts.title);
    }
}

} // namespace tools::shell
