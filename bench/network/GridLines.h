// The drainage of the network benchmarks, shared by the benchmarks that time tools on it.
#pragma once

#include <random>

namespace bench
{

/// One drainage line of the grid: from a node to the neighbour it drains to, bent 3 m off the
/// straight at its middle.
struct GridLine {
    double fromX, fromY, midX, midY, toX, toY;
};

/// The dendritic drainage of a side x side grid of nodes 30 m apart: every node but the outlet
/// at (0, 0) drains west or south (a draw from random decides where both are possible) to its
/// neighbour. each(line) is called once per line, x outer and y inner; it may draw from random
/// too, which keeps the sequence of lines the same for every caller that draws alike.
template <class Each> void ForEachGridLine(int side, std::mt19937& random, Each&& each)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int x = 0; x < side; ++x) {
        for (int y = 0; y < side; ++y) {
            if (x == 0 && y == 0)
                continue;
            const bool west = x > 0 && (y == 0 || unit(random) < 0.5);
            const double fromX = x * 30.0, fromY = y * 30.0;
            const double toX = west ? fromX - 30.0 : fromX, toY = west ? fromY : fromY - 30.0;
            each(
                GridLine{fromX, fromY, (fromX + toX) / 2 + 3.0, (fromY + toY) / 2 + 3.0, toX, toY});
        }
    }
}

} // namespace bench
