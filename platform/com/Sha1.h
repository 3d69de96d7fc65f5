#pragma once
// Private to platform/com: the SHA-1 digest behind name-based class identifiers.

#include <array>
#include <cstdint>
#include <string_view>

namespace platform::com::detail
{

/// The SHA-1 digest (FIPS 180-4) of the bytes. Used only to derive identifiers, never for
/// security.
std::array<std::uint8_t, 20> Sha1(std::string_view bytes);

} // namespace platform::com::detail
