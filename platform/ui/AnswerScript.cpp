#include "platform/ui/AnswerScript.h"

#include "platform/com/Error.h"
#include "platform/ui/Control.h"
#include "platform/ui/HeadlessDriver.h"
#include "platform/ui/MsgBox.h"

#include <string>
#include <vector>

namespace platform::ui
{

namespace
{

constexpr const char* kSource = "platform::ui::AnswerScript";

// The carriage return counts as blank, so scripts with CRLF line ends parse like others. Text of
// blanks alone gives an empty string.
std::string Trim(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r");
    return std::string(text.substr(first, last - first + 1));
}

// Takes off one outer pair and leaves quotes inside alone. The size test keeps a lone quote from
// counting as both ends.
std::string Unquote(const std::string& text)
{
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
        return text.substr(1, text.size() - 2);
    }
    return text;
}

// Splits at a separator that is not inside double quotes.
std::vector<std::string> SplitOutsideQuotes(std::string_view text, char separator)
{
    // The quotes stay in the parts for Unquote. The text type a="x;y"; press b gives two parts,
    // and an empty text gives one empty part.
    std::vector<std::string> parts;
    std::string current;
    bool quoted = false;
    for (char c : text) {
        if (c == '"') {
            quoted = !quoted;
        }
        if (c == separator && !quoted) {
            parts.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    parts.push_back(current);
    return parts;
}

// The position of the first separator outside quotes, or npos.
std::size_t FindOutsideQuotes(std::string_view text, char separator)
{
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '"') {
            quoted = !quoted;
        } else if (text[i] == separator && !quoted) {
            return i;
        }
    }
    return std::string_view::npos;
}

[[noreturn]] void Fail(int lineNumber, const std::string& line, const std::string& reason)
{
    throw Error(errors::kInvalidArgument, kSource,
                "Answer line " + std::to_string(lineNumber) + " \"" + line + "\": " + reason + ".");
}

int ParseInt(const std::string& text, int lineNumber, const std::string& line)
{
    // std::stoi alone would read 12abc as 12, so other characters are refused first, with the line
    // named in the error.
    if (text.empty() || text.find_first_not_of("-0123456789") != std::string::npos) {
        Fail(lineNumber, line, "\"" + text + "\" is not a number");
    }
    return std::stoi(text);
}

void ParseFormSteps(FormScript& script, const std::string& steps, int lineNumber,
                    const std::string& line)
{
    for (const std::string& rawStep : SplitOutsideQuotes(steps, ';')) {
        const std::string step = Trim(rawStep);
        if (step.empty()) {
            continue;
        }
        const auto space = step.find(' ');
        const std::string verb = step.substr(0, space);
        const std::string rest = space == std::string::npos ? "" : Trim(step.substr(space + 1));
        // The step choose cboInputs(0)=dem gives the control cboInputs(0) and the value dem.
        // Without an equals sign, npos makes substr take all of rest as the control.
        const auto equals = FindOutsideQuotes(rest, '=');
        const std::string control = Trim(rest.substr(0, equals));
        const bool hasValue = equals != std::string::npos;
        const std::string value = hasValue ? Unquote(Trim(rest.substr(equals + 1))) : "";
        // Stands ahead of the control test because close is the one step without a control.
        if (verb == "close" && rest.empty()) {
            script.CloseBox();
            continue;
        }
        if (control.empty()) {
            Fail(lineNumber, line, "step \"" + step + "\" names no control");
        }
        if (verb == "choose" && hasValue) {
            script.Choose(control, value);
        } else if (verb == "pick" && hasValue) {
            script.ChooseIndex(control, ParseInt(value, lineNumber, line));
        } else if (verb == "type" && hasValue) {
            script.Type(control, value);
        } else if (verb == "check") {
            script.Check(control, hasValue ? ParseInt(value, lineNumber, line) : 1);
        } else if (verb == "uncheck" && !hasValue) {
            script.Check(control, 0);
        } else if (verb == "tick" && hasValue) {
            script.CheckEntry(control, value, true);
        } else if (verb == "select" && !hasValue) {
            script.Select(control);
        } else if (verb == "press" && !hasValue) {
            script.Press(control);
        } else if (verb == "dblclick" && !hasValue) {
            script.DoubleClick(control);
        } else if (verb == "rightclick" && !hasValue) {
            script.RightClick(control);
        } else if (verb == "rightclick" && hasValue) {
            script.ClickEntry(control, value, kRightButton);
        } else if (verb == "key" && hasValue) {
            // 0 means no named key, and the value is then read as a code, so key txtName=13 does
            // the same as Enter.
            const int named = value == "Enter" ? 13 : value == "Esc" ? 27 : value == "Tab" ? 9 : 0;
            script.Key(control, named != 0 ? named : ParseInt(value, lineNumber, line));
        } else {
            // A known verb in the wrong form ends here too: press cmdOK=1 has a value it must not
            // have, type txtName lacks one.
            Fail(lineNumber, line, "unknown step \"" + step + "\"");
        }
    }
}

} // namespace

