// The threads of a host process sleep while they wait for work: the OpenMP runtime its
// deliverables load works with no spinning, unless the user chose a wait policy, as the runtime
// itself reports when it starts (OMP_DISPLAY_ENV).
#include "platform/testkit/ChildProcess.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace
{

using platform::testkit::ChildProcess;

// The runtime's report line of `name` ("  NAME = 'VALUE'") in a host process with every
// deliverable loaded, under the given environment.
std::string RuntimeSetting(const std::vector<std::pair<std::string, std::string>>& environment,
                           const std::string& name)
{
    platform::testkit::ChildOptions options;
    options.environment = environment;
    options.environment.emplace_back("OMP_DISPLAY_ENV", "VERBOSE");
    const auto result =
        ChildProcess::Run({QV_PLOTVANE, "--plugins", QV_PLUGIN_DIR, "selfcheck"}, options);
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    const std::string key = "  " + name + " = '";
    const auto at = result.err.find(key);
    if (at == std::string::npos)
        return "(no report of " + name + ": " + result.err + ")";
    const auto begin = at + key.size();
    return result.err.substr(begin, result.err.find('\'', begin) - begin);
}

TEST(IdleThreads, TheHostsThreadsSleepWhileTheyWaitUnlessTheUserChoseHowTheyWait)
{
    // An empty variable is one the user did not set; the test's own environment does not count.
    const std::pair<std::string, std::string> noPolicy{"OMP_WAIT_POLICY", ""};
    const std::pair<std::string, std::string> noSpinCount{"GOMP_SPINCOUNT", ""};
    EXPECT_EQ(RuntimeSetting({noPolicy, noSpinCount}, "GOMP_SPINCOUNT"), "0");
    EXPECT_EQ(RuntimeSetting({noPolicy, noSpinCount}, "OMP_WAIT_POLICY"), "PASSIVE");

    EXPECT_EQ(RuntimeSetting({{"OMP_WAIT_POLICY", "active"}, noSpinCount}, "OMP_WAIT_POLICY"),
              "ACTIVE");
    EXPECT_NE(RuntimeSetting({{"OMP_WAIT_POLICY", "active"}, noSpinCount}, "GOMP_SPINCOUNT"), "0");
    EXPECT_EQ(RuntimeSetting({noPolicy, {"GOMP_SPINCOUNT", "1000"}}, "GOMP_SPINCOUNT"), "1000");
}

} // namespace
