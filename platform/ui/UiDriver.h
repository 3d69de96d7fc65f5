#pragma once

#include "platform/ui/DialogRequests.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui
{

class EventLoop;
class Form;
class ICatalogProvider;

/// What gives forms and dialogs a face: the headless driver (tests, command line) or a window
/// renderer. One driver is active at a time; the platform's message boxes, dialogs and forms go
/// through it.
class UiDriver
{
  public:
    UiDriver();
    virtual ~UiDriver();

    /// Shows a message box and returns the button pressed (kOk ... kNo).
    virtual int MessageBox(const MessageBoxRequest& request) = 0;
    /// For a message box the program shows once it can no longer take back what it did (a
    /// run's closing box, shown when its outputs are in place): a face that knows the answer
    /// beforehand takes it now, and the box gets it when it shows. When none fits, it throws
    /// platform::Error, so that the work can still stop with nothing changed, or, orDefault
    /// (nothing can be taken back any more), it gives the box its default button and returns
    /// why the answer did not fit. A window asks its user when it shows the box: nothing.
    virtual std::optional<std::string> SettleMessageBox(const MessageBoxRequest& request,
                                                        bool orDefault);
    /// Returns the text entered, or nothing when cancelled.
    virtual std::optional<std::string> InputBox(const InputBoxRequest& request) = 0;
    /// Called when a form becomes visible. For a modal show the call returns when the form is
    /// hidden or unloaded; throws platform::Error when that cannot happen.
    virtual void FormShown(Form& form, bool modal) = 0;
    virtual void FormHidden(Form& form);
    /// Called when a form that is still shown is destroyed, so a face can let go of it.
    virtual void FormDestroyed(Form& form);
    /// Text a form shows its user as it comes (a line of its log, a report it holds): a window
    /// shows it in the form itself; a face without windows passes it on (the command line
    /// prints it), so that what happens can be read there too.
    virtual void FormText(Form& form, const std::string& text);
    virtual std::optional<FileDialogResult> FileDialog(const FileDialogRequest& request) = 0;
    virtual std::optional<std::int32_t> ColorDialog(const ColorDialogRequest& request) = 0;
    virtual std::optional<FontChoice> FontDialog(const FontChoice& initial) = 0;
    virtual std::optional<BrowseResult> Browse(const BrowseRequest& request) = 0;
    /// Shows the printer dialog; nothing when cancelled.
    virtual std::optional<PrinterChoice> PrinterDialog(const PrinterChoice& initial) = 0;
    /// Prints a picture of the shown form's window, as the screen shows it, on one page; throws
    /// platform::Error when the form is not shown or the printer refuses the page.
    virtual void PrintForm(Form& form, const PrintJob& job) = 0;
    /// Shows a popup menu; returns the position of the entry chosen, or nothing when dismissed.
    virtual std::optional<std::size_t> PopupMenu(const PopupRequest& request) = 0;

    /// The pointer shown over every window of the program (0 default, 11 hourglass), as forms
    /// set it around long steps.
    int ScreenMousePointer() const { return m_screenPointer; }
    /// A window driver also shows it (the hourglass as the busy cursor).
    virtual void SetScreenMousePointer(int pointer) { m_screenPointer = pointer; }

    /// The width in pixels of a text in a font (name, size in points, bold), as the face draws
    /// it; this estimate (a character of 0.55 em, at 96 pixels an inch) serves faces without
    /// fonts.
    virtual int TextWidth(const std::string& fontName, double fontSize, bool bold,
                          const std::string& text) const;

    /// The clipboard's text ("" when empty).
    const std::string& ClipboardText() const { return m_clipboard; }
    virtual void SetClipboardText(std::string text) { m_clipboard = std::move(text); }
    void ClearClipboard() { SetClipboardText({}); }

    EventLoop& Loop() { return *m_loop; }
    std::shared_ptr<EventLoop> SharedLoop() { return m_loop; }

    /// The catalogue provider the browse dialog asks; the default one knows files and folders.
    const ICatalogProvider& CatalogProvider() const { return *m_catalog; }
    void SetCatalogProvider(std::shared_ptr<ICatalogProvider> provider);

    /// How often the user has turned down going on so far, whatever the face: a Cancel button
    /// pressed (Esc presses it), a window closed by its close box, a message box answered Cancel,
    /// Abort or No, a dialog left without a choice. A run compares the count from its start to
    /// tell a cancel the user made from a refusal the program made.
    std::uint64_t UserCancels() const { return m_userCancels; }
    void NoteUserCancel() { ++m_userCancels; }
    /// Modal forms, whatever the face: how many are shown now, one over the other (a form
    /// shown modally from an event of another is one deeper), and, for the forms shown at a
    /// depth, how many have closed and whether the last of them was left by the user's cancel
    /// (its Cancel button, Esc or its close box). A run compares them with its start to tell a
    /// dialog of its own the user turned down.
    int ModalDepth() const { return static_cast<int>(m_modalOpen); }
    std::uint64_t ModalFormsClosed(int depth) const;
    bool LastModalFormCancelled(int depth) const;
    /// Form::Show around its modal wait: the depth the form is shown at, and how it closed.
    int NoteModalFormOpened();
    void NoteModalFormClosed(int depth, bool cancelled);
    /// How many message boxes were shown so far, and the text of the last one: what the user was
    /// last told, the reason of a refusal.
    std::uint64_t MessagesShown() const { return m_messagesShown; }
    const std::string& LastMessage() const { return m_lastMessage; }
    /// error: the box was shown while an error was being handled, so it tells that error.
    void NoteMessage(std::string text, bool error = false);
    /// The texts of the boxes that told errors, the n-th (from 0) and after, of the last ones
    /// kept (a run compares the count from its start to name the cause of its failure).
    std::uint64_t ErrorMessagesShown() const { return m_errorMessagesShown; }
    std::vector<std::string> ErrorMessagesSince(std::uint64_t n) const;
    /// Errors a face caught from a form's event handler and showed (the window stays usable),
    /// and the last one's text: the run under way failed with it.
    std::uint64_t EventErrors() const { return m_eventErrors; }
    const std::string& LastEventError() const { return m_lastEventError; }
    void NoteEventError(std::string text);

  protected:
    explicit UiDriver(std::shared_ptr<EventLoop> loop);

  private:
    std::shared_ptr<EventLoop> m_loop;
    std::shared_ptr<ICatalogProvider> m_catalog;
    std::string m_clipboard;
    int m_screenPointer = 0;
    std::uint64_t m_userCancels = 0;
    struct ModalLevel {
        std::uint64_t closed = 0;
        bool lastCancelled = false;
    };
    std::size_t m_modalOpen = 0;
    std::vector<ModalLevel> m_modalLevels;
    std::uint64_t m_messagesShown = 0;
    std::string m_lastMessage;
    std::uint64_t m_errorMessagesShown = 0;
    std::vector<std::string> m_errorMessages; // the last ones, up to kErrorMessagesKept
    static constexpr std::size_t kErrorMessagesKept = 16;
    std::uint64_t m_eventErrors = 0;
    std::string m_lastEventError;
};

/// The active driver. When none was set, a headless driver with no script is made active, so a
/// modal dialog nobody answers fails with its text instead of hanging.
UiDriver& ActiveDriver();
/// The active driver, or nullptr when none was set (none is made).
UiDriver* ActiveDriverIfSet();
/// Makes a driver active (nullptr restores the default); returns the previous one.
std::shared_ptr<UiDriver> SetActiveDriver(std::shared_ptr<UiDriver> driver);

/// The file-and-folder catalogue provider used when no other is registered.
std::shared_ptr<ICatalogProvider> MakeFileCatalogProvider();

} // namespace platform::ui
