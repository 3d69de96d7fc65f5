/*
 * Reads four contact values from the run configuration into text boxes when the form loads, and
 * writes them back when OK is pressed. The boxes and kParameters are parallel arrays, so a box and
 * its parameter meet only through their shared index. The work manager and the configuration name
 * come from the shared Stagerun9Context. Writing goes through ParameterElement, which creates what
 * the configuration lacks.
 */
#include "batch/shell/frmContact.h"

#include "batch/engine/Stagerun9Context.h"
#include "batch/engine/modConst.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvUtilsGen.h"
#include "framework/common/ErrorHandling.h"
#include "platform/host/Application.h"
#include "platform/ui/MsgBox.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"

namespace batch::shell
{

namespace
{

namespace ui = platform::ui;
using engine::Stagerun9Context;

constexpr const char* kTopic = "Contact Information";

// The element of a contact parameter, made (with its function) when the configuration lacks it:
// the values typed must reach the run logs.
platform::xml::XmlNode ParameterElement(framework::QvProgWorkMgr& manager, std::string_view name)
{
    std::string config = Stagerun9Context::Instance().sConfigName;
    if (auto node = manager.GetFunctionParamNode(config, frmContact::kFunction, name, ""))
        return node;
    const auto document = manager.MasterDocument();
    // Without a master document no element can be created, so the caller gets an empty node and
    // skips the value.
    if (!document)
        return {};
    auto function = manager.GetFunctionNode(config, frmContact::kFunction, "");
    if (!function)
        function = manager.SetFunctionNode(
            config, frmContact::kFunction,
            document->CreateElement(framework::common::KeyName(framework::common::E_QvFunction)),
            "");
    if (!function)
        return {};
    // The element is looked up again after being appended, so the caller gets the node that the
    // manager itself resolves for this function.
    function.AppendChild(document->CreateElement(std::string(name)));
    return manager.GetFunctionParamNode(config, frmContact::kFunction, name, "");
}

} // namespace

frmContact::frmContact() : ui::Form("frmContact")
{
    SetCaption("Contact Information");
    SetSize(5325, 2760);
    const char* captions[] = {"Name", "Organization", "Phone", "E-mail"};
    ui::Label* labels[] = {&lblName, &lblOrg, &lblPhone, &lblEmail};
    const auto boxes = Boxes();
    for (int row = 0; row < 4; ++row) {
        // Rows start at 180, 600, 1020 and 1440; the last box ends at 1440 + 315 = 1755, above the
        // buttons at 1920.
        const int top = 180 + row * 420;
        labels[row]->SetCaption(captions[row]);
        labels[row]->SetLeft(120);
        labels[row]->SetTop(top + 30);
        labels[row]->SetWidth(1215);
        labels[row]->SetHeight(255);
        boxes[std::size_t(row)]->SetLeft(1440);
        boxes[std::size_t(row)]->SetTop(top);
        boxes[std::size_t(row)]->SetWidth(3600);
        boxes[std::size_t(row)]->SetHeight(315);
    }
    int left = 840;
    for (ui::CommandButton* button : {&cmdOK, &cmdHelp, &cmdCancel}) {
        button->SetLeft(left);
        button->SetTop(1920);
        button->SetWidth(1095);
        button->SetHeight(375);
        // A step of 1215 against a width of 1095 leaves gaps of 120: the buttons start at 840,
        // 2055 and 3270.
        left += 1215;
    }
    cmdOK.SetCaption("OK");
    cmdOK.SetDefault(true);
    cmdHelp.SetCaption("Help");
    cmdCancel.SetCaption("Cancel");
    cmdCancel.SetCancel(true);
    OnLoad = [this] { Form_Load(); };
    cmdOK.Click = [this] { cmdOK_Click(); };
    cmdHelp.Click = [this] { cmdHelp_Click(); };
    cmdCancel.Click = [this] { Unload(); };
}

// The order must match kParameters and the captions in the constructor; with the last two boxes
// swapped, a phone number would be stored as the e-mail.
std::array<ui::TextBox*, 4> frmContact::Boxes()
{
    return {&txtName, &txtOrg, &txtPhone, &txtEmail};
}

void frmContact::Form_Load()
{
    const auto& context = Stagerun9Context::Instance();
    const auto boxes = Boxes();
    // With no work manager each box is set to an empty string.
    for (std::size_t i = 0; i < kParameters.size(); ++i)
        boxes[i]->SetText(context.pProgWorkMgr
                              ? context.pProgWorkMgr->GetFunctionParam(
                                    context.sConfigName, kFunction, kParameters[i], "")
                              : std::string());
}

void frmContact::cmdOK_Click()
{
    try {
        const auto& manager = Stagerun9Context::Instance().pProgWorkMgr;
        const auto boxes = Boxes();
        // The manager is tested in the loop condition: when it is null nothing is written and the
        // dialog still hides.
        for (std::size_t i = 0; manager && i < kParameters.size(); ++i)
            if (auto element = ParameterElement(*manager, kParameters[i]))
                element.SetText(boxes[i]->Text());
        Hide();
    } catch (...) {
        const auto error =
            framework::common::ErrorHandling::TrappedError(std::current_exception(), "cmdOK");
        engine::modConst::ShowMessage("Inputs_cmdOK " + std::to_string(error.Number()) + ", " +
                                      error.Description());
        Unload();
    }
}

void frmContact::cmdHelp_Click()
{
    try {
        auto& context = Stagerun9Context::Instance();
        const auto app = platform::host::Application::Running();
        // An empty help path short-circuits the call and shows the topic text instead; the same
        // happens when OpenHelpFile returns false.
        if (context.sHelpFile.empty() ||
            !context.Utils().OpenHelpFile(app ? app->hWnd() : 0, context.sHelpFile, kTopic))
            engine::modConst::ShowMessage(kTopic);
    } catch (const std::exception&) {
        // help that cannot be shown leaves the dialog as it is
    }
}

} // namespace batch::shell
