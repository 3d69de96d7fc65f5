#pragma once

#include "platform/ui/DialogFont.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ui
{

class Form;

/// A control's place on its form, in twips (15 twips a pixel), relative to its container.
struct Rect {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    bool operator==(const Rect&) const = default;
};

/// The kinds of control a form can declare.
enum class ControlKind {
    Label,
    TextBox,
    ComboBox,
    ListBox,
    CheckBox,
    OptionButton,
    CommandButton,
    Frame,
    ListView,
    TreeView,
    ProgressBar,
    Timer,
    RichTextBox,
    Image,
    CommonDialog,
    Menu,      ///< a menu entry; Container names the menu it sits in
    TabStrip,  ///< tabs: the list holds the captions, ListIndex the selected tab
    StatusBar, ///< a docked status bar: Text is its simple text
    Toolbar,   ///< a button bar: the list holds the button keys
    ImageList  ///< pictures: the list holds the picture names, handles are positions + 1
};

/// The kind's name as a form designer shows it ("TextBox", "ComboBox", ...).
std::string_view KindName(ControlKind kind);

/// How many entries of a list the user may select: one, several by clicking each, or several
/// with Shift and Ctrl (the original's MultiSelect 0, 1 and 2). The marks are Selected().
inline constexpr int kMultiSelectNone = 0;
inline constexpr int kMultiSelectSimple = 1;
inline constexpr int kMultiSelectExtended = 2;

/// Mouse buttons and shift states of the mouse and key events.
inline constexpr int kLeftButton = 1;
inline constexpr int kRightButton = 2;
inline constexpr int kShiftMask = 1;
inline constexpr int kCtrlMask = 2;
inline constexpr int kAltMask = 4;

/// Everything a control shows or holds that a Unload resets; copied when a control array grows.
struct ControlState {
    Rect rect;
    std::string caption;
    std::string text;
    bool visible = true;
    bool enabled = true;
    int tabIndex = 0;
    bool tabStop = true;
    std::string toolTipText;
    std::string tag;
    std::int32_t backColor = 0x8000000F; // the system's button face colour
    std::int32_t foreColor = 0;
    std::int32_t value = 0;
    std::int32_t min = 0;
    std::int32_t max = 100;
    std::vector<std::string> list;
    std::vector<std::int32_t> itemData;
    std::vector<bool> selected;
    int listIndex = -1;
    int selStart = 0;
    int selLength = 0;
    int maxLength = 0; // 0: no limit
    bool locked = false;
    bool sorted = false;
    bool multiLine = false;
    int style = 0;
    bool isDefault = false; // the button Enter presses
    bool isCancel = false;  // the button Esc presses
    int interval = 0;       // timer, milliseconds
    std::string fontName = kDialogFontName;
    double fontSize = 8.25;
    bool fontBold = false;
    std::string container; // name of the frame holding the control, "" for the form
    bool checked = false;  // menu entries
    int multiSelect = 0;   // lists: kMultiSelectNone, kMultiSelectSimple or kMultiSelectExtended
    int dropDownWidth = 0; // combo boxes: pixels of the open list (0: as wide as the box)
    bool causesValidation = true; // moving the focus here first validates the control leaving
};

/// One control of a form: a label, a text box, a list... All kinds share one property set, as
/// late-bound callers expect (anything with ListCount/List/ListIndex is a list); the kinds add the
/// behaviour that differs. Setting a property from code raises the events a user's change would
/// (Change for Text, Click for ListIndex and Value), as the original's controls do.
class Control
{
  public:
    /// Declares the control on its form; arrays pass the element's index, single controls -1.
    Control(Form& form, ControlKind kind, std::string name, Rect rect = {}, int index = -1);
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;
    virtual ~Control();

    Form& Parent() const noexcept { return m_form; }
    ControlKind Kind() const noexcept { return m_kind; }
    const std::string& Name() const noexcept { return m_name; }
    /// The element's index in its control array, -1 for a single control.
    int Index() const noexcept { return m_index; }
    /// "name" or "name(index)", as messages name the control.
    std::string DisplayName() const;

    int Left() const { return m_state.rect.Left; }
    int Top() const { return m_state.rect.Top; }
    int Width() const { return m_state.rect.Width; }
    int Height() const { return m_state.rect.Height; }
    const Rect& Bounds() const { return m_state.rect; }
    void SetLeft(int twips) { m_state.rect.Left = twips; }
    void SetTop(int twips) { m_state.rect.Top = twips; }
    void SetWidth(int twips) { m_state.rect.Width = twips; }
    void SetHeight(int twips) { m_state.rect.Height = twips; }
    void Move(int left, int top, int width, int height)
    {
        m_state.rect = {left, top, width, height};
    }

    const std::string& Caption() const { return m_state.caption; }
    void SetCaption(std::string caption) { m_state.caption = std::move(caption); }
    /// The text of a box; for a list, the chosen entry (or the typed text of a combo box).
    virtual std::string Text() const { return m_state.text; }
    /// Sets the text and raises Change when it differs; a list chooses the entry of that text.
    virtual void SetText(std::string text);

    bool Visible() const { return m_state.visible; }
    void SetVisible(bool visible) { m_state.visible = visible; }
    bool Enabled() const { return m_state.enabled; }
    void SetEnabled(bool enabled) { m_state.enabled = enabled; }
    int TabIndex() const { return m_state.tabIndex; }
    void SetTabIndex(int tabIndex) { m_state.tabIndex = tabIndex; }
    bool TabStop() const { return m_state.tabStop; }
    void SetTabStop(bool tabStop) { m_state.tabStop = tabStop; }
    const std::string& ToolTipText() const { return m_state.toolTipText; }
    void SetToolTipText(std::string text) { m_state.toolTipText = std::move(text); }
    const std::string& Tag() const { return m_state.tag; }
    void SetTag(std::string tag) { m_state.tag = std::move(tag); }
    std::int32_t BackColor() const { return m_state.backColor; }
    void SetBackColor(std::int32_t color) { m_state.backColor = color; }
    std::int32_t ForeColor() const { return m_state.foreColor; }
    void SetForeColor(std::int32_t color) { m_state.foreColor = color; }
    const std::string& FontName() const { return m_state.fontName; }
    double FontSize() const { return m_state.fontSize; }
    bool FontBold() const { return m_state.fontBold; }
    void SetFont(std::string name, double size, bool bold);
    int Style() const { return m_state.style; }
    void SetStyle(int style) { m_state.style = style; }
    /// The check mark of a menu entry.
    bool Checked() const { return m_state.checked; }
    void SetChecked(bool checked) { m_state.checked = checked; }
    /// The frame that holds the control ("" for the form itself).
    const std::string& Container() const { return m_state.container; }
    void SetContainer(std::string frameName) { m_state.container = std::move(frameName); }

    /// The numeric value: check box 0 unchecked, 1 checked, 2 grayed; option button -1 chosen,
    /// 0 not; progress bar its position. Raises Click when a check box or option changes.
    std::int32_t Value() const { return m_state.value; }
    virtual void SetValue(std::int32_t value);

    // Lists (list box, combo box). Indices start at 0; -1 is "no entry".
    int ListCount() const { return static_cast<int>(m_state.list.size()); }
    /// The entry at index; "" when index is out of range, as the original answers.
    std::string List(int index) const;
    void SetList(int index, std::string text);
    /// Adds an entry at index (at the end when -1; in order when the list is sorted).
    void AddItem(std::string text, int index = -1);
    /// Removes an entry; throws platform::Error when index is out of range.
    void RemoveItem(int index);
    void Clear();
    int ListIndex() const { return m_state.listIndex; }
    /// Chooses an entry (-1 for none) and raises Click; throws platform::Error when out of range.
    void SetListIndex(int index);
    std::int32_t ItemData(int index) const;
    void SetItemData(int index, std::int32_t data);
    /// The selection (or check) mark of an entry of a multi-select or check-box list.
    bool Selected(int index) const;
    void SetSelected(int index, bool selected);
    bool Sorted() const { return m_state.sorted; }
    void SetSorted(bool sorted) { m_state.sorted = sorted; }
    int MultiSelect() const { return m_state.multiSelect; }
    void SetMultiSelect(int multiSelect) { m_state.multiSelect = multiSelect; }
    /// The width of a combo box's open list in pixels (0: the box's own width).
    int DropDownWidth() const { return m_state.dropDownWidth; }
    void SetDropDownWidth(int pixels) { m_state.dropDownWidth = pixels; }

    // Text selection (text box, combo box).
    int SelStart() const { return m_state.selStart; }
    void SetSelStart(int start);
    int SelLength() const { return m_state.selLength; }
    void SetSelLength(int length);
    std::string SelText() const;
    int MaxLength() const { return m_state.maxLength; }
    void SetMaxLength(int length) { m_state.maxLength = length; }
    bool Locked() const { return m_state.locked; }
    void SetLocked(bool locked) { m_state.locked = locked; }
    bool MultiLine() const { return m_state.multiLine; }
    void SetMultiLine(bool multiLine) { m_state.multiLine = multiLine; }

    /// Gives the control the focus: LostFocus on the control that had it, then GotFocus here.
    /// When this control causes validation, the control losing the focus first raises
    /// Validate; a cancel there keeps the focus where it was (ActiveControl tells). Throws
    /// platform::Error when the control is hidden or disabled, as the original does.
    void SetFocus();
    /// Whether moving the focus to this control validates the one losing it (true unless set;
    /// a Cancel button sets it false, so that leaving a refused entry for it is possible).
    bool CausesValidation() const { return m_state.causesValidation; }
    void SetCausesValidation(bool causes) { m_state.causesValidation = causes; }
    /// Whether a user could tab to it: a kind that takes focus, with TabStop set.
    bool TakesFocus() const;

    std::function<void()> Click;
    std::function<void()> DblClick;
    std::function<void()> Change;
    std::function<void()> GotFocus;
    std::function<void()> LostFocus;
    /// Raised on the control losing the focus to one that causes validation; setting cancel
    /// keeps the focus here, and the action that moved it does not happen.
    std::function<void(bool& cancel)> Validate;
    /// keyAscii may be set to 0 to discard the key.
    std::function<void(int& keyAscii)> KeyPress;
    std::function<void(int& keyCode, int shift)> KeyDown;
    std::function<void(int& keyCode, int shift)> KeyUp;
    std::function<void(int button, int shift, float x, float y)> MouseDown;
    std::function<void(int button, int shift, float x, float y)> MouseUp;
    std::function<void(int button, int shift, float x, float y)> MouseMove;
    /// Files dropped onto the control from outside, by their full paths.
    std::function<void(const std::vector<std::string>& files)> FilesDropped;

    /// A command button that turns the form's work down: the one Esc presses, or one captioned
    /// Cancel. Its click counts as the user's cancel (UiDriver::UserCancels).
    bool IsCancelButton() const;

    // Raising events the way a user's action does; used by drivers.
    void RaiseClick();
    void RaiseDblClick();
    void RaiseChange();
    void RaiseGotFocus();
    void RaiseLostFocus();
    /// Whether the control's entry is accepted (no Validate handler accepts everything).
    bool RaiseValidate();
    /// Returns the key after the handler (0 when it was discarded).
    int RaiseKeyPress(int keyAscii);
    void RaiseMouse(int which, int button, int shift, float x, float y); // 0 down, 1 move, 2 up

    /// The state a Unload returns to and a control-array element is copied from.
    const ControlState& State() const { return m_state; }
    void RestoreState(const ControlState& state) { m_state = state; }

  protected:
    ControlState m_state;

  private:
    void CheckListIndex(int index, std::string_view member) const;

    Form& m_form;
    ControlKind m_kind;
    std::string m_name;
    int m_index;
};

} // namespace platform::ui
