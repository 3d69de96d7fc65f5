#pragma once

#include <sys/types.h>

namespace platform::testkit
{

/// What a running process has used, as the system counts it (/proc): the processor seconds it
/// spent (user and system), and its resident memory in MB. 0 for a process that is gone.
double ProcessCpuSeconds(pid_t pid);
double ProcessResidentMb(pid_t pid);

} // namespace platform::testkit
