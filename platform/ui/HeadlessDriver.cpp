/*
 * Stands in for the user and the screen: it answers forms, message boxes and dialogs from queues
 * filled beforehand and records what was shown. A request takes the front of its queue; with an
 * empty queue it falls back on a default if defaults are accepted, and otherwise fails. Failures
 * of the script go through Misfit, which remembers the first and throws. Message boxes have one
 * more source, answers settled in advance, which come before the queue. The record is one list in
 * order of events, and the lists of forms and message boxes are drawn from it.
 */
#include "platform/ui/HeadlessDriver.h"

#include "platform/com/Error.h"
#include "platform/ui/Control.h"
#include "platform/ui/Form.h"
#include "platform/ui/ICatalogProvider.h"
#include "platform/ui/IVgObjectFilter.h"
#include "platform/ui/MsgBox.h"

#include <algorithm>
#include <filesystem>

namespace platform::ui
{

namespace
{

// The source of the driver's own errors. It differs from FormScript::kErrorSource, by which
// FormShown recognises a step the form could not take.
constexpr const char* kSource = "platform::ui::HeadlessDriver";

std::string Lower(std::string text)
{
    // The character goes through unsigned char because tolower is undefined for negative values,
    // which plain char can hold for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Kept apart from NoAnswer because FitMessageBox needs the same wording without throwing.
std::string NoAnswerText(const std::string& what) { return "No scripted answer for " + what + "."; }

std::string ButtonSetName(int style)
{
    std::string names;
    // Joins the buttons with slashes, so a box offering Yes and No is shown as "Yes/No".
    for (int answer : ButtonsOf(style)) {
        names += (names.empty() ? "" : "/") + AnswerName(answer);
    }
    return names;
}

std::string IconName(int style)
{
    switch (IconOf(style)) {
    case kCritical:
        return "critical";
    case kQuestion:
        return "question";
    case kExclamation:
        return "exclamation";
    case kInformation:
        return "information";
    default:
        return {};
    }
}

std::string FilterName(const BrowseRequest& request, int index)
{
    // Both a position outside the list and an empty slot in it are possible here, so the text of
    // an error can be built for any index.
    if (index < 0 || index >= static_cast<int>(request.filters.size()) || !request.filters[index]) {
        return "(no filter)";
    }
    return Quoted(request.filters[index]->Description());
}

} // namespace

HeadlessDriver::HeadlessDriver(EventLoop::Clock clock)
    : UiDriver(std::make_shared<EventLoop>(clock))
{
}

FormScript& HeadlessDriver::WhenFormShows(std::string formName)
{
    // The key is lower case so that the name matches in any spelling. It is made before the name
    // is moved into the script below.
    auto& queue = m_formScripts[Lower(formName)];
    queue.emplace_back(std::move(formName));
    // The caller adds steps through this reference to the queued script. It must not be used once
    // the form has been shown, since FormShown then moves the script out and removes it from the
    // queue.
    return queue.back();
}

void HeadlessDriver::AnswerMessageBox(int answer, std::string expectedText)
{
    // An empty expected text fits any prompt. Answers are taken in the order given here.
    m_messageAnswers.push_back(MessageAnswer{answer, std::move(expectedText)});
}

void HeadlessDriver::AnswerInputBox(std::optional<std::string> text)
{
    m_inputAnswers.push_back(std::move(text));
}

void HeadlessDriver::AnswerFileDialog(std::optional<std::string> path, int filterIndex)
{
    // A filter index of 0 or less leaves the filter that the dialog's request names.
    m_fileAnswers.push_back(FileAnswer{std::move(path), filterIndex});
}

void HeadlessDriver::AnswerColorDialog(std::optional<std::int32_t> color)
{
    m_colorAnswers.push_back(color);
}

void HeadlessDriver::AnswerFontDialog(std::optional<FontChoice> font)
{
    m_fontAnswers.push_back(std::move(font));
}

void HeadlessDriver::AnswerPrinterDialog(std::optional<PrinterChoice> printer)
{
    m_printerAnswers.push_back(std::move(printer));
}

void HeadlessDriver::AnswerBrowse(std::vector<std::string> fullNames, int filterIndex,
                                  std::string newName)
{
    m_browseAnswers.push_back(
        BrowseAnswer{false, std::move(fullNames), filterIndex, std::move(newName)});
}

void HeadlessDriver::AnswerBrowseCancel()
{
    m_browseAnswers.push_back(BrowseAnswer{true, {}, -1, {}});
}

void HeadlessDriver::AnswerPopupMenu(std::optional<std::string> entry)
{
    m_popupAnswers.push_back(std::move(entry));
}

std::vector<MessageBoxRecord> HeadlessDriver::MessageBoxes() const
{
    std::vector<MessageBoxRecord> boxes;
    for (const RecordEntry& entry : m_record) {
        if (entry.kind == RecordEntry::Kind::MessageBox) {
            // The style is one number holding buttons, icon and default button, which are split
            // here so that tests can compare them one by one.
            boxes.push_back(MessageBoxRecord{entry.text, entry.title, ButtonSet(entry.style),
                                             IconOf(entry.style), DefaultButtonOf(entry.style),
                                             entry.answer});
        }
    }
    return boxes;
}

std::vector<FormRecord> HeadlessDriver::FormsShown() const
{
    std::vector<FormRecord> forms;
    for (const RecordEntry& entry : m_record) {
        if (entry.kind == RecordEntry::Kind::Form) {
            forms.push_back(FormRecord{entry.text, entry.title, entry.modal});
        }
    }
    return forms;
}

// Counts what was queued but never used, so a script can be checked for answers the program did
// not ask for. An answer settled in advance counts until its box is shown, and a form script
// counts as one, however many steps it has.
std::size_t HeadlessDriver::PendingAnswers() const
{
    std::size_t pending = m_messageAnswers.size() + m_settledAnswers.size() +
                          m_inputAnswers.size() + m_fileAnswers.size() + m_colorAnswers.size() +
                          m_fontAnswers.size() + m_browseAnswers.size() + m_popupAnswers.size() +
                          m_printerAnswers.size();
    for (const auto& [name, queue] : m_formScripts) {
        pending += queue.size();
    }
    return pending;
}

std::string HeadlessDriver::Describe(const RecordEntry& entry)
{
    const std::string answer = entry.answerText.empty() ? "<cancel>" : entry.answerText;
    switch (entry.kind) {
    case RecordEntry::Kind::MessageBox: {
        std::string line = "message box";
        if (!entry.title.empty()) {
            line += " " + Quoted(entry.title);
        }
        line += ": " + entry.text + " [" + ButtonSetName(entry.style);
        const std::string icon = IconName(entry.style);
        if (!icon.empty()) {
            line += ", " + icon;
        }
        // The message box line names the button from the answer's number and does not use the text
        // prepared above.
        return line + "] -> " + AnswerName(entry.answer);
    }
    case RecordEntry::Kind::InputBox:
        return "input box " + Quoted(entry.title) + ": " + entry.text + " -> " + answer;
    case RecordEntry::Kind::Form:
        return std::string("form ") + entry.text + " " + Quoted(entry.title) +
               (entry.modal ? " (modal)" : " (modeless)");
    case RecordEntry::Kind::FileDialog:
        return "file dialog " + Quoted(entry.text) + " -> " + answer;
    case RecordEntry::Kind::ColorDialog:
        return "colour dialog " + Quoted(entry.text) + " -> " + answer;
    case RecordEntry::Kind::FontDialog:
        return "font dialog -> " + answer;
    case RecordEntry::Kind::Browse:
        return "browse dialog " + Quoted(entry.text) + " -> " + answer;
    case RecordEntry::Kind::PrinterDialog:
        return "printer dialog -> " + answer;
    case RecordEntry::Kind::Print:
        return "print " + entry.text + " " + Quoted(entry.title) + " " + entry.answerText;
    case RecordEntry::Kind::Popup:
        return "popup menu " + entry.text + " -> " +
               (entry.answerText.empty() ? std::string("<dismissed>") : entry.answerText);
    }
    return {};
}

void HeadlessDriver::Add(RecordEntry entry)
{
    // Stored before it is echoed, so the entry is already in the record when the echo function
    // runs.
    m_record.push_back(std::move(entry));
    if (m_echo) {
        m_echo(Describe(m_record.back()));
    }
}

void HeadlessDriver::NoAnswer(const std::string& what)
{
    Misfit(errors::kGeneric, NoAnswerText(what));
}

// Always throws. Callers count on that and go on without a return of their own, for instance when
// they then use an object that was not found.
void HeadlessDriver::Misfit(int number, const std::string& text)
{
    // Only the first misfit is kept, as later ones may just follow from it. The error thrown still
    // carries its own text.
    if (!m_misfit) {
        m_misfit = text;
    }
    throw Error(number, kSource, text);
}

// Decides how a message box would be answered without changing anything. The result holds the
// answer, or an error number and text, and says whether the front answer belongs to this box.
// Taking it off the queue is left to the callers.
HeadlessDriver::MessageBoxFit HeadlessDriver::FitMessageBox(const MessageBoxRequest& request) const
{
    if (m_messageAnswers.empty()) {
        if (m_acceptDefaults) {
            return {DefaultAnswerOf(request.style), 0, {}, false};
        }
        // The box that shows the script's own failure fails with it as it is.
        if (m_misfit && request.prompt.find(*m_misfit) != std::string::npos) {
            return {0, errors::kGeneric, *m_misfit, false};
        }
        return {0, errors::kGeneric, NoAnswerText("the message box " + Quoted(request.prompt)),
                false};
    }
    const MessageAnswer& answer = m_messageAnswers.front();
    // The answer is meant for another box, so it is marked as not taken and stays at the front of
    // the queue.
    if (!answer.expectedText.empty() && answer.expectedText != request.prompt) {
        return {0, errors::kInvalidArgument,
                "The message box " + Quoted(request.prompt) +
                    " is not the one the script answers: " + Quoted(answer.expectedText) + ".",
                false};
    }
    const std::vector<int> buttons = ButtonsOf(request.style);
    // The text fits, or none was given, but the button is not there, such as Yes for a box with OK
    // and Cancel. The answer is marked as belonging to this box all the same.
    if (std::find(buttons.begin(), buttons.end(), answer.answer) == buttons.end()) {
        return {0, errors::kInvalidArgument,
                "The message box " + Quoted(request.prompt) + " has no button " +
                    (AnswerName(answer.answer).empty() ? std::to_string(answer.answer)
                                                       : AnswerName(answer.answer)) +
                    " (it offers " + ButtonSetName(request.style) + ").",
                true};
    }
    return {answer.answer, 0, {}, true};
}

int HeadlessDriver::MessageBoxAnswer(const MessageBoxRequest& request)
{
    const MessageBoxFit fit = FitMessageBox(request);
    // Misfit throws, so on a failure the queue is left as it was.
    if (!fit.misfit.empty()) {
        Misfit(fit.number, fit.misfit);
    }
    if (fit.takesQueued) {
        m_messageAnswers.pop_front();
    }
    return fit.answer;
}

// Fixes the answer of a box before it is shown; MessageBox later finds it by prompt, title and
// style. If the script does not fit, the call throws, or with orDefault it settles the box's
// default answer and returns the reason. It returns nullopt when the script fitted.
std::optional<std::string> HeadlessDriver::SettleMessageBox(const MessageBoxRequest& request,
                                                            bool orDefault)
{
    MessageBoxFit fit = FitMessageBox(request);
    if (!fit.misfit.empty()) {
        if (!orDefault) {
            Misfit(fit.number, fit.misfit);
        }
        // This path does not go through Misfit, so the failure is handed to the caller and not
        // remembered by the driver.
        fit.answer = DefaultAnswerOf(request.style);
    }
    // An answer given for this box goes with it, fitting or not; one for another box waits.
    if (fit.takesQueued) {
        m_messageAnswers.pop_front();
    }
    m_settledAnswers.push_back(
        SettledAnswer{request.prompt, request.title, request.style, fit.answer});
    if (fit.misfit.empty()) {
        return std::nullopt;
    }
    return fit.misfit;
}

int HeadlessDriver::MessageBox(const MessageBoxRequest& request)
{
    RecordEntry entry{
        RecordEntry::Kind::MessageBox, request.prompt, request.title, request.style, true, 0, {}};
    // Prompt, title and style must all agree. With several equal boxes the answer settled first is
    // used first.
    const auto settled = std::find_if(
        m_settledAnswers.begin(), m_settledAnswers.end(), [&](const SettledAnswer& answer) {
            return answer.prompt == request.prompt && answer.title == request.title &&
                   answer.style == request.style;
        });
    if (settled != m_settledAnswers.end()) {
        entry.answer = settled->answer;
        // Each settled answer serves one box, so showing the same message again needs another.
        m_settledAnswers.erase(settled);
    } else {
        entry.answer = MessageBoxAnswer(request);
    }
    entry.answerText = AnswerName(entry.answer);
    // Recorded only once there is an answer. A box that fails above throws before this and leaves
    // no entry.
    Add(entry);
    return entry.answer;
}

std::optional<std::string> HeadlessDriver::InputBox(const InputBoxRequest& request)
{
    std::optional<std::string> result;
    if (!m_inputAnswers.empty()) {
        // A queued nullopt is an answer too and means the user left the box, so it must not fall
        // through to the default. The colour, font and printer dialogs work in the same order:
        // queue, default, failure.
        result = m_inputAnswers.front();
        m_inputAnswers.pop_front();
    } else if (m_acceptDefaults) {
        result = request.defaultText;
    } else {
        NoAnswer("the input box " + Quoted(request.prompt));
    }
    Add(RecordEntry{RecordEntry::Kind::InputBox, request.prompt, request.title, 0, true,
                    result ? 1 : 0, result.value_or("")});
    return result;
}

// Plays the user for a form that has just been shown. It runs the next script for that name, or
// presses the default button if defaults are accepted. A modal form must be hidden by the time
// this ends, while a modeless one may stay open and needs no script.
void HeadlessDriver::FormShown(Form& form, bool modal)
{
    // Refused before anything is recorded, so the window does not appear among the forms shown.
    if (!modal && m_refuseModeless)
        throw Error(errors::kGeneric, kSource,
                    "The host refuses a modeless window: " + form.DisplayName() + ".");
    // The form goes into the record before its script runs, so the boxes that its steps raise come
    // after it.
    Add(RecordEntry{RecordEntry::Kind::Form, form.Name(), form.Caption(), 0, modal, 0, {}});
    // Compared again at the end to learn whether the form said anything while it was being
    // answered.
    const std::uint64_t messagesBefore = MessagesShown();
    auto found = m_formScripts.find(Lower(form.Name()));
    if (found != m_formScripts.end() && !found->second.empty()) {
        // The script is taken off the queue before it runs. A step may show the same form again,
        // which must then get the next script, and a script that fails is not used twice.
        const FormScript script = std::move(found->second.front());
        found->second.pop_front();
        try {
            script.Apply(form);
        } catch (const Error& error) {
            // A step the form could not take; errors of the form's own events are the program's.
            if (!m_misfit && error.Source() == FormScript::kErrorSource) {
                m_misfit = error.Description();
            }
            // The error goes on in either case; the test above only decides whether it is
            // remembered as the script's fault.
            throw;
        }
    } else if (modal) {
        if (!m_acceptDefaults) {
            NoAnswer("the modal form " + form.DisplayName());
        }
        Control* button = form.DefaultButton();
        // A form without a default button is still accepted through a command button captioned OK,
        // in any case and with or without its access key mark.
        if (button == nullptr) {
            for (Control* control : form.Controls()) {
                const std::string caption = Lower(control->Caption());
                if (control->Kind() == ControlKind::CommandButton &&
                    (caption == "ok" || caption == "&ok")) {
                    button = control;
                    break;
                }
            }
        }
        if (button == nullptr || !button->Visible() || !button->Enabled()) {
            // Not a misfit of the answers: a window the defaults cannot close (a report with
            // only a close box) is the program's to get past, as it always was.
            throw Error(errors::kGeneric, kSource,
                        "The modal form " + form.DisplayName() +
                            " has no default button to accept it with.");
        }
        // The control losing the focus may refuse to let it go. The click follows only if the
        // button really got the focus, as it would for a user; if it did not, the form normally
        // stays visible and is reported below.
        button->SetFocus();
        if (form.ActiveControl() == button) {
            button->RaiseClick();
        }
    }
    if (modal && form.Visible()) {
        // The form turned the answer down; what it said is why the work stops here.
        if (MessagesShown() != messagesBefore) {
            // For a dialog that shows "Name is missing." and stays open, the error ends in
            // "refused its scripted answer: Name is missing." If several messages were shown, the
            // last one is quoted.
            Misfit(errors::kGeneric, "The modal form " + form.DisplayName() +
                                         " refused its scripted answer: " + LastMessage());
        }
        Misfit(errors::kGeneric, "The modal form " + form.DisplayName() +
                                     " is still shown after its scripted answer.");
    }
}

void HeadlessDriver::FormText(Form& form, const std::string& text)
{
    if (!m_echo)
        return;
    // Lines end with CR LF in the forms' texts, or LF.
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        m_echo(form.Name() + ": " + line);
        start = end + 1;
    }
}

std::optional<FileDialogResult> HeadlessDriver::FileDialog(const FileDialogRequest& request)
{
    std::optional<FileDialogResult> result;
    if (!m_fileAnswers.empty()) {
        const FileAnswer answer = m_fileAnswers.front();
        m_fileAnswers.pop_front();
        if (answer.path) {
            // A scripted path is taken as it stands, without joining it to the initial directory.
            result = FileDialogResult{*answer.path, answer.filterIndex > 0 ? answer.filterIndex
                                                                           : request.filterIndex};
        }
    } else if (m_acceptDefaults) {
        // By default the proposed name is accepted, and a relative one is put under the initial
        // directory: "out.txt" in "/data" gives "/data/out.txt". A folder dialog without a name
        // takes the initial directory. With neither, the result stays empty and counts as
        // cancelled.
        if (!request.fileName.empty()) {
            std::filesystem::path path(request.fileName);
            if (path.is_relative() && !request.initialDir.empty()) {
                path = std::filesystem::path(request.initialDir) / path;
            }
            result = FileDialogResult{path.string(), request.filterIndex};
        } else if (request.kind == FileDialogKind::Folder && !request.initialDir.empty()) {
            result = FileDialogResult{request.initialDir, request.filterIndex};
        }
    } else {
        NoAnswer("the file dialog " + Quoted(request.title));
    }
    Add(RecordEntry{RecordEntry::Kind::FileDialog,
                    request.title,
                    {},
                    0,
                    true,
                    result ? 1 : 0,
                    result ? result->path : std::string{}});
    return result;
}

std::optional<std::int32_t> HeadlessDriver::ColorDialog(const ColorDialogRequest& request)
{
    std::optional<std::int32_t> result;
    if (!m_colorAnswers.empty()) {
        result = m_colorAnswers.front();
        m_colorAnswers.pop_front();
    } else if (m_acceptDefaults) {
        result = request.color;
    } else {
        NoAnswer("the colour dialog " + Quoted(request.title));
    }
    // The colour is recorded as a decimal number.
    Add(RecordEntry{RecordEntry::Kind::ColorDialog,
                    request.title,
                    {},
                    0,
                    true,
                    result ? 1 : 0,
                    result ? std::to_string(*result) : std::string{}});
    return result;
}

std::optional<FontChoice> HeadlessDriver::FontDialog(const FontChoice& initial)
{
    std::optional<FontChoice> result;
    if (!m_fontAnswers.empty()) {
        result = m_fontAnswers.front();
        m_fontAnswers.pop_front();
    } else if (m_acceptDefaults) {
        result = initial;
    } else {
        NoAnswer("the font dialog");
    }
    // Only the font's name goes into the record, though the caller gets the whole choice.
    Add(RecordEntry{RecordEntry::Kind::FontDialog,
                    {},
                    {},
                    0,
                    true,
                    result ? 1 : 0,
                    result ? result->name : std::string{}});
    return result;
}

namespace
{
// Any value other than 2 reads as portrait.
std::string OrientationName(int orientation) { return orientation == 2 ? "landscape" : "portrait"; }
} // namespace

std::optional<PrinterChoice> HeadlessDriver::PrinterDialog(const PrinterChoice& initial)
{
    std::optional<PrinterChoice> result;
    if (!m_printerAnswers.empty()) {
        result = m_printerAnswers.front();
        m_printerAnswers.pop_front();
    } else if (m_acceptDefaults) {
        result = initial;
    } else {
        NoAnswer("the printer dialog");
    }
    // As with fonts, the record is shorter than the result: it names the orientation alone.
    Add(RecordEntry{RecordEntry::Kind::PrinterDialog,
                    {},
                    {},
                    0,
                    true,
                    result ? 1 : 0,
                    result ? OrientationName(result->orientation) : std::string{}});
    return result;
}

void HeadlessDriver::PrintForm(Form& form, const PrintJob& job)
{
    // Checked first, so a refused print leaves neither a job nor a record entry.
    if (!form.Visible()) {
        throw Error(errors::kGeneric, kSource,
                    "The window " + form.Name() + " is not shown, so it cannot be printed.");
    }
    // Printing is kept twice: the full job here for tests to compare, and below a one-line form
    // with size, position and orientation.
    m_printJobs.push_back(
        PrintRecord{form.Name(), form.Caption(), form.Width(), form.Height(), job});
    Add(RecordEntry{RecordEntry::Kind::Print, form.Name(), form.Caption(), 0, false, 1,
                    std::to_string(form.Width()) + " x " + std::to_string(form.Height()) +
                        " twips at " + std::to_string(job.leftTwips) + ", " +
                        std::to_string(job.topTwips) + ", " +
                        OrientationName(job.printer.orientation)});
}

// Checks a scripted choice against the catalog and the dialog's filters, as the real dialog would
// limit its user. One unsuitable name fails the whole choice, and the entry in the record is
// written only after all names have passed.
std::optional<BrowseResult> HeadlessDriver::Browse(const BrowseRequest& request)
{
    if (m_browseAnswers.empty()) {
        if (!m_acceptDefaults) {
            NoAnswer("the browse dialog " + Quoted(request.title));
        }
        Add(RecordEntry{RecordEntry::Kind::Browse, request.title, {}, 0, true, 0, {}});
        return std::nullopt; // nothing is chosen by default
    }
    const BrowseAnswer answer = m_browseAnswers.front();
    // Taken off before the checks, so an answer that turns out not to fit is used up.
    m_browseAnswers.pop_front();
    if (answer.cancel) {
        Add(RecordEntry{RecordEntry::Kind::Browse, request.title, {}, 0, true, 0, {}});
        return std::nullopt;
    }
    // Positions start at 0 here, so a negative one means the dialog's own default filter.
    const int filterIndex = answer.filterIndex >= 0 ? answer.filterIndex : request.defaultFilter;
    std::shared_ptr<IVgObjectFilter> filter;
    if (filterIndex >= 0 && filterIndex < static_cast<int>(request.filters.size())) {
        filter = request.filters[filterIndex];
    } else if (!request.filters.empty()) {
        Misfit(errors::kInvalidArgument, "The browse dialog " + Quoted(request.title) +
                                             " has no filter " + std::to_string(filterIndex) + ".");
    }
    BrowseResult result;
    result.activeFilter = filter;
    result.newName = answer.newName;
    std::string chosen;
    for (const std::string& fullName : answer.fullNames) {
        const auto object = CatalogProvider().Describe(fullName);
        if (!object) {
            Misfit(errors::kNotFound, "The browse dialog " + Quoted(request.title) +
                                          " finds no object " + Quoted(fullName) + ".");
        }
        if (filter && !filter->CanDisplayObject(*object)) {
            Misfit(errors::kInvalidArgument, "The browse dialog " + Quoted(request.title) +
                                                 " does not show " + Quoted(fullName) +
                                                 " under the filter " +
                                                 FilterName(request, filterIndex) + ".");
        }
        // When saving, the named object is the place to save in, and the filter is asked about the
        // new name there. Whether that name already exists does not affect the answer.
        if (filter && request.save) {
            bool exists = false;
            if (!filter->CanSaveObject(*object, answer.newName, exists)) {
                Misfit(errors::kInvalidArgument,
                       "The browse dialog " + Quoted(request.title) + " cannot save " +
                           Quoted(answer.newName) + " in " + Quoted(fullName) +
                           " under the filter " + FilterName(request, filterIndex) + ".");
            }
        } else if (filter) {
            int doubleClickResult = 0;
            if (!filter->CanChooseObject(*object, doubleClickResult)) {
                Misfit(errors::kInvalidArgument, "The browse dialog " + Quoted(request.title) +
                                                     " cannot choose " + Quoted(fullName) +
                                                     " under the filter " +
                                                     FilterName(request, filterIndex) + ".");
            }
        }
        // Several names are recorded in one text, separated by "; ".
        chosen += (chosen.empty() ? "" : "; ") + fullName;
        result.objects.push_back(*object);
    }
    Add(RecordEntry{RecordEntry::Kind::Browse, request.title, {}, 0, true, 1, chosen});
    return result;
}

std::optional<std::size_t> HeadlessDriver::PopupMenu(const PopupRequest& request)
{
    std::optional<std::size_t> chosen;
    // With defaults accepted and nothing queued the menu counts as dismissed, since no entry is a
    // natural default. A queued nullopt has the same result.
    if (m_popupAnswers.empty()) {
        if (!m_acceptDefaults) {
            NoAnswer("the popup menu " + request.name);
        }
    } else {
        const auto answer = m_popupAnswers.front();
        m_popupAnswers.pop_front();
        if (answer) {
            std::string entries;
            for (std::size_t i = 0; i < request.entries.size(); ++i) {
                const auto& [name, caption] = request.entries[i];
                // An entry is found by its name in any case or by its exact caption, and the first
                // match wins.
                if (Lower(name) == Lower(*answer) || caption == *answer) {
                    chosen = i;
                    break;
                }
                // Gathers the names passed over, which the error below needs if no entry matches.
                entries += (entries.empty() ? "" : ", ") + name;
            }
            if (!chosen) {
                Misfit(errors::kInvalidArgument,
                       "The popup menu " + request.name + " has no entry " + Quoted(*answer) +
                           " (entries: " + (entries.empty() ? "none" : entries) + ").");
            }
        }
    }
    // The record shows the entry's name even if the script chose it by caption.
    Add(RecordEntry{RecordEntry::Kind::Popup,
                    request.name,
                    {},
                    0,
                    true,
                    chosen ? 1 : 0,
                    chosen ? request.entries[*chosen].first : std::string{}});
    return chosen;
}

} // namespace platform::ui
