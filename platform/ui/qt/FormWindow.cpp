/*
 * Shows a Form as a Qt window and carries changes both ways. Refresh copies the form's state to
 * the widgets, with m_applying set so that the signals this raises are not taken for the user's.
 * In the other direction, the signals wired by Connect and the events caught by eventFilter run
 * the form's handlers through Dispatch, which drops them while a refresh is under way. m_faces
 * pairs each control with its widget; a control can vanish during any handler, so Live looks it up
 * again before use. After Detach, Refresh and Dispatch do nothing.
 */
#include "platform/ui/qt/FormWindow.h"

#include "platform/com/Error.h"
#include "platform/ui/Form.h"
#include "platform/ui/FormScript.h"
#include "platform/ui/ListView.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/TreeView.h"
#include "platform/ui/UiDriver.h"
#include "platform/ui/qt/ItemViews.h"
#include "platform/ui/qt/MouseKeys.h"
#include "platform/ui/qt/TitleWidth.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDropEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTabBar>
#include <QTextEdit>
#include <QToolBar>
#include <QTreeWidget>
#include <algorithm>
#include <map>
#include <set>

namespace platform::ui::qt
{

namespace
{

constexpr int kEnter = 13;
constexpr int kEscape = 27;
constexpr int kCheckBoxList = 1; // the list box style that shows a check box per entry

QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string S(const QString& text) { return text.toStdString(); }

// The original's captions mark the access key with "&"; Qt does the same.
bool IsSystemColor(std::int32_t color) { return (static_cast<std::uint32_t>(color) >> 31) != 0; }

// Red sits in the lowest byte: 0xFF8000 gives red 0, green 128 and blue 255. A value with its top
// bit set is no such colour, so callers test IsSystemColor first.
QColor ColorOf(std::int32_t rgb)
{
    return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}

// The key code a key press carries: its character, or Enter and Esc.
int KeyAsciiOf(const QKeyEvent& event)
{
    switch (event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return kEnter;
    case Qt::Key_Escape:
        return kEscape;
    case Qt::Key_Backspace:
        return 8;
    default:
        break;
    }
    // Tested after the switch, so Ctrl with Enter still gives 13 while Ctrl with a letter gives 0.
    if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier)) {
        return 0; // a shortcut types nothing
    }
    const QString text = event.text();
    // Arrow and function keys have no printable text. They give 0, and HandleKey then raises
    // KeyDown but no key press.
    if (text.isEmpty() || !text.at(0).isPrint()) {
        return 0;
    }
    return static_cast<int>(text.toUcs4().value(0));
}

// QLineEdit::setText moves the caret to the end, so writing back text that is already there would
// disturb the user's typing at every refresh.
void SetTextKeepingCursor(QLineEdit& edit, const QString& text)
{
    if (edit.text() != text) {
        edit.setText(text);
    }
}

} // namespace

FormWindow::FormWindow(Form& form, const Twips& twips, QWidget* owner, Hooks hooks)
    : QWidget(owner, Qt::Window | Qt::Dialog), m_form(form), m_twips(twips),
      m_hooks(std::move(hooks))
{
    setObjectName(Q(form.Name()));
    // Made before Refresh, which puts the controls' widgets into it. Being a widget of its own, it
    // can be moved down to make room for a menu bar without changing the controls' coordinates.
    m_client = new QWidget(this);
    m_client->setObjectName("client");
    Refresh();
}

FormWindow::~FormWindow() = default;

// From here on Live answers null, Refresh, Dispatch and the event handlers return early, and
// closeEvent lets the window close.
void FormWindow::Detach() { m_attached = false; }

Control* FormWindow::Live(const Control* control) const
{
    if (!m_attached || control == nullptr) {
        return nullptr;
    }
    // The pointer is compared with the form's present controls and not followed, so the pointer of
    // a control already destroyed may be passed in.
    const auto controls = m_form.Controls();
    auto it = std::find(controls.begin(), controls.end(), control);
    return it == controls.end() ? nullptr : *it;
}

void FormWindow::Dispatch(const std::function<void()>& action)
{
    // While m_applying is set, a signal comes from Refresh writing to a widget and not from the
    // user, so the form's handlers must not hear of it.
    if (!m_attached || m_applying) {
        return;
    }
    if (m_hooks.beforeEvent) {
        m_hooks.beforeEvent(*this);
    }
    // An error a handler did not trap is shown, as the original's run time showed it; the
    // window stays usable, and the run under way ends as failed.
    const auto showError = [this](const QString& text) {
        ActiveDriver().NoteEventError(text.toStdString());
        auto* box =
            new QMessageBox(QMessageBox::Critical, Q(m_form.Caption()), text, QMessageBox::Ok,
                            m_hooks.dialogOwner ? m_hooks.dialogOwner() : this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        // show() returns at once, so the handler's caller and afterEvent go on while the box is
        // still up; the box deletes itself when it is closed.
        box->show();
    };
    try {
        action();
    } catch (const Error& error) {
        // An Error is shown by its Description, another exception by what(), read in the local
        // 8-bit encoding. Both are caught here so that afterEvent still runs.
        showError(Q(error.Description()));
    } catch (const std::exception& error) {
        showError(QString::fromLocal8Bit(error.what()));
    }
    if (m_hooks.afterEvent) {
        m_hooks.afterEvent(*this);
    }
}

QWidget* FormWindow::WidgetOf(const Control& control) const
{
    for (const Face& face : m_faces) {
        if (face.control == &control) {
            return face.widget;
        }
    }
    // Controls without a face, such as timers and menus, end here, and callers must expect null.
    return nullptr;
}

QWidget* FormWindow::WidgetOf(std::string_view reference) const
{
    if (!m_attached) {
        return nullptr;
    }
    try {
        return WidgetOf(ResolveControl(m_form, std::string(reference)));
    } catch (const Error&) {
        // A reference that names no control gives null instead of letting the Error out.
        return nullptr;
    }
}

void FormWindow::Refresh()
{
    if (!m_attached) {
        return;
    }
    // Set for the whole refresh. It must be cleared on every way out, the catch below included, or
    // Dispatch would drop all later events.
    m_applying = true;
    try {
        setWindowTitle(Q(m_form.Caption()));
        // Qt hides a shown window when its flags really change and does nothing when they are the
        // same, so repeated refreshes with unchanged boxes leave the window on screen.
        setWindowFlag(Qt::WindowCloseButtonHint, m_form.ControlBox());
        // A form without a minimise or maximise box names the boxes its window has; the others
        // keep the window system's choice for a dialog.
        if (!m_form.MinButton() || !m_form.MaxButton()) {
            setWindowFlags(windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint);
            setWindowFlag(Qt::WindowMinimizeButtonHint, m_form.MinButton());
            setWindowFlag(Qt::WindowMaximizeButtonHint, m_form.MaxButton());
        }
        setWindowFlag(Qt::WindowStaysOnTopHint, m_form.TopMost());
        // A system colour is not an RGB value, so the palette is left alone for it.
        if (!IsSystemColor(m_form.BackColor())) {
            QPalette palette = m_client->palette();
            palette.setColor(QPalette::Window, ColorOf(m_form.BackColor()));
            m_client->setPalette(palette);
            m_client->setAutoFillBackground(true);
        }
        setCursor(m_form.MousePointer() == 11 ? Qt::WaitCursor : Qt::ArrowCursor);
        const Qt::WindowStates state = m_form.WindowState() == kMaximized   ? Qt::WindowMaximized
                                       : m_form.WindowState() == kMinimized ? Qt::WindowMinimized
                                                                            : Qt::WindowNoState;
        // The two bits are compared and replaced on their own, so that other state bits survive:
        // an active, maximised window going back to normal loses the maximised bit and stays
        // active.
        if ((windowState() & (Qt::WindowMaximized | Qt::WindowMinimized)) != state) {
            setWindowState((windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized)) | state);
        }
        SyncMenus();
        // The order matters. SyncFaces drops the faces of controls that are gone before Apply
        // follows face.control, and Apply sets texts and fonts before ApplyGeometry measures them.
        SyncFaces();
        for (const Face& face : m_faces) {
            Apply(*face.control, face.widget);
        }
        ApplyGeometry();
        // The start position counts while the window is not yet on screen; later refreshes leave
        // it where the user moved it.
        if (!isVisible()) {
            PlaceAtStartUp();
        }
        // The focus follows the form when code moved it.
        const Control* active = m_form.ActiveControl();
        // Focus is set when the active control differs from the one last seen, not at every
        // refresh, which would pull it away from wherever the user is. FocusFromUser sets
        // m_lastActive to null to force this step.
        if (active != m_lastActive) {
            m_lastActive = active;
            if (QWidget* widget = active ? WidgetOf(*active) : nullptr) {
                widget->setFocus(Qt::OtherFocusReason);
            }
        }
    } catch (...) {
        m_applying = false;
        throw;
    }
    m_applying = false;
}

