#pragma once

namespace platform::analysis
{

/// The number of threads the raster operators use for their parallel parts.
int OperatorThreadCount();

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
