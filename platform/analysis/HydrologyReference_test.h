// Test-only: plain, slow reference versions of the hydrology operators, written from their
// definitions so that the fast operators can be compared with them cell for cell.
#pragma once

#include "platform/analysis/CellMetrics.h"
#include "platform/analysis/D8.h"
#include "platform/raster/Grid.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace platform::raster
{

// Lets a failing comparison show the grids as rows.
template <class T> void PrintTo(const Grid<T>& g, std::ostream* os)
{
    *os << g.Cols() << "x" << g.Rows() << "\n";
    for (std::int64_t r = 0; r < g.Rows(); ++r) {
        for (std::int64_t c = 0; c < g.Cols(); ++c)
            *os << (g.IsNoData(r, c) ? std::string("N")
                                     : std::to_string(double(g(r, c))).substr(0, 5))
                << " ";
        *os << "\n";
    }
}

} // namespace platform::raster

namespace platform::analysis::reference
{

using raster::Grid;

template <class T> bool IsData(const Grid<T>& g, std::int64_t r, std::int64_t c)
{
    return g.Contains(r, c) && !g.IsNoData(r, c);
}

// A data cell on the edge or next to NoData.
template <class T> bool IsOutlet(const Grid<T>& g, std::int64_t r, std::int64_t c)
{
    for (int k = 0; k < 8; ++k)
        if (!IsData(g, r + d8::kRow[k], c + d8::kCol[k]))
            return true;
    return false;
}

/// Fill by relaxation (Planchon & Darboux 2001, without the gradient): start from "infinitely
/// high" inside, lower each cell to max(z, lowest neighbour) until nothing changes.
template <class T> Grid<T> Fill(const Grid<T>& z)
{
    Grid<T> w = z;
    for (std::int64_t r = 0; r < z.Rows(); ++r)
        for (std::int64_t c = 0; c < z.Cols(); ++c)
            if (IsData(z, r, c) && !IsOutlet(z, r, c))
                w(r, c) = std::numeric_limits<T>::max();
    for (bool changed = true; changed;) {
        changed = false;
        for (std::int64_t r = 0; r < z.Rows(); ++r)
            for (std::int64_t c = 0; c < z.Cols(); ++c) {
                if (!IsData(z, r, c) || IsOutlet(z, r, c))
                    continue;
                T lowest = std::numeric_limits<T>::max();
                for (int k = 0; k < 8; ++k)
                    lowest = std::min(lowest, w(r + d8::kRow[k], c + d8::kCol[k]));
                const T v = std::max(z(r, c), lowest);
                if (v < w(r, c)) {
                    w(r, c) = v;
                    changed = true;
                }
            }
    }
    return w;
}

// The cells 8-connected to (r, c) through data cells that pass `inside`.
template <class T, class Inside>
Grid<std::uint8_t> Region(const Grid<T>& z, std::int64_t r, std::int64_t c, Inside inside)
{
    Grid<std::uint8_t> in(z.Cols(), z.Rows(), 0);
    std::vector<std::pair<std::int64_t, std::int64_t>> todo{{r, c}};
    in(r, c) = 1;
    while (!todo.empty()) {
        auto [a, b] = todo.back();
        todo.pop_back();
        for (int k = 0; k < 8; ++k) {
            const std::int64_t na = a + d8::kRow[k], nb = b + d8::kCol[k];
            if (IsData(z, na, nb) && !in(na, nb) && inside(z(na, nb))) {
                in(na, nb) = 1;
                todo.push_back({na, nb});
            }
        }
    }
    return in;
}

/// Fill with a depth limit, from the definition. The depression of a cell at level h is the
/// region below h connected to it; it spills at h when the region at or below h reaches an
/// outlet or another cell below h. A cell is raised to the highest spill level up to its full
/// fill at which its depression is at most zLimit deep, or stays.
template <class T> Grid<T> LimitedFill(const Grid<T>& z, double zLimit)
{
    const Grid<T> full = Fill(z);
    Grid<T> out = z;
    std::set<T> levels;
    for (std::int64_t i = 0; i < z.CellCount(); ++i)
        if (!z.IsNoData(i))
            levels.insert(z[i]);
    for (std::int64_t r = 0; r < z.Rows(); ++r)
        for (std::int64_t c = 0; c < z.Cols(); ++c) {
            if (!IsData(z, r, c) || full(r, c) == z(r, c))
                continue;
            for (auto it = levels.rbegin(); it != levels.rend(); ++it) {
                const T h = *it;
                if (h > full(r, c) || h <= z(r, c))
                    continue;
                const auto below = Region(z, r, c, [h](T v) { return v < h; });
                const auto upTo = Region(z, r, c, [h](T v) { return v <= h; });
                double lowest = double(z(r, c));
                bool spills = false;
                for (std::int64_t a = 0; a < z.Rows(); ++a)
                    for (std::int64_t b = 0; b < z.Cols(); ++b) {
                        if (below(a, b))
                            lowest = std::min(lowest, double(z(a, b)));
                        if (upTo(a, b) && (IsOutlet(z, a, b) || (z(a, b) < h && !below(a, b))))
                            spills = true;
                    }
                if (spills && double(h) - lowest <= zLimit) {
                    out(r, c) = h;
                    break;
                }
            }
        }
    return out;
}

/// D8 directions by definition, the drops over the steps of CellMetrics (the cells' width and
/// height, on the ellipsoid of a geographic grid); flats by distances found through repeated
/// relaxation.
template <class T> Grid<std::uint8_t> FlowDirection(const Grid<T>& z)
{
    const CellMetrics metrics(z.Geometry());
    Grid<std::uint8_t> dir(z.Geometry(), 0, d8::kNoData);
    for (std::int64_t r = 0; r < z.Rows(); ++r)
        for (std::int64_t c = 0; c < z.Cols(); ++c) {
            if (!IsData(z, r, c)) {
                dir(r, c) = d8::kNoData;
                continue;
            }
            double best = 0.0;
            for (int k = 0; k < 8; ++k) {
                const std::int64_t nr = r + d8::kRow[k], nc = c + d8::kCol[k];
                if (!IsData(z, nr, nc))
                    continue;
                const double drop =
                    (double(z(r, c)) - double(z(nr, nc))) * metrics.DropFactors(r)[std::size_t(k)];
                if (drop > best) {
                    best = drop;
                    dir(r, c) = d8::kCode[k];
                }
            }
            if (dir(r, c) != 0 || !IsOutlet(z, r, c))
                continue;
            const int dr = r == 0 ? -1 : (r == z.Rows() - 1 ? 1 : 0);
            const int dc = c == 0 ? -1 : (c == z.Cols() - 1 ? 1 : 0);
            for (int k = 0; k < 8 && dir(r, c) == 0; ++k) {
                const bool off = dr != 0 || dc != 0;
                if (off ? (d8::kRow[k] == dr && d8::kCol[k] == dc)
                        : !IsData(z, r + d8::kRow[k], c + d8::kCol[k]))
                    dir(r, c) = d8::kCode[k];
            }
        }
    // Flats: undrained cells of one elevation, 8-connected.
    const Grid<std::uint8_t> first = dir;
    auto undrained = [&](std::int64_t r, std::int64_t c) {
        return IsData(z, r, c) && first(r, c) == 0;
    };
    constexpr int kFar = 1 << 28;
    for (std::int64_t r0 = 0; r0 < z.Rows(); ++r0)
        for (std::int64_t c0 = 0; c0 < z.Cols(); ++c0) {
            if (!undrained(r0, c0))
                continue;
            // The flat of (r0, c0): cells with the flat's value set.
            Grid<std::uint8_t> inFlat(z.Cols(), z.Rows(), 0);
            inFlat(r0, c0) = 1;
            for (bool grew = true; grew;) {
                grew = false;
                for (std::int64_t r = 0; r < z.Rows(); ++r)
                    for (std::int64_t c = 0; c < z.Cols(); ++c)
                        for (int k = 0; k < 8 && !inFlat(r, c); ++k)
                            if (undrained(r, c) && z(r, c) == z(r0, c0) &&
                                IsData(z, r + d8::kRow[k], c + d8::kCol[k]) &&
                                inFlat(r + d8::kRow[k], c + d8::kCol[k]))
                                inFlat(r, c) = grew = 1;
            }
            auto member = [&](std::int64_t r, std::int64_t c) {
                return IsData(z, r, c) && inFlat(r, c);
            };
            auto lowEdge = [&](std::int64_t r, std::int64_t c) {
                return IsData(z, r, c) && first(r, c) != 0 && z(r, c) == z(r0, c0);
            };
            // Skip flats already handled (only the first cell of a flat in row-major order acts).
            bool firstCell = true;
            for (std::int64_t r = 0; r <= r0 && firstCell; ++r)
                for (std::int64_t c = 0; c < z.Cols(); ++c)
                    if ((r < r0 || c < c0) && inFlat(r, c))
                        firstCell = false;
            if (!firstCell)
                continue;
            Grid<int> towards(z.Cols(), z.Rows(), kFar), away(z.Cols(), z.Rows(), kFar);
            bool hasOutlet = false, hasHigh = false;
            for (std::int64_t r = 0; r < z.Rows(); ++r)
                for (std::int64_t c = 0; c < z.Cols(); ++c)
                    for (int k = 0; k < 8 && member(r, c); ++k) {
                        const std::int64_t nr = r + d8::kRow[k], nc = c + d8::kCol[k];
                        if (lowEdge(nr, nc)) {
                            towards(r, c) = 1;
                            hasOutlet = true;
                        }
                        if (IsData(z, nr, nc) && z(nr, nc) > z(r, c)) {
                            away(r, c) = 0;
                            hasHigh = true;
                        }
                    }
            if (!hasOutlet)
                continue;
            for (bool changed = true; changed;) {
                changed = false;
                for (std::int64_t r = 0; r < z.Rows(); ++r)
                    for (std::int64_t c = 0; c < z.Cols(); ++c)
                        for (int k = 0; k < 8 && member(r, c); ++k) {
                            const std::int64_t nr = r + d8::kRow[k], nc = c + d8::kCol[k];
                            if (!member(nr, nc))
                                continue;
                            for (Grid<int>* d : {&towards, &away})
                                if ((*d)(nr, nc) + 1 < (*d)(r, c)) {
                                    (*d)(r, c) = (*d)(nr, nc) + 1;
                                    changed = true;
                                }
                        }
            }
            int highest = 0;
            for (std::int64_t i = 0; i < z.CellCount(); ++i)
                if (inFlat[i] && hasHigh)
                    highest = std::max(highest, away[i]);
            auto value = [&](std::int64_t r, std::int64_t c) {
                return 2 * towards(r, c) + (hasHigh ? highest - away(r, c) : 0);
            };
            for (std::int64_t r = 0; r < z.Rows(); ++r)
                for (std::int64_t c = 0; c < z.Cols(); ++c) {
                    if (!member(r, c))
                        continue;
                    int best = value(r, c);
                    for (int k = 0; k < 8; ++k) {
                        const std::int64_t nr = r + d8::kRow[k], nc = c + d8::kCol[k];
                        const int v = member(nr, nc) ? value(nr, nc) : lowEdge(nr, nc) ? 0 : best;
                        if (v < best) {
                            best = v;
                            dir(r, c) = d8::kCode[k];
                        }
                    }
                }
        }
    return dir;
}

/// The next cell of the flow, if any.
inline std::optional<std::pair<std::int64_t, std::int64_t>> Next(const Grid<std::uint8_t>& dir,
                                                                 std::int64_t r, std::int64_t c)
{
    const int k = d8::IndexOf(dir(r, c));
    if (k < 0 || dir(r, c) == d8::kNoData || !dir.Contains(r + d8::kRow[k], c + d8::kCol[k]))
        return std::nullopt;
    return std::pair{r + d8::kRow[k], c + d8::kCol[k]};
}

/// Accumulation by walking every cell's path and adding its weight to each cell below it.
/// valid(r, c) says whether a cell takes part; weight(r, c) is its contribution.
template <class V, class Valid, class Weight>
Grid<V> Accumulation(const Grid<std::uint8_t>& dir, Valid valid, Weight weight, V noData)
{
    Grid<V> acc(dir.Geometry(), V{}, noData);
    for (std::int64_t r = 0; r < dir.Rows(); ++r)
        for (std::int64_t c = 0; c < dir.Cols(); ++c) {
            if (!valid(r, c)) {
                acc(r, c) = noData;
                continue;
            }
            auto at = std::pair{r, c};
            for (std::int64_t steps = 0; steps <= dir.CellCount(); ++steps) {
                auto next = Next(dir, at.first, at.second);
                if (!next || !valid(next->first, next->second))
                    break;
                acc(next->first, next->second) += weight(r, c);
                at = *next;
            }
        }
    return acc;
}

/// Stream links by definition: every stream cell walks upstream while it has exactly one stream
/// cell flowing into it; where it stops is its link's first cell. Links are numbered by their
/// first cells in row-major order.
inline Grid<std::int32_t> StreamLink(const Grid<std::uint8_t>& streams,
                                     const Grid<std::uint8_t>& dir)
{
    constexpr std::int32_t kNo = std::numeric_limits<std::int32_t>::lowest();
    auto stream = [&](std::int64_t r, std::int64_t c) {
        return streams.Contains(r, c) && !streams.IsNoData(r, c) && streams(r, c) != 0 &&
               dir(r, c) != d8::kNoData;
    };
    auto inflows = [&](std::int64_t r, std::int64_t c) {
        std::vector<std::pair<std::int64_t, std::int64_t>> from;
        for (std::int64_t a = r - 1; a <= r + 1; ++a)
            for (std::int64_t b = c - 1; b <= c + 1; ++b)
                if (stream(a, b) && Next(dir, a, b) == std::pair{r, c})
                    from.push_back({a, b});
        return from;
    };
    Grid<std::int64_t> head(dir.Geometry(), -1);
    std::set<std::int64_t> heads;
    for (std::int64_t r = 0; r < dir.Rows(); ++r)
        for (std::int64_t c = 0; c < dir.Cols(); ++c) {
            if (!stream(r, c))
                continue;
            auto at = std::pair{r, c};
            for (auto from = inflows(r, c); from.size() == 1; from = inflows(at.first, at.second))
                at = from[0];
            head(r, c) = at.first * dir.Cols() + at.second;
            heads.insert(head(r, c));
        }
    Grid<std::int32_t> out(dir.Geometry(), kNo, kNo);
    for (std::int64_t i = 0; i < out.CellCount(); ++i)
        if (head[i] >= 0)
            out[i] = std::int32_t(std::distance(heads.begin(), heads.find(head[i])) + 1);
    return out;
}

/// Watershed by walking each cell down to the first seed.
inline Grid<std::int32_t> Watershed(const Grid<std::uint8_t>& dir, const Grid<std::int32_t>& seeds)
{
    constexpr std::int32_t kNo = std::numeric_limits<std::int32_t>::lowest();
    Grid<std::int32_t> out(dir.Geometry(), kNo, kNo);
    for (std::int64_t r = 0; r < dir.Rows(); ++r)
        for (std::int64_t c = 0; c < dir.Cols(); ++c) {
            if (dir(r, c) == d8::kNoData)
                continue;
            std::optional<std::pair<std::int64_t, std::int64_t>> at = std::pair{r, c};
            while (at && dir(at->first, at->second) != d8::kNoData) {
                if (!seeds.IsNoData(at->first, at->second)) {
                    out(r, c) = seeds(at->first, at->second);
                    break;
                }
                at = Next(dir, at->first, at->second);
            }
        }
    return out;
}

} // namespace platform::analysis::reference
