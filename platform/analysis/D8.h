#pragma once

#include <array>
#include <cstdint>
#include <limits>

namespace platform::analysis
{

/// D8 flow-direction codes: one bit per neighbour, clockwise from east. 0 means "no outflow";
/// every value that is not one of the eight codes is read as "no outflow" as well.
namespace d8
{

inline constexpr std::uint8_t kEast = 1, kSouthEast = 2, kSouth = 4, kSouthWest = 8, kWest = 16,
                              kNorthWest = 32, kNorth = 64, kNorthEast = 128, kNone = 0;
/// NoData of a flow-direction grid.
inline constexpr std::uint8_t kNoData = 255;

/// Neighbour k (0..7) in code order: its code, row and column offsets, and distance in cells.
/// The tables have internal linkage on purpose: an inline variable of a shared library is read
/// through the global offset table, which costs a load in every hot loop.
constexpr std::array<std::uint8_t, 8> kCode = {1, 2, 4, 8, 16, 32, 64, 128};
constexpr std::array<int, 8> kRow = {0, 1, 1, 1, 0, -1, -1, -1};
constexpr std::array<int, 8> kCol = {1, 1, 0, -1, -1, -1, 0, 1};
inline constexpr double kSqrt2 = 1.41421356237309504880;
constexpr std::array<double, 8> kLength = {1, kSqrt2, 1, kSqrt2, 1, kSqrt2, 1, kSqrt2};
/// 1 / kLength: drops are compared as (z - zn) * kInverseLength[k], a multiplication being much
/// cheaper than a division in the steepest-descent loop.
inline constexpr double kInverseSqrt2 = 0.70710678118654752440;
constexpr std::array<double, 8> kInverseLength = {1, kInverseSqrt2, 1, kInverseSqrt2,
                                                  1, kInverseSqrt2, 1, kInverseSqrt2};

/// The neighbour index 0..7 of a code, or -1 for 0 and for values that are not codes.
constexpr int IndexOf(std::int64_t code)
{
    switch (code) {
    case 1:
        return 0;
    case 2:
        return 1;
    case 4:
        return 2;
    case 8:
        return 3;
    case 16:
        return 4;
    case 32:
        return 5;
    case 64:
        return 6;
    case 128:
        return 7;
    default:
        return -1;
    }
}

/// The offsets of the eight neighbours in code order, in a grid of `cols` columns.
constexpr std::array<std::int64_t, 8> NeighbourOffsets(std::int64_t cols)
{
    std::array<std::int64_t, 8> offset{};
    for (std::size_t k = 0; k < 8; ++k)
        offset[k] = kRow[k] * cols + kCol[k];
    return offset;
}

/// Index of the opposite neighbour: the one that points back.
constexpr int Opposite(int k) { return (k + 4) & 7; }

/// For each byte value, the neighbour index it points to, or -1: a table for the hot loops.
constexpr std::array<std::int8_t, 256> kIndexOfByte = [] {
    std::array<std::int8_t, 256> t{};
    for (int v = 0; v < 256; ++v)
        t[std::size_t(v)] = std::int8_t(IndexOf(v));
    return t;
}();

} // namespace d8
} // namespace platform::analysis
