#pragma once

#include <string>

namespace platform::testkit
{

/// A schema of the test server (the libpq connection text in QV_TEST_PG, which
/// scripts/with-test-database.sh exports) for one test: a fresh name, which whoever uses it
/// creates (opening a multi-user workspace on it does), dropped with everything in it when the
/// object goes, also when the test failed. Its name carries the identity of this process
/// ("qvtest_<pid>_<start ticks>_<n>"), so the schemas of a test process that was killed before
/// its objects went are dropped by the next test process that makes one, on the same server: a
/// developer's own server keeps no schema of the tests.
class TestSchema
{
  public:
    TestSchema();
    ~TestSchema();
    TestSchema(const TestSchema&) = delete;
    TestSchema& operator=(const TestSchema&) = delete;

    /// The connection text of the test server; "" when none is configured.
    static std::string ConnInfo();
    /// Whether a test server is configured (else Name() is "" and nothing is dropped).
    bool Available() const noexcept { return !m_name.empty(); }
    const std::string& Name() const noexcept { return m_name; }

    /// Drops the schemas of this kit whose process no longer runs.
    static void DropAbandoned(const std::string& conninfo);

  private:
    std::string m_conninfo;
    std::string m_name;
};

} // namespace platform::testkit
