/*
 * Collects machine facts at construction and turns each failed query into default values instead
 * of an exception. Both constructors run ReadSystemInfo and then GetOSInfo, which take their
 * version facts from the platform or from the injected copy, as m_injected says.
 */
#include "framework/SysInfo32.h"

namespace framework
{

SysInfo32::SysInfo32()
{
    ReadSystemInfo();
    GetOSInfo();
}

SysInfo32::SysInfo32(platform::sys::OsVersionInfo facts)
    : m_injected(true), m_injectedFacts(std::move(facts))
{
    // Both calls read m_injected, so it must be set in the initializer list before them.
    ReadSystemInfo();
    GetOSInfo();
}

void SysInfo32::ReadSystemInfo()
{
    try {
        const auto facts = m_injected ? m_injectedFacts : platform::sys::OsVersion();
        m_processorType = facts.processorType;
        m_processorCount = facts.processorCount;
    } catch (const std::exception&) {
        m_processorType.clear();
        m_processorCount.clear();
    }
    // A separate try block keeps the computer name available when the version query fails.
    try {
        // The whole name, without the padding of a fixed buffer.
        m_computerName = platform::sys::ComputerName();
    } catch (const std::exception&) {
        m_computerName.clear();
    }
}

void SysInfo32::Take(const platform::sys::OsVersionInfo& facts)
{
    m_platform = facts.platformId;
    m_version = facts.version;
    m_build = facts.build;
}

void SysInfo32::GetOSInfo()
{
    // Resetting first keeps a failed repeat call from leaving the values of an earlier read.
    m_platform = -1;
    m_version.clear();
    m_build = -1;
    try {
        Take(m_injected ? m_injectedFacts : platform::sys::OsVersion());
    } catch (const std::exception&) {
        // a failed query keeps -1 and the empty version, without a message
    }
}

std::string SysInfo32::UserName() const
{
    try {
        return platform::sys::UserName();
    } catch (const std::exception&) {
        return {};
    }
}

std::string SysInfo32::OSName() const
{
    return std::to_string(m_platform) + " Version " + m_version + " Build " +
           std::to_string(m_build);
}

} // namespace framework
