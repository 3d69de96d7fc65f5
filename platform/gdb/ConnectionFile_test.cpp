#include "platform/com/Error.h"
#include "platform/gdb/ConnectionFile.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace platform::gdb
{
namespace
{

class ConnectionFileTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "qvconn-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }
    std::string Write(const std::string& text)
    {
        const std::string path = (m_folder / "gis.dembrel").string();
        std::ofstream(path) << text;
        return path;
    }
    std::filesystem::path m_folder;
};

TEST_F(ConnectionFileTest, RefusesPasswordsAndMalformedFiles)
{
    struct Case {
        std::string text;
        std::string message;
    };
    const std::string kPut = "; connection files must not. Put the password in your PostgreSQL "
                             "password file (~/.pgpass) or the environment (PGPASSWORD) instead.";
    const Case cases[] = {
        {"database=gis\npassword=secret\n",
         "Line 2 of the connection file \"<file>\" holds a password" + kPut},
        {"database=gis\nPGPassword = secret\n",
         "Line 2 of the connection file \"<file>\" holds a password" + kPut},
        {"database=db password=secret\n",
         "Line 1 of the connection file \"<file>\" holds a password setting in the value of "
         "\"database\"" +
             kPut},
        {"database=gis\nhost=localhost' password='secret'\n",
         "Line 2 of the connection file \"<file>\" holds a password setting in the value of "
         "\"host\"" +
             kPut},
        {"database=postgresql://u:secret@db.example:5432/gis\n",
         "Line 1 of the connection file \"<file>\" holds a connection URI with a password in "
         "the value of \"database\"" +
             kPut},
        {"database=postgresql://u@localhost/db?pass%77ord=secret\n",
         "Line 1 of the connection file \"<file>\" holds a password setting in the value of "
         "\"database\"" +
             kPut},
        {"database=gis\npass%77ord=secret\n",
         "Line 2 of the connection file \"<file>\" holds a password" + kPut},
        {"# the old one: postgresql://gis:secret@db/gis\ndatabase=gis\n",
         "Line 1 of the connection file \"<file>\" holds a connection URI with a password" + kPut},
        {"database=gis\nport=http\n",
         "Line 2 of the connection file \"<file>\": the port \"http\" is not a port number."},
        {"database=gis\nschema=a; DROP TABLE x\n",
         "Line 2 of the connection file \"<file>\": the schema name \"a; DROP TABLE x\" must be "
         "letters, digits and underscores."},
        {"host=db\n", "The connection file \"<file>\" names no database."},
        {"database=gis\nflavour=x\n",
         "Line 2 of the connection file \"<file>\": the key \"flavour\" is not known."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string path = Write(c.text);
        std::string expected = c.message;
        expected.replace(expected.find("<file>"), 6, path);
        try {
            ConnectionFile::Read(path);
            ADD_FAILURE() << "no error";
        } catch (const platform::Error& e) {
            EXPECT_EQ(e.Description(), expected);
            EXPECT_EQ(e.Description().find("secret"), std::string::npos);
        }
    }
}

TEST_F(ConnectionFileTest, AcceptsNamesThatOnlyLookLikePasswords)
{
    // A URI without a password, names with "password" in them, and the note every file we write
    // carries are no passwords.
    const std::string path = Write("# The password comes from ~/.pgpass or PGPASSFILE.\n"
                                   "database=postgresql://gis@[::1]:5432/password_history\n"
                                   "user=passwordless\n");
    const ConnectionFile file = ConnectionFile::Read(path);
    EXPECT_EQ(file.database, "postgresql://gis@[::1]:5432/password_history");
    EXPECT_EQ(file.user, "passwordless");
}

TEST_F(ConnectionFileTest, WritesWhatItReadsAndQuotesValues)
{
    ConnectionFile file;
    file.host = "db.example";
    file.port = 5433;
    file.database = "o'brien db";
    file.user = "gis";
    file.schema = "basin_7";
    const std::string path = (m_folder / "sub" / "gis.dembrel").string();
    file.Write(path);
    const ConnectionFile read = ConnectionFile::Read(path);
    EXPECT_EQ(read.host, "db.example");
    EXPECT_EQ(read.port, 5433);
    EXPECT_EQ(read.database, "o'brien db");
    EXPECT_EQ(read.schema, "basin_7");
    EXPECT_EQ(read.ConnInfo(), "host='db.example' port=5433 dbname='o\\'brien db' user='gis'");
}

} // namespace
} // namespace platform::gdb
