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

/// Limits the operators to `threads` threads while the object lives (at least 1), then restores
/// the previous count. Results never depend on it; it lets a caller keep cores free, and tests
/// compare one thread with many.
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

} // namespace platform::analysis
