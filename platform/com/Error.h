#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace platform
{

/// The one error type every platform module throws: a number, the source that raised it and a
/// sentence that names the object involved. The system's error convention catches and wraps it.
class Error : public std::runtime_error
{
  public:
    Error(std::int32_t number, std::string source, std::string description)
        : std::runtime_error(description), m_number(number), m_source(std::move(source)),
          m_description(std::move(description))
    {
    }

    std::int32_t Number() const noexcept { return m_number; }
    const std::string& Source() const noexcept { return m_source; }
    const std::string& Description() const noexcept { return m_description; }

  private:
    std::int32_t m_number;
    std::string m_source;
    std::string m_description;
};

/// Error numbers used across the platform modules.
namespace errors
{
inline constexpr std::int32_t kGeneric = 1;
inline constexpr std::int32_t kNotFound = 2;
inline constexpr std::int32_t kInvalidArgument = 3;
inline constexpr std::int32_t kIo = 4;
inline constexpr std::int32_t kNotSupported = 5;
inline constexpr std::int32_t kCancelled = 6;
inline constexpr std::int32_t kDatabase = 7;
/// Value conversions: a value of the wrong kind, a number too large for its target, a Null used
/// where a value is needed.
inline constexpr std::int32_t kTypeMismatch = 8;
inline constexpr std::int32_t kOverflow = 9;
inline constexpr std::int32_t kInvalidUseOfNull = 10;
} // namespace errors

} // namespace platform
