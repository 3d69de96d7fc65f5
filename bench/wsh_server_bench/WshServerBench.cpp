// The watershed server under load: N clients on loopback, each sending a request and waiting
// for its reply, for a number of seconds; requests per second, latency percentiles and peak RSS.
// Beside it, the same clients against a bare poll loop that answers each request with a fixed
// reply (the bound of the transport), and the dispatcher called in-process (the bound of the
// handler). Each server run also times the handler's own runs (its p99 in that run, at that
// load) and checks that no client's p99 is above clients x the handler's p99 + 5 ms. GETLAYERS runs
// on a bare server window; DELINEATE on a started server over the three-unit valley of the server's
// tests (each request stores its records). Usage: wsh_server_bench [seconds per run, default 10]
// [client counts, default 1,4,16,64]
#include "basin/server/ServerState.h"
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

/// One request of a client, from its send to its reply's end.
struct Span {
    Clock::time_point start, end;
};

/// One client: request, reply up to the terminator, again until the end; latencies in µs.
void Client(std::uint16_t port, const std::string& request, Clock::time_point end,
            std::vector<double>& latencies, std::vector<Span>& spans)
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
        const auto replied = Clock::now();
        latencies.push_back(std::chrono::duration<double, std::micro>(replied - start).count());
        spans.push_back({start, replied});
    }
    ::close(fd);
}

struct Result {
    double perSecond = 0, p50 = 0, p90 = 0, p99 = 0, max = 0, worstClientP99 = 0;
    double handlerP99 = -1; ///< µs; -1 when the run has no handler of ours
    /// The most handler runs a request waited for (its own included), and the p99 and most of
    /// the time a request waited outside every handler run (the loop, the wire, the client).
    std::size_t mostRuns = 0;
    double outsideP99 = 0, outsideMax = 0;
    std::vector<Span> spans; ///< every request's, for the comparison with the handler's runs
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
    std::vector<std::vector<Span>> spans{std::size_t(clients)};
    std::atomic<bool> done{false};
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(seconds));
    std::vector<std::thread> threads;
    std::atomic<int> finished{0};
    for (int i = 0; i < clients; ++i)
        threads.emplace_back([&, i] {
            Client(port, request, end, latencies[std::size_t(i)], spans[std::size_t(i)]);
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
    for (const auto& client : spans)
        result.spans.insert(result.spans.end(), client.begin(), client.end());
    return result;
}

void Print(const char* what, int clients, const Result& r)
{
    std::printf("%-22s %3d clients %10.0f req/s  p50 %7.1f  p90 %7.1f  p99 %7.1f  max %8.1f µs"
                "  worst client p99 %7.1f µs  peak RSS %6.1f MB\n",
                what, clients, r.perSecond, r.p50, r.p90, r.p99, r.max, r.worstClientP99,
                PeakRssMb());
    if (r.handlerP99 >= 0) {
        const double bound = clients * r.handlerP99 + 5000;
        std::printf("%-22s %3d clients handler p99 %9.1f µs  bound %d x handler p99 + 5 ms = "
                    "%9.1f µs: worst client p99 %s\n",
                    "", clients, r.handlerP99, clients, bound,
                    r.worstClientP99 <= bound ? "within" : "ABOVE");
        std::printf("%-22s %3d clients a request waited for at most %zu handler runs; outside "
                    "them p99 %7.1f µs, max %8.1f µs\n",
                    "", clients, r.mostRuns, r.outsideP99, r.outsideMax);
    }
    std::fflush(stdout);
}

/// The handler's runs of one server run, as the server reports them.
struct HandlerTimes {
    std::vector<Span> runs;
    std::function<void(Clock::time_point, Clock::time_point)> Recorder()
    {
        return [this](Clock::time_point start, Clock::time_point end) {
            runs.push_back({start, end});
        };
    }
    /// The handler's p99, and for each request the runs it waited for and the time outside them.
    void Judge(Result& result)
    {
        std::vector<double> micros;
        for (const auto& run : runs)
            micros.push_back(
                std::chrono::duration<double, std::micro>(run.end - run.start).count());
        result.handlerP99 = Percentile(micros, 0.99);
        std::vector<double> outside;
        // Runs are in order and do not overlap (one at a time on the loop's thread).
        for (const auto& request : result.spans) {
            auto first = std::lower_bound(
                runs.begin(), runs.end(), request.start,
                [](const Span& run, Clock::time_point at) { return run.end <= at; });
            double inside = 0;
            std::size_t count = 0;
            for (auto run = first; run != runs.end() && run->start < request.end; ++run) {
                const auto from = std::max(run->start, request.start);
                const auto to = std::min(run->end, request.end);
                inside += std::chrono::duration<double, std::micro>(to - from).count();
                ++count;
            }
            result.mostRuns = std::max(result.mostRuns, count);
            outside.push_back(
                std::chrono::duration<double, std::micro>(request.end - request.start).count() -
                inside);
        }
        result.outsideMax = outside.empty() ? 0 : *std::max_element(outside.begin(), outside.end());
        result.outsideP99 = Percentile(outside, 0.99);
        runs.clear();
    }
};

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
        // Room for every client of the largest run.
        ConfigureUnits("<MaxConnections>128</MaxConnections>");
        OpenUnits();
    }
    void Stop() { TearDown(); }
    std::uint16_t Port() const { return port; }
    basin::server::frmSocket& Window() { return Form(); }
    basin::server::SocketServer& Wire() { return *Form().State().server; }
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
    HandlerTimes handled;
    server.Wire().OnHandled = handled.Recorder();
    for (const int clients : counts) {
        handled.runs.clear();
        Result result = Load(
            server.Port(), clients, seconds,
            [&](const std::atomic<bool>& done) {
                server.ServerLoop().RunUntil([&] { return done.load(); },
                                             std::int64_t(seconds * 1000) + 60000);
            },
            request + "ZY6834");
        handled.Judge(result);
        Print("server DELINEATE", clients, result);
    }
    server.Wire().OnHandled = nullptr;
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
        HandlerTimes handled;
        server.OnHandled = handled.Recorder();
        Result result = Load(server.Port(), clients, seconds, [&](const std::atomic<bool>& done) {
            loop.RunUntil([&] { return done.load(); }, std::int64_t(seconds * 1000) + 30000);
        });
        handled.Judge(result);
        Print("server GETLAYERS", clients, result);
    }
    form.Unload();
    DelineateRuns(counts, seconds);
    return 0;
}
