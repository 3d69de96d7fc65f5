#include "platform/sys/ProcessIdentity.h"
#include "platform/testkit/TestSchema.h"

#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogrsf_frmts.h>
#include <stdexcept>

// A schema the kit names is gone from the server once its test is over, however the test ended,
// and the schemas of a killed test process go with the next one; another running process's
// schemas stay.
namespace platform::testkit
{
namespace
{

// The server as psql would read it, on a connection of its own.
class Server
{
  public:
    Server()
    {
        GDALAllRegister();
        if (!TestSchema::ConnInfo().empty())
            m_admin.reset(GDALDataset::Open(("PG:" + TestSchema::ConnInfo()).c_str(),
                                            GDAL_OF_VECTOR | GDAL_OF_UPDATE));
    }
    bool Reached() const { return m_admin != nullptr; }
    void Create(const std::string& schema)
    {
        m_admin->ReleaseResultSet(
            m_admin->ExecuteSQL(("CREATE SCHEMA \"" + schema + "\"").c_str(), nullptr, nullptr));
        m_admin->ReleaseResultSet(m_admin->ExecuteSQL(
            ("CREATE TABLE \"" + schema + "\".rows (id integer)").c_str(), nullptr, nullptr));
    }
    bool Has(const std::string& schema)
    {
        OGRLayer* rows = m_admin->ExecuteSQL(
            ("SELECT 1 FROM pg_namespace WHERE nspname = '" + schema + "'").c_str(), nullptr,
            nullptr);
        const bool found = rows && rows->GetFeatureCount(TRUE) > 0;
        m_admin->ReleaseResultSet(rows);
        return found;
    }
    void Drop(const std::string& schema)
    {
        m_admin->ReleaseResultSet(m_admin->ExecuteSQL(
            ("DROP SCHEMA IF EXISTS \"" + schema + "\" CASCADE").c_str(), nullptr, nullptr));
    }

  private:
    GDALDatasetUniquePtr m_admin;
};

TEST(TestSchema, IsDroppedWithItsTablesHoweverTheTestEnds)
{
    Server server;
    if (!server.Reached())
        GTEST_SKIP() << "QV_TEST_PG names no test database (scripts/with-test-database.sh)";
    std::string name;
    {
        TestSchema schema;
        ASSERT_TRUE(schema.Available());
        name = schema.Name();
        server.Create(name);
        EXPECT_TRUE(server.Has(name));
    }
    EXPECT_FALSE(server.Has(name));
    // Left by a failure thrown out of the test's body.
    try {
        TestSchema schema;
        name = schema.Name();
        server.Create(name);
        throw std::runtime_error("the test failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(server.Has(name));
    // Never made: nothing to drop, and no complaint.
    {
        TestSchema unused;
    }
}

TEST(TestSchema, SchemasOfProcessesThatNoLongerRunAreDropped)
{
    Server server;
    if (!server.Reached())
        GTEST_SKIP() << "QV_TEST_PG names no test database (scripts/with-test-database.sh)";
    const auto self = sys::ProcessIdentity::Current();
    // An earlier process with this id (its start differs) was killed with its schema left;
    // this process keeps its own, and a schema the kit did not name stays.
    const std::string killed =
        "qvtest_" + std::to_string(self.pid) + "_" + std::to_string(self.startTicks - 1) + "_0";
    TestSchema running;
    server.Create(killed);
    server.Create(running.Name());
    const std::string foreign = "qvtest_of_a_developer";
    server.Create(foreign);
    TestSchema::DropAbandoned(TestSchema::ConnInfo());
    EXPECT_FALSE(server.Has(killed));
    EXPECT_TRUE(server.Has(running.Name()));
    EXPECT_TRUE(server.Has(foreign));
    server.Drop(foreign);
}

} // namespace
} // namespace platform::testkit