void FormWindow::SyncFaces()
{
    const auto controls = m_form.Controls();
    // Faces of controls gone (array elements unloaded) go first: their pointers are only compared.
    std::erase_if(m_faces, [&](const Face& face) {
        auto it = std::find(controls.begin(), controls.end(), face.control);
        // A new control can lie at the address of a deleted one, so kind, name and index must
        // match as well. The iterator is followed after the search has found the pointer among the
        // live controls.
        const bool same = it != controls.end() && (*it)->Kind() == face.kind &&
                          (*it)->Name() == face.name && (*it)->Index() == face.index;
        if (!same && face.widget) {
            face.widget->hide();
            // Deleted later, not now, because the handler that removed the control may have been
            // started by a signal of this very widget. It is hidden first, since it lives on until
            // the event loop runs.
            face.widget->deleteLater();
        }
        return !same;
    });
    for (Control* control : controls) {
        const bool known = std::any_of(m_faces.begin(), m_faces.end(),
                                       [&](const Face& face) { return face.control == control; });
        if (known) {
            continue;
        }
        QWidget* widget = MakeWidget(*control);
        // Kinds that MakeWidget gives no widget get no face, and are skipped again at each
        // synchronisation.
        if (widget == nullptr) {
            continue;
        }
        widget->setObjectName(Q(control->DisplayName()));
        widget->installEventFilter(this);
        // Item views and text areas get the pointer and drops on their viewport.
        if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) {
            area->viewport()->installEventFilter(this);
            area->viewport()->setAcceptDrops(true);
        }
        widget->setAcceptDrops(true);
        // An editable combo box types into its inner line edit, which receives the key and focus
        // events, so the filter is needed there too.
        if (auto* combo = qobject_cast<QComboBox*>(widget); combo && combo->lineEdit()) {
            combo->lineEdit()->installEventFilter(this);
        }
        Connect(*control, widget);
        // Kind, name and index are copied into the face so that a later SyncFaces can compare them
        // after the control itself is gone.
        m_faces.push_back(
            Face{control, control->Kind(), control->Name(), control->Index(), widget});
    }
    // Controls sit in the frame that holds them, else on the form.
    for (const Face& face : m_faces) {
        // A second pass over the finished faces, because a control may come before its frame in
        // the form's list. A container that matches no frame leaves the control on the client
        // area.
        QWidget* parent = m_client;
        const std::string& container = face.control->Container();
        if (!container.empty()) {
            for (const Face& frame : m_faces) {
                // A frame of a control array (a page of a tab strip) is named with its index.
                if (frame.kind == ControlKind::Frame && frame.control->DisplayName() == container) {
                    parent = frame.widget;
                    break;
                }
            }
        }
        // Changing a widget's parent hides it, so it is done only when the parent differs.
        if (face.widget->parentWidget() != parent) {
            face.widget->setParent(parent);
        }
    }
}

// Multi-line, the combo box style and the kind of selection are read here, once per widget: Apply
// does not revisit them, so a later change on the control does not turn its widget into another
// kind.
QWidget* FormWindow::MakeWidget(Control& control)
{
    switch (control.Kind()) {
    case ControlKind::Label: {
        auto* label = new QLabel(m_client);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return label;
    }
    case ControlKind::TextBox:
        if (control.MultiLine()) {
            return new QPlainTextEdit(m_client);
        }
        return new QLineEdit(m_client);
    case ControlKind::ComboBox: {
        auto* combo = new QComboBox(m_client);
        combo->setEditable(control.Style() != 2);
        // With Qt's own insertion, Enter would add the typed text as an entry, and the box would
        // no longer match the form's list row for row.
        combo->setInsertPolicy(QComboBox::NoInsert);
        return combo;
    }
    case ControlKind::ListBox: {
        auto* list = new QListWidget(m_client);
        list->setSelectionMode(
            control.MultiSelect() == kMultiSelectExtended ? QAbstractItemView::ExtendedSelection
            : control.MultiSelect() == kMultiSelectSimple ? QAbstractItemView::MultiSelection
                                                          : QAbstractItemView::SingleSelection);
        return list;
    }
    case ControlKind::CheckBox:
        return new QCheckBox(m_client);
    case ControlKind::OptionButton: {
        auto* option = new QRadioButton(m_client);
        option->setAutoExclusive(false); // the form keeps one option of a container chosen
        return option;
    }
    case ControlKind::CommandButton: {
        auto* button = new QPushButton(m_client);
        // Which button answers Enter is decided in HandleKey from the form's default button, so Qt
        // must not promote the focused button to that role.
        button->setAutoDefault(false);
        return button;
    }
    case ControlKind::Frame:
        return new QGroupBox(m_client);
    case ControlKind::ListView: {
        auto* view = new QTreeWidget(m_client);
        view->setRootIsDecorated(false);
        view->setUniformRowHeights(true);
        view->header()->setStretchLastSection(false); // the form sets every column's width
        // The form hears the pointer moving over the rows, buttons pressed or not.
        view->setMouseTracking(true);
        view->viewport()->setMouseTracking(true);
        return view;
    }
    case ControlKind::TreeView: {
        auto* view = new QTreeWidget(m_client);
        view->setHeaderHidden(true);
        return view;
    }
    case ControlKind::ProgressBar:
        return new QProgressBar(m_client);
    case ControlKind::RichTextBox:
        return new QTextEdit(m_client);
    case ControlKind::Image: {
        auto* image = new QLabel(m_client);
        image->setFrameShape(QFrame::StyledPanel);
        image->setAlignment(Qt::AlignCenter);
        return image;
    }
    case ControlKind::TabStrip: {
        auto* tabs = new QTabBar(m_client);
        tabs->setExpanding(false);
        return tabs;
    }
    case ControlKind::StatusBar: {
        auto* bar = new QStatusBar(m_client);
        bar->setSizeGripEnabled(false);
        return bar;
    }
    case ControlKind::Toolbar:
        return new QToolBar(m_client);
    // These have no place in the client area. Menus reach the window through SyncMenus instead.
    case ControlKind::Timer:
    case ControlKind::CommonDialog:
    case ControlKind::ImageList:
    case ControlKind::Menu:
        return nullptr;
    }
    return nullptr;
}

// Moves the form's focus to the control the user acted on. False means another control kept the
// focus, and a caller that honours the answer drops the action. A control that already has the
// focus, or cannot take it now, changes nothing and gives true.
bool FormWindow::FocusFromUser(Control& control)
{
    if (m_form.ActiveControl() != &control && control.TakesFocus() && control.Visible() &&
        control.Enabled()) {
        // SetFocus can run the form's own code, which may keep the focus where it was, so the
        // outcome is read back from ActiveControl.
        control.SetFocus();
        if (m_form.ActiveControl() != &control) {
            // The control losing the focus refused its entry: the focus goes back to it at the
            // next synchronisation, and the user's action does not happen.
            m_lastActive = nullptr;
            return false;
        }
    }
    // Recorded as seen, so that the next Refresh does not set the focus again for a move the user
    // has already made.
    m_lastActive = m_form.ActiveControl();
    return true;
}

