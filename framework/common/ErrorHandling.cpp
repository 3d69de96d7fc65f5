/*
 * Builds the text and the control flow of the error convention. An error is raised with a number,
 * caught and normalised into a QvError, then passed level by level through HandleErrorChain, which
 * puts one location line in front at each inner level. The outermost level turns the collected
 * text into a message box and a failure reported to the host. The error itself carries all the
 * state between levels, so a level must hand on the QvError it trapped rather than build a fresh
 * one.
 */
#include "framework/common/ErrorHandling.h"

#include "framework/common/QvKeyConstants.h"
#include "platform/com/Error.h"
#include "platform/host/Application.h"
#include "platform/ui/MsgBox.h"

#include <filesystem>

namespace framework::common::ErrorHandling
{

namespace
{

constexpr std::string_view kLineBreak = "\r\n";
// The number a missing string-table entry raises.
constexpr std::int32_t kResourceNotFound = 326;

// Starts with a line break of its own: the location line before it has already ended, so a blank
// line separates the call stack from the number.
std::string ErrorBlock(std::int32_t number, std::string_view description)
{
    std::string block;
    block += kLineBreak;
    block += "Error Number ";
    block += kLineBreak;
    block += '\t';
    block += std::to_string(number);
    block += kLineBreak;
    block += "Description";
    block += kLineBreak;
    block += '\t';
    block += description;
    block += kLineBreak;
    block += kLineBreak;
    return block;
}

} // namespace

std::string ErrorLineText(std::int32_t line)
{
    return line == 0 ? std::string() : "Line : " + std::to_string(line);
}

std::string ErrorLocation(std::string_view procedure, std::string_view module, std::int32_t line)
{
    std::string location(procedure);
    location += ' ';
    location += module;
    location += ' ';
    location += ErrorLineText(line);
    return location;
}

std::string ModuleOf(const std::source_location& where)
{
    return std::filesystem::path(where.file_name()).stem().string();
}

void RaiseFrameworkError(std::shared_ptr<QvError>& lastFrameworkError, std::int32_t number,
                         std::string source, std::string description)
{
    if (description.empty()) {
        // Looked up with the plain number, before the base is added, because the string table is
        // keyed by plain numbers.
        auto text = ResString(number);
        if (!text)
            throw QvError(kResourceNotFound, "RaiseFrameworkError",
                          "Resource with identifier '" + std::to_string(number) + "' not found");
        description = std::move(*text);
    }
    // Stored before the throw and from copies, since the next line moves both strings away. The
    // stored error keeps the plain number, for example 20001, while the thrown one carries
    // -2147201503.
    lastFrameworkError = std::make_shared<QvError>(number, source, description);
    throw QvError(number + kObjectErrorBase, std::move(source), std::move(description));
}

QvError TrappedError(std::exception_ptr error, std::string_view where)
{
    try {
        std::rethrow_exception(error);
    } catch (const QvError& e) {
        // QvError derives from std::exception, so its handler must stay ahead of that one;
        // otherwise number, source and the chained mark would be lost.
        return e;
    } catch (const platform::Error& e) {
        return QvError::FromPlatform(e);
    } catch (const std::exception& e) {
        return QvError::Unexpected(e.what(), where);
    } catch (...) {
        return QvError::Unexpected("unknown error", where);
    }
}

void EndRun(const QvError& error, const std::string& text, const std::string& title,
            bool tellCancel)
{
    const bool cancel = error.IsCancel();
    if (!cancel || tellCancel)
        platform::ui::MsgBox(text, platform::ui::kOkOnly, title);
    // A cancel reports the error's own description to the host, not the text prepared for the box.
    if (cancel)
        platform::host::Application::ReportCancel(error.Description());
    else
        platform::host::Application::ReportFailure(text);
}

void HandleErrorChain(bool isOutermost, std::string_view location, const QvError& trapped,
                      std::int32_t kind)
{
    std::string description = trapped.Description();
    // Only the first level to handle an error formats the block; later levels find the mark set
    // and add just their location, so number and description appear once.
    if (!trapped.Chained())
        description = ErrorBlock(trapped.Number(), description);

    if (!isOutermost) {
        std::string travelling = "\t";
        travelling += location;
        travelling += kLineBreak;
        travelling += description;
        // The number is passed on as it is; adding the base again at each level would change it.
        QvError raised(trapped.Number(), trapped.Source(), std::move(travelling));
        raised.SetChained(true);
        throw raised;
    }

    // Leaves before the box and also before ReportFailure, so the host is not told of a silent
    // error here.
    if (kind == kSilent)
        return;
    std::string message = "An error has occured in the application.   Record the call stack "
                          "sequence";
    message += kLineBreak;
    message += "and the description of the error.";
    message += kLineBreak;
    message += kLineBreak;
    message += "Error Call Stack Sequence ";
    message += kLineBreak;
    message += '\t';
    message += location;
    message += kLineBreak;
    message += description;
    platform::ui::MsgBox(message, platform::ui::kOkOnly | platform::ui::kExclamation,
                         std::string(kUnexpectedErrorTitle));
    // The entry point carries on, but the command's run has failed: nothing of it is kept.
    platform::host::Application::ReportFailure(message);
}

} // namespace framework::common::ErrorHandling
