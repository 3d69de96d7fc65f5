/*
 * Builds the layer dialog in two stages and turns the user's actions into calls on the input
 * processor. The constructor places element 0 of each control array at its design position and
 * wires the events; init then stores the processor, lays out the request's rows around those
 * elements and reads title and help. Until init has run m_processor is null, so the list, name and
 * OK handlers return without effect. An accepted OK hides the window with m_bOK true, Cancel hides
 * it with false, and a failed OK unloads it.
 */
#include "framework/frmInputs.h"

#include "framework/Corelane9Context.h"
#include "framework/FormHelp.h"
#include "framework/QvLayers.h"
#include "framework/clsInputProcessor.h"
#include "framework/common/QvError.h"
#include "framework/common/QvKeyConstants.h"
#include "framework/common/clsWin32API.h"
#include "framework/common/dCollection.h"
#include "platform/com/Error.h"
#include "platform/ui/DialogFont.h"
#include "platform/ui/MsgBox.h"

namespace framework
{

namespace
{

using common::KeyName;
namespace ui = platform::ui;

// Rows follow each other at 330 + 50 = 380: with the first at 150, the next two start at 530 and
// 910. The gap also separates a label from the control beside it.
constexpr int kRowHeight = 330;
constexpr int kRowGap = 50;

} // namespace

frmInputs::frmInputs() : Form("frmInputs")
{
    SetCaption("Select Layers");
    SetPosition(45, 330);
    SetSize(5430, 2355);
    SetIcon("frmInputs");
    // Element 0 of each array must exist before LoadControlRows runs, which sizes it and uses it
    // as the pattern for further rows.
    m_lblDesc.Add(0, {90, 360, 1455, 285}).SetCaption("lblDesc");
    auto& list = m_cboInputs.Add(0, {1620, 360, 2310, 315});
    list.SetText("cboInputs");
    list.SetStyle(ui::ComboBox::kDropDownList);
    m_txtOutputs.Add(0, {1890, 945, 2040, 330}).SetText("txtOutputs");
    // The buttons sit in the frame, so LoadControlRows moves the frame alone and leaves their own
    // positions untouched.
    for (ui::CommandButton* button : {&cmdOK, &cmdHelp, &cmdCancel}) {
        button->SetContainer("fraCommands");
        button->SetFont(platform::ui::kDialogFontName, 8.25, true);
        button->SetStyle(1); // graphical: the button takes the form's background colour
    }
    cmdOK.SetCaption("OK");
    cmdHelp.SetCaption("Help");
    cmdCancel.SetCaption("Cancel");

    OnLoad = [this] { Form_Load(); };
    Resize = [this] { Form_Resize(); };
    // Closing the window by its box thus counts as not accepted. Accepting has to use Hide, since
    // an unload would reset the flag before the caller reads it.
    OnUnload = [this](int&) { m_bOK = false; };
    // A click that arrives while bLoading is set is dropped, so a selection made during loading is
    // not handled as the user's choice.
    m_cboInputs.Click = [this](int index) {
        if (!m_processor || m_processor->bLoading)
            return;
        try {
            m_processor->cboInputsMgr(index, *this);
        } catch (const common::QvError& e) {
            ui::MsgBox(std::to_string(e.Number()) + ", " + e.Description());
        } catch (const platform::Error& e) {
            ui::MsgBox(std::to_string(e.Number()) + ", " + e.Description());
        }
    };
    // The lists offer a choice only: every key is discarded.
    m_cboInputs.KeyPress = [](int, int& keyAscii) { keyAscii = 0; };
    m_txtOutputs.Change = [this](int index) {
        if (m_processor && !m_processor->bLoading)
            m_processor->VerifyRasterName(index, *this);
    };
    m_txtOutputs.LostFocus = [this](int index) {
        if (!m_processor)
            return;
        try {
            m_processor->LayerExistsInMap(index, *this);
        } catch (const std::exception&) {
            // the check is made again on OK
        }
    };
    cmdOK.Click = [this] { cmdOK_Click(); };
    cmdCancel.Click = [this] { cmdCancel_Click(); };
    cmdHelp.Click = [this] { cmdHelp_Click(); };
}

void frmInputs::init(common::dCollection& dParams, QvProgWorkMgr& manager,
                     clsInputProcessor& processor)
{
    // A missing list becomes an empty one and gives no rows. The conditional yields temporaries
    // that live until the call ends, which is enough because the other overload reads only their
    // counts.
    const auto& inputs = processor.cInputLayers();
    const auto& outputs = processor.cOutputLayers();
    init(dParams, inputs ? *inputs : QvLayers(), outputs ? *outputs : QvLayers(), manager,
         processor);
}

void frmInputs::init(common::dCollection& dParams, const QvLayers& cInputLayers,
                     const QvLayers& cOutputLayers, QvProgWorkMgr&, clsInputProcessor& processor)
{
    try {
        // Loading raises OnLoad, so Form_Load runs before the rows are laid out.
        Load();
        // Both widths restart from their minimum; otherwise the max below would keep a wider value
        // from an earlier request. A label width of 1805 from the processor replaces 1500, while
        // 1200 would not.
        m_controlWidth = 3000;
        m_labelWidth = 1500;
        m_processor = &processor;
        m_labelWidth = std::max<int>(m_labelWidth, processor.iLabelWidth);
        m_controlWidth = std::max<int>(m_controlWidth, processor.iWidth);
        const int inputs = cInputLayers.Count();
        const int outputs = cOutputLayers.Count();
        // With neither inputs nor outputs the design-time layout stays as it is.
        if (inputs > 0 || outputs > 0) {
            m_inputCount = inputs;
            LoadControlRows(inputs, outputs);
            SetTabOrder(inputs, outputs);
        }
        m_helpTopic = dParams.GetValueString(KeyName(common::E_HelpTopic));
        m_helpFile = dParams.GetValueString(KeyName(common::E_HelpFileName));
        const std::string title = dParams.GetValueString(KeyName(common::E_Title));
        SetCaption(title.empty() ? "Select input layers" : title);
    } catch (const std::exception&) {
        // the dialog keeps what was laid out so far
    }
}

// Labels are numbered across both groups: output j uses label inputCount + j, while lists and
// boxes each count from 0. Two inputs and one output take labels 0 to 2, lists 0 and 1, and box 0.
void frmInputs::LoadControlRows(int inputCount, int outputCount)
{
    auto& box0 = m_txtOutputs(0);
    auto& list0 = m_cboInputs(0);
    auto& label0 = m_lblDesc(0);
    box0.SetHeight(kRowHeight);
    box0.SetWidth(m_controlWidth);
    list0.SetWidth(m_controlWidth);
    label0.SetHeight(kRowHeight);
    label0.SetWidth(m_labelWidth);
    label0.SetLeft(100);
    const auto copyLabel = [&](int index, int top) {
        auto& label = m_lblDesc.Exists(index) ? m_lblDesc(index) : m_lblDesc.Load(index);
        label.Move(label0.Left(), top, label0.Width(), label0.Height());
        return &label;
    };

    int top = 150;
    if (inputCount == 0) {
        list0.SetVisible(false);
    } else {
        for (int i = 0; i < inputCount; ++i) {
            ui::Control* label;
            ui::Control* list;
            if (i == 0) {
                list0.SetLeft(label0.Left() + label0.Width() + kRowGap);
                list0.SetTop(top);
                label0.SetTop(top);
                label = &label0;
                list = &list0;
            } else {
                label = copyLabel(i, top);
                list = &m_cboInputs.Load(i);
                list->SetLeft(list0.Left());
                list->SetWidth(list0.Width());
                list->SetTop(top);
            }
            label->SetVisible(true);
            list->SetVisible(true);
            // Entries left from an earlier use are removed, so each list starts empty.
            list->Clear();
            top += kRowHeight + kRowGap;
        }
    }
    if (outputCount == 0) {
        box0.SetVisible(false);
    } else {
        for (int j = 0; j < outputCount; ++j) {
            if (j == 0) {
                box0.SetLeft(label0.Left() + label0.Width() + kRowGap);
                box0.SetTop(top);
                // Without inputs, label 0 is free and serves the first output.
                if (inputCount == 0)
                    label0.SetTop(top);
                else
                    copyLabel(inputCount, top);
            } else {
                copyLabel(inputCount + j, top);
                auto& box = m_txtOutputs.Load(j);
                box.Move(box0.Left(), top, box0.Width(), box0.Height());
            }
            top += kRowHeight + kRowGap;
        }
    }
    // The 350 covers the left margin of 100, the gap of 50 and 200 to the right of the controls:
    // 1805 + 350 + 3000 = 5155.
    const int width = m_labelWidth + 350 + m_controlWidth;
    // Here top is already the start of the row after the last one. The size is set after all
    // labels are loaded, so the Resize handler can colour the new ones too.
    SetSize(width, (top + 200) + fraCommands.Height() + 330);
    fraCommands.SetTop(top);
    fraCommands.SetLeft((width - fraCommands.Width()) / 2);
}

// Tabbing follows the screen from top to bottom: for two inputs and one output the lists get 0 and
// 1, the box 2 and the buttons 3 to 5.
void frmInputs::SetTabOrder(int inputCount, int outputCount)
{
    for (int i = 0; i < inputCount; ++i)
        m_cboInputs(i).SetTabIndex(i);
    for (int j = 0; j < outputCount; ++j)
        m_txtOutputs(j).SetTabIndex(inputCount + j);
    const int next = inputCount + outputCount;
    cmdOK.SetTabIndex(next);
    cmdHelp.SetTabIndex(next + 1);
    cmdCancel.SetTabIndex(next + 2);
}

void frmInputs::Form_Load()
{
    try {
        common::clsWin32API().SetTopMost(*this, -1);
    } catch (const std::exception&) {
        // a window that cannot be placed on top still works
    }
}

void frmInputs::Form_Resize()
{
    const auto color = BackColor();
    // The number of labels depends on the request, so the existing indices are asked for.
    for (int index : m_lblDesc.Indices())
        m_lblDesc(index).SetBackColor(color);
    for (ui::Control* control :
         std::initializer_list<ui::Control*>{&fraCommands, &cmdOK, &cmdHelp, &cmdCancel})
        control->SetBackColor(color);
}

// Invalid names leave the dialog open for correction; a zero status accepts; any other status or a
// caught error falls through to the end, which records sErrMsg and unloads.
void frmInputs::cmdOK_Click()
{
    if (!m_processor)
        return;
    std::int16_t status = 0;
    try {
        if (!m_processor->OutputNamesOK(*this))
            return; // the user has been told which characters are invalid
        status = m_processor->InputProcessor(*this);
        if (status == 0) {
            // The flag is set before hiding, so it is already true when the caller goes on.
            m_bOK = true;
            Hide();
            return;
        }
    } catch (const common::QvError& e) {
        status = -1;
        // The same error number may arrive plain or with 0x80040000 added; in both forms it ends
        // the dialog without a message box.
        constexpr auto kRaised =
            static_cast<std::int32_t>(0x80040000u + common::e_incorrectarguments);
        if (e.Number() != common::e_incorrectarguments && e.Number() != kRaised)
            ui::MsgBox("Inputs_cmdOK " + std::to_string(e.Number()) + ", " + e.Description());
    } catch (const platform::Error& e) {
        status = -1;
        ui::MsgBox("Inputs_cmdOK " + std::to_string(e.Number()) + ", " + e.Description());
    }
    m_bOK = false;
    if (!m_processor->sErrMsg.empty())
        Corelane9Context::Instance().lastFrameworkError = std::make_shared<common::QvError>(
            common::E_OtherInputFormError, "frmInputs.Click", m_processor->sErrMsg);
    Unload();
}

void frmInputs::cmdCancel_Click()
{
    // Cancelling leaves no message from an earlier step on the processor.
    if (m_processor)
        m_processor->sErrMsg.clear();
    m_bOK = false;
    Hide();
}

void frmInputs::cmdHelp_Click()
{
    try {
        // With no help file given, the topic itself is shown as the help text.
        if (m_helpFile.empty())
            ui::MsgBox(m_helpTopic);
        else // only documents of the help folders are opened, never anything that would run
            ShowFormHelp(m_helpFile, m_helpTopic);
    } catch (const std::exception&) {
        // help that cannot be opened leaves the dialog as it is
    }
}

} // namespace framework