void FormWindow::Connect(Control& control, QWidget* widget)
{
    // Captured by the handlers below as a mere key for Live. Calling through it without that
    // look-up would break once a run-time control is unloaded.
    Control* target = &control;
    // Each handler checks the control is still there: a run-time element may have gone.
    auto act = [this, target](std::function<void(Control&)> action) {
        return [this, target, action] {
            Dispatch([&] {
                if (Control* live = Live(target)) {
                    action(*live);
                }
            });
        };
    };
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        // textEdited is not raised by setText, so Apply's writes do not arrive here. When the
        // focus is refused the control keeps its old text, and the next Refresh puts that text
        // back into the edit.
        connect(edit, &QLineEdit::textEdited, this, [this, target, edit](const QString& text) {
            Dispatch([&] {
                if (Control* live = Live(target); live && FocusFromUser(*live)) {
                    live->SetText(S(text));
                    // Gives the form the caret's place after the typed character; Apply hands the
                    // same place back to the edit.
                    live->SetSelStart(edit->cursorPosition());
                }
            });
        });
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) {
        connect(plain, &QPlainTextEdit::textChanged, this, [this, target, plain] {
            // textChanged fires for Apply's setPlainText as well. Testing here, before Dispatch
            // does, spares copying the whole text for nothing.
            if (m_applying) {
                return;
            }
            const std::string text = S(plain->toPlainText());
            Dispatch([&] {
                if (Control* live = Live(target)) {
                    live->SetText(text);
                }
            });
        });
    } else if (auto* rich = qobject_cast<QTextEdit*>(widget)) {
        connect(rich, &QTextEdit::textChanged, this, [this, target, rich] {
            if (m_applying) {
                return;
            }
            const std::string text = S(rich->toPlainText());
            Dispatch([&] {
                if (Control* live = Live(target)) {
                    live->SetText(text);
                }
            });
        });
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        connect(combo, &QComboBox::activated, this, [this, target](int index) {
            Dispatch([&] {
                // The index comes from the entries as last shown; the form's list may have become
                // shorter since, so it is checked before use.
                if (Control* live = Live(target); live && index < live->ListCount()) {
                    FocusFromUser(*live);
                    live->SetListIndex(index);
                }
            });
        });
        if (combo->lineEdit()) {
            connect(combo->lineEdit(), &QLineEdit::textEdited, this,
                    [this, target](const QString& text) {
                        Dispatch([&] {
                            if (Control* live = Live(target)) {
                                FocusFromUser(*live);
                                live->SetText(S(text));
                            }
                        });
                    });
        }
    } else if (auto* list = qobject_cast<QListWidget*>(widget)) {
        connect(list, &QListWidget::itemChanged, this, [this, target, list](QListWidgetItem* item) {
            // Row and tick are read before Dispatch, because beforeEvent or a handler may refresh
            // the window and delete the item.
            const int row = list->row(item);
            const bool checked = item->checkState() == Qt::Checked;
            Dispatch([&] {
                Control* live = Live(target);
                // itemChanged is raised for more than ticks, so it goes on only when the tick
                // differs from the form's mark.
                if (live && row >= 0 && row < live->ListCount() && live->Selected(row) != checked) {
                    FocusFromUser(*live);
                    live->SetSelected(row, checked);
                    live->SetListIndex(row);
                }
            });
        });
        // A list of several selections keeps the user's marks in Selected.
        connect(list, &QListWidget::itemSelectionChanged, this, [this, target, list] {
            Dispatch([&] {
                Control* live = Live(target);
                // Single-selection lists report through itemClicked and check-box lists through
                // itemChanged, so handling them here too would report one action twice.
                if (!live || live->MultiSelect() == kMultiSelectNone ||
                    live->Style() == kCheckBoxList)
                    return;
                // Both counts are tested on each turn, since SetSelected may run a handler that
                // shortens either list.
                for (int row = 0; row < list->count() && row < live->ListCount(); ++row)
                    if (live->Selected(row) != list->item(row)->isSelected())
                        live->SetSelected(row, list->item(row)->isSelected());
            });
        });
        connect(list, &QListWidget::itemClicked, this, [this, target, list](QListWidgetItem* item) {
            const int row = list->row(item);
            Dispatch([&] {
                Control* live = Live(target);
                if (live && row >= 0 && row < live->ListCount() && live->ListIndex() != row) {
                    FocusFromUser(*live);
                    live->SetListIndex(row);
                }
            });
        });
        // The double click of a list box is raised here; HandleMouse leaves list boxes out so that
        // it is not raised twice.
        connect(list, &QListWidget::itemDoubleClicked, this,
                act([](Control& live) { live.RaiseDblClick(); }));
    } else if (auto* check = qobject_cast<QCheckBox*>(widget)) {
        // clicked comes from the user and not from setCheckState, so Apply does not set this off.
        connect(check, &QCheckBox::clicked, this, [this, target](bool checked) {
            Dispatch([&] {
                if (Control* live = Live(target)) {
                    FocusFromUser(*live);
                    live->SetValue(checked ? 1 : 0);
                }
            });
        });
    } else if (auto* option = qobject_cast<QRadioButton*>(widget)) {
        connect(option, &QRadioButton::clicked, this, act([this](Control& live) {
                    FocusFromUser(live);
                    if (live.Value() != 0) {
                        live.RaiseClick(); // clicking a chosen option still raises Click
                    } else {
                        // A chosen option holds -1 where a ticked check box holds 1; Apply shows
                        // an option as chosen for any value but 0.
                        live.SetValue(-1);
                    }
                }));
    } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
        connect(button, &QPushButton::clicked, this, act([this](Control& live) {
                    // When the control being left refuses to give up the focus, the button's click
                    // does not happen at all.
                    if (FocusFromUser(live)) {
                        live.RaiseClick();
                    }
                }));
    } else if (auto* tabs = qobject_cast<QTabBar*>(widget)) {
        // Answers to clicks and not to currentChanged, which also follows tabs being added or
        // removed. A click beside the tabs gives -1, which the range test drops.
        connect(tabs, &QTabBar::tabBarClicked, this, [this, target](int index) {
            Dispatch([&] {
                if (Control* live = Live(target); live && index >= 0 && index < live->ListCount()) {
                    live->SetListIndex(index);
                }
            });
        });
    } else if (auto* tree = qobject_cast<QTreeWidget*>(widget)) {
        if (control.Kind() == ControlKind::ListView) {
            // The user's column widths and header clicks reach the form.
            connect(tree->header(), &QHeaderView::sectionResized, this,
                    [this, target](int column, int, int size) {
                        // Apply blocks the tree's signals but not those of its header, a separate
                        // object, so widths set there do arrive here. This handler does not go
                        // through Dispatch and has to make the test itself.
                        if (m_applying) {
                            return;
                        }
                        // Live gives null for a control that is gone, and a dynamic_cast of null
                        // is null, so the one test below covers both a lost control and a wrong
                        // type.
                        auto* view = dynamic_cast<ListView*>(Live(target));
                        if (view != nullptr && column >= 0 &&
                            column < static_cast<int>(view->ColumnHeaders().size())) {
                            view->SetColumnWidth(static_cast<std::size_t>(column),
                                                 m_twips.FromPixels(size));
                        }
                    });
            connect(tree->header(), &QHeaderView::sectionClicked, this, [this, target](int column) {
                Dispatch([&] {
                    auto* view = dynamic_cast<ListView*>(Live(target));
                    if (view != nullptr && view->ColumnClick) {
                        view->ColumnClick(column);
                    }
                });
            });
            connect(tree, &QTreeWidget::itemClicked, this,
                    [this, target, tree](QTreeWidgetItem* item, int) {
                        // Row and tick are taken while the item surely exists; the handlers below
                        // may refresh the rows.
                        const int row = tree->indexOfTopLevelItem(item);
                        const bool checked = item->checkState(0) == Qt::Checked;
                        Dispatch([&] {
                            auto* view = dynamic_cast<ListView*>(Live(target));
                            if (view == nullptr || row < 0 ||
                                row >= static_cast<int>(view->ListItems().size())) {
                                return;
                            }
                            FocusFromUser(*view);
                            // A click leaves one row selected, so all marks are cleared before the
                            // clicked row gets its own.
                            for (auto& entry : view->ListItems()) {
                                entry.selected = false;
                            }
                            auto& entry = view->ListItems()[static_cast<std::size_t>(row)];
                            entry.selected = true;
                            // ItemCheck is raised when the tick really changed, and before
                            // ItemClick, so a click on the box raises both and a click on the text
                            // raises ItemClick alone.
                            if (entry.checked != checked) {
                                entry.checked = checked;
                                if (view->ItemCheck) {
                                    view->ItemCheck(row);
                                }
                            }
                            if (view->ItemClick) {
                                view->ItemClick(row);
                            }
                        });
                    });
        } else {
            // The user's expanding and collapsing is the nodes' own state, so a tree shown anew
            // after the form changed some of its nodes opens as the user left it.
            const auto expanded = [this, target](QTreeWidgetItem* item, bool open) {
                if (m_applying) {
                    return;
                }
                auto* view = dynamic_cast<TreeView*>(Live(target));
                if (view == nullptr) {
                    return;
                }
                // The item carries its node's key in UserRole, where Apply put it; the node's flag
                // is what Apply reads when it builds the tree anew.
                if (TreeNode* node = view->FindNode(S(item->data(0, Qt::UserRole).toString()))) {
                    node->expanded = open;
                }
            };
            connect(tree, &QTreeWidget::itemExpanded, this,
                    [expanded](QTreeWidgetItem* item) { expanded(item, true); });
            connect(tree, &QTreeWidget::itemCollapsed, this,
                    [expanded](QTreeWidgetItem* item) { expanded(item, false); });
            connect(tree, &QTreeWidget::itemClicked, this,
                    [this, target](QTreeWidgetItem* item, int) {
                        // Copied before Dispatch, because a NodeClick handler may change the
                        // nodes, and the rebuild that follows deletes the item.
                        const std::string key = S(item->data(0, Qt::UserRole).toString());
                        Dispatch([&] {
                            auto* view = dynamic_cast<TreeView*>(Live(target));
                            if (view != nullptr) {
                                // Both keys are set before NodeClick runs, so a handler that asks
                                // the tree for its selected entry gets the one just clicked.
                                view->SetSelectedKey(key);
                                view->SetPointerKey(key);
                            }
                            if (view != nullptr && view->NodeClick) {
                                FocusFromUser(*view);
                                view->NodeClick(key);
                            }
                            // A click on an entry is a click on the tree as well, after the
                            // entry's own.
                            if (Control* live = Live(target)) {
                                // The tree is looked up again for this, since the NodeClick
                                // handler may have unloaded it.
                                live->RaiseClick();
                            }
                        });
                    });
        }
    } else if (auto* toolbar = qobject_cast<QToolBar*>(widget)) {
        connect(toolbar, &QToolBar::actionTriggered, this, [this, target](QAction* action) {
            const std::string key = S(action->data().toString());
            Dispatch([&] {
                auto* bar = dynamic_cast<Toolbar*>(Live(target));
                if (bar != nullptr && bar->ButtonClick) {
                    bar->ButtonClick(key);
                }
            });
        });
    }
}

