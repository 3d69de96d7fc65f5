#pragma once

#include <cstdint>
#include <string>
#include <sys/resource.h>

namespace platform::testkit
{

/// A full disk for this process while the object lives: a write that would make any file larger
/// than bytes fails (the file-size limit, with its signal ignored, so the write reports "File
/// too large" as a full disk reports "No space left on device"). Files already larger can still
/// be read. It holds for the whole process: a test that makes one ends it before the next test
/// of the process starts, and leaves no thread of its own writing meanwhile.
class FileSizeLimit
{
  public:
    explicit FileSizeLimit(std::uint64_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit m_previous{};
    void (*m_previousHandler)(int) = nullptr;
};

/// Arms the fault injector (faults/FaultShim.cpp) of this process with rules while the object
/// lives, e.g. "fsync@.fdr.tif.~new:1=EIO" (the first fsync of the grid's temporary fails) or
/// "rename@terrain.qmd:1=kill". The test links qv_fault_shim; a child process gets the same
/// rules through QV_FAULTS and LD_PRELOAD=QV_FAULT_SHIM.
class InjectedFaults
{
  public:
    explicit InjectedFaults(const std::string& rules);
    ~InjectedFaults();
    InjectedFaults(const InjectedFaults&) = delete;
    InjectedFaults& operator=(const InjectedFaults&) = delete;
};

} // namespace platform::testkit
