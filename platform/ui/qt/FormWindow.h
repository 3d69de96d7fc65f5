#pragma once

#include "platform/ui/Control.h"
#include "platform/ui/qt/Twips.h"

#include <QWidget>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

class QMenuBar;
class QMouseEvent;

namespace platform::ui
{
class Form;
}

namespace platform::ui::qt
{

/// The window of a shown form: one widget per control, made by the control's kind and placed
/// from its twips, inside the frame that holds it. Refresh brings the widgets in step with the
/// controls (elements loaded or unloaded at run time included); what the user does on a widget
/// becomes the control's change and events, raised as the headless driver's scripts raise them
/// (focus first, then the typing, choice or press), after which every window is refreshed.
class FormWindow : public QWidget
{
    Q_OBJECT

  public:
    /// What the driver does around each user action handed to the form: before it, the
    /// window is the one acting (dialogs its handlers open are owned by it); after it, every
    /// window is refreshed.
    struct Hooks {
        std::function<void(FormWindow&)> beforeEvent;
        std::function<void(FormWindow&)> afterEvent;
        /// The window the box of an error a handler did not trap belongs to (this window when
        /// not given).
        std::function<QWidget*()> dialogOwner;
    };

    /// owner is the window it is shown over (and stays above), or none.
    FormWindow(Form& form, const Twips& twips, QWidget* owner, Hooks hooks);
    ~FormWindow() override;

    Form& GetForm() const { return m_form; }
    /// Whether the window still shows its form (false once the form was hidden or destroyed).
    bool Attached() const { return m_attached; }
    /// Lets go of the form: nothing the window does reaches it any more.
    void Detach();

    /// Brings every widget in step with its control and the window with the form.
    void Refresh();
    /// The widget of a control named as messages name it ("txtName", "cboInputs(1)"), or
    /// nullptr (a control without a face: timers, common dialogs, image lists, menus).
    QWidget* WidgetOf(std::string_view reference) const;
    QWidget* WidgetOf(const Control& control) const;
    /// The form's menu bar, or nullptr when it has no visible menus.
    QMenuBar* MenuBar() const { return m_menuBar; }
    /// The area the controls are placed in (below the menu bar).
    QWidget* Client() const { return m_client; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    struct Face {
        Control* control = nullptr;
        ControlKind kind = ControlKind::Label;
        std::string name;
        int index = -1;
        QWidget* widget = nullptr;
    };

    /// Runs a user action on the form: errors are shown, not thrown through Qt's loop.
    void Dispatch(const std::function<void()>& action);
    /// The control still on the form, or nullptr when it was unloaded meanwhile.
    Control* Live(const Control* control) const;
    void SyncFaces();
    QWidget* MakeWidget(Control& control);
    void Connect(Control& control, QWidget* widget);
    void Apply(Control& control, QWidget* widget);
    void ApplyGeometry();
    /// Puts a window not yet shown where its form's StartUpPosition says.
    void PlaceAtStartUp();
    /// Widens one-line labels to their captions in the window's font, moving what stands right
    /// of them (frames and the client area grow to hold it); rects are in pixels.
    void FitLabels(std::map<const QWidget*, QRect>& rects, QSize& client) const;
    void SyncMenus();
    bool HandleKey(Control& control, QKeyEvent* event);
    bool HandleMouse(Control& control, QWidget* widget, QEvent* event);
    /// Tells a list or tree view which row or entry is under the pointer, and turns a tree's
    /// left-button move past the drag distance into a drag of the entry (DragOver while it
    /// moves, DragDrop where it is let go). True when the event was the drag's.
    bool HandleItemPointer(Control& control, QWidget* widget, QMouseEvent* mouse);
    /// Gives the control the focus as the user's action does; false when the control losing
    /// it refused its entry (the action then does not happen).
    bool FocusFromUser(Control& control);

    Form& m_form;
    Twips m_twips;
    Hooks m_hooks;
    bool m_attached = true;
    bool m_applying = false;
    QWidget* m_client = nullptr;
    QMenuBar* m_menuBar = nullptr;
    std::string m_menuSignature;
    std::vector<Face> m_faces;
    const Control* m_lastActive = nullptr;
    const Control* m_dragFrom = nullptr; // the tree a left button was pressed on
    QPoint m_dragStart;
    bool m_dragging = false;
};

} // namespace platform::ui::qt
