/*
 * Carries out the host's user interface requests with Qt: form windows, message and file dialogs,
 * menus, the clipboard, the pointer and printing. Two loops are joined here: a timer runs the
 * host's event loop from Qt's, and a pump lets Qt's events through while the host's loop runs,
 * with flags that keep the two from calling each other without end. FormShown and FormHidden keep
 * one window per shown form, and a modal show waits in a nested loop that FormHidden ends. Dialogs
 * take their owner from DialogOwner, which relies on the lists of acting, modal and shown windows
 * kept here.
 */
#include "platform/ui/qt/QtDriver.h"

#include "platform/com/Error.h"
#include "platform/ui/EventLoop.h"
#include "platform/ui/Form.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/qt/BrowseDialog.h"
#include "platform/ui/qt/FormWindow.h"
#include "platform/ui/qt/WindowPrinter.h"

#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QCursor>
#include <QDialog>
#include <QEventLoop>
#include <QFileDialog>
#include <QFont>
#include <QFontDialog>
#include <QFontMetrics>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

namespace platform::ui::qt
{

namespace
{

constexpr const char* kSource = "platform::ui::qt::QtDriver";
constexpr int kHourglass = 11;
// The longest regular wait before posted callbacks and form timers get their turn while Qt is
// idle.
constexpr int kTickMilliseconds = 10;

QString Q(const std::string& text) { return QString::fromStdString(text); }

double ScreenDpi()
{
    // Without a screen there is no resolution to ask for, and 96 dots per inch is assumed.
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->logicalDotsPerInch() : 96.0;
}

QMessageBox::Icon IconFor(int style)
{
    switch (IconOf(style)) {
    case kCritical:
        return QMessageBox::Critical;
    case kQuestion:
        return QMessageBox::Question;
    case kExclamation:
        return QMessageBox::Warning;
    case kInformation:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

// The role tells Qt where to place a button. Several answers share one, so the result of a box is
// looked up by button and not by role.
QMessageBox::ButtonRole RoleOf(int answer)
{
    switch (answer) {
    case kOk:
    case kYes:
    case kRetry:
        return QMessageBox::AcceptRole;
    case kCancel:
    case kAbort:
        return QMessageBox::RejectRole;
    case kNo:
        return QMessageBox::NoRole;
    default:
        return QMessageBox::ActionRole;
    }
}

} // namespace

QString QtFileFilter(const std::string& filter)
{
    // The text alternates between names and patterns. "Grids|*.tif;*.img|All|*.*" becomes "Grids
    // (*.tif *.img);;All (*.*)". A last name without a pattern is dropped, and an empty text gives
    // an empty filter.
    const QStringList parts = Q(filter).split('|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(';', ' ');
        filters << parts[i] + " (" + patterns + ")";
    }
    return filters.join(";;");
}

QtDriver::QtDriver()
    : UiDriver(std::make_shared<EventLoop>(EventLoop::Clock::Steady)), m_twips(ScreenDpi())
{
    // The check comes before the timer and the clipboard are used, as both need the application
    // object.
    if (QApplication::instance() == nullptr) {
        throw Error(errors::kGeneric, kSource, "The window driver needs a running QApplication.");
    }
    // DoEvents inside a long command lets Qt's events through: repaints, keys, the mouse.
    m_pumpId = Loop().AddPump([this] { Pump(); });
    // Outside commands, Qt's loop runs the host's: posted callbacks, pumps and form timers.
    m_ticker = new QTimer(this);
    m_ticker->setInterval(kTickMilliseconds);
    connect(m_ticker, &QTimer::timeout, this, [this] {
        // Tells Pump that Qt's loop is already at work, so the pump called from this DoEvents does
        // not process Qt events inside it. It is cleared after the handler, so an error does not
        // leave the pump switched off.
        m_inQtTick = true;
        try {
            Loop().DoEvents();
        } catch (const std::exception& error) {
            // A timer's or a pump's error that nothing trapped is shown; Qt's loop goes on.
            const QString text = dynamic_cast<const Error*>(&error)
                                     ? Q(static_cast<const Error&>(error).Description())
                                     : QString::fromLocal8Bit(error.what());
            // Shown without waiting: exec() would hold up this tick, and the host's timers with
            // it, until someone answers. The box deletes itself when closed.
            auto* box =
                new QMessageBox(QMessageBox::Critical, QApplication::applicationDisplayName(), text,
                                QMessageBox::Ok, DialogOwner());
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->show();
        }
        m_inQtTick = false;
        RefreshWindows();
    });
    m_ticker->start();
    // Brings text copied in other programs into the host's clipboard. The base class version is
    // called because the one here would write the text back to the system and set off this signal
    // again.
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] {
        if (!m_settingClipboard) {
            UiDriver::SetClipboardText(QGuiApplication::clipboard()->text().toStdString());
        }
    });
}

QtDriver::~QtDriver()
{
    // The pump captures this object, so it has to leave the loop before anything is taken down.
    Loop().RemovePump(m_pumpId);
    for (auto& [form, window] : m_windows) {
        // Deleting a window also deletes the windows it owns, which may come later in this map.
        // Their pointers turn null by themselves, and the test keeps them from being deleted
        // twice.
        if (window) {
            window->Detach();
            delete window.data();
        }
    }
}

void QtDriver::Pump()
{
    if (m_inQtTick || m_pumping) {
        return; // Qt's loop is already running this DoEvents
    }
    // An event handled here may run a command that calls DoEvents and so arrives here again; the
    // flag ends that at the first level.
    m_pumping = true;
    // Stops after about 5 milliseconds even when more events wait, so a long command that calls
    // DoEvents often keeps moving.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    m_pumping = false;
    RefreshWindows();
}

void QtDriver::RefreshWindows()
{
    // Windows already destroyed by Qt or detached from their form are passed over, since they have
    // nothing left to show.
    for (auto& [form, window] : m_windows) {
        if (window && window->Attached()) {
            window->Refresh();
        }
    }
}

namespace
{

bool Shown(const FormWindow* window)
{
    return window != nullptr && window->Attached() && window->isVisible();
}

bool StaysOnTop(const QWidget& window) { return window.windowFlags() & Qt::WindowStaysOnTopHint; }

// Deletes a closed window once no dialog it owns waits for its answer: such a dialog (a topmost
// window owns those of every other window) may wait in a call below this one, and deleting the
// window would delete it there. The window goes once the call that waited has returned.
void DeleteWhenAnswered(FormWindow* window)
{
    // Turns null if the window is destroyed some other way before the delayed check runs, for
    // example together with its owner.
    QPointer<FormWindow> closed(window);
    bool waiting = false;
    for (QDialog* dialog : window->findChildren<QDialog*>(Qt::FindDirectChildrenOnly)) {
        if (dialog->isVisible()) {
            waiting = true;
            QObject::connect(dialog, &QDialog::finished, window, [closed] {
                // The finished signal comes while the dialog's own call is still on the stack, so
                // the check waits for the next turn of the loop. It then looks at all dialogs
                // again, and a second one still open makes the window wait further.
                QTimer::singleShot(0, closed, [closed] {
                    if (closed) {
                        DeleteWhenAnswered(closed);
                    }
                });
            });
        }
    }
    if (!waiting) {
        window->deleteLater();
    }
}

} // namespace

// Chooses the window that a new window should belong to: the innermost one whose handler is
// running, else the innermost modal form, else the main window. Both lists are read from the back,
// because the latest entry is the one in front of the user.
QWidget* QtDriver::OpeningWindow() const
{
    for (auto it = m_actingWindows.rbegin(); it != m_actingWindows.rend(); ++it) {
        if (Shown(it->data())) {
            return it->data();
        }
    }
    for (auto it = m_modalForms.rbegin(); it != m_modalForms.rend(); ++it) {
        if (FormWindow* window = WindowOf(**it); Shown(window)) {
            return window;
        }
    }
    return m_mainWindow;
}

// Starts from OpeningWindow and departs from it only when a topmost window is in the way. A dialog
// owned by an ordinary window would lie beneath a topmost palette, so the palette, the one shown
// last if there are several, becomes its owner.
QWidget* QtDriver::DialogOwner() const
{
    QWidget* owner = OpeningWindow();
    // Owned by a topmost window (or one itself), the dialog is in the topmost layer already.
    for (const QWidget* up = owner; up != nullptr; up = up->parentWidget()) {
        if (StaysOnTop(*up)) {
            return owner;
        }
    }
    // A minimised window is not shown to stay above: a dialog it owned would go with it.
    for (auto it = m_shownWindows.rbegin(); it != m_shownWindows.rend(); ++it) {
        if (FormWindow* window = it->data();
            Shown(window) && !window->isMinimized() && StaysOnTop(*window)) {
            return window;
        }
    }
    return owner;
}

// Hands the windows owned by a closing window to that window's own owner. Qt deletes children with
// their parent, so without this step forms that are still open would vanish with it.
void QtDriver::Rehome(FormWindow& closing)
{
    QWidget* owner = closing.parentWidget();
    for (FormWindow* owned : closing.findChildren<FormWindow*>(Qt::FindDirectChildrenOnly)) {
        // A detached window is closing itself and is left to its own deletion.
        if (!owned->Attached()) {
            continue;
        }
        // Read before the parent changes, so a window that was hidden on purpose is not brought
        // up. The flags are passed along because setParent without them would turn the window into
        // a plain child widget.
        const bool visible = owned->isVisible();
        owned->setParent(owner, owned->windowFlags()); // a new parent hides it
        if (visible) {
            owned->show();
        }
    }
}

FormWindow* QtDriver::WindowOf(const Form& form) const
{
    auto it = m_windows.find(&form);
    return it == m_windows.end() ? nullptr : it->second.data();
}

int QtDriver::MessageBox(const MessageBoxRequest& request)
{
    QMessageBox box(IconFor(request.style),
                    Q(request.title.empty() ? QApplication::applicationDisplayName().toStdString()
                                            : request.title),
                    Q(request.prompt), QMessageBox::NoButton, DialogOwner());
    box.setObjectName("msgbox");
    // Buttons are matched to answers by address, so neither the caption nor the order in which Qt
    // arranges them matters.
    std::map<QAbstractButton*, int> answers;
    const int defaultAnswer = DefaultAnswerOf(request.style);
    QPushButton* escape = nullptr;
    for (int answer : ButtonsOf(request.style)) {
        QPushButton* button = box.addButton(Q(AnswerName(answer)), RoleOf(answer));
        answers[button] = answer;
        if (answer == defaultAnswer) {
            box.setDefaultButton(button);
        }
        // Cancel wins wherever it stands in the list: it replaces an OK found earlier, and an OK
        // found later no longer counts. With neither of them the escape button is left to Qt.
        if (answer == kCancel || (answer == kOk && escape == nullptr)) {
            escape = button; // Esc is Cancel, or OK for a box that has no Cancel
        }
    }
    if (escape != nullptr) {
        box.setEscapeButton(escape);
    }
    box.exec();
    auto it = answers.find(box.clickedButton());
    // A box closed without a known button gives the default answer, so the caller gets a value in
    // any case.
    return it == answers.end() ? defaultAnswer : it->second;
}

std::optional<std::string> QtDriver::InputBox(const InputBoxRequest& request)
{
    QInputDialog dialog(DialogOwner());
    dialog.setObjectName("inputbox");
    dialog.setWindowTitle(Q(request.title.empty()
                                ? QApplication::applicationDisplayName().toStdString()
                                : request.title));
    dialog.setLabelText(Q(request.prompt));
    dialog.setTextValue(Q(request.defaultText));
    // Cancelling gives no value, which the caller can tell from an empty text that was accepted.
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.textValue().toStdString();
}

// Shows a form in its window, making one if it has none or a detached one. A call for a form
// already on screen brings its window to the front. For a modal form the call lasts until
// FormHidden ends the loop, so other forms may be shown and hidden in the meantime.
void QtDriver::FormShown(Form& form, bool modal)
{
    FormWindow* window = WindowOf(form);
    if (window == nullptr || !window->Attached()) {
        FormWindow::Hooks hooks;
        // The hooks keep a stack of the windows whose handlers are running, innermost last;
        // OpeningWindow reads it to find out who is asking.
        hooks.beforeEvent = [this](FormWindow& acting) { m_actingWindows.emplace_back(&acting); };
        hooks.afterEvent = [this](FormWindow& acting) {
            auto it = std::find(m_actingWindows.rbegin(), m_actingWindows.rend(), &acting);
            if (it != m_actingWindows.rend()) {
                // Handlers can nest, also for one window, so only its latest entry goes: A, B, A
                // becomes A, B. For a reverse iterator, std::next(it).base() is the forward
                // iterator to the same element.
                m_actingWindows.erase(std::next(it).base());
            }
            RefreshWindows();
        };
        hooks.dialogOwner = [this] { return DialogOwner(); };
        window = new FormWindow(form, m_twips, modal ? DialogOwner() : OpeningWindow(),
                                std::move(hooks));
        m_windows[&form] = window;
    }
    // Taking the window out and adding it again moves it to the end, which keeps the list in order
    // of last showing without duplicates. Entries of destroyed windows go at the same time.
    std::erase_if(m_shownWindows, [window](const QPointer<FormWindow>& shown) {
        return !shown || shown == window;
    });
    m_shownWindows.emplace_back(window);
    // Set before show(), because Qt does not apply a new modality to a window that is already
    // visible.
    window->setWindowModality(modal ? Qt::ApplicationModal : Qt::NonModal);
    window->Refresh();
    window->show();
    window->raise();
    window->activateWindow();
    if (!modal) {
        return;
    }
    // A modal show returns when the form is hidden or unloaded, as the original's did.
    QEventLoop loop;
    // Registered before the wait, as this is how FormHidden finds the loop to end.
    m_modalLoops[&form] = &loop;
    m_modalForms.push_back(&form);
    // The form may already have been hidden while its window was being shown. A quit() sent before
    // exec() is lost, so entering the loop then would wait for an end that has already passed.
    if (form.Visible()) {
        loop.exec();
    }
    // The form may have been destroyed during the wait, so from here on only its address is used.
    std::erase(m_modalForms, &form);
    m_modalLoops.erase(&form);
}

// Takes the form's window down and ends its modal wait, if it has one. The owned windows are moved
// before the window closes, and the map entry is removed, so the next show makes a new window. It
// also serves FormDestroyed, and a second call for the same form finds nothing and does nothing.
void QtDriver::FormHidden(Form& form)
{
    auto it = m_windows.find(&form);
    if (it != m_windows.end()) {
        if (FormWindow* window = it->second.data()) {
            window->Detach();
            Rehome(*window);
            // Closed, not only hidden: the program whose last window this was ends, as Qt's
            // own windows end it.
            window->close();
            DeleteWhenAnswered(window); // it may be inside one of its own handlers
        }
        m_windows.erase(it);
    }
    if (auto loop = m_modalLoops.find(&form); loop != m_modalLoops.end()) {
        loop->second->quit();
    }
}

void QtDriver::FormDestroyed(Form& form) { FormHidden(form); }

std::optional<FileDialogResult> QtDriver::FileDialog(const FileDialogRequest& request)
{
    QFileDialog dialog(DialogOwner(), Q(request.title), Q(request.initialDir));
    dialog.setObjectName("filedialog");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    const QStringList filters = QtFileFilter(request.filter).split(";;", Qt::SkipEmptyParts);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        // The index counts from 1, and one out of range is moved to the nearest end: with 3
        // filters, 0 selects the first and 9 the third.
        const int index = std::clamp(request.filterIndex, 1, static_cast<int>(filters.size()));
        dialog.selectNameFilter(filters[index - 1]);
    }
    switch (request.kind) {
    case FileDialogKind::Open:
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        break;
    case FileDialogKind::Save:
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        break;
    case FileDialogKind::Folder:
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        break;
    }
    if (!request.fileName.empty()) {
        dialog.selectFile(Q(request.fileName));
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    // Turns the chosen filter back into an index from 1. An unknown name gives -1 + 1 = 0, and the
    // requested index is returned instead.
    const int filterIndex = static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
    return FileDialogResult{dialog.selectedFiles().front().toStdString(),
                            filterIndex > 0 ? filterIndex : request.filterIndex};
}

std::optional<std::int32_t> QtDriver::ColorDialog(const ColorDialogRequest& request)
{
    // The colour is one number with red in the lowest byte, then green, then blue. Red 255, green
    // 128, blue 0 is 255 + 256 * 128 = 33023, and the return below packs it the same way.
    const QColor initial(request.color & 0xFF, (request.color >> 8) & 0xFF,
                         (request.color >> 16) & 0xFF);
    QColorDialog dialog(initial, DialogOwner());
    dialog.setObjectName("colordialog");
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    if (!request.title.empty()) {
        dialog.setWindowTitle(Q(request.title));
    }
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    const QColor chosen = dialog.selectedColor();
    return chosen.red() + 256 * chosen.green() + 65536 * chosen.blue();
}

std::optional<PrinterChoice> QtDriver::PrinterDialog(const PrinterChoice& initial)
{
    // Made on first use and then kept, so the dialog and PrintForm work with the same printer
    // object.
    if (!m_printer) {
        m_printer = std::make_unique<WindowPrinter>();
    }
    return m_printer->ShowDialog(initial, DialogOwner());
}

void QtDriver::PrintForm(Form& form, const PrintJob& job)
{
    FormWindow* window = WindowOf(form);
    // The print is taken from the window itself, so a form that has no visible one is refused with
    // an error.
    if (window == nullptr || !window->isVisible()) {
        throw Error(errors::kGeneric, kSource,
                    "The window " + form.Name() + " is not shown, so it cannot be printed.");
    }
    if (!m_printer) {
        m_printer = std::make_unique<WindowPrinter>();
    }
    // Brings the window up to date with its form first, since a change made just before may not
    // have reached it yet.
    window->Refresh();
    m_printer->Print(*window, job, m_twips.DotsPerInch());
}

std::optional<FontChoice> QtDriver::FontDialog(const FontChoice& initial)
{
    QFont font(Q(initial.name));
    font.setPointSizeF(initial.size);
    font.setBold(initial.bold);
    font.setItalic(initial.italic);
    QFontDialog dialog(font, DialogOwner());
    dialog.setObjectName("fontdialog");
    dialog.setOption(QFontDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    const QFont chosen = dialog.selectedFont();
    // Sizes travel as fractions of a point in both directions, so a font of 8.25 comes back as
    // 8.25.
    return FontChoice{chosen.family().toStdString(), chosen.pointSizeF(), chosen.bold(),
                      chosen.italic()};
}

std::optional<BrowseResult> QtDriver::Browse(const BrowseRequest& request)
{
    BrowseDialog dialog(request, CatalogProvider(), DialogOwner());
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.Result();
}

std::optional<std::size_t> QtDriver::PopupMenu(const PopupRequest& request)
{
    QMenu menu(DialogOwner());
    menu.setObjectName("popup");
    std::map<QAction*, std::size_t> positions;
    for (std::size_t i = 0; i < request.entries.size(); ++i) {
        for (const std::size_t before : request.separatorsBefore) {
            // A separator asked for before the first entry is dropped, as nothing stands above it,
            // and the break keeps a position listed twice from giving two lines.
            if (before == i && !menu.isEmpty()) {
                menu.addSeparator();
                break;
            }
        }
        QAction* action = menu.addAction(Q(request.entries[i].second));
        action->setObjectName(Q(request.entries[i].first));
        // The list of enabled flags may be shorter than the entries, or empty; entries beyond its
        // end are enabled.
        action->setEnabled(i >= request.enabled.size() || request.enabled[i]);
        positions[action] = i;
    }
    QAction* chosen = menu.exec(QCursor::pos());
    // Closing the menu without a choice gives a null action, which is not in the map and so
    // returns no value. Looking up the action rather than its text keeps entries with equal
    // captions apart.
    auto it = positions.find(chosen);
    if (it == positions.end()) {
        return std::nullopt;
    }
    return it->second;
}

void QtDriver::SetClipboardText(std::string text)
{
    // Setting the text raises dataChanged, and the flag keeps that handler from copying our own
    // text back.
    m_settingClipboard = true;
    QGuiApplication::clipboard()->setText(Q(text));
    m_settingClipboard = false;
    UiDriver::SetClipboardText(std::move(text));
}

void QtDriver::SetScreenMousePointer(int pointer)
{
    // Read before the base class stores the new pointer. Qt keeps override cursors on a stack, so
    // only a change into or out of the hourglass may touch it: 11, 11, 0 sets one and removes one,
    // and repeated calls cannot leave a wait cursor behind.
    const bool wasBusy = ScreenMousePointer() == kHourglass;
    UiDriver::SetScreenMousePointer(pointer);
    const bool busy = pointer == kHourglass;
    if (busy && !wasBusy) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else if (!busy && wasBusy) {
        QApplication::restoreOverrideCursor();
    }
}

int QtDriver::TextWidth(const std::string& fontName, double fontSize, bool bold,
                        const std::string& text) const
{
    QFont font(QString::fromStdString(fontName));
    // Qt takes only sizes above zero, so a font with no size given is measured at 8.25 points. The
    // result is in pixels.
    font.setPointSizeF(fontSize > 0 ? fontSize : 8.25);
    font.setBold(bold);
    return QFontMetrics(font).horizontalAdvance(QString::fromStdString(text));
}

} // namespace platform::ui::qt
