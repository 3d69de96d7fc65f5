/*
 * Implements the behaviour that all kinds of control share over one ControlState, branching on the
 * kind where they differ. Setters that raise Change or Click store the new state first, so a
 * handler already reads the new values. Entries are added to and removed from list, itemData and
 * selected together, so one index fits all three. A control registers with its form when built and
 * leaves it when destroyed, and the form carries out focus moves. RaiseClick additionally tells
 * the driver and the form about cancel buttons.
 */
#include "platform/ui/Control.h"

#include "platform/com/Error.h"
#include "platform/ui/Form.h"
#include "platform/ui/UiDriver.h"

#include <algorithm>

namespace platform::ui
{

namespace
{

constexpr const char* kSource = "platform::ui::Control";

// Orders sorted lists without regard to case. The casts to unsigned char are needed because
// std::tolower is undefined for negative char values other than EOF.
bool LessNoCase(const std::string& a, const std::string& b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) <
               std::tolower(static_cast<unsigned char>(y));
    });
}

} // namespace

// The switch has no default label, so a compiler can warn when a new kind lacks a case; the final
// return only serves values outside the enumeration.
std::string_view KindName(ControlKind kind)
{
    switch (kind) {
    case ControlKind::Label:
        return "Label";
    case ControlKind::TextBox:
        return "TextBox";
    case ControlKind::ComboBox:
        return "ComboBox";
    case ControlKind::ListBox:
        return "ListBox";
    case ControlKind::CheckBox:
        return "CheckBox";
    case ControlKind::OptionButton:
        return "OptionButton";
    case ControlKind::CommandButton:
        return "CommandButton";
    case ControlKind::Frame:
        return "Frame";
    case ControlKind::ListView:
        return "ListView";
    case ControlKind::TreeView:
        return "TreeView";
    case ControlKind::ProgressBar:
        return "ProgressBar";
    case ControlKind::Timer:
        return "Timer";
    case ControlKind::RichTextBox:
        return "RichTextBox";
    case ControlKind::Image:
        return "Image";
    case ControlKind::CommonDialog:
        return "CommonDialog";
    case ControlKind::Menu:
        return "Menu";
    case ControlKind::TabStrip:
        return "TabStrip";
    case ControlKind::StatusBar:
        return "StatusBar";
    case ControlKind::Toolbar:
        return "Toolbar";
    case ControlKind::ImageList:
        return "ImageList";
    }
    return "Control";
}

// Derives the starting state from the kind. TakesFocus reads m_kind, which the initialiser list
// has set by then.
Control::Control(Form& form, ControlKind kind, std::string name, Rect rect, int index)
    : m_form(form), m_kind(kind), m_name(std::move(name)), m_index(index)
{
    m_state.rect = rect;
    m_state.tabStop = TakesFocus();
    if (kind == ControlKind::ComboBox || kind == ControlKind::ListBox) {
        m_state.backColor = 0x80000005; // window background
    }
    if (kind == ControlKind::TextBox || kind == ControlKind::RichTextBox) {
        m_state.backColor = 0x80000005;
    }
    if (kind == ControlKind::Timer) {
        m_state.enabled = true;
    }
    // Registration comes last, so the form receives a control whose name, kind and starting state
    // are set. The derived part is not built yet, so a virtual call made from Register would reach
    // Control's own version.
    m_form.Register(*this);
}

// The form is held by reference and must outlive the control. For a run-time array element this
// can be the second Unregister, after the one in UnloadRuntimeElements.
Control::~Control() { m_form.Unregister(*this); }

std::string Control::DisplayName() const
{
    return m_index < 0 ? m_name : m_name + "(" + std::to_string(m_index) + ")";
}

void Control::SetFont(std::string name, double size, bool bold)
{
    m_state.fontName = std::move(name);
    m_state.fontSize = size;
    m_state.fontBold = bold;
}