void ApplyAnswerScript(std::string_view text, HeadlessDriver& driver)
{
    int lineNumber = 0;
    std::size_t start = 0;
    while (start <= text.size()) {
        // find gives npos on a last line without a newline, and min turns that into the end of the
        // text.
        const auto end = std::min(text.find('\n', start), text.size());
        const std::string line = Trim(text.substr(start, end - start));
        // On the last line this moves past text.size(), which ends the loop even when a blank or
        // comment line skips the break at the bottom.
        start = end + 1;
        // Counted before blank and comment lines are skipped, so that errors give the line's place
        // in the text.
        ++lineNumber;
        if (line.empty() || line.front() == '#') {
            continue;
        }
        // A colon within the quoted text of a message box does not split: msgbox "Save: now?": No
        // has the value No.
        const auto colon = FindOutsideQuotes(line, ':');
        if (colon == std::string::npos) {
            Fail(lineNumber, line, "expected \"<kind>: <answer>\"");
        }
        const std::string head = Trim(line.substr(0, colon));
        const std::string value = Trim(line.substr(colon + 1));
        const auto space = head.find(' ');
        const std::string kind = head.substr(0, space);
        const std::string argument =
            space == std::string::npos ? "" : Unquote(Trim(head.substr(space + 1)));
        if (kind == "form") {
            if (argument.empty()) {
                Fail(lineNumber, line, "a form answer names the form");
            }
            ParseFormSteps(driver.WhenFormShows(argument), value, lineNumber, line);
        } else if (kind == "msgbox") {
            // 0 is taken as a name not known, and the value must then be a number.
            int answer = AnswerFromName(value);
            if (answer == 0) {
                answer = ParseInt(value, lineNumber, line);
            }
            driver.AnswerMessageBox(answer, argument);
        } else if (kind == "input") {
            // Compared before the quotes come off, so a quoted "<cancel>" is entered as text.
            driver.AnswerInputBox(value == "<cancel>" ? std::nullopt
                                                      : std::optional<std::string>(Unquote(value)));
        } else if (kind == "file" || kind == "folder") {
            driver.AnswerFileDialog(
                value == "<cancel>" ? std::nullopt : std::optional<std::string>(Unquote(value)));
        } else if (kind == "color") {
            driver.AnswerColorDialog(value == "<cancel>" ? std::nullopt
                                                         : std::optional<std::int32_t>(
                                                               ParseInt(value, lineNumber, line)));
        } else if (kind == "printer") {
            if (value == "<cancel>") {
                driver.AnswerPrinterDialog(std::nullopt);
            } else {
                // Only the first space divides, so the path after it may hold spaces without
                // quotes.
                const auto space = value.find(' ');
                const std::string orientation = value.substr(0, space);
                if (orientation != "portrait" && orientation != "landscape") {
                    Fail(lineNumber, line, "a printer answer is portrait or landscape");
                }
                PrinterChoice choice;
                choice.orientation = orientation == "landscape" ? 2 : 1;
                if (space != std::string::npos) {
                    choice.outputFile = Unquote(Trim(value.substr(space + 1)));
                }
                driver.AnswerPrinterDialog(choice);
            }
        } else if (kind == "popup") {
            driver.AnswerPopupMenu(
                value == "<dismiss>" ? std::nullopt : std::optional<std::string>(Unquote(value)));
        } else if (kind == "browse") {
            if (value == "<cancel>") {
                driver.AnswerBrowseCancel();
            } else {
                driver.AnswerBrowse({Unquote(value)});
            }
        } else {
            Fail(lineNumber, line, "unknown answer kind \"" + kind + "\"");
        }
        if (end == text.size()) {
            break;
        }
    }
}

} // namespace platform::ui
