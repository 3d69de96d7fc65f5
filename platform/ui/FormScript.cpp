/*
 * Records what a user would do to a form as a list of described steps and plays them back against
 * a live Form. Each builder method words its step, captures its arguments by value and queues a
 * lambda through Add; nothing touches a form until Apply runs the queue in order. Most steps go
 * through Reach, which finds the control, checks that a user could get at it and gives it the
 * focus, and then set its state and raise its events. A step that cannot be done throws
 * platform::Error and ends the run, while a refused focus skips just that step.
 */
#include "platform/ui/FormScript.h"

#include "platform/com/Error.h"
#include "platform/ui/Control.h"
#include "platform/ui/Form.h"
#include "platform/ui/ListView.h"
#include "platform/ui/TreeView.h"

namespace platform::ui
{

namespace
{

// Source given to the Error objects thrown here, so that a failing script step can be told from an
// error raised by the form's own code.
constexpr const char* kSource = FormScript::kErrorSource;
constexpr int kEnter = 13;
constexpr int kEscape = 27;

// Being noreturn lets callers such as FindEntry end on it without a return value. The reason goes
// in without a full stop, as one is added: step "press cmdOK" gives "Cannot press cmdOK on form
// Sinks (frmSinks): the form is no longer shown."
[[noreturn]] void Fail(const Form& form, const std::string& step, const std::string& reason)
{
    throw Error(errors::kInvalidArgument, kSource,
                "Cannot " + step + " on form " + form.DisplayName() + ": " + reason + ".");
}

// A step whose control could not take the focus, because the control losing it refused its
// entry: the step does nothing, as the user's click or typing goes nowhere.
struct FocusKept {
};

// A user reaches only what is shown and enabled, on a form that is still up.
Control& Reach(Form& form, const std::string& reference, const std::string& step)
{
    // Checked for each step, because an earlier step may have hidden or unloaded the form; steps
    // left in the queue after that fail here.
    if (!form.Visible()) {
        Fail(form, step, "the form is no longer shown");
    }
    Control* found = nullptr;
    // GetControl's own error is replaced by one that names the step being played.
    try {
        found = &ResolveControl(form, reference);
    } catch (const Error&) {
        Fail(form, step, "it has no control " + reference);
    }
    Control& control = *found;
    if (!control.Visible()) {
        Fail(form, step, control.DisplayName() + " is hidden");
    }
    if (!control.Enabled()) {
        Fail(form, step, control.DisplayName() + " is disabled");
    }
    // Controls that take no focus skip this and are returned as they are. For the others the focus
    // moves before the step acts, as a real click would move it, and the outcome is read back from
    // ActiveControl. FocusKept is not an Error, so it passes through to Apply, which drops the
    // step and goes on with the next.
    if (control.TakesFocus()) {
        control.SetFocus();
        if (form.ActiveControl() != &control) {
            throw FocusKept{};
        }
    }
    return control;
}

// A TabStrip counts as a list, so Choose can pick a tab by its text. TreeView and ListView have
// steps of their own.
bool IsList(const Control& control)
{
    return control.Kind() == ControlKind::ComboBox || control.Kind() == ControlKind::ListBox ||
           control.Kind() == ControlKind::TabStrip;
}

// The match is exact, including case, and the first of several equal entries wins. The entries
// passed over are gathered on the way, so that a failed search can show what the list did hold,
// such as "North", "South", or none for an empty list.
int FindEntry(const Form& form, const Control& control, const std::string& entry,
              const std::string& step)
{
    std::string entries;
    for (int i = 0; i < control.ListCount(); ++i) {
        if (control.List(i) == entry) {
            return i;
        }
        entries += (i == 0 ? "\"" : ", \"") + control.List(i) + "\"";
    }
    Fail(form, step,
         control.DisplayName() + " has no entry \"" + entry +
             "\" (entries: " + (entries.empty() ? std::string("none") : entries) + ")");
}

// Splits UTF-8 text into characters, so a key press carries a whole character.
std::vector<std::string> Characters(const std::string& text)
{
    std::vector<std::string> characters;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte tells the length of the character: 0x41 is below 0x80 and stands alone,
        // 0xC3 opens two bytes, 0xE2 three, 0xF0 four.
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        characters.push_back(text.substr(i, length));
        i += length;
    }
    return characters;
}

// Gives the code point of one character as cut by Characters; it must not be empty. The mask
// strips the length bits from the lead byte and each further byte adds six bits. For C3 A9 the
// mask is 0xFF >> 3 = 0x1F, leaving 3, and (3 << 6) | 0x29 = 233.
int CodeOf(const std::string& character)
{
    if (character.size() == 1) {
        return static_cast<unsigned char>(character[0]);
    }
    int code = static_cast<unsigned char>(character[0]) & (0xFF >> (character.size() + 1));
    for (std::size_t i = 1; i < character.size(); ++i) {
        code = (code << 6) | (static_cast<unsigned char>(character[i]) & 0x3F);
    }
    return code;
}

// Enter and Esc press the form's default and cancel buttons when they can be pressed.
void PressButton(Control* button)
{
    // A form without such a button passes nullptr, and the key then does nothing. Unlike Reach, an
    // unreachable button is no error here.
    if (button == nullptr || !button->Visible() || !button->Enabled()) {
        return;
    }
    button->SetFocus();
    // If the control being left keeps the focus, the button is not clicked, so the form is not
    // accepted or cancelled over a refused entry.
    if (button->Parent().ActiveControl() == button) {
        button->RaiseClick();
    }
}

} // namespace

