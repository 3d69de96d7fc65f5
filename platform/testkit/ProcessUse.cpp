/*
 * Reads a process's figures from the text files Linux keeps under /proc, where a file that cannot
 * be read leads to 0.
 */
#include "platform/testkit/ProcessUse.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>

namespace platform::testkit
{

double ProcessCpuSeconds(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(stat)), {});
    // The name in brackets may itself hold spaces or ')', as in "42 (a) b) S 1", so only the last
    // ')' marks its end.
    const auto close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    // After the name: the state (field 3) ... utime (14), stime (15), in clock ticks.
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i == 14 || i == 15)
            ticks += std::atof(field.c_str());
    // With 100 ticks a second, 250 user and 50 system ticks give 3.0 seconds.
    return ticks / double(::sysconf(_SC_CLK_TCK));
}

double ProcessResidentMb(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}

} // namespace platform::testkit
