#include "platform/testkit/Faults.h"

#include <csignal>
#include <cstdlib>
#include <stdexcept>

namespace platform::testkit
{

FileSizeLimit::FileSizeLimit(std::uint64_t bytes)
{
    if (::getrlimit(RLIMIT_FSIZE, &m_previous) != 0)
        throw std::runtime_error("the file-size limit cannot be read");
    m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = m_previous;
    limit.rlim_cur = bytes;
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
        throw std::runtime_error("the file-size limit cannot be set");
}

FileSizeLimit::~FileSizeLimit()
{
    ::setrlimit(RLIMIT_FSIZE, &m_previous);
    std::signal(SIGXFSZ, m_previousHandler);
}

InjectedFaults::InjectedFaults(const std::string& rules)
{
    ::setenv("QV_FAULTS", rules.c_str(), 1);
}

InjectedFaults::~InjectedFaults() { ::unsetenv("QV_FAULTS"); }

} // namespace platform::testkit