// Lists with fixed entries pass the work to SetListIndex, which raises Click; boxes and editable
// combos store the text and raise Change. Matching is case-sensitive, and among duplicate entries
// the first wins.
void Control::SetText(std::string text)
{
    if (m_kind == ControlKind::ListBox) {
        // A list box's Text chooses the entry of that text; no entry of it leaves the choice.
        for (int i = 0; i < ListCount(); ++i) {
            if (m_state.list[i] == text) {
                SetListIndex(i);
                return;
            }
        }
        return;
    }
    if (m_kind == ControlKind::ComboBox && m_state.style == 2) {
        // A drop-down list holds only its entries: the text must name one.
        for (int i = 0; i < ListCount(); ++i) {
            if (m_state.list[i] == text) {
                SetListIndex(i);
                return;
            }
        }
        throw Error(errors::kInvalidArgument, kSource,
                    "'Text' property is read-only for " + DisplayName() + " unless it names an " +
                        "entry of the list: \"" + text + "\".");
    }
    // Cutting comes before the comparison, so with maxLength 3 and "abc" stored, setting "abcdef"
    // counts as no change and raises nothing.
    if (m_state.maxLength > 0 && static_cast<int>(text.size()) > m_state.maxLength) {
        text.resize(m_state.maxLength);
    }
    if (text == m_state.text) {
        return;
    }
    m_state.text = std::move(text);
    // The caret stays where it was unless the new text is shorter: a start of 5 becomes 3 for
    // "abc".
    m_state.selStart = std::min<int>(m_state.selStart, static_cast<int>(m_state.text.size()));
    m_state.selLength = 0;
    if (m_kind == ControlKind::ComboBox) {
        // Typed text that equals an entry selects it, otherwise the index falls to -1. The index
        // is written directly, so no Click follows, only Change.
        auto it = std::find(m_state.list.begin(), m_state.list.end(), m_state.text);
        m_state.listIndex =
            it == m_state.list.end() ? -1 : static_cast<int>(it - m_state.list.begin());
    }
    RaiseChange();
}

void Control::SetValue(std::int32_t value)
{
    if (m_kind == ControlKind::OptionButton) {
        // Any nonzero value means chosen and becomes -1, so 1 and -1 compare equal in the test for
        // a change below.
        value = value != 0 ? -1 : 0;
    }
    if (m_kind == ControlKind::CheckBox && (value < 0 || value > 2)) {
        throw Error(errors::kInvalidArgument, kSource,
                    "Invalid property value " + std::to_string(value) + " for " + DisplayName() +
                        ": a check box is 0, 1 or 2.");
    }
    if (value == m_state.value) {
        return;
    }
    m_state.value = value;
    if (m_kind == ControlKind::OptionButton && value != 0) {
        // Choosing one option clears the others that share its container.
        for (Control* other : m_form.Controls()) {
            if (other != this && other->m_kind == ControlKind::OptionButton &&
                other->m_state.container == m_state.container && other->m_state.value != 0) {
                // Written directly rather than through SetValue, so the options that lose the
                // choice raise no Click.
                other->m_state.value = 0;
            }
        }
    }
    // Clearing an option button is silent, and other kinds such as a progress bar store their
    // value without an event.
    if (m_kind == ControlKind::CheckBox || (m_kind == ControlKind::OptionButton && value != 0)) {
        RaiseClick();
    }
}

std::string Control::List(int index) const
{
    if (index < 0 || index >= ListCount()) {
        return {};
    }
    return m_state.list[index];
}

void Control::SetList(int index, std::string text)
{
    CheckListIndex(index, "List");
    m_state.list[index] = std::move(text);
    // Keeps the shown text in step when the chosen entry is renamed; no Change is raised.
    if (index == m_state.listIndex) {
        m_state.text = m_state.list[index];
    }
}

