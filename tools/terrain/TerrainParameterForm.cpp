/*
 * Lays out a terrain command's parameter form and carries it through a modal run. The constructor
 * places the layer rows, notes where the derived form's number rows begin and wires the buttons.
 * init then lends the form a manager and a processor, which it holds until it is unloaded. OK lets
 * the derived form check and store its numbers before the processor takes the layers; the form is
 * then only hidden, so its boxes can still be read. Cancel unloads it, which drops both pointers.
 */
#include "tools/terrain/TerrainParameterForm.h"

#include "framework/LayerFormTexts.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvUtilsGen.h"
#include "framework/clsInputProcessor.h"
#include "framework/common/QvKeyConstants.h"
#include "framework/common/dCollection.h"
#include "platform/com/Variant.h"
#include "platform/host/Application.h"
#include "platform/ui/DialogFont.h"
#include "platform/ui/MsgBox.h"
#include "platform/xml/XmlNode.h"
#include "tools/shell/Quellith9Context.h"
#include "tools/shell/modUtilsForms.h"

#include <cmath>
#include <exception>

namespace tools::terrain
{

namespace
{

namespace ui = platform::ui;
using shell::Quellith9Context;

constexpr int kLeft = 120;
constexpr int kLabelWidth = 1815;
constexpr int kRowHeight = 315;
constexpr int kRowStep = 420;
constexpr int kCommandsHeight = 615;

} // namespace

std::optional<double> ParameterNumber(const std::string& text)
{
    if (!platform::com::IsNumericText(text))
        return std::nullopt;
    try {
        const double value = platform::com::Variant(text).ToDouble();
        // Covers a conversion that yields infinity instead of throwing, so "1e999" gives no number
        // on either path.
        if (std::isfinite(value))
            return value;
    } catch (const std::exception&) {
        // a number beyond the range of a double is no number a command can use
    }
    return std::nullopt;
}

TerrainParameterForm::TerrainParameterForm(std::string name, std::string caption, int width,
                                           int height, std::string functionNode,
                                           const std::vector<std::string>& inputLabels,
                                           const std::vector<std::string>& outputLabels)
    : Form(std::move(name)), m_functionNode(std::move(functionNode))
{
    SetCaption(std::move(caption));
    SetSize(width, height);
    SetIcon(Name());
    int top = 180;
    // The running top is shared by both loops. With two inputs and one output the rows start at
    // 180, 600 and 1020, and the parameter rows at 1440.
    for (std::size_t i = 0; i < inputLabels.size(); ++i, top += kRowStep) {
        lblInputs.Add(int(i), LabelAt(top)).SetCaption(inputLabels[i]);
        cboInputs.Add(int(i), ControlAt(top));
    }
    for (std::size_t j = 0; j < outputLabels.size(); ++j, top += kRowStep) {
        lblOutputs.Add(int(j), LabelAt(top)).SetCaption(outputLabels[j]);
        m_outputs.Add(int(j), ControlAt(top));
    }
    m_parameterTop = top;

    const int buttonWidth = 1095;
    Place(fraCommands,
          {kLeft, ScaleHeight() - kCommandsHeight - 60, ScaleWidth() - 2 * kLeft, kCommandsHeight});
    // Centres the three buttons inside the frame, measured from the frame's own left edge. For a
    // ScaleWidth of 4500: (4260 - 3285 - 240) / 2 = 367.
    int left = (ScaleWidth() - 2 * kLeft - 3 * buttonWidth - 2 * 120) / 2;
    for (ui::CommandButton* button : {&cmdOK, &cmdCancel, &cmdHelp}) {
        button->SetContainer("fraCommands");
        button->SetFont(platform::ui::kDialogFontName, 8.25, true);
        Place(*button, {left, 165, buttonWidth, 375});
        left += buttonWidth + 120;
    }
    cmdOK.SetCaption("OK");
    cmdOK.SetDefault(true);
    cmdCancel.SetCaption("Cancel");
    cmdCancel.SetCancel(true);
    cmdHelp.SetCaption("Help");

    cboInputs.Click = [this](int index) {
        // There is no processor before init or after an unload, and clicks that arrive while it is
        // loading are not the user's choice to act on.
        if (!m_processor || m_processor->bLoading)
            return;
        try {
            m_processor->cboInputsMgr(index, *this);
        } catch (const std::exception& e) {
            ui::MsgBox(std::to_string(framework::common::E_GeneralFailure) + ", " + e.what(),
                       ui::kOkOnly, "");
        }
    };
    // The lists offer a choice only: typing changes nothing.
    cboInputs.KeyPress = [](int, int& keyAscii) { keyAscii = 0; };
    cmdOK.Click = [this] { cmdOK_Click(); };
    cmdCancel.Click = [this] { cmdCancel_Click(); };
    cmdHelp.Click = [this] { cmdHelp_Click(); };
    OnUnload = [this](int&) {
        m_bOK = false;
        m_manager = nullptr;
        m_processor = nullptr;
    };
}

ui::Rect TerrainParameterForm::LabelAt(int top) const
{
    // The label is 255 high in a row of 315, so an offset of 30 centres it beside its control.
    return {kLeft, top + 30, kLabelWidth, 255};
}

ui::Rect TerrainParameterForm::ControlAt(int top) const
{
    const int left = kLeft + kLabelWidth + 60;
    return {left, top, Width() - left - 240, kRowHeight};
}

ui::Rect TerrainParameterForm::ParameterLabel(int row) const
{
    return LabelAt(m_parameterTop + row * kRowStep);
}

ui::Rect TerrainParameterForm::ParameterControl(int row) const
{
    return ControlAt(m_parameterTop + row * kRowStep);
}

void TerrainParameterForm::Place(ui::Control& control, const ui::Rect& rect)
{
    control.SetLeft(rect.Left);
    control.SetTop(rect.Top);
    control.SetWidth(rect.Width);
    control.SetHeight(rect.Height);
}

void TerrainParameterForm::LayOutNumberRows(const std::vector<NumberRow>& rows)
{
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const NumberRow& row = rows[k];
        Place(row.label, ParameterLabel(int(k)));
        row.label.SetCaption(row.caption);
        Place(row.box, ParameterControl(int(k)));
        row.box.SetText(row.initialText);
    }
}

