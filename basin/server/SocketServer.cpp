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
// How often the server looks again at peers waiting for a place.
constexpr std::int64_t kCrowdCheckMs = 250;
} // namespace

struct SocketServer::Client {
    int id = 0;
    std::shared_ptr<platform::net::TcpConnection> connection;
    std::string buffer;
    double acceptTime = 0;
    /// The loop's time of the last bytes that came or the last reply.
    std::int64_t lastActive = 0;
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
    m_listener->OnAcceptBlocked = [this](const std::string& reason) {
        if (!m_toldBlocked)
            m_log("waiting peers cannot be accepted: " + reason, -1);
        m_toldBlocked = true;
        CloseSilent();
        WatchCrowd();
    };
}

void SocketServer::Close()
{
    Cancel(m_crowdCall);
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

std::size_t SocketServer::BufferedBytes() const
{
    std::size_t bytes = 0;
    for (const auto& [id, client] : m_clients)
        bytes += client->buffer.size();
    return bytes;
}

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

SocketServer::ClientPtr SocketServer::Find(int id) const
{
    const auto found = m_clients.find(id);
    return found == m_clients.end() ? nullptr : found->second;
}

void SocketServer::Accept(std::shared_ptr<platform::net::TcpConnection> connection)
{
    PruneClosing();
    m_toldBlocked = false;
    const std::string peer = connection->Peer().address;
    if (!m_limits.allowedPeers.empty() &&
        std::find(m_limits.allowedPeers.begin(), m_limits.allowedPeers.end(), peer) ==
            m_limits.allowedPeers.end()) {
        m_log("refused peer " + peer + ": not among the allowed peers", -1);
        connection->Close();
        return;
    }
    auto client = std::make_shared<Client>();
    client->id = m_nextId++;
    client->connection = std::move(connection);
    client->acceptTime = platform::sys::Timer();
    client->lastActive = m_loop.Now();
    const int id = client->id;
    m_clients[id] = client;
    // The callbacks find their client by id, and hold it while they run: a client dropped
    // meanwhile (its peer gone) is then freed only when they are done with it.
    const auto with = [this, id](auto&& action) {
        if (const ClientPtr found = Find(id))
            action(found);
    };
    client->connection->OnData = [this, with](std::string_view data) {
        with([&](const ClientPtr& c) { OnData(c, data); });
    };
    client->connection->OnPeerShutdown = [this, with] {
        with([&](const ClientPtr& c) {
            c->peerDone = true;
            Cancel(c->quietCall);
            TakeRequest(c, true);
        });
        with([&](const ClientPtr& c) {
            if (!c->queued && c->buffer.empty())
                Drop(c->id, true);
        });
    };
    client->connection->OnError = [this, id](const std::string&) { Drop(id, true); };
    client->connection->OnSent = [this, with] {
        with([&](const ClientPtr& c) {
            if (!c->queued && c->connection->ReadingPaused()) {
                c->connection->PauseReading(false);
                TakeRequest(c, c->peerDone);
            }
        });
    };
    m_log("accepted requestid=" + std::to_string(id), -1);
    ArmIdle(*client);
    UpdateAccepting();
}

void SocketServer::UpdateAccepting()
{
    if (!m_listener)
        return;
    const bool full = m_clients.size() >= m_limits.maxConnections;
    if (full != m_listener->Paused())
        m_listener->Pause(full);
    if (full)
        WatchCrowd();
}

void SocketServer::WatchCrowd()
{
    if (m_crowdCall != 0)
        return;
    const std::weak_ptr<bool> alive = m_alive;
    m_crowdCall = m_loop.CallAfter(kCrowdCheckMs, [this, alive] {
        if (alive.expired())
            return;
        m_crowdCall = 0;
        if (!m_listener || !(m_listener->Paused() || m_listener->Blocked()))
            return;
        if (m_listener->Blocked() || m_listener->PeersWaiting())
            CloseSilent();
        if (m_listener && (m_listener->Paused() || m_listener->Blocked()))
            WatchCrowd();
    });
}

bool SocketServer::PeersWaitForAPlace() const
{
    return m_listener && (m_listener->Paused() || m_listener->Blocked()) &&
           m_listener->PeersWaiting();
}

void SocketServer::CloseSilent()
{
    const std::int64_t now = m_loop.Now();
    std::vector<int> silent;
    for (const auto& [id, client] : m_clients)
        if (!client->queued && client->buffer.empty() && client->connection->PendingSend() == 0 &&
            now - client->lastActive >= m_limits.crowdedIdleMs)
            silent.push_back(id);
    for (const int id : silent) {
        m_log("idle connection closed while others wait: requestid=" + std::to_string(id), -1);
        Drop(id, true);
    }
}

void SocketServer::ArmIdle(Client& client)
{
    Cancel(client.idleCall);
    const int id = client.id;
    client.idleCall = m_loop.CallAfter(m_limits.idleTimeoutS * 1000, [this, id] {
        const ClientPtr found = Find(id);
        if (!found)
            return;
        found->idleCall = 0;
        // A request under way is bounded by the request timeout, a reply by the peer's reading.
        if (found->queued || !found->buffer.empty() || found->connection->PendingSend() > 0) {
            ArmIdle(*found);
            return;
        }
        m_log("idle connection closed: requestid=" + std::to_string(id), -1);
        Drop(id, true);
    });
}

void SocketServer::OnData(const ClientPtr& client, std::string_view data)
{
    client->lastActive = m_loop.Now();
    ArmIdle(*client);
    client->buffer.append(data);
    TakeRequest(client, false);
}

void SocketServer::TakeRequest(const ClientPtr& client, bool all)
{
    if (client->queued || !m_clients.contains(client->id))
        return;
    const std::size_t end = client->buffer.find(kTerminator);
    std::string request;
    if (end != std::string::npos && end <= m_limits.maxRequestBytes) {
        request = client->buffer.substr(0, end);
        client->buffer.erase(0, end + kTerminator.size());
    } else if (std::min(end, client->buffer.size()) > m_limits.maxRequestBytes) {
        Refuse(client, kRefusedNumber,
               "The request is longer than " + std::to_string(m_limits.maxRequestBytes) +
                   " bytes.");
        return;
    } else if (all && !client->buffer.empty()) {
        request.swap(client->buffer);
    } else {
        Cancel(client->quietCall);
        if (client->buffer.empty()) {
            Cancel(client->timeoutCall);
            return;
        }
        const int id = client->id;
        client->quietCall = m_loop.CallAfter(m_limits.requestQuietMs, [this, id] {
            const ClientPtr found = Find(id);
            if (!found)
                return;
            found->quietCall = 0;
            TakeRequest(found, true);
        });
        if (client->timeoutCall == 0)
            client->timeoutCall = m_loop.CallAfter(m_limits.requestTimeoutS * 1000, [this, id] {
                const ClientPtr found = Find(id);
                if (!found)
                    return;
                found->timeoutCall = 0;
                if (!found->queued)
                    Refuse(found, kRefusedNumber,
                           "The request was not complete " +
                               std::to_string(m_limits.requestTimeoutS) +
                               " seconds after its first byte.");
            });
        return;
    }
    Cancel(client->quietCall);
    Cancel(client->timeoutCall);
    client->queued = true;
    client->connection->PauseReading(true);
    m_queue.push_back({client->id, std::move(request), std::chrono::steady_clock::now()});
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
        // Held while it is answered: a peer that went meanwhile is dropped, not freed, under us.
        const ClientPtr client = Find(id);
        if (!client)
            continue; // the peer went while its request ran
        if (reply.closeAfter) {
            client->connection->Send(reply.body);
            client->connection->CloseWhenSent();
            m_closing.push_back(client->connection);
            Drop(id, true);
            continue;
        }
        client->connection->Send(reply.body + std::string(kTerminator));
        client->queued = false;
        client->lastActive = m_loop.Now();
        if (!client->connection->IsOpen() || !m_clients.contains(id)) {
            Drop(id, true);
            continue;
        }
        // Places are taken turn about: a connection that keeps sending would otherwise hold its
        // place for as long as it likes, and a peer beyond the places would wait without end.
        if (PeersWaitForAPlace()) {
            m_log("connection closed after its reply while others wait: requestid=" +
                      std::to_string(id),
                  -1);
            client->connection->CloseWhenSent();
            m_closing.push_back(client->connection);
            Drop(id, true);
            continue;
        }
        ArmIdle(*client);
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
    const ClientPtr client = Find(id);
    if (!client || client->queued)
        return;
    if (client->connection->PendingSend() <= kMaxPendingReply) {
        client->connection->PauseReading(false);
        TakeRequest(client, client->peerDone);
    }
    // TakeRequest may have answered and dropped it.
    if (!m_clients.contains(id))
        return;
    if (client->peerDone && !client->queued && client->buffer.empty()) {
        client->connection->CloseWhenSent();
        m_closing.push_back(client->connection);
        Drop(id, true);
    }
}

void SocketServer::Refuse(const ClientPtr& client, std::int32_t number,
                          const std::string& description)
{
    m_log("from DataArrival:" + std::to_string(number) + ", " + description, -1);
    client->connection->Send(ErrorReply(number, description));
    client->connection->CloseWhenSent();
    m_closing.push_back(client->connection);
    Drop(client->id, true);
}

void SocketServer::Drop(int id, bool logClose)
{
    const auto found = m_clients.find(id);
    if (found == m_clients.end())
        return;
    const ClientPtr client = found->second;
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
    UpdateAccepting();
}

} // namespace basin::server