// Brings one widget into line with its control. Most writes are made only where the widget
// differs, because setting the same value again can lose the caret, the selection or the scroll
// position.
void FormWindow::Apply(Control& control, QWidget* widget)
{
    const ControlState& state = control.State();
    const QString caption = Q(state.caption);
    // Asked relative to the parent: a plain isVisible() is false for everything in a hidden frame
    // or a window not yet shown, and would make this look like a change at each refresh.
    if (widget->isVisibleTo(widget->parentWidget()) != state.visible) {
        widget->setVisible(state.visible);
    }
    widget->setEnabled(state.enabled);
    if (widget->toolTip() != Q(state.toolTipText)) {
        widget->setToolTip(Q(state.toolTipText));
    }
    QFont font = widget->font();
    // A size of 0 or less stands for "not set" and gives 8.25 points.
    font.setPointSizeF(state.fontSize > 0 ? state.fontSize : 8.25);
    font.setBold(state.fontBold);
    if (font != widget->font()) {
        widget->setFont(font);
    }
    if ((control.Kind() == ControlKind::Label || control.Kind() == ControlKind::Frame) &&
        !IsSystemColor(state.backColor)) {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Window, ColorOf(state.backColor));
        widget->setPalette(palette);
        widget->setAutoFillBackground(true);
    }
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        const QString text = control.Kind() == ControlKind::Image ? Q(state.tag) : caption;
        if (label->text() != text) {
            label->setText(text);
        }
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        SetTextKeepingCursor(*edit, Q(state.text));
        // A selection the code made shows; the user's own caret and selection stay otherwise.
        const QPoint selection(state.selStart, state.selLength);
        // The selection is compared with the one last applied, kept in a property of the edit, and
        // not with what the user has selected. If the form asks for start 0 and length 5, this
        // runs once; when the user then clicks elsewhere, the next refresh still finds (0, 5) and
        // leaves the caret alone.
        if (edit->property("selection").toPoint() != selection) {
            edit->setProperty("selection", selection);
            edit->setSelection(state.selStart, state.selLength);
        }
        edit->setReadOnly(state.locked);
        // Setting the length sets the text again, which would drop the user's selection.
        const int maxLength = state.maxLength > 0 ? state.maxLength : 32767;
        // A maxLength of 0 or less sets no limit of the form's own and gives 32767, which is also
        // Qt's default.
        if (edit->maxLength() != maxLength) {
            edit->setMaxLength(maxLength);
        }
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) {
        if (plain->toPlainText() != Q(state.text)) {
            plain->setPlainText(Q(state.text));
        }
        plain->setReadOnly(state.locked);
    } else if (auto* rich = qobject_cast<QTextEdit*>(widget)) {
        if (rich->toPlainText() != Q(state.text)) {
            rich->setPlainText(Q(state.text));
        }
        rich->setReadOnly(state.locked);
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        // Without this, emptying and refilling the box would send index changes to whoever
        // listens.
        const QSignalBlocker block(combo);
        bool same = combo->count() == static_cast<int>(state.list.size());
        for (int i = 0; same && i < combo->count(); ++i) {
            same = combo->itemText(i) == Q(state.list[static_cast<std::size_t>(i)]);
        }
        if (!same) {
            combo->clear();
            for (const auto& entry : state.list) {
                combo->addItem(Q(entry));
            }
        }
        // Adding the first entry to an empty box makes it current. After a rebuild, a listIndex of
        // -1 therefore has to be set explicitly to show no choice.
        if (combo->currentIndex() != state.listIndex) {
            combo->setCurrentIndex(state.listIndex);
        }
        if (state.dropDownWidth > 0 && combo->view()->minimumWidth() != state.dropDownWidth) {
            combo->view()->setMinimumWidth(state.dropDownWidth);
        }
        if (combo->lineEdit()) {
            // Set after the index, since choosing an entry writes its text into the line edit. In
            // this order, text that is not in the list survives.
            SetTextKeepingCursor(*combo->lineEdit(), Q(state.text));
            combo->lineEdit()->setReadOnly(state.locked);
        }
    } else if (auto* list = qobject_cast<QListWidget*>(widget)) {
        const QSignalBlocker block(list);
        const bool checks = state.style == kCheckBoxList;
        bool same = list->count() == static_cast<int>(state.list.size());
        for (int i = 0; same && i < list->count(); ++i) {
            same = list->item(i)->text() == Q(state.list[static_cast<std::size_t>(i)]);
        }
        if (!same) {
            list->clear();
            for (const auto& entry : state.list) {
                list->addItem(Q(entry));
            }
        }
        for (int i = 0; i < list->count(); ++i) {
            // The marks may be fewer than the entries; an entry beyond their end counts as
            // unmarked.
            const bool marked = i < static_cast<int>(state.selected.size()) &&
                                state.selected[static_cast<std::size_t>(i)];
            QListWidgetItem* item = list->item(i);
            // A mark is shown in one of three ways: as a tick in a check-box list, as a selected
            // row in a list of several, and otherwise as the selected row together with listIndex.
            if (checks) {
                item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
                const Qt::CheckState wanted = marked ? Qt::Checked : Qt::Unchecked;
                if (item->checkState() != wanted) {
                    item->setCheckState(wanted);
                }
            } else if (state.multiSelect != kMultiSelectNone) {
                if (item->isSelected() != marked) {
                    item->setSelected(marked);
                }
            } else if (item->isSelected() != (marked || i == state.listIndex)) {
                item->setSelected(marked || i == state.listIndex);
            }
        }
        if (list->currentRow() != state.listIndex) {
            // Moving the current row must not clear the marks of a list of several.
            list->setCurrentRow(state.listIndex, checks || state.multiSelect != kMultiSelectNone
                                                     ? QItemSelectionModel::NoUpdate
                                                     : QItemSelectionModel::ClearAndSelect);
        }
    } else if (auto* check = qobject_cast<QCheckBox*>(widget)) {
        check->setText(caption);
        // The third state exists only while the value is 2. If it stayed on, the user's clicks
        // would pass through the grey state too.
        check->setTristate(state.value == 2);
        check->setCheckState(state.value == 1   ? Qt::Checked
                             : state.value == 2 ? Qt::PartiallyChecked
                                                : Qt::Unchecked);
    } else if (auto* option = qobject_cast<QRadioButton*>(widget)) {
        option->setText(caption);
        // Works for 0 as well because MakeWidget turned auto-exclusion off; Qt would otherwise
        // refuse to clear the one chosen button of a group.
        option->setChecked(state.value != 0);
    } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
        button->setText(caption);
        button->setDefault(state.isDefault);
    } else if (auto* frame = qobject_cast<QGroupBox*>(widget)) {
        frame->setTitle(caption);
    } else if (auto* progress = qobject_cast<QProgressBar*>(widget)) {
        // A maximum below the minimum is raised to it, since std::clamp needs ordered limits.
        // Minimum 10, maximum 0 and value 50 give the range 10 to 10 and the value 10.
        progress->setRange(state.min, std::max(state.min, state.max));
        progress->setValue(std::clamp(state.value, state.min, std::max(state.min, state.max)));
    } else if (auto* tabs = qobject_cast<QTabBar*>(widget)) {
        const QSignalBlocker block(tabs);
        // Tabs are corrected in place and not rebuilt, so the current tab stays. Going from three
        // captions to two removes the last tab and relabels the others where needed.
        while (tabs->count() > static_cast<int>(state.list.size())) {
            tabs->removeTab(tabs->count() - 1);
        }
        for (std::size_t i = 0; i < state.list.size(); ++i) {
            if (static_cast<int>(i) >= tabs->count()) {
                tabs->addTab(Q(state.list[i]));
            } else if (tabs->tabText(static_cast<int>(i)) != Q(state.list[i])) {
                tabs->setTabText(static_cast<int>(i), Q(state.list[i]));
            }
        }
        // A negative listIndex leaves the tab that Qt has made current.
        if (state.listIndex >= 0 && tabs->currentIndex() != state.listIndex) {
            tabs->setCurrentIndex(state.listIndex);
        }
    } else if (auto* bar = qobject_cast<QStatusBar*>(widget)) {
        if (bar->currentMessage() != Q(state.text)) {
            bar->showMessage(Q(state.text));
        }
    } else if (auto* toolbar = qobject_cast<QToolBar*>(widget)) {
        const auto actions = toolbar->actions();
        bool same = actions.size() == static_cast<qsizetype>(state.list.size());
        for (qsizetype i = 0; same && i < actions.size(); ++i) {
            // Buttons are compared by key alone; captions and tool tips are read when a different
            // set of keys causes a rebuild.
            same = actions[i]->data().toString() == Q(state.list[static_cast<std::size_t>(i)]);
        }
        if (!same) {
            toolbar->clear();
            const auto* bar = dynamic_cast<Toolbar*>(&control);
            for (const auto& key : state.list) {
                // For a control that is no Toolbar, the key itself serves as the caption.
                const ToolbarButton button = bar ? bar->Button(key) : ToolbarButton{key, key, {}};
                QAction* action = toolbar->addAction(Q(button.caption));
                action->setData(Q(key));
                action->setObjectName(Q(key));
                action->setToolTip(Q(button.toolTip));
            }
        }
    } else if (auto* tree = qobject_cast<QTreeWidget*>(widget)) {
        const QSignalBlocker block(tree);
        if (auto* view = dynamic_cast<ListView*>(&control)) {
            QStringList headers;
            for (const auto& header : view->ColumnHeaders()) {
                headers << Q(header);
            }
            tree->setHeaderHidden(headers.isEmpty());
            // With no headers one column remains, because the rows' own text goes into column 0.
            tree->setColumnCount(std::max<int>(1, static_cast<int>(headers.size())));
            tree->setHeaderLabels(headers);
            for (std::size_t column = 0; column < view->ColumnHeaders().size(); ++column) {
                const int width = m_twips.ToPixels(view->ColumnWidth(column));
                if (tree->columnWidth(static_cast<int>(column)) != width) {
                    tree->setColumnWidth(static_cast<int>(column), width);
                }
            }
            tree->header()->setSortIndicatorShown(view->Sorted());
            if (view->Sorted()) {
                tree->header()->setSortIndicator(view->SortKey(), view->SortOrder() == 0
                                                                      ? Qt::AscendingOrder
                                                                      : Qt::DescendingOrder);
            }
            const auto& items = view->ListItems();
            // Rows are reused and the surplus is dropped from the end. takeTopLevelItem hands over
            // ownership, so the item must be deleted here.
            while (tree->topLevelItemCount() > static_cast<int>(items.size())) {
                delete tree->takeTopLevelItem(tree->topLevelItemCount() - 1);
            }
            for (std::size_t i = 0; i < items.size(); ++i) {
                QTreeWidgetItem* row = static_cast<int>(i) < tree->topLevelItemCount()
                                           ? tree->topLevelItem(static_cast<int>(i))
                                           : new QTreeWidgetItem(tree);
                row->setText(0, Q(items[i].text));
                for (std::size_t column = 0; column < items[i].subItems.size(); ++column) {
                    // Column 0 holds the entry's text, so subItems[0] goes to column 1.
                    row->setText(static_cast<int>(column) + 1, Q(items[i].subItems[column]));
                }
                row->setCheckState(0, items[i].checked ? Qt::Checked : Qt::Unchecked);
                row->setSelected(items[i].selected);
            }
            // The rows' places as shown, for a form that lays a control over a cell.
            if (tree->topLevelItemCount() > 0) {
                const QRect first = tree->visualItemRect(tree->topLevelItem(0));
                // The height is 0 when the first row has no visible place, and then the last
                // metrics are kept.
                if (first.height() > 0) {
                    // The row's rectangle is relative to the viewport, which starts below the
                    // header. With a header of 20 pixels and a first row at 0, the form is told
                    // the twips of 20 pixels from the control's top.
                    view->SetRowMetrics(
                        m_twips.FromPixels(tree->viewport()->geometry().top() + first.top()),
                        m_twips.FromPixels(first.height()));
                }
            }
        } else if (auto* view = dynamic_cast<TreeView*>(&control)) {
            // Trees are small: rebuilt when their nodes differ from what is shown.
            int shown = 0;
            for (QTreeWidgetItemIterator it(tree); *it; ++it) {
                ++shown;
            }
            const auto revision = static_cast<qulonglong>(view->Revision());
            // The count alone would miss a renamed or moved node, so the revision the tree was
            // last built from is kept as a property and compared as well.
            if (shown != static_cast<int>(view->Nodes().size()) ||
                tree->property("qvRevision").toULongLong() != revision) {
                tree->setProperty("qvRevision", revision);
                tree->clear();
                std::map<std::string, QTreeWidgetItem*> items;
                for (const auto& node : view->Nodes()) {
                    // A node whose parent has not been added yet goes to the top level, so Nodes()
                    // must list parents before their children.
                    auto parent = items.find(node.parentKey);
                    auto* item = parent == items.end() ? new QTreeWidgetItem(tree)
                                                       : new QTreeWidgetItem(parent->second);
                    item->setText(0, Q(node.text));
                    item->setData(0, Qt::UserRole, Q(node.key));
                    item->setExpanded(node.expanded);
                    items[node.key] = item;
                }
                tree->setProperty("qvMarked", false);
            }
            ShowTreeMarks(*tree, view->SelectedKey(), view->DropHighlightKey());
        }
    }
}

