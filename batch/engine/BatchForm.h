#pragma once

#include "batch/engine/BatchParameters.h"
#include "framework/ILayerForm.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/CommandButton.h"
#include "platform/ui/ControlArray.h"
#include "platform/ui/Form.h"
#include "platform/ui/Frame.h"
#include "platform/ui/Label.h"
#include "platform/ui/TabStrip.h"
#include "platform/ui/TextBox.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace batch::engine
{

/// One test of a dialog's OK, in order; the first that fails shows its message titled with the
/// dialog's title.
struct FormTest {
    enum class Kind {
        Number,             ///< the box holds a number within `range`
        NotNegative,        ///< the box's number is not below 0
        RoundedNotNegative, ///< the box's number, rounded to a whole number, is not below 0
        GridNameLength,     ///< every raster output's trimmed name has at most 13 characters
        NotTheRawDem,       ///< no raster output is named like the raw DEM (trimmed, any case)
        NotAnInputGrid      ///< no raster output is named like any chosen input (trimmed, any case)
    };
    /// What a number may be: any finite number, or one whose rounded value fits a 16- or 32-bit
    /// member of BatchParameters.
    enum class Range { Finite, Int16, Int32 };
    Kind kind = Kind::Number;
    /// The box; for the name tests, unused.
    std::string box;
    std::string message;
    Range range = Range::Finite;
    /// The test runs only while this option is chosen ("" always).
    std::string onlyWith;
};

/// A member of BatchParameters that the dialog's OK writes, in order: a number from a box (rounded,
/// halves to even, for an integer member) or whether an option is chosen; only while onlyWith is
/// chosen and onlyWithout is not, when they are given.
struct ParameterWrite {
    using Member = std::variant<double BatchParameters::*, std::int16_t BatchParameters::*,
                                std::int32_t BatchParameters::*, bool BatchParameters::*>;
    Member member;
    std::string control;
    std::string onlyWith;
    std::string onlyWithout;
};

/// A configuration parameter the dialog's OK writes back where its element exists: the box's text
/// as typed, or "1"/"0" by whether the option is chosen.
struct ParameterWriteBack {
    std::string function;
    std::string parameter;
    std::string control;
    bool optionChosen = false;
};

/// The number a box of a batch dialog holds: a text the conversions take as a number (blanks
/// around it allowed) whose value is finite; nothing otherwise.
std::optional<double> BoxNumber(const std::string& text);

/// What the batch dialogs share: the framework's user-form protocol (one input list per input tag
/// and one name box per output tag, filled and read by the framework's input processor), the tab
/// strip of pages, OK, Cancel and Help, and the OK of the batch options: the dialog's tests in
/// order, then its members of BatchParameters, then its parameters written back into the
/// configuration, then the input processor. OK hides the dialog (it stays loaded for the run
/// log); Cancel unloads it. A dialog declares its controls and its three tables.
class BatchForm : public platform::ui::Form, public framework::ILayerForm
{
  public:
    platform::ui::ControlArray<platform::ui::ComboBox>* CboInputs() override { return &cboInputs; }
    platform::ui::ControlArray<platform::ui::TextBox>* txtOutputs() override { return &m_outputs; }
    void init(framework::common::dCollection& dUserFormParams,
              framework::QvProgWorkMgr& pProgworkMgrIn,
              framework::clsInputProcessor& pProcessorIn) override;
    platform::ui::Form& Window() override { return *this; }
    bool bOK() const override { return m_bOK; }

    /// The control of that name ("txtBuffer", "cboInputs(0)"); throws platform::Error when the
    /// dialog has none.
    platform::ui::Control& ControlNamed(const std::string& name);
    /// What a control shows for a run log or a write-back: an option's choice as "True" or
    /// "False", any other control's text.
    std::string ValueText(const std::string& name);
    /// Chooses an option button (its group's handler runs, as a click's would).
    void Choose(const std::string& option);
    bool Chosen(const std::string& option);

    /// The tests of OK in order; false, with the failing test's message shown, when one fails.
    bool ValidateBatchForm();

    platform::ui::TabStrip tabRTF{*this, "tabRTF"};
    platform::ui::ControlArray<platform::ui::Frame> frmLayers{*this, "frmLayers"};
    platform::ui::ControlArray<platform::ui::ComboBox> cboInputs{*this, "cboInputs"};
    platform::ui::ControlArray<platform::ui::Label> lblInputs{*this, "lblInputs"};
    platform::ui::ControlArray<platform::ui::Label> lblOutputs{*this, "lblOutputs"};
    platform::ui::CommandButton cmdOK{*this, "cmdOK"};
    platform::ui::CommandButton cmdCancel{*this, "cmdCancel"};
    platform::ui::CommandButton cmdHelp{*this, "cmdHelp"};

  protected:
    /// A dialog of that name and caption whose pages are the tabs (their captions and keys); one
    /// without tabs is a single page.
    BatchForm(std::string name, std::string caption, int width, int height,
              std::vector<std::pair<std::string, std::string>> tabs);

    virtual std::vector<FormTest> Tests() const = 0;
    virtual std::vector<ParameterWrite> Writes() const = 0;
    virtual std::vector<ParameterWriteBack> WriteBacks() const = 0;
    /// The outputs that are grids, by their index in txtOutputs (the name tests).
    virtual std::vector<int> RasterOutputs() const = 0;
    /// Keeps the enabled state of the boxes in step with the chosen options.
    virtual void SyncOptions() {}
    /// The title of the messages of OK's tests: the dialog's title as the request gave it.
    virtual std::string MessageTitle() const { return m_title; }

    /// An input list with its label, and an output box with its label, on a page frame.
    void AddInput(int index, const std::string& label, const std::string& container,
                  platform::ui::Rect rect);
    void AddOutput(int index, const std::string& label, const std::string& container,
                   platform::ui::Rect rect);
    /// A labelled box or option on a frame.
    static void Place(platform::ui::Control& control, const std::string& container,
                      platform::ui::Rect rect, const std::string& caption = {});
    /// The page frames' rectangle: the tab strip's client area.
    platform::ui::Rect PageArea() const;
    const std::string& Title() const noexcept { return m_title; }
    /// A failing hand-over of an input choice shows a box "error " before the error's own.
    void ShowsErrorBoxFirst() { m_errorBoxFirst = true; }

  private:
    bool Passes(const FormTest& test);
    void WriteParameters(BatchParameters& parameters);
    void WriteBack();
    void ShowPage(int page);
    void cmdOK_Click();
    void cmdCancel_Click();
    void cmdHelp_Click();

    platform::ui::ControlArray<platform::ui::TextBox> m_outputs{*this, "txtOutputs"};
    std::string m_title;
    std::string m_helpFile;
    std::string m_helpTopic;
    bool m_bOK = false;
    bool m_errorBoxFirst = false;
    framework::QvProgWorkMgr* m_manager = nullptr;
    framework::clsInputProcessor* m_processor = nullptr; // lives until the modal Show returns
};

} // namespace batch::engine
