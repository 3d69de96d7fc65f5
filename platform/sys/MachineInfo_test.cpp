/*
 * Checks the reported facts, several of them against fresh uname, sysconf and getpwuid calls, so
 * that those expectations follow the machine running the test.
 */
#include "platform/sys/MachineInfo.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <regex>
#include <sys/utsname.h>
#include <unistd.h>

namespace platform::sys
{
namespace
{

TEST(MachineInfo, ReportsTheFactsInTheOriginalShape)
{
    const OsVersionInfo info = OsVersion();
    EXPECT_EQ(info.platformId, 2);
    // The minor number is padded, not cut, so "5.04" and "5.104" both match.
    EXPECT_TRUE(std::regex_match(info.version, std::regex("[0-9]+\\.[0-9]{2,}"))) << info.version;
    EXPECT_GE(info.build, 0);
    struct utsname names {
    };
    ASSERT_EQ(::uname(&names), 0);
    if (std::string(names.machine) == "x86_64") {
        EXPECT_EQ(info.processorType, "8664");
    }
    EXPECT_EQ(info.processorCount, std::to_string(::sysconf(_SC_NPROCESSORS_ONLN)));

    // UserName looks up the effective user too; the real user id could name someone else.
    const passwd* entry = ::getpwuid(::geteuid());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(UserName(), entry->pw_name);

    const std::string computer = ComputerName();
    EXPECT_FALSE(computer.empty());
    EXPECT_EQ(computer.find('.'), std::string::npos);
}

} // namespace
} // namespace platform::sys