void Control::AddItem(std::string text, int index)
{
    if (index > ListCount() || index < -1) {
        throw Error(errors::kInvalidArgument, kSource,
                    "Invalid index " + std::to_string(index) + " for AddItem on " + DisplayName() +
                        ".");
    }
    if (index == -1) {
        index = ListCount();
        // Order is applied only when no index is given. The binary search relies on the entries
        // already being in LessNoCase order, and SetSorted merely sets the flag. Equal entries go
        // after existing ones: adding "Beta" to "Alpha", "beta", "gamma" gives index 2.
        if (m_state.sorted) {
            auto pos = std::upper_bound(m_state.list.begin(), m_state.list.end(), text, LessNoCase);
            index = static_cast<int>(pos - m_state.list.begin());
        }
    }
    m_state.list.insert(m_state.list.begin() + index, std::move(text));
    m_state.itemData.insert(m_state.itemData.begin() + index, 0);
    m_state.selected.insert(m_state.selected.begin() + index, false);
    // The choice follows its entry: with entry 2 chosen, inserting at 0 or at 2 makes it 3. With
    // no choice, -1 is below any insertion index and stays.
    if (m_state.listIndex >= index) {
        ++m_state.listIndex;
    }
}

void Control::RemoveItem(int index)
{
    CheckListIndex(index, "RemoveItem");
    m_state.list.erase(m_state.list.begin() + index);
    m_state.itemData.erase(m_state.itemData.begin() + index);
    m_state.selected.erase(m_state.selected.begin() + index);
    if (m_state.listIndex == index) {
        m_state.listIndex = -1;
        // An editable combo keeps its text, which may stand without a matching entry. Removing the
        // chosen entry raises neither Click nor Change.
        if (m_kind == ControlKind::ListBox || m_state.style == 2) {
            m_state.text.clear();
        }
    } else if (m_state.listIndex > index) {
        --m_state.listIndex;
    }
}

void Control::Clear()
{
    if (m_kind != ControlKind::TextBox && m_kind != ControlKind::RichTextBox) {
        m_state.list.clear();
        m_state.itemData.clear();
        m_state.selected.clear();
        m_state.listIndex = -1;
    }
    if (m_kind == ControlKind::ListBox) {
        m_state.text.clear();
    }
    // Clearing a combo or text box empties its text too, and that is a change.
    const bool hasText = m_kind == ControlKind::ComboBox || m_kind == ControlKind::TextBox ||
                         m_kind == ControlKind::RichTextBox;
    if (hasText && !m_state.text.empty()) {
        m_state.text.clear();
        RaiseChange();
    }
}

// Click is raised even when the same entry is chosen again or the choice is dropped with -1. An
// editable combo whose text differs raises Change first.
void Control::SetListIndex(int index)
{
    if (index != -1) {
        CheckListIndex(index, "ListIndex");
    }
    m_state.listIndex = index;
    std::string text = index == -1 ? std::string{} : m_state.list[index];
    const bool textChanged = text != m_state.text;
    m_state.text = std::move(text);
    if (m_kind == ControlKind::ComboBox && textChanged && m_state.style != 2) {
        RaiseChange();
    }
    RaiseClick();
}

std::int32_t Control::ItemData(int index) const
{
    CheckListIndex(index, "ItemData");
    return m_state.itemData[index];
}

void Control::SetItemData(int index, std::int32_t data)
{
    CheckListIndex(index, "ItemData");
    m_state.itemData[index] = data;
}

bool Control::Selected(int index) const
{
    CheckListIndex(index, "Selected");
    return m_state.selected[index];
}

void Control::SetSelected(int index, bool selected)
{
    CheckListIndex(index, "Selected");
    m_state.selected[index] = selected;
}

// Moving the start drops the selection, so set the start before the length. For "river", a start
// of 9 becomes 5.
void Control::SetSelStart(int start)
{
    m_state.selStart = std::clamp(start, 0, static_cast<int>(m_state.text.size()));
    m_state.selLength = 0;
}

void Control::SetSelLength(int length)
{
    // The selection may not run past the end: with "river" and a start of 3, a length of 10
    // becomes 2.
    const int rest = static_cast<int>(m_state.text.size()) - m_state.selStart;
    m_state.selLength = std::clamp(length, 0, rest);
}

