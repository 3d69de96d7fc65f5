/*
 * Gives each test object a PostgreSQL schema name of its own and drops that schema when the object
 * goes. The name carries the creating process's identity, so a later process can recognise schemas
 * whose creator no longer runs and drop them. That sweep happens in the constructor, before the
 * new name is made. Without a connection string the object stays nameless and touches no server.
 */
#include "platform/testkit/TestSchema.h"

#include "platform/sys/ProcessIdentity.h"

#include <algorithm>
#include <atomic>
#include <cpl_error.h>
#include <cstdlib>
#include <gdal_priv.h>
#include <mutex>
#include <ogrsf_frmts.h>
#include <optional>
#include <vector>

namespace platform::testkit
{

namespace
{

// The LIKE pattern in DropAbandoned spells this prefix out again; change both together.
constexpr const char* kPrefix = "qvtest_";

// "qvtest_<pid>_<ticks>_<n>": the process tag with underscores, which need no quoting.
std::string SchemaTag(const sys::ProcessIdentity& process)
{
    return std::to_string(process.pid) + "_" + std::to_string(process.startTicks);
}

// Expects a name that starts with kPrefix. From "qvtest_120_9876_3" it cuts "120_9876_3", finds
// the underscores at 3 and 8, and parses "120-9876". A name with fewer than two underscores after
// the prefix has no creator.
std::optional<sys::ProcessIdentity> CreatorOf(const std::string& schema)
{
    const std::string rest = schema.substr(std::string(kPrefix).size());
    const auto first = rest.find('_');
    const auto second = first == std::string::npos ? first : rest.find('_', first + 1);
    if (second == std::string::npos)
        return std::nullopt;
    return sys::ProcessIdentity::FromTag(rest.substr(0, first) + "-" +
                                         rest.substr(first + 1, second - first - 1));
}

// Null when the connection fails, so callers test the result before use.
GDALDatasetUniquePtr Admin(const std::string& conninfo)
{
    GDALAllRegister();
    const char* drivers[] = {"PostgreSQL", nullptr};
    return GDALDatasetUniquePtr(GDALDataset::Open(
        ("PG:" + conninfo).c_str(), GDAL_OF_VECTOR | GDAL_OF_UPDATE, drivers, nullptr, nullptr));
}

// IF EXISTS matters because the constructor only chooses a name: the schema may never have been
// created. CASCADE takes its tables along.
void Drop(GDALDataset& admin, const std::string& schema)
{
    admin.ReleaseResultSet(admin.ExecuteSQL(
        ("DROP SCHEMA IF EXISTS \"" + schema + "\" CASCADE").c_str(), nullptr, nullptr));
}

} // namespace

void TestSchema::DropAbandoned(const std::string& conninfo)
{
    CPLPushErrorHandler(CPLQuietErrorHandler);
    if (auto admin = Admin(conninfo)) {
        // Names are gathered first and dropped after the listing is released, so no DROP runs
        // while its rows are still being read.
        std::vector<std::string> abandoned;
        // The backslash makes the underscore literal; bare, it would match any character in LIKE.
        if (OGRLayer* rows = admin->ExecuteSQL(
                "SELECT nspname FROM pg_namespace WHERE nspname LIKE 'qvtest\\_%'", nullptr,
                nullptr)) {
            while (OGRFeature* row = rows->GetNextFeature()) {
                const std::string name = row->GetFieldAsString(0);
                OGRFeature::DestroyFeature(row);
                const auto creator = CreatorOf(name);
                // A name that cannot be parsed is left alone, just like one whose process still
                // runs.
                if (creator && !creator->IsRunning())
                    abandoned.push_back(name);
            }
            admin->ReleaseResultSet(rows);
        }
        for (const std::string& name : abandoned)
            Drop(*admin, name);
    }
    CPLPopErrorHandler();
}

std::string TestSchema::ConnInfo()
{
    const char* conninfo = std::getenv("QV_TEST_PG");
    return conninfo ? conninfo : "";
}

TestSchema::TestSchema() : m_conninfo(ConnInfo())
{
    if (m_conninfo.empty())
        return;
    {
        // Once per process and server: the schemas of killed test processes go before this
        // process adds its own.
        static std::mutex mutex;
        static std::vector<std::string> swept;
        const std::lock_guard lock(mutex);
        if (std::find(swept.begin(), swept.end(), m_conninfo) == swept.end()) {
            // Recorded before the sweep, so a server that cannot be reached is not tried again by
            // each later object. The lock is held throughout, so other threads wait until the
            // sweep ends.
            swept.push_back(m_conninfo);
            DropAbandoned(m_conninfo);
        }
    }
    // Tells apart the schemas of one process, whose tag is the same for each object.
    static std::atomic<int> counter{0};
    m_name = kPrefix + SchemaTag(sys::ProcessIdentity::Current()) + "_" + std::to_string(counter++);
}

TestSchema::~TestSchema()
{
    if (m_name.empty())
        return;
    // Errors are silenced for the clean-up only; the pop restores the previous handler.
    CPLPushErrorHandler(CPLQuietErrorHandler);
    if (auto admin = Admin(m_conninfo))
        Drop(*admin, m_name);
    CPLPopErrorHandler();
}

} // namespace platform::testkit
