#pragma once

#include "platform/com/Object.h"

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace platform
{
class Error;
}

namespace framework::common
{

/// The base the object errors of the system are raised with: a framework number n travels as
/// n + kObjectErrorBase (20000 arrives as -2147201504).
inline constexpr std::int32_t kObjectErrorBase = static_cast<std::int32_t>(0x80040000u);
/// The number of the error a text or count beyond its 16-bit limit raises.
inline constexpr std::int32_t kOverflowError = 6;

/// An error of the system: a 32-bit number, the source that raised it and a description. It is
/// both the public error object that deliverables hand back as a value (key "1" of a layer
/// request's result, the last framework error) and the one exception type the system's code
/// throws; while it travels it remembers whether its description already holds the error block
/// of the call-stack convention (ErrorHandling::HandleErrorChain), so that mark belongs to this
/// error alone.
class QvError : public platform::com::Object, public std::exception
{
  public:
    QvError() = default;
    QvError(std::int32_t number, std::string source, std::string description);

    /// A platform error taken over with its number, source and description.
    static QvError FromPlatform(const platform::Error& error);
    /// Any other exception: a general failure raised from where it was caught.
    static QvError Unexpected(std::string_view what, std::string_view where);

    // The public interface, in its order: sSource, lNumber, sDescription, toString, then the
    // second set of accessors Source, Description, Number over the same three fields.
    const std::string& sSource() const noexcept { return m_source; }
    void SetsSource(std::string source) { m_source = std::move(source); }
    std::int32_t lNumber() const noexcept { return m_number; }
    void SetlNumber(std::int32_t number) noexcept { m_number = number; }
    const std::string& sDescription() const noexcept { return m_description; }
    void SetsDescription(std::string description) { m_description = std::move(description); }
    /// Source, ":", the number in decimal, ":", the description.
    std::string toString() const;
    const std::string& Source() const noexcept { return m_source; }
    void SetSource(std::string source) { m_source = std::move(source); }
    const std::string& Description() const noexcept { return m_description; }
    void SetDescription(std::string description) { m_description = std::move(description); }
    std::int32_t Number() const noexcept { return m_number; }
    void SetNumber(std::int32_t number) noexcept { m_number = number; }

    /// Whether this is the framework's "operation cancelled" (20000, plain or raised).
    bool IsCancel() const noexcept;
    /// Whether the description already carries the error block (set by inner levels).
    bool Chained() const noexcept { return m_chained; }
    void SetChained(bool chained) noexcept { m_chained = chained; }

    const char* what() const noexcept override { return m_description.c_str(); }

  private:
    std::int32_t m_number = 0;
    std::string m_source;
    std::string m_description;
    bool m_chained = false;
};

} // namespace framework::common
