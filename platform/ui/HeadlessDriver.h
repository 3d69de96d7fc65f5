#pragma once

#include "platform/ui/EventLoop.h"
#include "platform/ui/FormScript.h"
#include "platform/ui/UiDriver.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui
{

/// One thing the headless driver saw, in order.
struct RecordEntry {
    enum class Kind {
        MessageBox,
        InputBox,
        Form,
        FileDialog,
        ColorDialog,
        FontDialog,
        Browse,
        Popup,
        PrinterDialog,
        Print
    };
    Kind kind = Kind::MessageBox;
    std::string text;  ///< prompt; form name; dialog title
    std::string title; ///< message and input box title; form caption
    int style = 0;     ///< message box style
    bool modal = false;
    int answer = 0;         ///< message box button; 0 for cancelled dialogs
    std::string answerText; ///< what a dialog returned ("" when cancelled)
};

struct MessageBoxRecord {
    std::string text;
    std::string title;
    int buttons = 0;
    int icon = 0;
    int defaultButton = 0;
    int answer = 0;
    bool operator==(const MessageBoxRecord&) const = default;
};

/// A window the headless driver printed: what a printer would have been sent.
struct PrintRecord {
    std::string formName;
    std::string caption;
    int widthTwips = 0; ///< the window's outer size, the picture's size
    int heightTwips = 0;
    PrintJob job;
};

struct FormRecord {
    std::string name;
    std::string caption;
    bool modal = false;
    bool operator==(const FormRecord&) const = default;
};

/// The driver of tests and of the command line: no windows. It records every message box,
/// dialog and form shown, and answers them from answers queued before the action. A modal form,
/// message box or dialog without an answer throws platform::Error with its text, unless
/// "accept every default" is on: then message boxes get their default button, forms get their
/// default (OK) button pressed, and dialogs their initial value.
class HeadlessDriver : public UiDriver
{
  public:
    /// Tests keep the manual clock (timers move only with EventLoop::AdvanceTime); the command
    /// line runs timers on the steady clock.
    explicit HeadlessDriver(EventLoop::Clock clock = EventLoop::Clock::Manual);

    /// Queues what a user does the next time the named form shows (FIFO per form).
    FormScript& WhenFormShows(std::string formName);
    /// Answers the next message box; when expectedText is given, the box must show it.
    void AnswerMessageBox(int answer, std::string expectedText = {});
    /// Answers the next input box (nothing: Cancel).
    void AnswerInputBox(std::optional<std::string> text);
    /// Answers the next file or folder dialog (nothing: Cancel).
    void AnswerFileDialog(std::optional<std::string> path, int filterIndex = 0);
    void AnswerColorDialog(std::optional<std::int32_t> color);
    void AnswerFontDialog(std::optional<FontChoice> font);
    void AnswerPrinterDialog(std::optional<PrinterChoice> printer);
    /// Answers the next catalogue browse dialog by choosing objects by full name under a filter
    /// (-1: the default one); the filter must show and let choose them. For a save dialog the
    /// one full name is the location and newName the name typed.
    void AnswerBrowse(std::vector<std::string> fullNames, int filterIndex = -1,
                      std::string newName = {});
    void AnswerBrowseCancel();
    /// Answers the next popup menu with the entry of that name or caption (nothing: dismiss).
    void AnswerPopupMenu(std::optional<std::string> entry);

    void SetAcceptDefaults(bool accept) { m_acceptDefaults = accept; }
    bool AcceptDefaults() const { return m_acceptDefaults; }
    /// Plays a host that refuses modeless windows (a modal dialog of its own is up, say): every
    /// modeless show fails with an error until switched off again.
    void SetRefuseModeless(bool refuse) { m_refuseModeless = refuse; }
    /// Called with each record line as it happens (the command line prints them), and with each
    /// line of a form's text (FormText) as "<form name>: <line>".
    void SetEcho(std::function<void(const std::string&)> echo) { m_echo = std::move(echo); }

    const std::vector<RecordEntry>& Record() const { return m_record; }
    std::vector<MessageBoxRecord> MessageBoxes() const;
    std::vector<FormRecord> FormsShown() const;
    /// The windows printed, in order.
    const std::vector<PrintRecord>& PrintJobs() const { return m_printJobs; }
    void ClearRecord() { m_record.clear(); }
    /// Answers queued and not used yet.
    std::size_t PendingAnswers() const;
    /// Why the script first failed to answer a dialog: an answer that did not fit its dialog
    /// (no such control, entry, button or object), a dialog it had no answer for, a form still
    /// shown after its answer. Whatever the program then made of the error, that is the reason
    /// the run stopped. A message box without an answer that shows it fails with that same
    /// text, so that the error boxes of the handlers it passes do not wrap it again and again.
    const std::optional<std::string>& Misfit() const { return m_misfit; }

    /// The line the record prints for an entry.
    static std::string Describe(const RecordEntry& entry);

    int MessageBox(const MessageBoxRequest& request) override;
    /// Takes the box's answer as MessageBox would, and keeps it for the box with that text,
    /// title and style when it shows.
    std::optional<std::string> SettleMessageBox(const MessageBoxRequest& request,
                                                bool orDefault) override;
    std::optional<std::string> InputBox(const InputBoxRequest& request) override;
    void FormShown(Form& form, bool modal) override;
    void FormText(Form& form, const std::string& text) override;
    std::optional<FileDialogResult> FileDialog(const FileDialogRequest& request) override;
    std::optional<std::int32_t> ColorDialog(const ColorDialogRequest& request) override;
    std::optional<FontChoice> FontDialog(const FontChoice& initial) override;
    std::optional<BrowseResult> Browse(const BrowseRequest& request) override;
    std::optional<PrinterChoice> PrinterDialog(const PrinterChoice& initial) override;
    /// Records the job; the form must be shown, as a window driver needs it on screen.
    void PrintForm(Form& form, const PrintJob& job) override;
    std::optional<std::size_t> PopupMenu(const PopupRequest& request) override;

  private:
    struct MessageAnswer {
        int answer;
        std::string expectedText;
    };
    struct FileAnswer {
        std::optional<std::string> path;
        int filterIndex;
    };
    struct BrowseAnswer {
        bool cancel = false;
        std::vector<std::string> fullNames;
        int filterIndex = -1;
        std::string newName;
    };

    struct SettledAnswer {
        std::string prompt;
        std::string title;
        int style = 0;
        int answer = 0;
    };

    void Add(RecordEntry entry);
    /// How the script answers a message box: the answer queued next, which must fit it, or
    /// its default; otherwise why not (misfit, with its error number). takesQueued: the answer
    /// queued next is this box's, fitting or not.
    struct MessageBoxFit {
        int answer = 0;
        int number = 0;
        std::string misfit;
        bool takesQueued = false;
    };
    MessageBoxFit FitMessageBox(const MessageBoxRequest& request) const;
    /// Takes the answer of a message box; a misfit throws.
    int MessageBoxAnswer(const MessageBoxRequest& request);
    [[noreturn]] void NoAnswer(const std::string& what);
    /// Records the first misfit and throws it.
    [[noreturn]] void Misfit(int number, const std::string& text);

    bool m_acceptDefaults = false;
    std::optional<std::string> m_misfit;
    bool m_refuseModeless = false;
    std::function<void(const std::string&)> m_echo;
    std::vector<RecordEntry> m_record;
    std::map<std::string, std::deque<FormScript>> m_formScripts; // by lower-case form name
    std::deque<MessageAnswer> m_messageAnswers;
    std::deque<SettledAnswer> m_settledAnswers;
    std::deque<std::optional<std::string>> m_inputAnswers;
    std::deque<FileAnswer> m_fileAnswers;
    std::deque<std::optional<std::int32_t>> m_colorAnswers;
    std::deque<std::optional<FontChoice>> m_fontAnswers;
    std::deque<std::optional<PrinterChoice>> m_printerAnswers;
    std::vector<PrintRecord> m_printJobs;
    std::deque<BrowseAnswer> m_browseAnswers;
    std::deque<std::optional<std::string>> m_popupAnswers;
};

} // namespace platform::ui