bool TerrainParameterForm::CheckAndStoreNumbers(const std::vector<NumberRow>& rows) const
{
    // All boxes are checked before the first is stored, so a bad third box leaves the first two
    // parameters unchanged too.
    for (const NumberRow& row : rows)
        if (!ParameterNumber(row.box.Text())) {
            Say(row.message);
            return false;
        }
    for (const NumberRow& row : rows)
        StoreParameter(row.parameter, row.box.Text());
    return true;
}

void TerrainParameterForm::init(framework::common::dCollection& dUserFormParams,
                                framework::QvProgWorkMgr& pProgworkMgrIn,
                                framework::clsInputProcessor& pProcessorIn)
{
    // Cancel may have unloaded the form since the last run, so it is loaded again, and an earlier
    // OK is cleared before the new run.
    Load();
    m_bOK = false;
    m_manager = &pProgworkMgrIn;
    m_processor = &pProcessorIn;
    const auto texts =
        framework::ReadLayerFormTexts(dUserFormParams, *m_manager, "Select input layers");
    // These replace the help texts the command set when it was created.
    sHelpTopic = texts.helpTopic;
    sHelpFileName = texts.helpFile;
    m_title = texts.title;
    SetCaption(m_title);
}

void TerrainParameterForm::StoreParameter(std::string_view paramName, const std::string& text) const
{
    if (!m_manager)
        return;
    std::string config = Quellith9Context::Instance().sConfigName;
    auto node = m_manager->GetFunctionParamNode(config, m_functionNode, paramName, "");
    if (node)
        node.SetText(text);
}

void TerrainParameterForm::Say(const std::string& text) const
{
    ui::MsgBox(text, ui::kOkOnly, m_title);
}

void TerrainParameterForm::cmdOK_Click()
{
    if (!AcceptParameters())
        return;
    // The numbers are already stored by now and stay stored even if the processor refuses the
    // layers. Only a result of 0 counts as OK, but the form is hidden either way.
    m_bOK = m_processor && m_processor->InputProcessor(*this) == 0;
    Hide();
}

void TerrainParameterForm::cmdCancel_Click()
{
    m_bOK = false;
    // The processor must be told before Unload, because the unload handler clears the pointer.
    if (m_processor)
        m_processor->bOK = false;
    Unload();
}

void TerrainParameterForm::cmdHelp_Click()
{
    shell::modUtilsForms::ShowFormHelp(sHelpFileName, sHelpTopic);
}

} // namespace tools::terrain