std::string Control::SelText() const
{
    return m_state.text.substr(m_state.selStart, m_state.selLength);
}

// Decides by kind alone and does not look at tabStop, so code can focus a control that tabbing
// skips. A new kind takes focus unless it is listed here.
bool Control::TakesFocus() const
{
    switch (m_kind) {
    case ControlKind::Label:
    case ControlKind::Frame:
    case ControlKind::Timer:
    case ControlKind::Image:
    case ControlKind::CommonDialog:
    case ControlKind::ProgressBar:
    case ControlKind::Menu:
    case ControlKind::StatusBar:
    case ControlKind::Toolbar:
    case ControlKind::ImageList:
        return false;
    default:
        return true;
    }
}

void Control::SetFocus()
{
    if (!TakesFocus() || !m_state.visible || !m_state.enabled) {
        throw Error(errors::kInvalidArgument, kSource,
                    "Invalid procedure call: " + DisplayName() + " on " + m_form.DisplayName() +
                        " cannot take the focus (hidden, disabled or not a focus control).");
    }
    m_form.MoveFocus(this);
}

bool Control::RaiseValidate()
{
    // Starts as false, so a missing handler, or one that leaves it alone, accepts the entry.
    bool cancel = false;
    if (Validate) {
        Validate(cancel);
    }
    return !cancel;
}

bool Control::IsCancelButton() const
{
    if (m_kind != ControlKind::CommandButton) {
        return false;
    }
    if (m_state.isCancel) {
        return true;
    }
    std::string caption;
    // The ampersand that marks an access key is skipped and case is ignored, so "&Cancel" matches
    // while "Cancel all" does not.
    for (char c : m_state.caption) {
        if (c != '&') {
            caption += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return caption == "cancel";
}

void Control::RaiseClick()
{
    // Both answers are taken before the handler runs, because it may change the caption or hide
    // the form.
    const bool cancel = IsCancelButton();
    const bool shown = m_form.Visible();
    if (cancel) {
        ActiveDriver().NoteUserCancel();
    }
    if (Click) {
        Click();
    }
    // Only a click during which the form went from visible to hidden counts as leaving by cancel;
    // a handler that keeps the form open does not.
    if (cancel && shown && !m_form.Visible()) {
        m_form.NoteLeftByCancel();
    }
}

void Control::RaiseDblClick()
{
    if (DblClick) {
        DblClick();
    }
}

void Control::RaiseChange()
{
    if (Change) {
        Change();
    }
}

void Control::RaiseGotFocus()
{
    if (GotFocus) {
        GotFocus();
    }
}

void Control::RaiseLostFocus()
{
    if (LostFocus) {
        LostFocus();
    }
}

// The handler edits the local copy by reference, so the caller must go on with the returned key,
// not the one it passed.
int Control::RaiseKeyPress(int keyAscii)
{
    if (KeyPress) {
        KeyPress(keyAscii);
    }
    return keyAscii;
}

void Control::RaiseMouse(int which, int button, int shift, float x, float y)
{
    // Any value other than 0 or 1 selects MouseUp. The reference binds to the member itself, so no
    // function object is copied.
    const auto& handler = which == 0 ? MouseDown : which == 1 ? MouseMove : MouseUp;
    if (handler) {
        handler(button, shift, x, y);
    }
}

// Guards the unchecked vector indexing in its callers. It rejects -1 as well, which is why
// SetListIndex tests for that value first; member only names the property in the message.
void Control::CheckListIndex(int index, std::string_view member) const
{
    if (index < 0 || index >= ListCount()) {
        throw Error(errors::kInvalidArgument, kSource,
                    "Invalid property array index " + std::to_string(index) + " for " +
                        std::string(member) + " of " + DisplayName() + " (" +
                        std::to_string(ListCount()) + " entries).");
    }
}

} // namespace platform::ui