// Takes "txtName" or, for an element of a control array, "txtName(2)": there the bracket is at 7
// and the length is 10, so one digit is cut from position 8 and index 2 is asked for. When the
// brackets hold anything but digits, or nothing, the whole text is looked up as a plain name.
// Throws platform::Error, from GetControl, when the control is absent.
Control& ResolveControl(Form& form, const std::string& reference)
{
    const auto open = reference.find('(');
    if (open != std::string::npos && reference.back() == ')') {
        const std::string name = reference.substr(0, open);
        const std::string digits = reference.substr(open + 1, reference.size() - open - 2);
        if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos) {
            return form.GetControl(name, std::stoi(digits));
        }
    }
    return form.GetControl(reference, -1);
}

// Returns the script itself so that steps can be chained. The action must be callable, as Apply
// invokes it without a check.
FormScript& FormScript::Add(std::string description, std::function<void(Form&)> action)
{
    m_steps.push_back(Step{std::move(description), std::move(action)});
    return *this;
}

FormScript& FormScript::Choose(std::string control, std::string entry)
{
    const std::string step = "choose \"" + entry + "\" in " + control;
    // Captured by value, since the arguments are gone by the time Apply runs the step. The same
    // step text serves as the description and in error messages.
    return Add(step, [=](Form& form) {
        Control& list = Reach(form, control, step);
        if (!IsList(list)) {
            Fail(form, step, list.DisplayName() + " is not a list");
        }
        list.SetListIndex(FindEntry(form, list, entry, step));
    });
}

FormScript& FormScript::ChooseIndex(std::string control, int listIndex)
{
    const std::string step = "choose entry " + std::to_string(listIndex) + " in " + control;
    return Add(step, [=](Form& form) {
        Control& list = Reach(form, control, step);
        // Indexes count from 0: with 3 entries, 0 to 2 pass. The test comes first so that
        // SetListIndex never gets an index outside the list from here.
        if (!IsList(list) || listIndex < 0 || listIndex >= list.ListCount()) {
            Fail(form, step,
                 list.DisplayName() + " has " + std::to_string(list.ListCount()) + " entries");
        }
        list.SetListIndex(listIndex);
    });
}

