#pragma once

#include <memory>
#include <string>
#include <vector>

namespace platform::db
{
class Connection;
}
namespace platform::outside
{
class QrfProject;
}

namespace basin::server
{

class ServerState;

/// The connection text of a desktop database file: "DRIVER={Desktop Database Driver (*.mdb)};DBQ="
/// and the path (platform/db opens the ".sqlite" file beside an ".mdb").
std::string AccessConnectionText(const std::string& path);

/// The database of the connection text, read-only; nothing when it does not open (nothing is
/// reported).
std::unique_ptr<platform::db::Connection> OpenAdoConnection(const std::string& text);
/// The same, and when that fails and a password is configured, once more with ";pwd=" and the
/// password.
std::unique_ptr<platform::db::Connection> GetAdoConnection(const std::string& text,
                                                           const std::string& password);

/// Traces the connection's statements into the sink (when there is one) until it goes.
class StatementTrace
{
  public:
    StatementTrace(platform::db::Connection* connection,
                   std::shared_ptr<std::vector<std::string>> sink);
    ~StatementTrace();
    StatementTrace(const StatementTrace&) = delete;
    StatementTrace& operator=(const StatementTrace&) = delete;

  private:
    platform::db::Connection* m_connection;
    std::shared_ptr<std::vector<std::string>> m_sink;
};

/// The regression library of the start-up: created by its ProgID, told to suppress messages and
/// opened on the configured database, else on the program folder's "QuiverelDb.mdb" (each also
/// with the password when one is configured). When none opens, message says "QRF Database not
/// found or read-only in: " and the configured path, for the log, and the library is kept unopened.
/// Nothing when the library cannot be created.
std::shared_ptr<platform::outside::QrfProject> OpenRegressionLibrary(ServerState& state,
                                                                     std::string& message);

} // namespace basin::server
