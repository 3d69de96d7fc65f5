#include "platform/analysis/Parallelism.h"

#include "platform/raster/WorkThreads.h"

#include <algorithm>
#include <cstdlib>
#include <omp.h>

namespace platform::analysis
{

namespace
{

// The ThreadCountScopes alive on this thread. Like the count they set (the runtime's count of
// the thread's next parallel part), they belong to the thread that made them. In the static TLS
// block, as the OpenMP runtime keeps its own: this library comes with the plugins, and a
// dynamically allocated block of a loaded library is what the leak checker of a sanitized build
// misreads at exit (it crashed reading its bounds).
[[gnu::tls_model("initial-exec")]] thread_local int callerScopes = 0;

bool UserSetThreadCount()
{
    const char* value = std::getenv("OMP_NUM_THREADS");
    return value && *value;
}

} // namespace

int OperatorThreadCount() { return omp_get_max_threads(); }

int OperatorThreadCount(std::int64_t cells, std::int64_t cellsPerThread)
{
    return int(std::clamp<std::int64_t>(cells / std::max<std::int64_t>(1, cellsPerThread), 1,
                                        OperatorThreadCount()));
}

int ThreadsForWork(std::int64_t cells)
{
    if (callerScopes > 0 || UserSetThreadCount())
        return OperatorThreadCount();
    return raster::ThreadsForCells(cells, OperatorThreadCount());
}

int ThreadsForWork(std::int64_t items, std::int64_t itemsPerThread)
{
    if (callerScopes > 0 || UserSetThreadCount())
        return int(std::clamp<std::int64_t>(items, 1, OperatorThreadCount()));
    return OperatorThreadCount(items, itemsPerThread);
}

ThreadCountScope::ThreadCountScope(int threads) : m_previous(omp_get_max_threads())
{
    omp_set_num_threads(std::max(1, threads));
    ++callerScopes;
}

ThreadCountScope::~ThreadCountScope()
{
    --callerScopes;
    omp_set_num_threads(m_previous);
}

WorkThreadsScope::WorkThreadsScope(std::int64_t cells) : m_previous(omp_get_max_threads())
{
    omp_set_num_threads(ThreadsForWork(cells));
}

WorkThreadsScope::~WorkThreadsScope() { omp_set_num_threads(m_previous); }

} // namespace platform::analysis
