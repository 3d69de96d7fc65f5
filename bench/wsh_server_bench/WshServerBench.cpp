// The watershed server under load: N clients on loopback, each sending a request and waiting
// for its reply, for a number of seconds; requests per second, latency percentiles and peak RSS.
// Beside it, the same clients against a bare poll loop that answers each request with a fixed
// reply (the bound of the transport), and the dispatcher called in-process (the bound of the
// handler). GETLAYERS runs on a bare server window; DELINEATE on a started server over the
// three-unit valley of the server's tests (each request stores its records).
// Usage: wsh_server_bench [seconds per run, default 10] [client counts, default 1,4,16,64]
#include "basin/server/SocketServer.h"
#include "basin/server/UnitsTestData.h"
#include "basin/server/frmSocket.h"
#include "platform/ui/EventLoop.h"
#include "platform/ui/HeadlessDriver.h"
#include "platform/ui/UiDriver.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

double PeakRssMb()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

int Connect(std::uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

/// One client: request, reply up to the terminator, again until the end; latencies in µs.
void Client(std::uint16_t port, const std::string& request, Clock::time_point end,
            std::vector<double>& latencies)
{
    const int fd = Connect(port);
    if (fd < 0)
        return;
    char buffer[8192];
    while (Clock::now() < end) {
        const auto start = Clock::now();
        if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size()))
            break;
        std::string reply;
        while (reply.find("ZY6834") == std::string::npos) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                ::close(fd);
                return;
            }
            reply.append(buffer, std::size_t(n));
        }
        latencies.push_back(
            std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    ::close(fd);
}

struct Result {
    double perSecond = 0, p50 = 0, p90 = 0, p99 = 0, max = 0, worstClientP99 = 0;
};

double Percentile(std::vector<double>& values, double share)
{
    if (values.empty())
        return 0;
    const std::size_t at = std::min(values.size() - 1, std::size_t(share * double(values.size())));
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(at), values.end());
    return values[at];
}

/// Runs the clients on threads while serve() runs the server's loop on this one until done.
Result Load(std::uint16_t port, int clients, double seconds,
            const std::function<void(const std::atomic<bool>& done)>& serve,
            const std::string& request = "CMD=GETLAYERSZY6834")
{
    std::vector<std::vector<double>> latencies{std::size_t(clients)};
    std::atomic<bool> done{false};
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(seconds));
    std::vector<std::thread> threads;
    std::atomic<int> finished{0};
    for (int i = 0; i < clients; ++i)
        threads.emplace_back([&, i] {
            Client(port, request, end, latencies[std::size_t(i)]);
            if (++finished == clients)
                done = true;
        });
    serve(done);
    for (auto& thread : threads)
        thread.join();
    Result result;
    std::vector<double> all;
    for (auto& client : latencies) {
        result.worstClientP99 = std::max(result.worstClientP99, Percentile(client, 0.99));
        all.insert(all.end(), client.begin(), client.end());
    }
    result.perSecond = double(all.size()) / seconds;
    result.p50 = Percentile(all, 0.5);
    result.p90 = Percentile(all, 0.9);
    result.p99 = Percentile(all, 0.99);
    result.max = all.empty() ? 0 : *std::max_element(all.begin(), all.end());
    return result;
}

void Print(const char* what, int clients, const Result& r)
{
    std::printf("%-22s %3d clients %10.0f req/s  p50 %7.1f  p90 %7.1f  p99 %7.1f  max %8.1f µs"
                "  worst client p99 %7.1f µs  peak RSS %6.1f MB\n",
                what, clients, r.perSecond, r.p50, r.p90, r.p99, r.max, r.worstClientP99,
                PeakRssMb());
    std::fflush(stdout);
}

/// The bound of the transport: one poll loop, each request answered by a fixed reply.
void BarePollLoop(int listener, const std::atomic<bool>& done)
{
    std::map<int, std::string> buffers;
    const std::string reply = "1/1/2027 7:50:21 AM<br>1/1/2027 7:50:21 AMZY6834";
    while (!done) {
        std::vector<pollfd> fds{{listener, POLLIN, 0}};
        for (const auto& [fd, buffer] : buffers)
            fds.push_back({fd, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), 50) <= 0)
            continue;
        if (fds[0].revents & POLLIN) {
            const int fd = ::accept(listener, nullptr, nullptr);
            if (fd >= 0)
                buffers[fd];
        }
        char chunk[65536];
        for (std::size_t i = 1; i < fds.size(); ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP)))
                continue;
            const ssize_t n = ::recv(fds[i].fd, chunk, sizeof chunk, 0);
            if (n <= 0) {
                ::close(fds[i].fd);
                buffers.erase(fds[i].fd);
                continue;
            }
            std::string& buffer = buffers[fds[i].fd];
            buffer.append(chunk, std::size_t(n));
            for (std::size_t at; (at = buffer.find("ZY6834")) != std::string::npos;) {
                buffer.erase(0, at + 6);
                ::send(fds[i].fd, reply.data(), reply.size(), MSG_NOSIGNAL);
            }
        }
    }
    for (const auto& [fd, buffer] : buffers)
        ::close(fd);
}

