#include "platform/testkit/Faults.h"

#include <atomic>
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
    // The injector counts the calls of its rules afresh only when the value changes: a test
    // that arms the rules an earlier test of the process armed would otherwise find them spent.
    // Each arming adds its own number, an item without ':' that the rules' syntax passes over.
    static std::atomic<unsigned> armings{0};
    const std::string value = rules + ",arming " + std::to_string(++armings);
    ::setenv("QV_FAULTS", value.c_str(), 1);
}

InjectedFaults::~InjectedFaults() { ::unsetenv("QV_FAULTS"); }

} // namespace platform::testkit
