#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::com
{

/// A class identifier: a 128-bit UUID written "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
class ClassId
{
  public:
    /// The nil identifier, all zeros.
    ClassId() = default;
    explicit ClassId(const std::array<std::uint8_t, 16>& bytes) : m_bytes(bytes) {}

    /// The identifier of a ProgID: a name-based UUID (version 5, SHA-1, RFC 4122 section 4.3)
    /// over the ProgID in lower case and this system's fixed namespace, so that the same ProgID
    /// gives the same identifier in every build and ProgIDs differing only in case agree.
    static ClassId FromProgId(std::string_view progId);

    /// Reads "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (braces optional, either case); throws
    /// platform::Error naming the text when it is not one.
    static ClassId Parse(std::string_view text);

    /// Upper-case text with braces.
    std::string ToString() const;

    bool IsNil() const noexcept { return *this == ClassId{}; }
    const std::array<std::uint8_t, 16>& Bytes() const noexcept { return m_bytes; }

    friend auto operator<=>(const ClassId&, const ClassId&) = default;

  private:
    std::array<std::uint8_t, 16> m_bytes{};
};

} // namespace platform::com

template <> struct std::hash<platform::com::ClassId> {
    std::size_t operator()(const platform::com::ClassId& id) const noexcept
    {
        std::size_t h = 0;
        for (std::uint8_t b : id.Bytes())
            h = h * 131 + b;
        return h;
    }
};
