/*
 * Builds repeatable elevation grids for tests. RandomDem draws independent cells from a seeded
 * generator, while FractalDem sums several octaves of smoothed lattice noise. The lattice values
 * come from a hash of position, octave and seed instead of a running generator, so cells can be
 * computed in any order and by any number of threads.
 */
#include "platform/testkit/Dem.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace platform::testkit
{
namespace
{

// A fixed integer hash, so grids do not depend on the standard library's distributions.
inline std::uint32_t Hash(std::uint32_t x)
{
    // Each step can be undone (a shift with exclusive or, or a product with an odd number), so
    // different inputs never share a result.
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

inline float Lattice(std::int64_t ix, std::int64_t iy, std::uint32_t octave, std::uint32_t seed)
{
    const std::uint32_t h =
        Hash(std::uint32_t(ix) * 0x9E3779B1U ^ Hash(std::uint32_t(iy) + 0x85EBCA77U * octave) ^
             seed * 0xC2B2AE3DU);
    // The upper 24 bits fit a float exactly, so the result lies in [0, 1): the largest is
    // 16777215/16777216 and does not round up to 1.
    return float(h >> 8) * (1.0f / 16777216.0f);
}

// Maps 0 to 0, 0.5 to 0.5 and 1 to 1 with no slope at either end, which avoids creases where
// lattice cells meet.
inline float Smooth(float t) { return t * t * (3.0f - 2.0f * t); }

} // namespace

raster::Grid<float> RandomDem(std::uint32_t seed, int maxSide, int levels, double noDataShare)
{
    // The standard fixes the sequence of mt19937 but not that of its distributions, hence the
    // plain remainder below. It needs n above 0, so maxSide and levels must be at least 1.
    std::mt19937 rng(seed);
    auto draw = [&](std::uint32_t n) { return std::uint32_t(rng() % n); };
    const int cols = 1 + int(draw(std::uint32_t(maxSide)));
    const int rows = 1 + int(draw(std::uint32_t(maxSide)));
    raster::Grid<float> dem(cols, rows, 0.0f, kDemNoData);
    for (auto& v : dem) {
        // The quotient lies in [0, 1), so a share of 0 gives no holes and 1 gives only holes. A
        // hole uses one draw and another cell two, so changing the share also shifts the later
        // elevations.
        const bool hole = double(rng()) / 4294967296.0 < noDataShare;
        v = hole ? kDemNoData : float(draw(std::uint32_t(levels)));
    }
    return dem;
}

raster::Grid<float> FractalDem(std::int64_t cols, std::int64_t rows, std::uint32_t seed)
{
    raster::GridGeometry geometry{0.0, double(rows) * 10.0, 10.0, cols, rows};
    raster::Grid<float> dem(geometry, 0.0f, kDemNoData);
    const double side = double(std::max<std::int64_t>({cols, rows, 2}));
    int octaves = 0;
    std::vector<double> periods;
    // A longer side of 16 gives periods 8, 4 and 2. Below 4 there is no octave, and the grid is 0
    // throughout.
    for (double period = side / 2.0; period >= 2.0 && octaves < 16; period /= 2.0, ++octaves)
        periods.push_back(period);
#pragma omp parallel for schedule(static)
    // A cell depends only on its position and on values fixed before the loop, and each row is
    // written by one thread.
    for (std::int64_t r = 0; r < rows; ++r) {
        float* row = dem.RowData(r);
        for (std::int64_t c = 0; c < cols; ++c) {
            float sum = 0.0f, amplitude = 0.5f;
            for (int o = 0; o < octaves; ++o) {
                const double x = double(c) / periods[std::size_t(o)];
                const double y = double(r) / periods[std::size_t(o)];
                const std::int64_t ix = std::int64_t(x), iy = std::int64_t(y);
                const float fx = Smooth(float(x - double(ix))), fy = Smooth(float(y - double(iy)));
                const auto oct = std::uint32_t(o);
                const float a = Lattice(ix, iy, oct, seed), b = Lattice(ix + 1, iy, oct, seed);
                const float d = Lattice(ix, iy + 1, oct, seed),
                            e = Lattice(ix + 1, iy + 1, oct, seed);
                const float top = a + (b - a) * fx, bottom = d + (e - d) * fx;
                sum += amplitude * (top + (bottom - top) * fy);
                // The weights 0.5, 0.275, 0.15125 and so on add up to less than 1.112, which
                // bounds the heights below 1112.
                amplitude *= 0.55f;
            }
            row[c] = std::floor(1000.0f * sum);
        }
    }
    return dem;
}

} // namespace platform::testkit
