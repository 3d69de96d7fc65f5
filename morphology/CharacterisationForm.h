#pragma once

#include "framework/ILayerForm.h"
#include "platform/ui/CheckBox.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/CommandButton.h"
#include "platform/ui/ControlArray.h"
#include "platform/ui/Form.h"
#include "platform/ui/Frame.h"
#include "platform/ui/Label.h"
#include "platform/ui/OptionButton.h"
#include "platform/ui/TextBox.h"

#include <cstdint>
#include <optional>
#include <string>

namespace morphology
{

/// Puts a control at a rectangle (twips) of its container.
inline void Place(platform::ui::Control& control, platform::ui::Rect rect)
{
    control.SetLeft(rect.Left);
    control.SetTop(rect.Top);
    control.SetWidth(rect.Width);
    control.SetHeight(rect.Height);
}

/// The slicing options a characterisation dialog validated on OK: the flag, the count (when its
/// box is not blank), the increment (when its box is not blank) and the extrusion.
struct SliceOptions {
    bool byCount = false;
    std::optional<std::int16_t> count;
    std::optional<double> increment;
    std::optional<double> extrusion;
};

/// What the drainage-area and drainage-boundary dialogs share: the framework's user-form
/// protocol, the slice options with their checks, and OK, Help and Cancel. Every box that OK
/// converts is checked before anything is written, so a rejected entry leaves the settings and
/// the configuration as they were.
class CharacterisationForm : public platform::ui::Form, public framework::ILayerForm
{
  public:
    bool bOk = false;
    std::string sHelpTopic;
    std::string sHelpFileName;

    platform::ui::ControlArray<platform::ui::ComboBox>* CboInputs() override { return &cboinputs; }
    platform::ui::ControlArray<platform::ui::TextBox>* txtOutputs() override { return &txtoutputs; }
    platform::ui::Form& Window() override { return *this; }
    bool bOK() const override { return bOk; }

    platform::ui::ControlArray<platform::ui::Label> lblDesc{*this, "lblDesc"};
    platform::ui::ControlArray<platform::ui::ComboBox> cboinputs{*this, "cboinputs"};
    platform::ui::ControlArray<platform::ui::TextBox> txtoutputs{*this, "txtoutputs"};
    platform::ui::Frame Frame2{*this, "Frame2"};
    platform::ui::OptionButton optSliceCount{*this, "optSliceCount"};
    platform::ui::TextBox txtSliceCount{*this, "txtSliceCount"};
    platform::ui::OptionButton optSliceIncrement{*this, "optSliceIncrement"};
    platform::ui::TextBox txtSliceIncrement{*this, "txtSliceIncrement"};
    platform::ui::TextBox txtExtrusion{*this, "txtExtrusion"};
    platform::ui::Frame fraButton{*this, "fraButton"};
    platform::ui::CommandButton cmdOK{*this, "cmdOK"};
    platform::ui::CommandButton cmdHelp{*this, "cmdHelp"};
    platform::ui::CommandButton cmdCancel{*this, "cmdCancel"};

  protected:
    /// Texts of the checks that differ between the two dialogs.
    struct CheckTexts {
        const char* countNegative;
        const char* countZero;
    };
    CharacterisationForm(std::string name, std::string title, CheckTexts texts);

    /// Lays out the slice options from the top given (twips), the extrusion row with its label
    /// and the buttons below them, and sizes the dialog.
    void LayOutOptions(int top, platform::ui::Label& extrusionLabel);

    /// Shows the options of the settings given (count 0 shown as 10, written back as such).
    void ShowOptions(bool byCount, std::int16_t& count, double increment, double extrusion);
    /// The checks of the selected option and the extrusion; the first that fails says why in a
    /// box titled with the dialog's title and gives nothing. The box of the option not selected
    /// is converted only when it holds a number, so a stale entry there is kept as it was.
    std::optional<SliceOptions> ValidatedOptions();
    void Say(const std::string& text) const;

    /// The dialog's own OK steps around the processor's acceptance.
    virtual void BeforeAccept() {}
    virtual void AfterAccept() {}
    /// Writes the validated options into the library context and the configuration.
    virtual void WriteOptions(const SliceOptions& options) = 0;

    void KeepRequest(framework::QvProgWorkMgr& manager, framework::clsInputProcessor& processor);
    framework::clsInputProcessor* Processor() const { return m_processor; }

    const std::string m_title;
    /// True at the start of every OK, false after a validation message.
    bool m_inputValid = true;

  private:
    void ApplyOption();
    void cmdOK_Click();
    void cmdHelp_Click() const;
    void cmdCancel_Click();

    CheckTexts m_texts;
    framework::QvProgWorkMgr* m_manager = nullptr;
    framework::clsInputProcessor* m_processor = nullptr; // lives until the modal Show returns
};

} // namespace morphology