FormScript& FormScript::Type(std::string control, std::string text)
{
    const std::string step = "type \"" + text + "\" into " + control;
    return Add(step, [=](Form& form) {
        Control& box = Reach(form, control, step);
        if (box.Locked()) {
            Fail(form, step, box.DisplayName() + " is locked");
        }
        // Controls that offer entries without a text to edit are turned away; Choose is the step
        // for them.
        const bool dropDownList = box.Kind() == ControlKind::ComboBox && box.Style() == 2;
        if (dropDownList || box.Kind() == ControlKind::ListBox) {
            Fail(form, step, box.DisplayName() + " takes no typing");
        }
        // Typed over the whole text selected: each key may be discarded or changed, and what
        // was typed replaces the old text in one change, so that a Change handler never sees
        // the box emptied or half typed and never puts its own text in front of the typing.
        std::string typed;
        for (const std::string& character : Characters(text)) {
            const int code = CodeOf(character);
            // The control's handler may swallow the key by returning 0 or swap it for another: 97
            // turned into 65 types "A". An unchanged key is added as its original bytes, so a
            // character of several bytes stays whole.
            const int kept = box.RaiseKeyPress(code);
            if (kept == 0) {
                continue;
            }
            const std::string key = kept == code ? character : std::string(1, char(kept));
            // A key that would overrun the limit is dropped, but the loop goes on, so the handler
            // still sees the later keys. A MaxLength of 0 sets no limit.
            if (box.MaxLength() > 0 &&
                static_cast<int>(typed.size() + key.size()) > box.MaxLength()) {
                continue;
            }
            typed += key;
        }
        box.SetText(typed);
        // Measured on the text the box holds after the change, not on typed, so the caret follows
        // what is really there.
        box.SetSelStart(static_cast<int>(box.Text().size()));
    });
}

FormScript& FormScript::Check(std::string control, int value)
{
    const std::string step = "set " + control + " to " + std::to_string(value);
    return Add(step, [=](Form& form) {
        Control& box = Reach(form, control, step);
        if (box.Kind() != ControlKind::CheckBox) {
            Fail(form, step, box.DisplayName() + " is not a check box");
        }
        box.SetValue(value);
    });
}

FormScript& FormScript::CheckEntry(std::string control, std::string entry, bool checked)
{
    const std::string step =
        std::string(checked ? "check" : "uncheck") + " \"" + entry + "\" in " + control;
    return Add(step, [=](Form& form) {
        Control& list = Reach(form, control, step);
        if (!IsList(list)) {
            Fail(form, step, list.DisplayName() + " is not a list");
        }
        const int index = FindEntry(form, list, entry, step);
        // The tick is set before the entry becomes current, so code run by the change of index
        // already finds the new tick.
        list.SetSelected(index, checked);
        list.SetListIndex(index);
    });
}

FormScript& FormScript::Select(std::string control)
{
    const std::string step = "select " + control;
    return Add(step, [=](Form& form) {
        Control& option = Reach(form, control, step);
        if (option.Kind() != ControlKind::OptionButton) {
            Fail(form, step, option.DisplayName() + " is not an option button");
        }
        if (option.Value() != 0) {
            option.RaiseClick(); // clicking a chosen option still raises Click
        } else {
            option.SetValue(-1);
        }
    });
}

// Not limited to command buttons: whatever control Reach returns gets the Click.
FormScript& FormScript::Press(std::string control)
{
    const std::string step = "press " + control;
    return Add(step, [=](Form& form) { Reach(form, control, step).RaiseClick(); });
}

FormScript& FormScript::DoubleClick(std::string control)
{
    const std::string step = "double-click " + control;
    return Add(step, [=](Form& form) { Reach(form, control, step).RaiseDblClick(); });
}

FormScript& FormScript::RightClick(std::string control)
{
    const std::string step = "right-click " + control;
    // Raises the mouse events alone, with no Click, unlike ClickEntry and ClickRow.
    return Add(step, [=](Form& form) {
        Control& target = Reach(form, control, step);
        target.RaiseMouse(0, kRightButton, 0, 0, 0);
        target.RaiseMouse(2, kRightButton, 0, 0, 0);
    });
}

