#pragma once

#include "platform/ui/Control.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::ui
{

class EventLoop;
class ControlArrayBase;

/// Show modes of Form::Show.
inline constexpr int kModeless = 0;
inline constexpr int kModal = 1;

/// Why a form is being unloaded, as QueryUnload and Unload report it.
inline constexpr int kFormControlMenu = 0; ///< the user closed it by the window's close box
inline constexpr int kFormCode = 1;        ///< code called Unload
inline constexpr int kAppWindows = 2;
inline constexpr int kAppTaskManager = 3;
inline constexpr int kFormOwner = 5;

/// Window states of Form::WindowState.
inline constexpr int kNormal = 0;
inline constexpr int kMinimized = 1;
inline constexpr int kMaximized = 2;
/// Form border styles of the original.
inline constexpr int kBorderFixedSingle = 1;
inline constexpr int kBorderSizable = 2;
/// Where a form's window opens (the original's StartUpPosition): at the form's Left and Top,
/// centred on the window that owns it, centred on the screen, or where the window system puts
/// it.
inline constexpr int kStartUpManual = 0;
inline constexpr int kStartUpOwner = 1;
inline constexpr int kStartUpScreen = 2;
inline constexpr int kStartUpWindowsDefault = 3;

/// A form: a window that declares its controls as members and handles their events. It is
/// loaded on first Show (or Load), raising Load; Show(kModal) returns when the form is hidden or
/// unloaded; Unload asks QueryUnload and Unload (either may cancel) and resets every control to
/// its state at load time, so the next Show loads a fresh form. The active UI driver gives it a
/// face: the headless driver answers it from a script, a window renderer draws it.
///
/// The original loaded a form the moment a caller touched one of its controls, so the caller's
/// values came after Load; here a caller that fills controls before showing calls Load() first.
class Form
{
  public:
    /// name is the form's class name ("frmFillSinks"), by which scripts find it.
    explicit Form(std::string name);
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;
    virtual ~Form();

    const std::string& Name() const noexcept { return m_name; }
    /// "Caption (name)", as messages about the form name it.
    std::string DisplayName() const;

    const std::string& Caption() const { return m_caption; }
    void SetCaption(std::string caption) { m_caption = std::move(caption); }
    int Left() const { return m_rect.Left; }
    int Top() const { return m_rect.Top; }
    int Width() const { return m_rect.Width; }
    int Height() const { return m_rect.Height; }
    /// Sets the outer size in twips; raises Resize when loaded and the size changed.
    void SetSize(int width, int height);
    void SetWidth(int width) { SetSize(width, m_rect.Height); }
    void SetHeight(int height) { SetSize(m_rect.Width, height); }
    void SetPosition(int left, int top) { m_rect.Left = left, m_rect.Top = top; }
    /// The inner size: the outer size less the borders (60 twips each side) and the caption bar
    /// (330 twips).
    int ScaleWidth() const;
    int ScaleHeight() const;
    std::int32_t BackColor() const { return m_backColor; }
    void SetBackColor(std::int32_t color) { m_backColor = color; }
    const std::string& Icon() const { return m_icon; }
    void SetIcon(std::string icon) { m_icon = std::move(icon); }
    /// Whether the window has a close box (the original's ControlBox).
    bool ControlBox() const { return m_controlBox; }
    void SetControlBox(bool controlBox) { m_controlBox = controlBox; }
    /// Whether the window has a minimise box and a maximise box (the original's MinButton and
    /// MaxButton).
    bool MinButton() const { return m_minButton; }
    void SetMinButton(bool minButton) { m_minButton = minButton; }
    bool MaxButton() const { return m_maxButton; }
    void SetMaxButton(bool maxButton) { m_maxButton = maxButton; }
    /// The window's border: kBorderSizable (the user may resize it) or kBorderFixedSingle.
    int BorderStyle() const { return m_borderStyle; }
    void SetBorderStyle(int style) { m_borderStyle = style; }
    /// kNormal, kMinimized or kMaximized; setting it raises Resize when loaded.
    int WindowState() const { return m_windowState; }
    void SetWindowState(int state)
    {
        m_windowState = state;
        if (m_loaded && Resize)
            Resize();
    }
    bool TopMost() const { return m_topMost; }
    void SetTopMost(bool topMost) { m_topMost = topMost; }
    /// kStartUpManual ... kStartUpWindowsDefault; read when the window first shows.
    int StartUpPosition() const { return m_startUpPosition; }
    void SetStartUpPosition(int position) { m_startUpPosition = position; }
    /// The pointer over the form (0 default, 11 hourglass).
    int MousePointer() const { return m_mousePointer; }
    void SetMousePointer(int pointer) { m_mousePointer = pointer; }
    /// Whether the form sees keys before its controls do.
    bool KeyPreview() const { return m_keyPreview; }
    void SetKeyPreview(bool keyPreview) { m_keyPreview = keyPreview; }

    bool IsLoaded() const noexcept { return m_loaded; }
    bool Visible() const noexcept { return m_visible; }
    bool IsModal() const noexcept { return m_modal; }
    /// The main window handle the form was shown over (0 for none).
    std::intptr_t Owner() const noexcept { return m_owner; }

    /// Loads the form without showing it (raises Load once per load).
    void Load();
    /// Shows the form; kModal returns when it is hidden or unloaded. Throws platform::Error when
    /// a modal show is asked of a form that is already shown modeless, or when the driver has
    /// no answer for a modal form.
    void Show(int mode = kModeless, std::intptr_t owner = 0);
    /// Hides the form; it stays loaded and keeps its controls' values.
    void Hide();
    /// Unloads the form; returns false when QueryUnload or Unload cancelled.
    bool Unload(int reason = kFormCode);

    /// Pops up the entries of a menu (the Menu controls whose Container is menu's name) at the
    /// mouse; the entry chosen raises its Click. Returns false when the popup was dismissed.
    bool PopupMenu(const Control& menu);

    /// The control of that name and index (-1 for a single control), or nullptr. Names compare
    /// without regard to case, as late-bound callers expect.
    Control* FindControl(std::string_view name, int index = -1) const;
    /// The same, throwing platform::Error naming the form and the control when it is absent.
    Control& GetControl(std::string_view name, int index = -1) const;
    /// Every control in declaration order (array elements in index order where they were
    /// declared), for late-bound walks.
    std::vector<Control*> Controls() const;
    /// The controls a user reaches with Tab, in tab order (TabIndex, then declaration order).
    std::vector<Control*> TabOrder() const;
    /// The control with the focus, or nullptr.
    Control* ActiveControl() const noexcept { return m_activeControl; }
    /// The command button marked Default (the one Enter presses), or nullptr.
    Control* DefaultButton() const;
    Control* CancelButton() const;

    std::function<void()> OnLoad; ///< the form's Load event
    std::function<void()> Activate;
    std::function<void()> Resize;
    /// Set cancel to non-zero to keep the form; reason is one of kFormControlMenu...
    std::function<void(int& cancel, int reason)> QueryUnload;
    std::function<void(int& cancel)> OnUnload; ///< the form's Unload event
    std::function<void(int& keyAscii)> KeyPress;

    // Used by Control and ControlArray.
    void Register(Control& control);
    void Unregister(Control& control);
    void Register(ControlArrayBase& array);
    void Unregister(ControlArrayBase& array);
    void MoveFocus(Control* control);
    /// The user's cancel (a Cancel button's click, the close box) took the form off the screen.
    void NoteLeftByCancel() { m_leftByCancel = true; }

  private:
    std::string m_name;
    std::string m_caption;
    Rect m_rect{0, 0, 4800, 3600};
    std::int32_t m_backColor = 0x8000000F;
    std::string m_icon;
    bool m_controlBox = true;
    bool m_minButton = true;
    bool m_maxButton = true;
    int m_borderStyle = kBorderSizable;
    bool m_topMost = false;
    int m_startUpPosition = kStartUpWindowsDefault;
    int m_windowState = kNormal;
    bool m_keyPreview = false;
    int m_mousePointer = 0;
    bool m_loaded = false;
    bool m_visible = false;
    bool m_modal = false;
    bool m_leftByCancel = false; // since it was last shown
    std::intptr_t m_owner = 0;
    bool m_haveDesign = false;
    std::vector<Control*> m_controls;
    std::vector<ControlArrayBase*> m_arrays;
    std::vector<ControlState> m_design;
    Control* m_activeControl = nullptr;
    std::weak_ptr<EventLoop> m_loop; // runs the form's timers while it is loaded
};

} // namespace platform::ui