// Lays out the menu bar, the client area, the window and then the controls. The sizes are worked
// out in pixels on local copies, so what is widened here to fit the screen's font does not alter
// the form's own rectangles.
void FormWindow::ApplyGeometry()
{
    int menuHeight = 0;
    if (m_menuBar != nullptr && m_menuBar->isVisibleTo(this)) {
        menuHeight = m_menuBar->sizeHint().height();
        m_menuBar->setGeometry(0, 0, m_twips.ToPixels(m_form.ScaleWidth()), menuHeight);
    }
    QSize client(m_twips.ToPixels(m_form.ScaleWidth()), m_twips.ToPixels(m_form.ScaleHeight()));
    std::map<const QWidget*, QRect> rects;
    for (const Face& face : m_faces) {
        rects[face.widget] = m_twips.ToPixels(face.control->State().rect);
    }
    FitLabels(rects, client);
    // A dialog, and a window the user cannot widen, is as wide as its title needs, so that the
    // title bar shows it whole; a main window the user can size keeps its own width (its title
    // may name a long path).
    if (m_form.BorderStyle() != kBorderSizable || parentWidget() != nullptr) {
        // Done after FitLabels, which may already have widened the client area; the title can only
        // add to that.
        client.setWidth(std::max(client.width(), TitleWidth(*this)));
    }
    // The menu bar's height comes on top of the client area: a client 300 high under a bar of 22
    // starts at y 22, in a window 322 high.
    m_client->setGeometry(0, menuHeight, client.width(), client.height());
    const QSize outer(client.width(), client.height() + menuHeight);
    if (m_form.BorderStyle() == kBorderFixedSingle) {
        // A fixed border: the user cannot resize (nor maximise) the window.
        if (minimumSize() != outer || maximumSize() != outer) {
            setFixedSize(outer);
        }
    } else if (size() != outer) {
        resize(outer);
    }
    // The widgets are placed last, once the client's final size is known, because status bars and
    // toolbars span its width.
    for (const Face& face : m_faces) {
        QRect rect = rects[face.widget];
        if (face.kind == ControlKind::StatusBar) {
            // A status bar is docked at the bottom of the form.
            const int height = std::max(rect.height(), face.widget->sizeHint().height());
            // Takes the greater of the form's height and the bar's own need: in a client 300 high,
            // a bar of 20 is put at y 280.
            rect = QRect(0, client.height() - height, client.width(), height);
        } else if (face.kind == ControlKind::Toolbar) {
            const int height = std::max(rect.height(), face.widget->sizeHint().height());
            rect = QRect(0, 0, client.width(), height);
        } else if (face.kind == ControlKind::ComboBox) {
            // A combo box's height is its font's, whatever the form says.
            rect.setHeight(std::max(rect.height(), face.widget->minimumSizeHint().height()));
        }
        // Setting an unchanged geometry is skipped, which keeps repeated refreshes cheap.
        if (face.widget->geometry() != rect) {
            face.widget->setGeometry(rect);
        }
    }
}

