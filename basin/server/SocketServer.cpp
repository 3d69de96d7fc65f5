#include "basin/server/SocketServer.h"

#include "platform/com/Error.h"
#include "platform/net/TcpConnection.h"
#include "platform/net/TcpListener.h"
#include "platform/sys/Clock.h"
#include "platform/ui/EventLoop.h"

#include <algorithm>

namespace basin::server
{

namespace
{
// Error numbers of the error reply for what the server itself refuses.
constexpr std::int32_t kRefusedNumber = 20001;
// Above this much reply not yet taken by a peer, its requests wait until it reads.
constexpr std::size_t kMaxPendingReply = 1024 * 1024;
} // namespace

struct SocketServer::Client {
    int id = 0;
    std::shared_ptr<platform::net::TcpConnection> connection;
    std::string buffer;
    double acceptTime = 0;
    bool queued = false; // a request of it waits or is being answered
    bool peerDone = false;
    int quietCall = 0;
    int timeoutCall = 0;
    int idleCall = 0;
};

SocketServer::SocketServer(platform::ui::EventLoop& loop, ServerLimits limits, Handler handler,
                           Logger log)
    : m_loop(loop), m_limits(std::move(limits)), m_handler(std::move(handler)),
      m_log(std::move(log))
{
}

SocketServer::~SocketServer()
{
    *m_alive = false;
    Close();
}

std::string SocketServer::ErrorReply(std::int32_t number, std::string_view description)
{
    return "WARNING=Socket error: ErrNumber= " + std::to_string(number) +
           "ErrDesc= " + std::string(description);
}

void SocketServer::Listen(std::uint16_t port)
{
    Close();
    m_listener = std::make_unique<platform::net::TcpListener>(m_loop, m_limits.bindAddress, port);
    m_listener->OnConnection = [this](std::shared_ptr<platform::net::TcpConnection> connection) {
        Accept(std::move(connection));
    };
}

void SocketServer::Close()
{
    if (m_listener)
        m_listener->Close();
    m_listener.reset();
    while (!m_clients.empty())
        Drop(m_clients.begin()->first, false);
    for (auto& connection : m_closing)
        connection->Close();
    m_closing.clear();
    m_queue.clear();
}

bool SocketServer::IsListening() const { return m_listener && m_listener->IsOpen(); }

std::uint16_t SocketServer::Port() const { return IsListening() ? m_listener->Local().port : 0; }

void SocketServer::PruneClosing()
{
    std::erase_if(m_closing, [](const auto& connection) { return !connection->IsOpen(); });
}

void SocketServer::Cancel(int& call)
{
    if (call != 0)
        m_loop.CancelCall(call);
    call = 0;
}

void SocketServer::Accept(std::shared_ptr<platform::net::TcpConnection> connection)
{
    PruneClosing();
    const std::string peer = connection->Peer().address;
    if (!m_limits.allowedPeers.empty() &&
        std::find(m_limits.allowedPeers.begin(), m_limits.allowedPeers.end(), peer) ==
            m_limits.allowedPeers.end()) {
        m_log("refused peer " + peer + ": not among the allowed peers", -1);
        connection->Close();
        return;
    }
    if (m_clients.size() >= m_limits.maxConnections) {
        const std::string why = "The server serves at most " +
                                std::to_string(m_limits.maxConnections) + " connections at once.";
        m_log("refused peer " + peer + ": " + why, -1);
        connection->Send(ErrorReply(kRefusedNumber, why));
        connection->CloseWhenSent();
        m_closing.push_back(std::move(connection));
        return;
    }
    auto client = std::make_shared<Client>();
    client->id = m_nextId++;
    client->connection = std::move(connection);
    client->acceptTime = platform::sys::Timer();
    const int id = client->id;
    m_clients[id] = client;
    // The callbacks find their client by id: a dropped client's connection may still be
    // sending its last reply.
    const auto with = [this, id](auto&& action) {
        const auto found = m_clients.find(id);
        if (found != m_clients.end())
            action(*found->second);
    };
    client->connection->OnData = [this, with](std::string_view data) {
        with([&](Client& c) { OnData(c, data); });
    };
    client->connection->OnPeerShutdown = [this, with] {
        with([&](Client& c) {
            c.peerDone = true;
            Cancel(c.quietCall);
            TakeRequest(c, true);
        });
        with([&](Client& c) {
            if (!c.queued && c.buffer.empty())
                Drop(c.id, true);
        });
    };
    client->connection->OnError = [this, id](const std::string&) { Drop(id, true); };
    client->connection->OnSent = [this, with] {
        with([&](Client& c) {
            if (!c.queued && c.connection->ReadingPaused()) {
                c.connection->PauseReading(false);
                TakeRequest(c, c.peerDone);
            }
        });
    };
    m_log("accepted requestid=" + std::to_string(id), -1);
    ArmIdle(*client);
}

void SocketServer::ArmIdle(Client& client)
{
    Cancel(client.idleCall);
    const int id = client.id;
    client.idleCall = m_loop.CallAfter(m_limits.idleTimeoutS * 1000, [this, id] {
        const auto found = m_clients.find(id);
        if (found == m_clients.end())
            return;
        found->second->idleCall = 0;
        if (found->second->queued) {
            ArmIdle(*found->second);
            return;
        }
        m_log("idle connection closed: requestid=" + std::to_string(id), -1);
        Drop(id, true);
    });
}

void SocketServer::OnData(Client& client, std::string_view data)
{
    ArmIdle(client);
    client.buffer.append(data);
    TakeRequest(client, false);
}

void SocketServer::TakeRequest(Client& client, bool all)
{
    if (client.queued)
        return;
    const std::size_t end = client.buffer.find(kTerminator);
    std::string request;
    if (end != std::string::npos && end <= m_limits.maxRequestBytes) {
        request = client.buffer.substr(0, end);
        client.buffer.erase(0, end + kTerminator.size());
    } else if (std::min(end, client.buffer.size()) > m_limits.maxRequestBytes) {
        Refuse(client, kRefusedNumber,
               "The request is longer than " + std::to_string(m_limits.maxRequestBytes) +
                   " bytes.");
        return;
    } else if (all && !client.buffer.empty()) {
        request.swap(client.buffer);
    } else {
        Cancel(client.quietCall);
        if (client.buffer.empty()) {
            Cancel(client.timeoutCall);
            return;
        }
        const int id = client.id;
        client.quietCall = m_loop.CallAfter(m_limits.requestQuietMs, [this, id] {
            const auto found = m_clients.find(id);
            if (found == m_clients.end())
                return;
            found->second->quietCall = 0;
            TakeRequest(*found->second, true);
        });
        if (client.timeoutCall == 0)
            client.timeoutCall = m_loop.CallAfter(m_limits.requestTimeoutS * 1000, [this, id] {
                const auto found = m_clients.find(id);
                if (found == m_clients.end())
                    return;
                found->second->timeoutCall = 0;
                if (!found->second->queued)
                    Refuse(*found->second, kRefusedNumber,
                           "The request was not complete " +
                               std::to_string(m_limits.requestTimeoutS) +
                               " seconds after its first byte.");
            });
        return;
    }
    Cancel(client.quietCall);
    Cancel(client.timeoutCall);
    client.queued = true;
    client.connection->PauseReading(true);
    m_queue.push_back({client.id, std::move(request), std::chrono::steady_clock::now()});
    Pump();
}

void SocketServer::Pump()
{
    if (m_busy)
        return;
    m_busy = true;
    const std::weak_ptr<bool> alive = m_alive;
    // One request per call: the event that led here (often a connection's data) ends after one
    // handler, and the next request is answered from a later round of the loop. Running the
    // whole queue here would keep that connection's own events waiting for as long as the
    // others keep the queue filled.
    for (bool first = true; !m_queue.empty() && first; first = false) {
        auto [id, request, waitingSince] = std::move(m_queue.front());
        m_queue.pop_front();
        if (!m_clients.contains(id))
            continue;
        Reply reply;
        const auto started = std::chrono::steady_clock::now();
        try {
            reply = m_handler(request);
        } catch (const std::exception& e) {
            m_log(std::string("from DataArrival: internal error: ") + e.what(), -1);
            reply = {ErrorReply(platform::errors::kGeneric, "internal error"), true};
        }
        if (alive.expired())
            return; // the handler closed the window, and the server with it
        if (OnHandled)
            OnHandled(waitingSince, started, std::chrono::steady_clock::now());
        const auto found = m_clients.find(id);
        if (found == m_clients.end())
            continue; // the peer went while its request ran
        Client& client = *found->second;
        if (reply.closeAfter) {
            client.connection->Send(reply.body);
            client.connection->CloseWhenSent();
            m_closing.push_back(client.connection);
            Drop(id, true);
            continue;
        }
        client.connection->Send(reply.body + std::string(kTerminator));
        client.queued = false;
        ArmIdle(client);
        if (!client.connection->IsOpen()) {
            Drop(id, true);
            continue;
        }
        // The connection's next request waits for the next round of the loop, so that every
        // connection gets its turn (a fast client is not served again and again meanwhile).
        const std::weak_ptr<bool> stillAlive = m_alive;
        m_loop.Post([this, stillAlive, id] {
            if (!stillAlive.expired())
                Resume(id);
        });
    }
    m_busy = false;
    if (!m_queue.empty()) {
        const std::weak_ptr<bool> stillAlive = m_alive;
        m_loop.Post([this, stillAlive] {
            if (!stillAlive.expired())
                Pump();
        });
    }
}

void SocketServer::Resume(int id)
{
    const auto found = m_clients.find(id);
    if (found == m_clients.end() || found->second->queued)
        return;
    Client& client = *found->second;
    if (client.connection->PendingSend() <= kMaxPendingReply) {
        client.connection->PauseReading(false);
        TakeRequest(client, client.peerDone);
    }
    // TakeRequest may have answered and dropped it.
    const auto still = m_clients.find(id);
    if (still == m_clients.end())
        return;
    Client& after = *still->second;
    if (after.peerDone && !after.queued && after.buffer.empty()) {
        after.connection->CloseWhenSent();
        m_closing.push_back(after.connection);
        Drop(id, true);
    }
}

void SocketServer::Refuse(Client& client, std::int32_t number, const std::string& description)
{
    m_log("from DataArrival:" + std::to_string(number) + ", " + description, -1);
    client.connection->Send(ErrorReply(number, description));
    client.connection->CloseWhenSent();
    m_closing.push_back(client.connection);
    Drop(client.id, true);
}

void SocketServer::Drop(int id, bool logClose)
{
    const auto found = m_clients.find(id);
    if (found == m_clients.end())
        return;
    const std::shared_ptr<Client> client = found->second;
    m_clients.erase(found);
    Cancel(client->quietCall);
    Cancel(client->timeoutCall);
    Cancel(client->idleCall);
    if (client->connection->IsOpen() &&
        std::find(m_closing.begin(), m_closing.end(), client->connection) == m_closing.end())
        client->connection->Close();
    std::erase_if(m_queue, [id](const auto& entry) { return entry.id == id; });
    if (logClose)
        m_log("Connection closed.", client->acceptTime);
}

} // namespace basin::server
