#pragma once

#include "platform/ui/UiDriver.h"
#include "platform/ui/qt/Twips.h"

#include <QObject>
#include <QPointer>
#include <map>
#include <memory>
#include <vector>

class QEventLoop;
class QTimer;
class QWidget;

namespace platform::ui::qt
{

class FormWindow;
class WindowPrinter;

/// The window driver: every form shown gets a real window built from its controls, modal shows
/// wait in a nested Qt event loop, and message boxes, the input box, the file, colour, font and
/// browse dialogs, popup menus, the clipboard and the screen pointer are Qt's. The host's event
/// loop runs inside Qt's (its timers on the steady clock), and its DoEvents lets Qt's events
/// through, so windows repaint and keys arrive while a long command runs. A QApplication must
/// exist before the driver is made; forms are used on its thread only.
class QtDriver : public QObject, public UiDriver
{
    Q_OBJECT

  public:
    QtDriver();
    ~QtDriver() override;

    int MessageBox(const MessageBoxRequest& request) override;
    std::optional<std::string> InputBox(const InputBoxRequest& request) override;
    void FormShown(Form& form, bool modal) override;
    void FormHidden(Form& form) override;
    void FormDestroyed(Form& form) override;
    std::optional<FileDialogResult> FileDialog(const FileDialogRequest& request) override;
    std::optional<std::int32_t> ColorDialog(const ColorDialogRequest& request) override;
    std::optional<FontChoice> FontDialog(const FontChoice& initial) override;
    std::optional<BrowseResult> Browse(const BrowseRequest& request) override;
    std::optional<std::size_t> PopupMenu(const PopupRequest& request) override;
    std::optional<PrinterChoice> PrinterDialog(const PrinterChoice& initial) override;
    void PrintForm(Form& form, const PrintJob& job) override;
    void SetClipboardText(std::string text) override;
    void SetScreenMousePointer(int pointer) override;
    /// The width QFontMetrics gives the text in the font.
    int TextWidth(const std::string& fontName, double fontSize, bool bold,
                  const std::string& text) const override;

    /// The window of a shown form, or nullptr.
    FormWindow* WindowOf(const Form& form) const;
    /// The host's main window, or none: what dialogs and windows are shown over when no form
    /// opened them.
    void SetMainWindow(QWidget* window) { m_mainWindow = window; }
    QWidget* MainWindow() const { return m_mainWindow; }
    /// The window a modeless form's window opened now belongs to, so that it shows above it:
    /// the form whose user action runs, else the modal form shown last, else the main window
    /// (nullptr when there is none).
    QWidget* OpeningWindow() const;
    /// The window a modal dialog or modal form opened now belongs to, so that it shows above
    /// every window of the program: the opening window, unless a topmost window is shown that
    /// it does not belong to (the window system keeps that one above it, whoever opened the
    /// dialog); the topmost window shown last then owns the dialog, which the window system
    /// stacks above its owner, in its owner's layer.
    QWidget* DialogOwner() const;
    const Twips& Scale() const { return m_twips; }
    /// Brings every shown form's window in step with its form (after code changed the forms).
    void RefreshWindows();

  private:
    void Pump();
    /// Hands the windows a closing window owns to its own owner, so they stay on screen.
    void Rehome(FormWindow& closing);

    Twips m_twips;
    std::unique_ptr<WindowPrinter> m_printer;
    std::map<const Form*, QPointer<FormWindow>> m_windows;
    std::map<const Form*, QEventLoop*> m_modalLoops;
    std::vector<const Form*> m_modalForms;             // in the order they were shown
    std::vector<QPointer<FormWindow>> m_actingWindows; // whose user action runs, innermost last
    std::vector<QPointer<FormWindow>> m_shownWindows;  // in the order they were shown
    QPointer<QWidget> m_mainWindow;
    QTimer* m_ticker = nullptr;
    int m_pumpId = 0;
    bool m_inQtTick = false;
    bool m_pumping = false;
    bool m_settingClipboard = false;
};

/// Qt's text of a filter in the file dialogs' "Description|*.ext|Description|*.ext" form.
QString QtFileFilter(const std::string& filter);

} // namespace platform::ui::qt