void FormWindow::PlaceAtStartUp()
{
    const QWidget* owner = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
    QScreen* on = owner != nullptr ? owner->screen() : screen();
    // Uses the size that ApplyGeometry has just set, so Refresh has to call this after it;
    // centring an earlier size would put the window off centre.
    QRect rect(QPoint(0, 0), size());
    switch (m_form.StartUpPosition()) {
    case kStartUpManual:
        rect.moveTopLeft(QPoint(m_twips.ToPixels(m_form.Left()), m_twips.ToPixels(m_form.Top())));
        break;
    case kStartUpOwner:
        // A form to be centred on its owner but shown without one falls through to the centre of
        // the screen.
        if (owner != nullptr) {
            rect.moveCenter(owner->frameGeometry().center());
            break;
        }
        [[fallthrough]];
    case kStartUpScreen:
        if (on == nullptr) {
            return;
        }
        // The available geometry leaves out the space taken by task bars and docks.
        rect.moveCenter(on->availableGeometry().center());
        break;
    default:
        return; // the window system's place (a dialog's: over its owner)
    }
    move(rect.topLeft());
}

// Works on the rectangles in rects in three steps: labels from left to right, then frames from the
// innermost out, then the client's width. Each rectangle is relative to its widget's parent, so
// only siblings are compared with each other.
void FormWindow::FitLabels(std::map<const QWidget*, QRect>& rects, QSize& client) const
{
    // The form's twips were laid out for a narrower font than the screen's may be: a one-line
    // label whose caption does not fit grows to its text, and what stands right of it on its
    // line moves along; a frame that no longer holds what is in it grows the same way, and the
    // window grows to hold them all.
    // Only what moved or grew makes a frame or the window grow: controls the form keeps out of
    // sight beyond its edges stay where they are.
    std::set<const QWidget*> changed;
    const auto parentOf = [&](const Face& face) { return face.widget->parentWidget(); };
    // Moves aside what stands to the right of a widget that grew by "by"; "was" is its rectangle
    // before. Example: a label from 0, 50 wide, grows by 20, and a box starts at 45, past the
    // label's middle at 24. The box overlaps by 49 + 1 - 45 = 5, so it moves 25 to 70, just clear
    // of the label's new end.
    const auto push = [&](const QWidget* parent, const QWidget* grown, const QRect& was, int by) {
        changed.insert(grown);
        // Right of it: starting past its middle (a box often touches its label's end, which it
        // then clears by as much).
        std::vector<QRect*> moving;
        // The largest overlap is used for all that move, so they keep their distances from one
        // another. It starts at 0, so an existing gap is kept: a box at 60 moves by the growth
        // alone, to 80.
        int touching = 0;
        for (const Face& other : m_faces) {
            QRect& rect = rects[other.widget];
            if (other.widget != grown && parentOf(other) == parent &&
                rect.left() > was.center().x() && rect.top() <= was.bottom() &&
                rect.bottom() >= was.top()) {
                // The pointers stay good because ApplyGeometry made an entry for each face
                // beforehand, and a std::map does not move its entries.
                moving.push_back(&rect);
                touching = std::max(touching, was.right() + 1 - rect.left());
                changed.insert(other.widget);
            }
        }
        for (QRect* rect : moving) {
            rect->translate(by + touching, 0);
        }
    };
    std::vector<const Face*> labels;
    for (const Face& face : m_faces) {
        if (face.kind == ControlKind::Label || face.kind == ControlKind::CheckBox ||
            face.kind == ControlKind::OptionButton) {
            labels.push_back(&face);
        }
    }
    // From left to right, because a label that grows pushes those after it, and these must then
    // push from their new places.
    std::sort(labels.begin(), labels.end(), [&](const Face* a, const Face* b) {
        return rects[a->widget].left() < rects[b->widget].left();
    });
    for (const Face* face : labels) {
        QRect& rect = rects[face->widget];
        const QFontMetrics metrics(face->widget->font());
        const auto* label = qobject_cast<const QLabel*>(face->widget);
        const auto* button = qobject_cast<const QAbstractButton*>(face->widget);
        const QString text = label ? label->text() : button ? button->text() : QString();
        // A label at least two lines high has room to wrap its text, and one with a line break in
        // its caption is not a one-line label, so neither is widened.
        if (text.isEmpty() || text.contains('\n') || rect.height() >= 2 * metrics.lineSpacing()) {
            continue;
        }
        // A check box or option button needs its mark beside the text as well.
        const int needed = label ? metrics.horizontalAdvance(text) + 2 * label->margin() + 2
                                 : face->widget->sizeHint().width();
        // Widths only grow here. Text 60 pixels wide in a label without margin needs 62, so a
        // label of 55 grows by 7 and one of 80 stays as it is.
        if (needed > rect.width()) {
            // Copied before the width changes, since rect refers to the entry itself and push
            // needs the old edge.
            const QRect was = rect;
            rect.setWidth(needed);
            push(parentOf(*face), face->widget, was, needed - was.width());
        }
    }
    // Frames inside frames first: a frame's growth is its parent's content.
    std::vector<const Face*> frames;
    for (const Face& face : m_faces) {
        if (face.kind == ControlKind::Frame) {
            frames.push_back(&face);
        }
    }
    // A frame directly on the client area has depth 1 and a frame inside it depth 2. The chain
    // ends at the client area.
    const auto depth = [&](const Face* face) {
        int levels = 0;
        for (const QWidget* up = face->widget; up != nullptr && up != m_client;
             up = up->parentWidget()) {
            ++levels;
        }
        return levels;
    };
    std::sort(frames.begin(), frames.end(),
              [&](const Face* a, const Face* b) { return depth(a) > depth(b); });
    constexpr int kFrameMargin = 4;
    for (const Face* frame : frames) {
        QRect& rect = rects[frame->widget];
        // A frame's caption sits in its top edge, which is as wide as it must be to hold it.
        int right = !frame->control->Visible() ||
                            static_cast<const QGroupBox*>(frame->widget)->title().isEmpty()
                        ? 0
                        : frame->widget->minimumSizeHint().width();
        for (const Face& inside : m_faces) {
            // Hidden controls and those nothing has moved are left out, so a control the form
            // deliberately placed beyond the frame's edge does not stretch the frame.
            if (parentOf(inside) == frame->widget && inside.control->Visible() &&
                changed.contains(inside.widget)) {
                // right() is the last pixel inside: a control from 10, 90 wide, has right() 99 and
                // asks for a frame 104 wide, margin included.
                right = std::max(right, rects[inside.widget].right() + 1 + kFrameMargin);
            }
        }
        if (right > rect.width()) {
            const QRect was = rect;
            rect.setWidth(right);
            // push also marks the frame as changed, which is how its growth reaches the frame
            // around it and, in the last loop, the client area.
            push(parentOf(*frame), frame->widget, was, right - was.width());
        }
    }
    for (const Face& face : m_faces) {
        if (parentOf(face) == m_client && face.control->Visible() &&
            changed.contains(face.widget)) {
            // Starts from the present width, so the window can grow from this but not shrink.
            client.setWidth(
                std::max(client.width(), rects[face.widget].right() + 1 + kFrameMargin));
        }
    }
}

