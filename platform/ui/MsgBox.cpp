/*
 * Takes a style number apart into buttons and a default, converts return codes to names and back,
 * and passes boxes on to the active driver. MsgBox announces its prompt to the driver before
 * asking for an answer, and both box functions report a cancelling reply afterwards.
 */
#include "platform/ui/MsgBox.h"

#include "platform/ui/UiDriver.h"

#include <algorithm>
#include <exception>

namespace platform::ui
{

std::vector<int> ButtonsOf(int style)
{
    switch (ButtonSet(style)) {
    case kOkCancel:
        return {kOk, kCancel};
    case kAbortRetryIgnore:
        return {kAbort, kRetry, kIgnore};
    case kYesNoCancel:
        return {kYes, kNo, kCancel};
    case kYesNo:
        return {kYes, kNo};
    case kRetryCancel:
        return {kRetry, kCancel};
    // Takes kOkOnly and the set numbers 6 to 15, so the list is never empty and DefaultAnswerOf
    // can rely on front().
    default:
        return {kOk};
    }
}

int DefaultAnswerOf(int style)
{
    const std::vector<int> buttons = ButtonsOf(style);
    // The flags are multiples of 256, so kDefaultButton3 (512) gives position 2: Ignore in
    // Abort/Retry/Ignore, but past the end of Retry/Cancel, which falls back to Retry.
    const auto position = static_cast<std::size_t>(DefaultButtonOf(style) / kDefaultButton2);
    return position < buttons.size() ? buttons[position] : buttons.front();
}

std::string AnswerName(int answer)
{
    switch (answer) {
    case kOk:
        return "OK";
    case kCancel:
        return "Cancel";
    case kAbort:
        return "Abort";
    case kRetry:
        return "Retry";
    case kIgnore:
        return "Ignore";
    case kYes:
        return "Yes";
    case kNo:
        return "No";
    default:
        return {};
    }
}

int AnswerFromName(std::string_view name)
{
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Relies on the codes running without a gap from kOk (1) to kNo (7), each with a name; 0 stays
    // free to mean no match.
    for (int answer = kOk; answer <= kNo; ++answer) {
        std::string candidate = AnswerName(answer);
        std::transform(candidate.begin(), candidate.end(), candidate.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (candidate == lower) {
            return answer;
        }
    }
    return 0;
}

int MsgBox(const std::string& prompt, int style, const std::string& title, std::intptr_t owner)
{
    UiDriver& driver = ActiveDriver();
    // Told before it is answered: a box nobody can answer still says why the work stopped. A box
    // shown from an error's handler tells that error.
    driver.NoteMessage(prompt, std::current_exception() != nullptr);
    const int answer = driver.MessageBox(MessageBoxRequest{prompt, title, style, owner});
    // No and Abort count as cancelling too, while Retry and Ignore do not.
    if (answer == kCancel || answer == kAbort || answer == kNo) {
        driver.NoteUserCancel();
    }
    return answer;
}

std::string InputBox(const std::string& prompt, const std::string& title,
                     const std::string& defaultText)
{
    UiDriver& driver = ActiveDriver();
    const auto text = driver.InputBox(InputBoxRequest{prompt, title, defaultText});
    // Only a missing text is a cancel. A confirmed empty text is not reported, though the caller
    // receives "" in both cases.
    if (!text) {
        driver.NoteUserCancel();
    }
    return text.value_or("");
}

} // namespace platform::ui
