#pragma once

#include <cstdint>

namespace platform::analysis
{

/// The number of threads the raster operators use for their parallel parts.
int OperatorThreadCount();

/// The threads worth starting on `cells` cells when each should get at least `cellsPerThread`:
/// on a small grid a thread to wake, and to wait for at the barriers, costs more than it takes
/// over. At least 1, at most OperatorThreadCount().
int OperatorThreadCount(std::int64_t cells, std::int64_t cellsPerThread);

/// The threads an operator runs on a grid of `cells` cells: raster::ThreadsForCells of
/// OperatorThreadCount(), few on a small grid and every core on a large one. A count the user
/// set (OMP_NUM_THREADS) or a caller set (ThreadCountScope) is used as it is, whatever the grid.
int ThreadsForWork(std::int64_t cells);

/// The threads worth starting on `items` items of work (features, lines, rows) when each thread
/// should get at least `itemsPerThread`: OperatorThreadCount(items, itemsPerThread). A count the
/// user or a caller set is used as it is, but for no more threads than items. For threads an
/// operator starts itself, which OpenMP does not size.
int ThreadsForWork(std::int64_t items, std::int64_t itemsPerThread);

/// Limits the operators to `threads` threads while the object lives (at least 1), then restores
/// the previous count. Results never depend on it; it lets a caller keep cores free, and tests
/// compare one thread with many. The operators take the count as it is, on any grid.
class ThreadCountScope
{
  public:
    explicit ThreadCountScope(int threads);
    ~ThreadCountScope();
    ThreadCountScope(const ThreadCountScope&) = delete;
    ThreadCountScope& operator=(const ThreadCountScope&) = delete;

  private:
    int m_previous;
};

/// The threads of an operator on a grid of `cells` cells (ThreadsForWork) while the object lives,
/// then the previous count. An operator makes one where it starts, before it sizes anything by
/// the thread count, so that every parallel part it runs sees the same count.
class WorkThreadsScope
{
  public:
    explicit WorkThreadsScope(std::int64_t cells);
    ~WorkThreadsScope();
    WorkThreadsScope(const WorkThreadsScope&) = delete;
    WorkThreadsScope& operator=(const WorkThreadsScope&) = delete;

  private:
    int m_previous;
};

} // namespace platform::analysis
