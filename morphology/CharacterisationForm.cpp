/*
 * Shared behaviour for dialogs that pair layer choices with slicing options: it builds and places
 * the controls, checks the entries and hands the choices to the framework's input processor.
 * KeepRequest must run before OK can succeed, because OK without a processor counts as a refusal.
 * OK parses the boxes into a SliceOptions, then asks the processor, and lets the derived class
 * write the options only once it has agreed. The outcome is left in bOk, while the processor's
 * sErrMsg separates a refusal that ends the request from one the user can correct.
 */
#include "morphology/CharacterisationForm.h"

#include "framework/clsInputProcessor.h"
#include "framework/common/ErrorHandling.h"
#include "framework/common/QvError.h"
#include "framework/common/QvKeyConstants.h"
#include "morphology/MiscUtil.h"
#include "morphology/MorphologyLayers.h"
#include "platform/com/Variant.h"
#include "platform/ui/DialogFont.h"
#include "platform/ui/MsgBox.h"
#include "tools/terrain/TerrainParameterForm.h"

#include <cmath>
#include <exception>
#include <limits>

namespace morphology
{
namespace
{

namespace ui = platform::ui;

/// A slice count as the dialogs take it: rounded to the nearest whole number, halves to even;
/// nothing outside the 16-bit range.
std::optional<std::int16_t> CountOf(double number)
{
    const double rounded = platform::com::RoundHalfEven(number);
    // The range is tested after rounding: 32767.4 passes as 32767, while 32767.5 becomes 32768 and
    // gives nothing.
    if (rounded < std::numeric_limits<std::int16_t>::min() ||
        rounded > std::numeric_limits<std::int16_t>::max())
        return std::nullopt;
    return static_cast<std::int16_t>(rounded);
}

} // namespace

// The check texts are kept as bare pointers, so the strings passed in must outlive the dialog.
CharacterisationForm::CharacterisationForm(std::string name, std::string title, CheckTexts texts)
    : Form(std::move(name)), m_title(std::move(title)), m_texts(texts)
{
    SetCaption(m_title);
    Frame2.SetCaption("Slice Option");
    optSliceCount.SetCaption("Slice Count");
    optSliceCount.SetContainer("Frame2");
    txtSliceCount.SetContainer("Frame2");
    optSliceIncrement.SetCaption("Slice Increment");
    optSliceIncrement.SetContainer("Frame2");
    txtSliceIncrement.SetContainer("Frame2");
    txtExtrusion.SetText("0");
    cmdOK.SetCaption("OK");
    cmdOK.SetDefault(true);
    cmdHelp.SetCaption("Help");
    cmdCancel.SetCaption("Cancel");
    cmdCancel.SetCancel(true);
    for (ui::CommandButton* button : {&cmdOK, &cmdHelp, &cmdCancel})
        button->SetContainer("fraButton");
    cmdCancel.SetFont(ui::kDialogFontName, 8.25, true);

    optSliceCount.Click = [this] { ApplyOption(); };
    optSliceIncrement.Click = [this] { ApplyOption(); };
    // The processor is read at click time, since KeepRequest sets it only after construction.
    cboinputs.Click = [this](int index) {
        MorphologyLayers::PassListClick(m_processor, index, *this);
    };
    // Zeroing the key code swallows the keystroke, so a layer is picked from the list and not
    // typed.
    cboinputs.KeyPress = [](int, int& keyAscii) { keyAscii = 0; };
    cmdOK.Click = [this] { cmdOK_Click(); };
    cmdHelp.Click = [this] { cmdHelp_Click(); };
    cmdCancel.Click = [this] { cmdCancel_Click(); };
    // The dialog does not own these two objects; dropping the pointers keeps an unloaded form from
    // reaching a request that has ended.
    OnUnload = [this](int&) {
        m_manager = nullptr;
        m_processor = nullptr;
    };
}

void CharacterisationForm::LayOutOptions(int top, ui::Label& extrusionLabel)
{
    Place(Frame2, {120, top, 5160, 1035});
    Place(optSliceCount, {120, 300, 1800, 255});
    Place(txtSliceCount, {2040, 270, 1200, 315});
    Place(optSliceIncrement, {120, 660, 1800, 255});
    Place(txtSliceIncrement, {2040, 630, 1200, 315});
    Place(extrusionLabel, {240, top + 1155, 1800, 255});
    Place(txtExtrusion, {2160, top + 1125, 1200, 315});
    Place(fraButton, {120, top + 1560, 5160, 615});
    // Lefts are relative to fraButton: 300, then 1935 and 3570, so the last button ends at 4665
    // within the frame's 5160.
    int left = 300;
    for (ui::CommandButton* button : {&cmdOK, &cmdHelp, &cmdCancel}) {
        Place(*button, {left, 165, 1095, 375});
        left += 1095 + 540;
    }
    SetSize(5520, top + 2700);
}

void CharacterisationForm::KeepRequest(framework::QvProgWorkMgr& manager,
                                       framework::clsInputProcessor& processor)
{
    m_manager = &manager;
    m_processor = &processor;
}

void CharacterisationForm::ShowOptions(bool byCount, std::int16_t& count, double increment,
                                       double extrusion)
{
    (byCount ? optSliceCount : optSliceIncrement).SetValue(1);
    (byCount ? optSliceIncrement : optSliceCount).SetValue(0);
    // Called directly so that the enabled box matches the selection without relying on SetValue to
    // raise Click.
    ApplyOption();
    // count is a reference, so the default of 10 also lands in the caller's variable.
    if (count == 0)
        count = 10;
    txtSliceCount.SetText(std::to_string(count));
    txtSliceIncrement.SetText(increment == 0 ? std::string()
                                             : platform::com::FormatDouble(increment));
    txtExtrusion.SetText(platform::com::FormatDouble(extrusion));
}

// Disabling a box leaves its text in place, and ValidatedOptions still reads it.
void CharacterisationForm::ApplyOption()
{
    const bool byCount = optSliceCount.Value() != 0;
    txtSliceCount.SetEnabled(byCount);
    txtSliceIncrement.SetEnabled(!byCount);
}

void CharacterisationForm::Say(const std::string& text) const
{
    ui::MsgBox(text, ui::kOkOnly, m_title);
}

std::optional<SliceOptions> CharacterisationForm::ValidatedOptions()
{
    SliceOptions options;
    options.byCount = optSliceCount.Value() != 0;
    const auto count = tools::terrain::ParameterNumber(txtSliceCount.Text());
    const auto increment = tools::terrain::ParameterNumber(txtSliceIncrement.Text());
    if (options.byCount) {
        if (!count) {
            Say("Slice count must be a number.");
            return std::nullopt;
        }
        // Rounding comes before the sign and zero tests: 0.4 and -0.4 both become 0 and get the
        // zero text, -0.6 becomes -1 and gets the negative text, and 40000 is out of range and is
        // reported as not a number.
        const auto whole = CountOf(*count);
        if (!whole || *whole < 0) {
            Say(whole ? m_texts.countNegative : "Slice count must be a number.");
            return std::nullopt;
        }
        if (*whole == 0) {
            Say(m_texts.countZero);
            return std::nullopt;
        }
        options.count = whole;
        // The unselected increment skips the sign test of the other branch, so 0 or a negative
        // number is passed on as typed.
        if (increment)
            options.increment = increment;
    } else {
        if (!increment) {
            Say("Slice increment must be a number.");
            return std::nullopt;
        }
        if (*increment <= 0) {
            Say("Slice increment must be a positive number.");
            return std::nullopt;
        }
        options.increment = increment;
        // A count outside the 16-bit range leaves options.count empty here, with no message,
        // because the increment is the selected option.
        if (count)
            options.count = CountOf(*count);
    }
    const auto extrusion = tools::terrain::ParameterNumber(txtExtrusion.Text());
    if (!extrusion) {
        Say("Extrusion value must be a number.");
        return std::nullopt;
    }
    // Zero is accepted, being the text the box starts with.
    if (*extrusion < 0) {
        Say("Extrusion value must be a positive number.");
        return std::nullopt;
    }
    options.extrusion = extrusion;
    return options;
}

void CharacterisationForm::cmdOK_Click()
{
    try {
        m_inputValid = true;
        const auto options = ValidatedOptions();
        if (!options) {
            m_inputValid = false;
            return;
        }
        BeforeAccept();
        const bool accepted = m_processor && m_processor->InputProcessor(*this) == 0;
        // Runs after a refusal too, so a derived dialog can undo here what BeforeAccept set up.
        AfterAccept();
        if (!accepted) {
            // A refusal that carries the processor's error (a chosen layer's fields could not
            // be checked or made) ends the request with it as an error, as the framework's own
            // layer dialog does; a choice the processor only told about can be made again.
            if (m_processor && !m_processor->sErrMsg.empty()) {
                bOk = false;
                Unload();
            }
            return;
        }
        // bOk is set after the write, so an exception from WriteOptions still ends with bOk false
        // through the handler below.
        WriteOptions(*options);
        bOk = true;
        // Hiding does not unload, so the controls and the request pointers stay as they are for
        // the caller.
        Hide();
    } catch (...) {
        const auto error =
            framework::common::ErrorHandling::TrappedError(std::current_exception(), "cmdOK");
        // A negative number is taken as kObjectErrorBase plus a code, and removing the base gives
        // the code to compare; other numbers are compared unchanged.
        const std::int32_t number =
            error.Number() - (error.Number() < 0 ? framework::common::kObjectErrorBase : 0);
        // Incorrect arguments close the dialog without this box; the box shows the full number,
        // base included.
        if (number != framework::common::e_incorrectarguments)
            ui::MsgBox("Inputs_cmdOK " + std::to_string(error.Number()) + ", " +
                       error.Description());
        bOk = false;
        Unload();
    }
}

void CharacterisationForm::cmdHelp_Click() const { MiscUtil::ShowHelp(sHelpFileName, sHelpTopic); }

void CharacterisationForm::cmdCancel_Click()
{
    bOk = false;
    // This has to precede Unload, whose handler clears m_processor. Emptying sErrMsg makes a
    // cancel end without an error, even if an earlier attempt left one.
    if (m_processor) {
        m_processor->bOK = false;
        m_processor->sErrMsg.clear();
    }
    Unload();
}

} // namespace morphology