FormScript& FormScript::ClickEntry(std::string tree, std::string key, int button, int shift,
                                   float x, float y)
{
    const std::string step = "click entry " + key + " of " + tree;
    return Add(step, [=](Form& form) {
        auto* view = dynamic_cast<TreeView*>(&Reach(form, tree, step));
        // Captured values are const inside the lambda, hence the copy that the search by text can
        // overwrite.
        std::string entry = key;
        // A key takes precedence over a text; only when no node has that key is the first node
        // showing that text used.
        if (view != nullptr && view->FindNode(key) == nullptr) {
            // A user names an entry by what it shows.
            for (const auto& node : view->Nodes()) {
                if (node.text == key) {
                    entry = node.key;
                    break;
                }
            }
        }
        if (view == nullptr || view->FindNode(entry) == nullptr) {
            throw Error(errors::kNotFound, kSource,
                        "No entry " + key + " in " + tree + " of " + form.DisplayName() + ".");
        }
        // Pointer and selection are set before the events, so a handler that asks which entry was
        // hit gets this one.
        view->SetPointerKey(entry);
        view->SetSelectedKey(entry);
        view->RaiseMouse(0, button, shift, x, y);
        view->RaiseMouse(2, button, shift, x, y);
        view->RaiseClick();
    });
}

// Takes node keys only, not the shown texts that ClickEntry also accepts. An empty to is not
// looked up, so a drop away from every entry can be played.
FormScript& FormScript::DragEntry(std::string tree, std::string from, std::string to, int shift)
{
    const std::string step = "drag entry " + from + " of " + tree + " onto " + to;
    return Add(step, [=](Form& form) {
        auto* view = dynamic_cast<TreeView*>(&Reach(form, tree, step));
        if (view == nullptr || view->FindNode(from) == nullptr ||
            (!to.empty() && view->FindNode(to) == nullptr)) {
            throw Error(errors::kNotFound, kSource,
                        "No entry for " + step + " of " + form.DisplayName() + ".");
        }
        view->SetPointerKey(from);
        view->SetSelectedKey(from);
        view->RaiseMouse(0, kLeftButton, shift, 0, 0);
        view->RaiseMouse(1, kLeftButton, shift, 0, 0);
        // The pointer moves to the target while the selection stays on the dragged entry, which
        // lets the drag handlers tell the two apart. DragDrop follows whatever DragOver did.
        view->SetPointerKey(to);
        if (view->DragOver) {
            view->DragOver();
        }
        if (view->DragDrop) {
            view->DragDrop();
        }
    });
}

FormScript& FormScript::ClickRow(std::string list, int row, int button, float x, float y)
{
    const std::string step = "click row " + std::to_string(row) + " of " + list;
    return Add(step, [=](Form& form) {
        auto* view = dynamic_cast<ListView*>(&Reach(form, list, step));
        if (view == nullptr || row >= static_cast<int>(view->ListItems().size())) {
            throw Error(errors::kNotFound, kSource,
                        "No row " + std::to_string(row) + " in " + list + " of " +
                            form.DisplayName() + ".");
        }
        view->SetPointerRow(row);
        // Leaves row as the single selected item, clearing an earlier multiple selection before
        // the handlers run.
        for (std::size_t i = 0; i < view->ListItems().size(); ++i)
            view->ListItems()[i].selected = static_cast<int>(i) == row;
        view->RaiseMouse(0, button, 0, x, y);
        view->RaiseMouse(2, button, 0, x, y);
        view->RaiseClick();
    });
}

namespace
{

// Shared by the steps that accept -1 for a place in the list where there is no row. With 3 items,
// -1 to 2 pass. A control that is not a ListView is reported as a missing row too.
ListView& ReachRow(Form& form, const std::string& list, int row, const std::string& step)
{
    auto* view = dynamic_cast<ListView*>(&Reach(form, list, step));
    if (view == nullptr || row < -1 || row >= static_cast<int>(view->ListItems().size())) {
        throw Error(errors::kNotFound, kSource,
                    "No row " + std::to_string(row) + " in " + list + " of " + form.DisplayName() +
                        ".");
    }
    return *view;
}

} // namespace

