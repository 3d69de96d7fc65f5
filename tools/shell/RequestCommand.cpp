#include "tools/shell/RequestCommand.h"

#include "framework/ProgWorkMgr.h"
#include "framework/QvLayers.h"
#include "framework/common/ErrorHandling.h"
#include "framework/common/QvError.h"
#include "framework/common/dCollection.h"
#include "platform/host/Application.h"
#include "platform/host/MapDocument.h"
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
        if (const auto app = Application(); app && RefusedInLayoutView(*app, Caption()))
            return;
    } catch (...) {
        // the shell's click reports what went wrong in reaching the view
    }
    QuellithCommand::OnClick();
}

void RequestCommand::Driver(bool silent)
{
    auto& context = Quellith9Context::Instance();
    const DriverTexts texts = Texts();
    try {
        const auto manager = context.pProgWorkMgr;
        if (!manager) {
            Show(std::string(modConst::kMsgFrameworkNotLoaded), "");
            return;
        }
        const LayerRequest request = Request();
        const std::vector<std::string> lists = {
            request.tags,         request.inputs,       request.creation,  request.layerTypes,
            request.shapeTypes,   request.featureTypes, request.allowNull, request.names,
            request.descriptions, request.aliases};
        std::string mapName;
        if (const auto app = Application(); app && app->Document())
            mapName = manager->GetElementName(app->Document()->FocusMap().get());
        const std::vector<std::string> params = {texts.title, context.sHelpFile,  sHelpTopic(), "1",
                                                 mapName,     context.sConfigName};
        const auto form = UserForm();
        const auto result = form ? manager->GetQvLayersByWrapper1(
                                       manager.get(), lists, params, request.fieldDefinitions, form,
                                       std::make_shared<framework::common::dCollection>())
                                 : manager->GetQvLayersByWrapper(manager.get(), lists, params,
                                                                 request.fieldDefinitions);
        if (!result)
            context.RaiseFrameworkError(20001, texts.errorSource, texts.noResultText);

        const platform::com::Variant layersValue = result->GetValue("0");
        auto layers = layersValue.IsObject() ? layersValue.As<framework::QvLayers>() : nullptr;
        if (!layers) {
            const platform::com::Variant errorValue = result->GetValue("1");
            context.lastFrameworkError =
                errorValue.IsObject() ? errorValue.As<framework::common::QvError>() : nullptr;
            if (context.lastFrameworkError && !context.lastFrameworkError->IsCancel())
                Show(context.lastFrameworkError->toString() +
                         " Problem with input themes.  Operation cancelled!",
                     texts.title);
            context.lastFrameworkError.reset();
            return;
        }

        if (!HasWorker())
            return;
        const std::int32_t status = Worker(*manager, layers, texts.title);
        if (status != 20000 && !silent)
            Show(status == 0 ? SuccessText(texts) : texts.failure, texts.title);
    } catch (...) {
        BeforeDriverErrorReport();
        if (!context.lastFrameworkError) {
            const auto trapped =
                framework::common::ErrorHandling::TrappedError(std::current_exception());
            Show(std::to_string(trapped.Number()) + ", " + trapped.Description(), texts.title);
        } else if (!context.lastFrameworkError->IsCancel()) {
            Show(context.lastFrameworkError->toString(), texts.title);
        }
        context.lastFrameworkError.reset();
    }
}

} // namespace tools::shell
