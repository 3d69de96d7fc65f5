// The regression library the server opens at start-up.
#include "basin/server/ServerState.h"
#include "basin/server/ServerTestData.h"
#include "platform/outside/QrfProject.h"

#include <gtest/gtest.h>

namespace basin::server
{
namespace
{

using namespace testing_support;

TEST_F(ServerTest, TheStartUpOpensTheRegressionLibraryOrLogsWhereItLooked)
{
    Configure();
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_TRUE(Form().State().qrfProject);
    EXPECT_TRUE(Form().State().qrfProject->IsOpen());
    EXPECT_TRUE(Form().State().qrfProject->State("XX"));
    Form().Unload();

    // Without the database the server still starts; the log says where it looked, never a
    // password.
    Configure({}, "<QvFunction TagName=\"WshParams\" Name=\"WshParams\"><VKFPWD>secret</VKFPWD>"
                  "</QvFunction>");
    std::filesystem::remove(Folder() / "lib" / "QuiverelDb.sqlite");
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_TRUE(Form().State().qrfProject);
    EXPECT_FALSE(Form().State().qrfProject->IsOpen());
    EXPECT_EQ(Form().ListeningPort(), port);
    EXPECT_TRUE(LoggedExactly("QRF Database not found or read-only in: " +
                              (Folder() / "lib" / "QuiverelDb.mdb").string() + kStamp));
    for (const auto& line : LogLines())
        EXPECT_EQ(line.find("secret"), std::string::npos) << line;
}

} // namespace
} // namespace basin::server
