#pragma once

#include <cstdint>

namespace platform::host
{

/// An RGB colour. Its number packs red + 256 green + 65536 blue, as colour numbers are stored.
struct Color {
    int red = 0;
    int green = 0;
    int blue = 0;
    bool useWindowsDithering = true;

    static Color FromRgb(std::int32_t rgb)
    {
        return {rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF, true};
    }
    std::int32_t Rgb() const { return red + 256 * green + 65536 * blue; }
    bool operator==(const Color&) const = default;
};

} // namespace platform::host
