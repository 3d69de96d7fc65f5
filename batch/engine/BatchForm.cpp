/*
 * Builds the dialog of a batch option and carries its values between the controls, the shared
 * batch parameters and the configuration. The constructor lays out pages and buttons and wires the
 * handlers; init then lends the form a work manager and an input processor, which it uses until it
 * is unloaded. On OK the tests run first, then the values go to the parameters and the
 * configuration, and last the processor takes the layers. The tests, writes and write-backs come
 * as tables, so one set of code serves differing forms.
 */
#include "batch/engine/BatchForm.h"

#include "batch/engine/Stagerun9Context.h"
#include "batch/engine/modConst.h"
#include "framework/LayerFormTexts.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvUtilsGen.h"
#include "framework/clsInputProcessor.h"
#include "framework/common/ErrorHandling.h"
#include "framework/common/dCollection.h"
#include "platform/com/Variant.h"
#include "platform/host/Application.h"
#include "platform/ui/DialogFont.h"
#include "platform/ui/FormScript.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/OptionButton.h"
#include "platform/xml/XmlNode.h"
#include "tools/terrain/TerrainParameterForm.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

namespace batch::engine
{

namespace
{

namespace ui = platform::ui;

constexpr int kButtonWidth = 1095;
constexpr int kButtonHeight = 375;

// Strips spaces and tabs only. For "  dem " the first kept position is 2 and the last 4, so three
// characters are taken; a text of blanks alone returns early, before npos could enter that sum.
std::string Trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string Upper(std::string text)
{
    // The lambda takes unsigned char because std::toupper is undefined for negative values, which
    // a plain char can hold for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// The characters of a UTF-8 text (the bytes that start one).
std::size_t CharacterCount(const std::string& text)
{
    // Continuation bytes have the form 10xxxxxx and are left out. "é" is stored as C3 A9: C3
    // counts, A9 masked with C0 gives 80 and does not, so the result is 1.
    return std::size_t(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

bool FitsRange(double value, FormTest::Range range)
{
    const double rounded = std::nearbyint(value); // halves to even
    switch (range) {
    case FormTest::Range::Finite:
        return true;
    case FormTest::Range::Int16:
        return rounded >= std::numeric_limits<std::int16_t>::min() &&
               rounded <= std::numeric_limits<std::int16_t>::max();
    case FormTest::Range::Int32:
        return rounded >= std::numeric_limits<std::int32_t>::min() &&
               rounded <= std::numeric_limits<std::int32_t>::max();
    }
    return false;
}

} // namespace

// An empty result means the text is not a number, and each caller decides what follows:
// ReadParameters takes its fallback, while the number tests in Passes refuse the box.
std::optional<double> BoxNumber(const std::string& text)
{
    // The single commands' forms read their numbers by the same rule.
    return tools::terrain::ParameterNumber(text);
}

BatchForm::BatchForm(std::string name, std::string caption, int width, int height,
                     std::vector<std::pair<std::string, std::string>> tabs)
    : Form(std::move(name))
{
    SetCaption(std::move(caption));
    SetSize(width, height);
    SetIcon(Name());
    // The strip ends 675 units above the bottom of the form and the buttons start at 525, which
    // leaves a gap of 150. A change of the button height moves both, as both are worked out from
    // it.
    tabRTF.Move(120, 120, ScaleWidth() - 240, ScaleHeight() - 240 - kButtonHeight - 180);
    // A dialog of one page has no tab strip: its controls lie on the form itself.
    tabRTF.SetVisible(!tabs.empty());
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        tabRTF.AddItem(tabs[i].first);
        auto& page = frmLayers.Add(int(i), PageArea());
        page.SetTag(tabs[i].second);
    }
    // Centres three buttons with two gaps of 240, together 3765 wide. On a form 6000 wide the
    // first starts at 1117, the next at 2452 and 3787, and the last ends at 4882.
    int left = (ScaleWidth() - 3 * kButtonWidth - 2 * 240) / 2;
    const int top = ScaleHeight() - kButtonHeight - 150;
    for (ui::CommandButton* button : {&cmdOK, &cmdCancel, &cmdHelp}) {
        button->SetFont(platform::ui::kDialogFontName, 8.25, true);
        button->Move(left, top, kButtonWidth, kButtonHeight);
        left += kButtonWidth + 240;
    }
    cmdOK.SetCaption("OK");
    cmdOK.SetDefault(true);
    cmdCancel.SetCaption("Cancel");
    cmdCancel.SetCancel(true);
    cmdHelp.SetCaption("Help");

    // The handlers set here capture this, so the form must stay at its address for as long as they
    // can be called.
    cboInputs.Click = [this](int index) {
        // There is no processor before init or after unloading, and while it is loading it fills
        // the lists itself; clicks at those times must not start its work.
        if (!m_processor || m_processor->bLoading)
            return;
        try {
            m_processor->cboInputsMgr(index, *this);
        } catch (...) {
            const auto error =
                framework::common::ErrorHandling::TrappedError(std::current_exception());
            if (m_errorBoxFirst)
                modConst::ShowMessage("error ");
            modConst::ShowMessage(std::to_string(error.Number()) + ", " + error.Description());
        }
    };
    // The lists offer a choice only: typing changes nothing.
    cboInputs.KeyPress = [](int, int& keyAscii) { keyAscii = 0; };
    tabRTF.Click = [this] { ShowPage(tabRTF.ListIndex()); };
    cmdOK.Click = [this] { cmdOK_Click(); };
    cmdCancel.Click = [this] { cmdCancel_Click(); };
    cmdHelp.Click = [this] { cmdHelp_Click(); };
    // PageArea is worked out again on loading, so the pages follow the strip if it was moved after
    // construction. SyncOptions comes last, when the pages are in place.
    OnLoad = [this] {
        for (int page = 0; page < tabRTF.ListCount(); ++page)
            frmLayers(page).Move(PageArea().Left, PageArea().Top, PageArea().Width,
                                 PageArea().Height);
        ShowPage(0);
        SyncOptions();
    };
    // The form does not own the manager or the processor, so it drops both pointers here. Handlers
    // that run later find null and leave them alone. The OK result is lost too, which is why
    // cmdOK_Click only hides the form.
    OnUnload = [this](int&) {
        m_bOK = false;
        m_manager = nullptr;
        m_processor = nullptr;
    };
}

// The space inside the strip: 60 units of margin at the sides and bottom, and 360 at the top for
// the tabs. With the strip at 120, 120 the pages start at 180, 480.
ui::Rect BatchForm::PageArea() const
{
    return {tabRTF.Left() + 60, tabRTF.Top() + 360, tabRTF.Width() - 120, tabRTF.Height() - 420};
}

// Shows one page and hides the rest. A dialog without tabs has a list count of 0, so nothing is
// touched.
void BatchForm::ShowPage(int page)
{
    for (int i = 0; i < tabRTF.ListCount(); ++i)
        frmLayers(i).SetVisible(i == page);
}

// Splits the rectangle into a label 1935 wide, a gap of 60 and the list in what remains, so rect
// must be wider than 1995. Its height is not used. The index is shared by label and list, and the
// name tests in Passes expect input indices to run from 0 without gaps.
void BatchForm::AddInput(int index, const std::string& label, const std::string& container,
                         ui::Rect rect)
{
    auto& caption = lblInputs.Add(index, {rect.Left, rect.Top + 30, 1935, 255});
    caption.SetCaption(label);
    caption.SetContainer(container);
    auto& list = cboInputs.Add(index, {rect.Left + 1995, rect.Top, rect.Width - 1995, 315});
    list.SetContainer(container);
    list.SetStyle(ui::ComboBox::kDropDownList);
}

// Uses the same columns as AddInput, so inputs and outputs line up. The index given here is the
// one that RasterOutputs must return for the name tests.
void BatchForm::AddOutput(int index, const std::string& label, const std::string& container,
                          ui::Rect rect)
{
    auto& caption = lblOutputs.Add(index, {rect.Left, rect.Top + 30, 1935, 255});
    caption.SetCaption(label);
    caption.SetContainer(container);
    m_outputs.Add(index, {rect.Left + 1995, rect.Top, rect.Width - 1995, 315})
        .SetContainer(container);
}

void BatchForm::Place(ui::Control& control, const std::string& container, ui::Rect rect,
                      const std::string& caption)
{
    control.Move(rect.Left, rect.Top, rect.Width, rect.Height);
    control.SetContainer(container);
    // An empty caption leaves the control's present one as it is, so it cannot be used to clear a
    // caption.
    if (!caption.empty())
        control.SetCaption(caption);
}

// Stores only the addresses of the manager and the processor, so both must live until the form is
// unloaded. The result is reset here, so an OK from an earlier showing does not count for this
// one.
void BatchForm::init(framework::common::dCollection& dUserFormParams,
                     framework::QvProgWorkMgr& pProgworkMgrIn,
                     framework::clsInputProcessor& pProcessorIn)
{
    Load();
    m_bOK = false;
    m_manager = &pProgworkMgrIn;
    m_processor = &pProcessorIn;
    const auto texts =
        framework::ReadLayerFormTexts(dUserFormParams, *m_manager, "Select input layers");
    m_helpTopic = texts.helpTopic;
    m_helpFile = texts.helpFile;
    m_title = texts.title;
    SetCaption(m_title);
}

ui::Control& BatchForm::ControlNamed(const std::string& name)
{
    return ui::ResolveControl(*this, name);
}

// An option button's state is its value, not its text, so it is given as "True" or "False"; other
// controls give their text.
std::string BatchForm::ValueText(const std::string& name)
{
    auto& control = ControlNamed(name);
    if (control.Kind() == ui::ControlKind::OptionButton)
        return control.Value() != 0 ? "True" : "False";
    return control.Text();
}

void BatchForm::Choose(const std::string& option)
{
    // Any value other than 0 counts as chosen in Chosen; -1 is the one set here. SyncOptions
    // follows so that whatever depends on the choice is brought up to date, as on loading.
    ControlNamed(option).SetValue(-1);
    SyncOptions();
}

bool BatchForm::Chosen(const std::string& option) { return ControlNamed(option).Value() != 0; }

// Returns false only after showing a message, since each refusal goes through say. Callers
// therefore need no box of their own.
bool BatchForm::Passes(const FormTest& test)
{
    // A test tied to an option does not apply while that option is off, so a bad number in a box
    // that is not in use does not block OK.
    if (!test.onlyWith.empty() && !Chosen(test.onlyWith))
        return true;
    const auto say = [&](const std::string& text) {
        ui::MsgBox(text, ui::kOkOnly, MessageTitle());
        return false;
    };
    switch (test.kind) {
    case FormTest::Kind::Number: {
        const auto number = BoxNumber(ControlNamed(test.box).Text());
        return number && FitsRange(*number, test.range) ? true : say(test.message);
    }
    case FormTest::Kind::NotNegative: {
        const auto number = BoxNumber(ControlNamed(test.box).Text());
        return number && *number >= 0 ? true : say(test.message);
    }
    // Judges the value as it will be stored: -0.5 rounds to zero and passes here, although
    // NotNegative refuses it; -0.6 rounds to -1 and fails both.
    case FormTest::Kind::RoundedNotNegative: {
        const auto number = BoxNumber(ControlNamed(test.box).Text());
        return number && std::nearbyint(*number) >= 0 ? true : say(test.message);
    }
    case FormTest::Kind::GridNameLength:
        for (const int output : RasterOutputs()) {
            const std::string text = m_outputs(output).Text();
            if (CharacterCount(Trimmed(text)) > 13)
                return say("Grid name " + text + " must be less than 13 characters!");
        }
        return true;
    case FormTest::Kind::NotTheRawDem: {
        const std::string raw = Trimmed(cboInputs(0).Text());
        for (const int output : RasterOutputs())
            if (Upper(Trimmed(m_outputs(output).Text())) == Upper(raw))
                return say("Ouput grids cannot have the same name as the input Raw DEM grid " +
                           raw + "!");
        return true;
    }
    // Compares each raster output with each input, ignoring case and outer blanks, so " dem1"
    // clashes with "DEM1". Inputs left empty are skipped, otherwise an empty output name would
    // match them.
    case FormTest::Kind::NotAnInputGrid:
        for (const int output : RasterOutputs())
            for (int input = 0; input < cboInputs.Count(); ++input) {
                const std::string chosen = Trimmed(cboInputs(input).Text());
                if (!chosen.empty() && Upper(Trimmed(m_outputs(output).Text())) == Upper(chosen))
                    return say("Ouput grids cannot have the same name as the input grid " + chosen +
                               "!");
            }
        return true;
    }
    return true;
}

bool BatchForm::ValidateBatchForm()
{
    // Stops at the first failed test, so the user sees one message at a time and the order of the
    // table decides which.
    for (const auto& test : Tests())
        if (!Passes(test))
            return false;
    return true;
}

// Call only after ValidateBatchForm has passed. A row whose option conditions do not hold is
// skipped, and its member keeps the value it had, possibly from an earlier run, because the
// parameters are shared.
void BatchForm::WriteParameters(BatchParameters& parameters)
{
    for (const auto& write : Writes()) {
        if (!write.onlyWith.empty() && !Chosen(write.onlyWith))
            continue;
        if (!write.onlyWithout.empty() && Chosen(write.onlyWithout))
            continue;
        // Each row holds a pointer to a member, and the member's type picks the conversion: bool
        // takes the state of an option, double the number as typed, and integers the rounded
        // number, with halves going to even, so 2.5 is stored as 2 and 3.5 as 4.
        std::visit(
            [&](auto member) {
                using Value = std::remove_reference_t<decltype(parameters.*member)>;
                if constexpr (std::is_same_v<Value, bool>) {
                    parameters.*member = Chosen(write.control);
                } else {
                    // The tests passed, so the box holds a number that fits the member.
                    const double number = BoxNumber(ControlNamed(write.control).Text()).value_or(0);
                    // The cast below is undefined for a number outside the integer type, so an
                    // integer member needs a test with the matching range in the table.
                    if constexpr (std::is_same_v<Value, double>)
                        parameters.*member = number;
                    else
                        parameters.*member = static_cast<Value>(std::nearbyint(number));
                }
            },
            write.member);
    }
}

// Puts the accepted values into the configuration nodes. Options are written as "1" or "0", which
// both choice rules in ReadParameters read back as the same choice. Parameters without a node are
// passed over, not created.
void BatchForm::WriteBack()
{
    if (!m_manager)
        return;
    for (const auto& row : WriteBacks()) {
        std::string config = Stagerun9Context::Instance().sConfigName;
        auto node = m_manager->GetFunctionParamNode(config, row.function, row.parameter, "");
        if (!node)
            continue;
        node.SetText(row.optionChosen ? (Chosen(row.control) ? "1" : "0")
                                      : ControlNamed(row.control).Text());
    }
}

void BatchForm::cmdOK_Click()
{
    // A refused dialog stays open with nothing stored, so the user can correct the box and press
    // OK again.
    if (!ValidateBatchForm())
        return;
    WriteParameters(Stagerun9Context::Instance().batchParameters);
    WriteBack();
    // Each step of the chain lets its own old output go when it writes the new one.
    if (m_processor)
        m_processor->bHoldOutputReleases = true;
    // By now the parameters and the configuration are already written, and they stay so even if
    // the processor returns a value other than 0. In that case the form still closes, with m_bOK
    // false.
    m_bOK = m_processor && m_processor->InputProcessor(*this) == 0;
    Hide();
}

void BatchForm::cmdCancel_Click()
{
    m_bOK = false;
    // The processor has to be told before Unload, because the unload handler clears the pointer to
    // it.
    if (m_processor)
        m_processor->bOK = false;
    Unload();
}

void BatchForm::cmdHelp_Click()
{
    // Help goes through the GIS helper only, which shows help documents and runs nothing.
    try {
        const auto app = platform::host::Application::Running();
        // Without a help file, or when the helper answers false, the topic itself is shown as a
        // message. With no running application the window handle passed is 0.
        if (!m_helpFile.empty() && Stagerun9Context::Instance().Utils().OpenHelpFile(
                                       app ? app->hWnd() : 0, m_helpFile, m_helpTopic))
            return;
        modConst::ShowMessage(m_helpTopic);
    } catch (const std::exception&) {
        // help that cannot be shown leaves the dialog as it is
    }
}

} // namespace batch::engine