FormScript& FormScript::DoubleClickRow(std::string list, int row)
{
    const std::string step = "double-click row " + std::to_string(row) + " of " + list;
    return Add(step, [=](Form& form) {
        ListView& view = ReachRow(form, list, row, step);
        view.SetPointerRow(row);
        // For row -1 no index matches, so the whole selection is cleared.
        for (std::size_t i = 0; i < view.ListItems().size(); ++i)
            view.ListItems()[i].selected = static_cast<int>(i) == row;
        // Click comes before DblClick, so a handler of the second can rely on what the first one
        // set up.
        view.RaiseClick();
        view.RaiseDblClick();
    });
}

// Moves the pointer only; the selected rows stay as they were.
FormScript& FormScript::PointAtRow(std::string list, int row, float x, float y)
{
    const std::string step = "point at row " + std::to_string(row) + " of " + list;
    return Add(step, [=](Form& form) {
        ListView& view = ReachRow(form, list, row, step);
        view.SetPointerRow(row);
        view.RaiseMouse(1, 0, 0, x, y);
    });
}

FormScript& FormScript::DropFiles(std::string control, std::vector<std::string> files)
{
    const std::string step = "drop files on " + control;
    return Add(step, [=](Form& form) {
        Control& target = Reach(form, control, step);
        // A control without a handler ignores the files, and the step still counts as done.
        if (target.FilesDropped) {
            target.FilesDropped(files);
        }
    });
}

FormScript& FormScript::Key(std::string control, int keyAscii)
{
    const std::string step = "press key " + std::to_string(keyAscii) + " on " + control;
    return Add(step, [=](Form& form) {
        Control& target = Reach(form, control, step);
        int key = keyAscii;
        // With KeyPreview the form's handler goes first and may change the key or set it to 0. A
        // zero skips the control's handler and matches no branch below, so it also keeps Enter and
        // Esc from pressing a button.
        if (form.KeyPreview() && form.KeyPress) {
            form.KeyPress(key);
        }
        if (key != 0) {
            key = target.RaiseKeyPress(key);
        }
        // Tests the key as the handlers left it. Enter on a command button clicks that button
        // rather than the default one, and in a multi-line box it presses nothing.
        if (key == kEnter && target.Kind() != ControlKind::CommandButton && !target.MultiLine()) {
            PressButton(form.DefaultButton());
        } else if (key == kEnter && target.Kind() == ControlKind::CommandButton) {
            target.RaiseClick();
        } else if (key == kEscape) {
            PressButton(form.CancelButton());
        }
    });
}

FormScript& FormScript::CloseBox()
{
    return Add("close by the window's close box", [](Form& form) {
        // No control is involved, so Reach is not used and the check that the form is up is made
        // here.
        if (!form.Visible()) {
            Fail(form, "close by the window's close box", "the form is no longer shown");
        }
        if (!form.ControlBox()) {
            Fail(form, "close by the window's close box", "the window has no close box");
        }
        // Passes the close-box reason so that QueryUnload can tell this from an Unload by code.
        // The result is not looked at: a handler that cancels leaves the form up and the script
        // carries on.
        form.Unload(kFormControlMenu);
    });
}

// For steps the other methods do not cover. The function gets the form without the checks Reach
// makes, and must make its own where they matter.
FormScript& FormScript::Run(std::string description, std::function<void(Form&)> step)
{
    return Add(std::move(description), std::move(step));
}

// Leaves the script unchanged, so it can be played again. An Error leaves the loop at once; the
// steps before it are not undone.
void FormScript::Apply(Form& form) const
{
    for (const Step& step : m_steps) {
        try {
            step.action(form);
        } catch (const FocusKept&) {
            // the focus stayed on a refused entry: the step had no effect
        }
    }
}

std::vector<std::string> FormScript::Describe() const
{
    std::vector<std::string> lines;
    for (const Step& step : m_steps) {
        lines.push_back(step.description);
    }
    return lines;
}

} // namespace platform::ui