void FormWindow::SyncMenus()
{
    std::vector<Control*> menus;
    // A text that holds everything the menus are built from. Whatever else the building below
    // comes to depend on must be added here, or a change in it would not be noticed.
    std::string signature;
    for (Control* control : m_form.Controls()) {
        if (control->Kind() == ControlKind::Menu) {
            menus.push_back(control);
            signature += control->Name() + "\x1f" + control->Container() + "\x1f" +
                         control->Caption() + (control->Visible() ? "v" : "h") +
                         (control->Enabled() ? "e" : "d") + (control->Checked() ? "c" : "u") +
                         std::to_string(control->Index()) + "\x1e";
        }
    }
    // Most refreshes stop here. Rebuilding each time would delete the actions of a menu the user
    // may have open.
    if (signature == m_menuSignature) {
        return;
    }
    m_menuSignature = signature;
    // Top-level menus are the entries in no menu; popup menus are the invisible ones.
    bool any = false;
    if (m_menuBar == nullptr) {
        m_menuBar = new QMenuBar(this);
    }
    m_menuBar->clear();
    // A std::function, because the filling calls itself for submenus and a plain auto lambda
    // cannot name itself.
    std::function<void(QMenu*, const std::string&)> fill = [&](QMenu* into,
                                                               const std::string& parent) {
        for (Control* entry : menus) {
            // An entry belongs to the menu whose name is its container; an invisible entry is left
            // out together with whatever lies under it.
            if (entry->Container() != parent || !entry->Visible()) {
                continue;
            }
            if (entry->Caption() == "-") {
                into->addSeparator();
                continue;
            }
            const bool hasEntries = std::any_of(menus.begin(), menus.end(), [&](Control* c) {
                return c->Container() == entry->Name();
            });
            if (hasEntries) {
                QMenu* sub = into->addMenu(Q(entry->Caption()));
                sub->setEnabled(entry->Enabled());
                fill(sub, entry->Name());
                continue;
            }
            QAction* action = into->addAction(Q(entry->Caption()));
            action->setEnabled(entry->Enabled());
            // An entry is checkable only while its control is checked, so that a click on a plain
            // entry does not make Qt put a tick on it.
            action->setCheckable(entry->Checked());
            action->setChecked(entry->Checked());
            // The action outlives this run, so its handler looks the control up through Live
            // before raising the click.
            Control* target = entry;
            connect(action, &QAction::triggered, this, [this, target] {
                Dispatch([&] {
                    if (Control* live = Live(target)) {
                        live->RaiseClick();
                    }
                });
            });
        }
    };
    for (Control* menu : menus) {
        if (!menu->Container().empty() || !menu->Visible()) {
            continue;
        }
        any = true;
        QMenu* top = m_menuBar->addMenu(Q(menu->Caption()));
        top->setEnabled(menu->Enabled());
        fill(top, menu->Name());
    }
    // Hidden when no menu went into it; ApplyGeometry and resizeEvent then count no height for it.
    m_menuBar->setVisible(any);
}

// Takes a key press through the form in a fixed order: the control's KeyDown, the focus, the
// form's KeyPress when it previews keys, the control's KeyPress, and last the default or cancel
// button. True means the widget must not see the key.
bool FormWindow::HandleKey(Control& control, QKeyEvent* event)
{
    const int code = KeyAsciiOf(*event);
    int keyCode = event->key();
    const int shift = ShiftOf(event->modifiers());
    if (control.KeyDown) {
        control.KeyDown(keyCode, shift);
        // A KeyDown handler can swallow the key by setting its code to 0; nothing further is
        // raised then.
        if (keyCode == 0) {
            return true;
        }
    }
    // Keys without a character, such as the arrows, raise no key press and are left to the widget.
    if (code == 0) {
        return false;
    }
    if (!FocusFromUser(control)) {
        return true; // the key went nowhere: the focus stayed on a refused entry
    }
    int key = code;
    // The form comes first and the control gets what it left. If the form turns 97 into 65, the
    // control is asked about 65, and "A" is typed instead of "a"; a 0 from the form skips the
    // control altogether.
    if (m_form.KeyPreview() && m_form.KeyPress) {
        m_form.KeyPress(key);
    }
    if (key != 0) {
        key = control.RaiseKeyPress(key);
    }
    if (key == 0) {
        return true; // the form or the control discarded the key
    }
    auto press = [](Control* button) {
        if (button != nullptr && button->Visible() && button->Enabled()) {
            // The focus moves before the click, so that the field being left can still refuse; the
            // click follows only if the button really got the focus.
            button->SetFocus();
            if (button->Parent().ActiveControl() == button) {
                button->RaiseClick();
            }
        }
    };
    if (key == kEnter) {
        // Enter on a button that has the focus clicks that button and not the form's default one.
        if (control.Kind() == ControlKind::CommandButton) {
            control.RaiseClick();
            return true;
        }
        // Enter in a multi-line control is left to the widget, which starts a new line. Elsewhere
        // the key is used up even when the form has no default button.
        if (!control.MultiLine()) {
            press(m_form.DefaultButton());
            return true;
        }
        return false;
    }
    if (key == kEscape) {
        press(m_form.CancelButton());
        return true;
    }
    if (key != code) {
        // The handler changed the key: the changed one is typed instead.
        if (auto* edit = qobject_cast<QLineEdit*>(WidgetOf(control))) {
            // insert puts the character at the caret, over any selection, as typing would; the
            // resulting text is then given to the control.
            edit->insert(QString(QChar(key)));
            control.SetText(S(edit->text()));
        }
        return true;
    }
    return false;
}

bool FormWindow::HandleMouse(Control& control, QWidget* widget, QEvent* event)
{
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint at = mouse->position().toPoint();
    const float x = static_cast<float>(m_twips.FromPixels(at.x()));
    const float y = static_cast<float>(m_twips.FromPixels(at.y()));
    const int shift = ShiftOf(mouse->modifiers());
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // A press and a release pass the one button that changed, a move all the buttons held
        // down. Positions are twips from the top left of the widget that got the event.
        control.RaiseMouse(0, ButtonsOf(mouse->button()), shift, x, y);
        break;
    case QEvent::MouseMove:
        control.RaiseMouse(1, ButtonsOf(mouse->buttons()), shift, x, y);
        break;
    case QEvent::MouseButtonRelease: {
        control.RaiseMouse(2, ButtonsOf(mouse->button()), shift, x, y);
        // Labels, frames and pictures have no signal of their own for a click.
        const bool plain = control.Kind() == ControlKind::Label ||
                           control.Kind() == ControlKind::Frame ||
                           control.Kind() == ControlKind::Image;
        // The pointer must still be over the widget on release, so pressing and then dragging away
        // is no click.
        if (plain && mouse->button() == Qt::LeftButton && widget->rect().contains(at)) {
            control.RaiseClick();
        }
        // A click on a tree beside its entries or on an entry's expander (an entry's click
        // comes with the entry's own).
        if (auto* tree = qobject_cast<QTreeWidget*>(widget);
            tree != nullptr && control.Kind() == ControlKind::TreeView &&
            mouse->button() == Qt::LeftButton) {
            // Mapped through screen coordinates because the event can come from the tree or from
            // its viewport, whose origins differ.
            const QPoint place = tree->viewport()->mapFromGlobal(mouse->globalPosition().toPoint());
            QTreeWidgetItem* item = tree->itemAt(place);
            if (item == nullptr || place.x() < tree->visualItemRect(item).left()) {
                control.RaiseClick();
            }
        }
        break;
    }
    case QEvent::MouseButtonDblClick:
        // A list box raises its double click from itemDoubleClicked, which Connect wires up.
        if (control.Kind() != ControlKind::ListBox) {
            control.RaiseDblClick();
        }
        break;
    default:
        break;
    }
    return false;
}

