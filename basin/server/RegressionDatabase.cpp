/*
 * Opens the databases the regression needs and turns failures into empty results or a message
 * instead of exceptions. Connections are tried without a password first and with it only
 * afterwards, and the regression library follows the same order over two paths. A small scope
 * object copies a connection's traced statements into a shared list when it ends.
 */
#include "basin/server/RegressionDatabase.h"

#include "basin/params/modConst.h"
#include "basin/server/ServerState.h"
#include "basin/server/frmSocket.h"
#include "platform/com/ComponentRegistry.h"
#include "platform/db/Connection.h"
#include "platform/outside/QrfProject.h"

namespace basin::server
{

std::string AccessConnectionText(const std::string& path)
{
    return "DRIVER={Desktop Database Driver (*.mdb)};DBQ=" + path;
}

std::unique_ptr<platform::db::Connection> OpenAdoConnection(const std::string& text)
{
    try {
        auto connection = platform::db::Connection::Open(text);
        // A connection object that exists but is not open counts as a failure too, so a caller
        // needs to test only for null.
        if (connection && connection->IsOpen())
            return connection;
    } catch (...) {
        // The caller learns it from the missing connection.
    }
    return nullptr;
}

std::unique_ptr<platform::db::Connection> GetAdoConnection(const std::string& text,
                                                           const std::string& password)
{
    if (auto connection = OpenAdoConnection(text))
        return connection;
    return password.empty() ? nullptr : OpenAdoConnection(text + ";pwd=" + password);
}

StatementTrace::StatementTrace(platform::db::Connection* connection,
                               std::shared_ptr<std::vector<std::string>> sink)
    : m_connection(connection), m_sink(std::move(sink))
{
    // The connection is held as a plain pointer and read again in the destructor, so it must
    // outlive this object. The sink is shared and may outlive both.
    if (m_connection && m_sink)
        m_connection->SetTracing(true);
}

StatementTrace::~StatementTrace()
{
    if (m_connection && m_sink)
        m_sink->insert(m_sink->end(), m_connection->Trace().begin(), m_connection->Trace().end());
}

// Three outcomes: null when the library cannot be created, an open library, or an unopened one
// with message set. Message is written in the last case only, so a caller should pass it in empty.
std::shared_ptr<platform::outside::QrfProject> OpenRegressionLibrary(ServerState& state,
                                                                     std::string& message)
{
    std::shared_ptr<platform::outside::QrfProject> project;
    try {
        project = std::dynamic_pointer_cast<platform::outside::QrfProject>(
            platform::com::ComponentRegistry::Instance().Create(
                platform::outside::QrfProject::kProgId));
    } catch (...) {
        return nullptr;
    }
    if (!project)
        return nullptr;
    // Set before the first attempt to open, so that it already applies to those attempts.
    project->SetOption("SuppressMessages", 0, "QRF");
    const std::string& configured = state.settings.databasePath;
    const std::string fallback = frmSocket::GetAppFolder() + "QuiverelDb.mdb";
    const std::string& password = state.settings.databasePassword;
    // With a password there are up to four attempts: configured, fallback, then both again with
    // the password. A fallback that opens without one therefore wins over a configured file that
    // needs it.
    for (const std::string& path : {configured, fallback})
        if (params::modConst::OpenRegressionDatabase(*project, path))
            return project;
    if (!password.empty())
        for (const std::string& path : {configured, fallback})
            if (params::modConst::OpenRegressionDatabase(*project, path + ";PWD=" + password))
                return project;
    // The server runs unattended: the message goes to its log, not into a window that waits.
    message = "QRF Database not found or read-only in: " + configured;
    return project;
}

} // namespace basin::server
