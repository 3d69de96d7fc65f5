#pragma once

#include "framework/ILayerForm.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/CommandButton.h"
#include "platform/ui/ControlArray.h"
#include "platform/ui/Form.h"
#include "platform/ui/Frame.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextBox.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tools::terrain
{

/// The number a parameter text stands for: a text the conversions accept (blanks around it
/// allowed, an empty text is none) whose value is finite.
std::optional<double> ParameterNumber(const std::string& text);

/// What the parameter forms of the terrain commands share: the framework's user-form protocol
/// (one layer list per input and one name box per output, which the framework's input processor
/// fills and reads), OK, Cancel and Help along the bottom, and the writing back of the form's
/// numbers into its function node of the configuration. The command that owns a form keeps it
/// loaded; OK hides it, so that the worker reads the numbers from the hidden form, and Cancel
/// unloads it.
class TerrainParameterForm : public platform::ui::Form, public framework::ILayerForm
{
  public:
    /// The help file and help topic of the command (set when the command is created).
    std::string sHelpFileName;
    std::string sHelpTopic;

    platform::ui::ControlArray<platform::ui::ComboBox>* CboInputs() override { return &cboInputs; }
    platform::ui::ControlArray<platform::ui::TextBox>* txtOutputs() override { return &m_outputs; }
    /// Keeps the manager and the processor, and takes the help and the caption from the request
    /// ("Select input layers" without a title).
    void init(framework::common::dCollection& dUserFormParams,
              framework::QvProgWorkMgr& pProgworkMgrIn,
              framework::clsInputProcessor& pProcessorIn) override;
    platform::ui::Form& Window() override { return *this; }
    bool bOK() const override { return m_bOK; }

    platform::ui::ControlArray<platform::ui::Label> lblInputs{*this, "lblInputs"};
    platform::ui::ControlArray<platform::ui::ComboBox> cboInputs{*this, "cboInputs"};
    platform::ui::ControlArray<platform::ui::Label> lblOutputs{*this, "lblOutputs"};
    platform::ui::Frame fraCommands{*this, "fraCommands"};
    platform::ui::CommandButton cmdOK{*this, "cmdOK"};
    platform::ui::CommandButton cmdCancel{*this, "cmdCancel"};
    platform::ui::CommandButton cmdHelp{*this, "cmdHelp"};

  protected:
    /// A form of that name and resource caption, width and height in twips, whose numbers live in
    /// the function node; one labelled list per input and one labelled name box per output, in
    /// the request's order, above the parameter rows.
    TerrainParameterForm(std::string name, std::string caption, int width, int height,
                         std::string functionNode, const std::vector<std::string>& inputLabels,
                         const std::vector<std::string>& outputLabels);

    /// The form's own work on OK: its checks (a failed one says why and returns false, which
    /// keeps the form open with nothing more done) and the writing back of its numbers.
    virtual bool AcceptParameters() = 0;

    /// A parameter row of a number: its label and box, the caption and the text of a fresh form,
    /// the message of a box that holds no finite number, and the parameter it is stored as.
    struct NumberRow {
        platform::ui::Label& label;
        platform::ui::TextBox& box;
        std::string caption;
        std::string initialText;
        std::string message;
        std::string parameter;
    };
    /// Lays the rows out as the form's parameter rows, in order.
    void LayOutNumberRows(const std::vector<NumberRow>& rows);
    /// The checks of the rows in order (the first box without a finite number says its message
    /// and gives false), then every row stored.
    bool CheckAndStoreNumbers(const std::vector<NumberRow>& rows) const;

    /// Writes the text, exactly as typed, as the parameter of the form's function node; a
    /// configuration without that element keeps nothing.
    void StoreParameter(std::string_view paramName, const std::string& text) const;
    /// A message box titled with the form's title.
    void Say(const std::string& text) const;
    /// Where the label and the control of parameter row k (0 first, below the layer rows) go.
    platform::ui::Rect ParameterLabel(int row) const;
    platform::ui::Rect ParameterControl(int row) const;
    static void Place(platform::ui::Control& control, const platform::ui::Rect& rect);

  private:
    platform::ui::Rect LabelAt(int top) const;
    platform::ui::Rect ControlAt(int top) const;
    void cmdOK_Click();
    void cmdCancel_Click();
    void cmdHelp_Click();

    platform::ui::ControlArray<platform::ui::TextBox> m_outputs{*this, "txtOutputs"};
    std::string m_functionNode;
    std::string m_title;
    bool m_bOK = false;
    int m_parameterTop = 0;
    framework::QvProgWorkMgr* m_manager = nullptr;
    framework::clsInputProcessor* m_processor = nullptr; // lives until the modal Show returns
};

} // namespace tools::terrain
