#pragma once

#include <functional>
#include <string>
#include <vector>

namespace platform::ui
{

class Form;
class Control;

/// What a user does on a form, step by step, when it shows: the headless driver runs it. Controls
/// are named as messages name them: "txtName", or "cboInputs(1)" for an array element. Each step
/// acts as a user would: it gives the control the focus (so LostFocus runs on the previous one),
/// then types, chooses or presses, raising the control's events. A step on a hidden or disabled
/// control, a missing entry or a form no longer shown throws platform::Error naming the form,
/// the control and the step.
class FormScript
{
  public:
    /// The source of the errors of steps the form could not take (no such control or entry, a
    /// control hidden or disabled, the form gone).
    static constexpr const char* kErrorSource = "platform::ui::FormScript";

    explicit FormScript(std::string formName) : m_formName(std::move(formName)) {}

    const std::string& FormName() const noexcept { return m_formName; }

    /// Chooses the entry of that text in a list or combo box (raises Click).
    FormScript& Choose(std::string control, std::string entry);
    /// Chooses the entry at a position (0 first).
    FormScript& ChooseIndex(std::string control, int listIndex);
    /// Types over the whole text of a box: each key goes through KeyPress (which may discard or
    /// change it), then the keys kept replace the text in one change (one Change event).
    FormScript& Type(std::string control, std::string text);
    /// Sets a check box to value (1 checked, 0 unchecked) or the check mark of a list entry.
    FormScript& Check(std::string control, int value = 1);
    FormScript& CheckEntry(std::string control, std::string entry, bool checked = true);
    /// Chooses an option button.
    FormScript& Select(std::string control);
    /// Clicks a button (or any control).
    FormScript& Press(std::string control);
    FormScript& DoubleClick(std::string control);
    /// Clicks a control with the right mouse button (MouseDown and MouseUp, button 2).
    FormScript& RightClick(std::string control);
    /// Presses a mouse button on an entry of a tree view (1 left, 2 right; shift 1 Shift, 2 Ctrl,
    /// 4 Alt): the entry is under the pointer and becomes the selected one, then MouseDown,
    /// MouseUp and Click; x and y are the pointer's place in twips. The entry is named by its
    /// key, or by its caption (the first entry that shows it).
    FormScript& ClickEntry(std::string tree, std::string key, int button = 1, int shift = 0,
                           float x = 0, float y = 0);
    /// Drags the entry from of a tree view with the left button and the keys shift held onto the
    /// entry to ("" for no entry): MouseDown and MouseMove on from, then DragOver and DragDrop
    /// with the pointer over to.
    FormScript& DragEntry(std::string tree, std::string from, std::string to, int shift);
    /// Presses a mouse button on a row of a list view (-1: on no row), as ClickEntry does.
    FormScript& ClickRow(std::string list, int row, int button = 1, float x = 0, float y = 0);
    /// Double-clicks a row of a list view: the row becomes the selected one (Click, as the
    /// first click of the two), then DblClick.
    FormScript& DoubleClickRow(std::string list, int row);
    /// Moves the pointer over a row of a list view (-1: over no row) and raises MouseMove.
    FormScript& PointAtRow(std::string list, int row, float x = 0, float y = 0);
    /// Drops files from outside onto a control (FilesDropped).
    FormScript& DropFiles(std::string control, std::vector<std::string> files);
    /// Presses a key on a control: KeyPress, then Enter presses the default button and Esc the
    /// cancel button, unless the handler discarded the key.
    FormScript& Key(std::string control, int keyAscii);
    /// Closes the form by its window's close box (QueryUnload with kFormControlMenu).
    FormScript& CloseBox();
    /// Any other step, given the form.
    FormScript& Run(std::string description, std::function<void(Form&)> step);

    /// Runs the steps on the form; used by the driver.
    void Apply(Form& form) const;
    /// The steps, one line each, as the record prints them.
    std::vector<std::string> Describe() const;

  private:
    struct Step {
        std::string description;
        std::function<void(Form&)> action;
    };
    FormScript& Add(std::string description, std::function<void(Form&)> action);

    std::string m_formName;
    std::vector<Step> m_steps;
};

/// Finds "name" or "name(index)" on a form, throwing platform::Error when absent.
Control& ResolveControl(Form& form, const std::string& reference);

} // namespace platform::ui
