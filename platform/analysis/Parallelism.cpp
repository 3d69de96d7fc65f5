#include "platform/analysis/Parallelism.h"

#include <algorithm>
#include <omp.h>

namespace platform::analysis
{

int OperatorThreadCount() { return omp_get_max_threads(); }

ThreadCountScope::ThreadCountScope(int threads) : m_previous(omp_get_max_threads())
{
    omp_set_num_threads(std::max(1, threads));
}

ThreadCountScope::~ThreadCountScope() { omp_set_num_threads(m_previous); }

} // namespace platform::analysis