// Notes which row or entry lies under the pointer and runs the drags of a tree. True is returned
// for the events that belong to a drag: eventFilter then neither raises the ordinary mouse events
// nor lets the widget see them.
bool FormWindow::HandleItemPointer(Control& control, QWidget* widget, QMouseEvent* mouse)
{
    auto* view = qobject_cast<QTreeWidget*>(widget);
    if (view == nullptr) {
        return false;
    }
    const QPoint place = view->viewport()->mapFromGlobal(mouse->globalPosition().toPoint());
    if (auto* list = dynamic_cast<ListView*>(&control)) {
        // eventFilter calls this before HandleMouse, so a mouse handler that asks for the
        // pointer's row already gets the new one.
        list->SetPointerRow(ListRowAt(*view, place));
        return false;
    }
    auto* tree = dynamic_cast<TreeView*>(&control);
    if (tree == nullptr) {
        return false;
    }
    tree->SetPointerKey(TreeKeyAt(*view, place));
    const int shift = ShiftOf(mouse->modifiers());
    switch (mouse->type()) {
    case QEvent::MouseButtonPress:
        // Remembers where a possible drag starts; a press of another button cancels it.
        m_dragFrom = mouse->button() == Qt::LeftButton ? tree : nullptr;
        m_dragStart = place;
        m_dragging = false;
        return false;
    case QEvent::MouseMove:
        if (m_dragFrom != tree || !(mouse->buttons() & Qt::LeftButton)) {
            return false;
        }
        // Small movements are still a click. With a start distance of 10, going from (10, 10) to
        // (14, 13) counts 7 and starts nothing, and the move is raised as an ordinary one.
        if (!m_dragging &&
            (place - m_dragStart).manhattanLength() < QApplication::startDragDistance()) {
            return false;
        }
        // A drag of an entry: the form hears the move, then where the drag is over.
        if (!m_dragging) {
            // The form hears one ordinary move when the drag begins; from then on only DragOver is
            // raised, until the button is released.
            m_dragging = true;
            tree->RaiseMouse(1, kLeftButton, shift,
                             static_cast<float>(m_twips.FromPixels(place.x())),
                             static_cast<float>(m_twips.FromPixels(place.y())));
        }
        if (tree->DragOver) {
            tree->DragOver();
        }
        return true;
    case QEvent::MouseButtonRelease:
        // A release without a drag is left to the ordinary handling, which raises the mouse event
        // and perhaps a click.
        if (!m_dragging || m_dragFrom != tree) {
            m_dragFrom = nullptr;
            return false;
        }
        // The drag is ended before DragDrop runs, so a handler that opens a dialog or throws does
        // not leave a drag under way.
        m_dragging = false;
        m_dragFrom = nullptr;
        if (tree->DragDrop) {
            tree->DragDrop();
        }
        return true;
    default:
        return false;
    }
}

bool FormWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_attached || m_applying) {
        return QWidget::eventFilter(watched, event);
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    const Face* face = nullptr;
    // An event can reach a face in three ways: on its widget, on the line edit inside a combo box,
    // or on the viewport of a scroll area. Each must lead back to the same control.
    for (const Face& candidate : m_faces) {
        const auto* area = qobject_cast<QAbstractScrollArea*>(candidate.widget);
        if (candidate.widget == widget ||
            (widget != nullptr && candidate.widget == widget->parentWidget() &&
             qobject_cast<QComboBox*>(candidate.widget)) ||
            (area != nullptr && widget != nullptr && area->viewport() == widget)) {
            face = &candidate;
            break;
        }
    }
    if (face == nullptr) {
        return QWidget::eventFilter(watched, event);
    }
    // Copied out of the face, because a handler may cause a Refresh that changes m_faces and
    // leaves the face pointer dangling.
    Control* target = face->control;
    QWidget* faceWidget = face->widget;
    bool eaten = false;
    switch (event->type()) {
    case QEvent::FocusIn:
        // Focus moved by Tab or by a click arrives here. If the form refuses the move, the next
        // Refresh takes the focus back.
        Dispatch([&] {
            if (Control* live = Live(target)) {
                FocusFromUser(*live);
            }
        });
        break;
    case QEvent::KeyPress:
        Dispatch([&] {
            if (Control* live = Live(target)) {
                eaten = HandleKey(*live, static_cast<QKeyEvent*>(event));
            }
        });
        break;
    case QEvent::KeyRelease:
        Dispatch([&] {
            Control* live = Live(target);
            if (live != nullptr && live->KeyUp) {
                // A local copy: whatever the handler writes into it has no effect after the call.
                int keyCode = static_cast<QKeyEvent*>(event)->key();
                live->KeyUp(keyCode, ShiftOf(static_cast<QKeyEvent*>(event)->modifiers()));
            }
        });
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
        const auto* tree = dynamic_cast<const TreeView*>(Live(target));
        // Noted before the handlers run, to be compared afterwards. The tree pointer is followed
        // again only once Live has shown that the control is still there.
        const std::uint64_t revision = tree != nullptr ? tree->Revision() : 0;
        Dispatch([&] {
            if (Control* live = Live(target)) {
                eaten = HandleItemPointer(*live, faceWidget, static_cast<QMouseEvent*>(event));
                // A drag's events are not raised a second time as ordinary mouse events.
                if (!eaten) {
                    HandleMouse(*live, faceWidget, event);
                }
            }
        });
        // A press whose handler changed the tree's entries (a command of its popup deleted
        // one, say) is not the tree's as well: another entry lies under the pointer now, which
        // the press would select behind the form's back.
        if (event->type() == QEvent::MouseButtonPress && tree != nullptr && Live(target) == tree &&
            tree->Revision() != revision) {
            eaten = true;
        }
        break;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const std::vector<std::string> files = DroppedFiles(drop->mimeData());
        Control* live = Live(target);
        // A control that takes no files, or a drag that carries none, leaves the event to the
        // widget's own handling.
        if (live == nullptr || !live->FilesDropped || files.empty()) {
            break;
        }
        // Entering and moving must be accepted as well, or Qt would not deliver the drop; the form
        // hears about the drop alone.
        drop->acceptProposedAction();
        eaten = true;
        if (event->type() == QEvent::Drop) {
            Dispatch([&] {
                if (Control* still = Live(target); still && still->FilesDropped) {
                    still->FilesDropped(files);
                }
            });
        }
        break;
    }
    default:
        break;
    }
    // Eaten events stop here and do not reach the widget.
    return eaten || QWidget::eventFilter(watched, event);
}

void FormWindow::closeEvent(QCloseEvent* event)
{
    // The close box asks the form; the window goes when the form is hidden or unloaded.
    if (!m_attached) {
        event->accept(); // the driver closes the window of a form hidden or unloaded
        return;
    }
    // Ignored until the form has had its say: an unload that the form cancels leaves the window
    // attached, and so open.
    event->ignore();
    // A form without a control box cannot be closed by the user, not even through the window
    // system's keyboard shortcut.
    if (!m_form.ControlBox()) {
        return;
    }
    Dispatch([&] { m_form.Unload(kFormControlMenu); });
    if (!m_attached) {
        event->accept(); // the form went: the window closes now (the driver's close was inside)
    }
}

void FormWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Refresh sets the window state too; without the m_applying test that would come back as if
    // the user had done it.
    if (event->type() != QEvent::WindowStateChange || !m_attached || m_applying) {
        return;
    }
    // The user maximised, minimised or restored the window.
    const int state = isMinimized() ? kMinimized : isMaximized() ? kMaximized : kNormal;
    // A maximised window that is then minimised can carry both states, and counts as minimised
    // because that is asked first.
    if (state != m_form.WindowState()) {
        Dispatch([&] { m_form.SetWindowState(state); });
    }
}

void FormWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // ApplyGeometry resizes the window as well, and those changes are the form's own, so they must
    // not be sent back to it.
    if (!m_attached || m_applying) {
        return;
    }
    // The user resized the window: the form gets its new outer size and lays itself out.
    const int menuHeight =
        m_menuBar != nullptr && m_menuBar->isVisibleTo(this) ? m_menuBar->sizeHint().height() : 0;
    // The form's outer size is its inner size plus its borders. With Width 4120 and ScaleWidth
    // 4000 the borders take 120, so a window now 4500 twips wide inside gives 4620.
    const int width = m_twips.FromPixels(this->width()) + (m_form.Width() - m_form.ScaleWidth());
    const int height =
        m_twips.FromPixels(this->height() - menuHeight) + (m_form.Height() - m_form.ScaleHeight());
    // A size that converts to the one the form already has is not sent, so the form does not lay
    // itself out again for nothing.
    if (width != m_form.Width() || height != m_form.Height()) {
        Dispatch([&] { m_form.SetSize(width, height); });
    }
}

} // namespace platform::ui::qt
