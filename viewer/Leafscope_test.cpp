#include <array>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>

namespace
{

TEST(LeafscopeProgram, WithoutADisplayItSaysSoAndFails)
{
    FILE* pipe =
        ::popen("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " QV_LEAFSCOPE " 2>&1", "r");
    std::string out;
    std::array<char, 512> buffer{};
    std::size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        out.append(buffer.data(), n);
    const int status = ::pclose(pipe);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(out, "Leafscope: no display to open the window on (DISPLAY is not set)\n");
}

} // namespace
