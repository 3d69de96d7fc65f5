#pragma once

#include "framework/common/QvError.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>

/// The error convention: numbered framework errors, the call-stack text that inner handlers
/// accumulate, and the outermost handler that shows it or stays silent.
namespace framework::common::ErrorHandling
{

/// The handler kind that ends an error silently at the outermost level.
inline constexpr std::int32_t kSilent = 4;
/// The title of the box the outermost handler shows.
inline constexpr std::string_view kUnexpectedErrorTitle = "Unexpected Program Error";

/// "Line : <line>", or "" for line 0.
std::string ErrorLineText(std::int32_t line);

/// A handler's location: procedure, blank, module, blank, ErrorLineText(line).
std::string ErrorLocation(std::string_view procedure, std::string_view module, std::int32_t line);

/// Raises a numbered framework error: the description is the string-table text of the number
/// when none is given; a new QvError(number, source, description) becomes lastFrameworkError and
/// a QvError with number + kObjectErrorBase is thrown. A number without a text and an empty
/// description throws the look-up failure instead and leaves lastFrameworkError alone.
[[noreturn]] void RaiseFrameworkError(std::shared_ptr<QvError>& lastFrameworkError,
                                      std::int32_t number, std::string source,
                                      std::string description);

/// Any exception in flight turned into a QvError with its number, source and description; an
/// exception that carries no source gets where as its source.
QvError TrappedError(std::exception_ptr error, std::string_view where = {});

/// The common end of an error handler. An inner level (isOutermost false) throws the error again
/// with the same number and source, its description prefixed by a tab, the location and a line
/// break (and, the first time, turned into the error block). The outermost level returns: kind
/// kSilent shows nothing; any other kind shows the "Unexpected Program Error" box with the
/// accumulated call stack.
void HandleErrorChain(bool isOutermost, std::string_view location, const QvError& trapped,
                      std::int32_t kind);

/// Tells the user an error that ends a command, and ends the command's run in the host with it:
/// the framework's cancel (OperationCancelled, as Esc raises it) cancels the run, shown only when
/// tellCancel is set; any other error shows text in a box under title and fails the run with text.
void EndRun(const QvError& error, const std::string& text, const std::string& title = {},
            bool tellCancel = false);

/// The module part of a location: the stem of the source file's name ("frmInputs").
std::string ModuleOf(const std::source_location& where);

/// Runs body as an inner level of the convention: an error leaving it gets procedure's location
/// (module and line of the call) added and travels on as a QvError.
template <class Body>
decltype(auto) Traced(std::string_view procedure, Body&& body,
                      const std::source_location where = std::source_location::current())
{
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        HandleErrorChain(
            false,
            ErrorLocation(procedure, ModuleOf(where), static_cast<std::int32_t>(where.line())),
            TrappedError(std::current_exception(), procedure), 0);
        throw; // not reached: an inner level always throws
    }
}

/// Runs body as an outermost level (an entry point): nothing escapes; an error is shown in the
/// "Unexpected Program Error" box, or swallowed when kind is kSilent. Returns false when body
/// failed, with the trapped error in *failure when given.
template <class Body>
bool Outermost(std::string_view procedure, std::int32_t kind, Body&& body,
               QvError* failure = nullptr,
               const std::source_location where = std::source_location::current())
{
    try {
        std::forward<Body>(body)();
        return true;
    } catch (...) {
        const QvError trapped = TrappedError(std::current_exception(), procedure);
        if (failure)
            *failure = trapped;
        HandleErrorChain(
            true,
            ErrorLocation(procedure, ModuleOf(where), static_cast<std::int32_t>(where.line())),
            trapped, kind);
        return false;
    }
}

} // namespace framework::common::ErrorHandling
