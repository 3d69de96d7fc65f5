#include "platform/analysis/Parallelism.h"

#include <algorithm>
#include <omp.h>

namespace platform::analysis
{

int OperatorThreadCount() { return omp_get_max_threads(); }

int OperatorThreadCount(std::int64_t cells, std::int64_t cellsPerThread)
{
    return int(std::clamp<std::int64_t>(cells / std::max<std::int64_t>(1, cellsPerThread), 1,
                                        OperatorThreadCount()));
}

ThreadCountScope::ThreadCountScope(int threads) : m_previous(omp_get_max_threads())
{
    omp_set_num_threads(std::max(1, threads));
}

ThreadCountScope::~ThreadCountScope() { omp_set_num_threads(m_previous); }

} // namespace platform::analysis
