// Private to platform/analysis: the cells of the flats of the flow direction, a bit each (see
// FlowDirection.cpp).
#pragma once

#include "platform/raster/Grid.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace platform::analysis::detail
{

// Each byte value as eight bytes of 0 or 1, its lowest bit first.
constexpr std::array<std::uint64_t, 256> FlatMapSpreadTable()
{
    std::array<std::uint64_t, 256> table{};
    for (std::size_t v = 0; v < 256; ++v)
        for (int b = 0; b < 8; ++b)
            table[v] |= std::uint64_t((v >> b) & 1) << (8 * b);
    return table;
}
inline constexpr std::array<std::uint64_t, 256> kFlatMapSpread = FlatMapSpreadTable();

/// A bit per cell of a grid, set at the cells that the steepest descents leave without outflow.
/// Two such cells next to each other have one elevation (neither is lower than the other), so
/// the neighbours of a flat cell in its flat are its neighbours in the map: the map stands for a
/// byte of neighbour bits per cell at an eighth of its memory. Each row has words of its own, so
/// that threads may set rows of their own at once.
class FlatMap
{
  public:
    FlatMap() = default;
    /// A map whose rows are cleared by ClearRow, each by the thread that sets it, so that the
    /// pages are first touched where they are used.
    FlatMap(std::int64_t rows, std::int64_t cols)
        : words_((cols + 1 + 63) / 64 + 1), bits_(std::size_t(rows * words_))
    {
    }

    /// Takes row r out of the map.
    void ClearRow(std::int64_t r)
    {
        std::memset(bits_.data() + r * words_, 0, std::size_t(words_) * sizeof(std::uint64_t));
    }

    /// Sets the cells [c, c + 16) of row r whose bits (bit l for column c + l) are set in `bits`.
    void Set16(std::int64_t r, std::int64_t c, unsigned bits)
    {
        // Bit j of a row stands for its column j - 1.
        const std::int64_t p = c + 1;
        std::uint64_t* row = bits_.data() + r * words_;
        const std::uint64_t value = std::uint64_t(bits & 0xFFFFu);
        row[p / 64] |= value << (p % 64);
        if (p % 64 > 48)
            row[p / 64 + 1] |= value >> (64 - p % 64);
    }

    /// The bits of row r from column c - 1 on: bit j for column c - 1 + j, for j < 64 (0 <= c <
    /// cols).
    std::uint64_t Window(std::int64_t r, std::int64_t c) const
    {
        const std::uint64_t* row = bits_.data() + r * words_;
        const std::int64_t w = c / 64, s = c % 64;
        return s == 0 ? row[w] : (row[w] >> s) | (row[w + 1] << (64 - s));
    }

    /// True when one of the cells [c, c + 16) of row r is in the map.
    bool Any16(std::int64_t r, std::int64_t c) const
    {
        return (Window(r, c) & (std::uint64_t(0xFFFF) << 1)) != 0;
    }

    /// True when the cell of row r, column c is in the map.
    bool Has(std::int64_t r, std::int64_t c) const { return (Window(r, c) >> 1) & 1; }

    /// The cells [c, c + 16) of row r as bytes into `out`: 0xFF where in the map, else 0.
    void Lanes16(std::int64_t r, std::int64_t c, std::uint8_t* out) const
    {
        const std::uint64_t self = Window(r, c) >> 1;
        for (int h = 0; h < 2; ++h) {
            const std::uint64_t lanes = Spread(self >> (8 * h)) * 0xFF;
            std::memcpy(out + 8 * h, &lanes, sizeof lanes);
        }
    }

    /// Each cell's neighbours in the map (bits in code order: E, SE, S, SW, W, NW, N, NE), 0 at the
    /// cells not in it, for the sixteen cells [c, c + 16) of an inner row r (1 <= c, c + 16 <=
    /// cols - 1), as bytes into `out`.
    void Inner16(std::int64_t r, std::int64_t c, std::uint8_t* out) const
    {
        const std::uint64_t up = Window(r - 1, c), mid = Window(r, c), down = Window(r + 1, c);
        for (int h = 0; h < 2; ++h) {
            const int s = 8 * h;
            const std::uint64_t bytes = Spread(mid >> (s + 2)) | Spread(down >> (s + 2)) << 1 |
                                        Spread(down >> (s + 1)) << 2 | Spread(down >> s) << 3 |
                                        Spread(mid >> s) << 4 | Spread(up >> s) << 5 |
                                        Spread(up >> (s + 1)) << 6 | Spread(up >> (s + 2)) << 7;
            const std::uint64_t self = Spread(mid >> (s + 1)) * 0xFF;
            const std::uint64_t inner = bytes & self;
            std::memcpy(out + 8 * h, &inner, sizeof inner);
        }
    }

    /// The same for the cells [from, to) of an inner row r (1 <= from, to <= cols - 1), into
    /// out[0 .. to - from).
    void InnerRow(std::int64_t r, std::int64_t from, std::int64_t to, std::uint8_t* out) const;

    /// Inner16 of one cell.
    std::uint8_t Inner(std::int64_t r, std::int64_t c) const
    {
        const std::uint64_t up = Window(r - 1, c), mid = Window(r, c), down = Window(r + 1, c);
        if ((mid & 2) == 0)
            return 0;
        return std::uint8_t(((mid >> 2) & 1) | ((down >> 2) & 1) << 1 | ((down >> 1) & 1) << 2 |
                            (down & 1) << 3 | (mid & 1) << 4 | (up & 1) << 5 |
                            ((up >> 1) & 1) << 6 | ((up >> 2) & 1) << 7);
    }

  private:
    // The low eight bits of `bits`, each as a byte of 0 or 1, the lowest first.
    static std::uint64_t Spread(std::uint64_t bits)
    {
        return kFlatMapSpread[std::size_t(bits & 0xFF)];
    }

    std::int64_t words_ = 0; // per row
    raster::detail::CellBuffer<std::uint64_t> bits_;
};

} // namespace platform::analysis::detail