/// The started server of the delineation tests, outside a test run.
class DelineateServer final : public basin::server::testing_support::UnitsTest
{
  public:
    void TestBody() override {}
    void Start()
    {
        SetUp();
        ConfigureUnits();
        OpenUnits();
    }
    void Stop() { TearDown(); }
    std::uint16_t Port() const { return port; }
    basin::server::frmSocket& Window() { return Form(); }
    platform::ui::EventLoop& ServerLoop() { return Loop(); }
    /// A point on the stream of the lowest unit: its watershed joins both units upstream.
    std::string Request()
    {
        const auto p = Centre(kMiddle, 14);
        return "CMD=DELINEATE|X=" + basin::params::NumberText(p.x) +
               "|Y=" + basin::params::NumberText(p.y) + "|NeedProjection=0";
    }
};

void DelineateRuns(const std::vector<int>& counts, double seconds)
{
    DelineateServer server;
    server.Start();
    const std::string request = server.Request();
    {
        const auto start = Clock::now();
        int n = 0;
        while (Clock::now() - start < std::chrono::seconds(1)) {
            server.Window().Dispatch(request);
            ++n;
        }
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        std::printf("%-22s %10.1f req/s (%.1f ms each)\n", "DELINEATE in-process", n / elapsed,
                    1e3 * elapsed / n);
    }
    for (const int clients : counts)
        Print("server DELINEATE", clients,
              Load(
                  server.Port(), clients, seconds,
                  [&](const std::atomic<bool>& done) {
                      server.ServerLoop().RunUntil([&] { return done.load(); },
                                                   std::int64_t(seconds * 1000) + 60000);
                  },
                  request + "ZY6834"));
    server.Stop();
}

} // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    std::vector<int> counts{1, 4, 16, 64};
    if (argc > 2) {
        counts.clear();
        for (const char* p = argv[2]; *p;) {
            counts.push_back(std::atoi(p));
            while (*p && *p != ',')
                ++p;
            if (*p == ',')
                ++p;
        }
    }
    auto driver =
        std::make_shared<platform::ui::HeadlessDriver>(platform::ui::EventLoop::Clock::Steady);
    platform::ui::SetActiveDriver(driver);
    auto& loop = driver->Loop();

    // The handler alone: the dispatcher and its log, called in-process.
    basin::server::frmSocket form;
    form.Load();
    {
        const auto start = Clock::now();
        int n = 0;
        while (Clock::now() - start < std::chrono::seconds(1)) {
            form.Dispatch("CMD=GETLAYERS");
            ++n;
        }
        std::printf("%-22s %10.0f req/s (%.1f µs each)\n", "GETLAYERS in-process", n / 1.0,
                    1e6 / n);
    }

    for (const int clients : counts) {
        // The bare loop.
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener, 128);
        socklen_t length = sizeof address;
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        Print("bare poll loop", clients,
              Load(ntohs(address.sin_port), clients, seconds,
                   [&](const std::atomic<bool>& done) { BarePollLoop(listener, done); }));
        ::close(listener);

        // The server with its dispatcher and log.
        basin::server::ServerLimits limits;
        limits.maxConnections = std::size_t(clients) + 1;
        basin::server::SocketServer server(
            loop, limits, [&](const std::string& request) { return form.Dispatch(request); },
            [&](const std::string& text, double start) { form.LogMessage(text, start); });
        server.Listen(0);
        Print("server GETLAYERS", clients,
              Load(server.Port(), clients, seconds, [&](const std::atomic<bool>& done) {
                  loop.RunUntil([&] { return done.load(); }, std::int64_t(seconds * 1000) + 30000);
              }));
    }
    form.Unload();
    DelineateRuns(counts, seconds);
    return 0;
}
