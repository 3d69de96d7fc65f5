#pragma once

#include "platform/sys/MachineInfo.h"

#include <cstdint>
#include <string>

namespace framework
{

/// Facts about the machine, read once when the object is made: the operating system's platform,
/// version and build, the processor type and count and the computer name; the user name is read
/// when asked. A failed query leaves -1 and empty texts and shows nothing.
class SysInfo32
{
  public:
    /// Reads the facts of this machine.
    SysInfo32();
    /// Takes the facts given (the version query's result), as a failed or foreign query gives
    /// them; the computer name is read from this machine.
    explicit SysInfo32(platform::sys::OsVersionInfo facts);

    /// Reads the version data again.
    void GetOSInfo();
    const std::string& OSVersion() const noexcept { return m_version; }
    const std::string& ProcessorType() const noexcept { return m_processorType; }
    /// The login name of the user, whatever its length.
    std::string UserName() const;
    const std::string& ComputerName() const noexcept { return m_computerName; }
    const std::string& NumberofProcessors() const noexcept { return m_processorCount; }
    /// Platform, " Version ", version, " Build ", build ("2 Version 6.01 Build 7601").
    std::string OSName() const;
    std::int16_t OSBuild() const noexcept { return m_build; }

  private:
    void Take(const platform::sys::OsVersionInfo& facts);
    void ReadSystemInfo();

    bool m_injected = false;
    platform::sys::OsVersionInfo m_injectedFacts;
    std::int16_t m_platform = -1;
    std::string m_version;
    std::int16_t m_build = -1;
    std::string m_processorType;
    std::string m_processorCount;
    std::string m_computerName;
};

} // namespace framework
