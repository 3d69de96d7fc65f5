// The watershed server under load: N clients on loopback, each sending a request and waiting
// for its reply, for a number of seconds; requests per second (replies within the window),
// latency percentiles and peak RSS. Beside it, the same clients against a bare poll loop that
// answers each request with a fixed reply (the bound of the transport), and the dispatcher
// called in-process for as long, just before each server run (the bound of the handler, at the
// same load of the machine). Each server run also times the handler's own runs and checks that
// no client's p99 is above clients x the handler's p99 + 5 ms. GETLAYERS runs on a bare server
// window; DELINEATE on a started server over the three-unit valley of the server's tests (each
// request stores its records); GETPARAMS on the parameter tests' stored watershed of three units
// (each request stores its parameters and flows).
// Usage: wsh_server_bench [seconds per run, default 10] [client counts, default 1,4,16,64]
//        [commands, default GETLAYERS,DELINEATE,GETPARAMS]
#include "basin/server/ParamsTestData.h"
#include "basin/server/ServerState.h"
#include "basin/server/SocketServer.h"
#include "basin/server/UnitsTestData.h"
#include "basin/server/frmSocket.h"
#include "bench/wsh_server_bench/Loopback.h"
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
#include <time.h>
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

/// One request of a client, from its send to its reply's end.
struct Span {
    Clock::time_point start, end;
};

/// One client: request, reply up to the terminator, again until the end; latencies in µs.
void Client(std::uint16_t port, const std::string& request, Clock::time_point end,
            std::vector<double>& latencies, std::vector<Span>& spans)
{
    const int fd = wsh_bench::ConnectLoopback(port);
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
    /// In the server, from a request's completion to its reply: the most handler runs it waited
    /// for (its own included), the p99 of the time those runs took, and the p99 and most of the
    /// time between them (the loop's own). At the client, the p99 and most of the time outside
    /// every handler run (the loop, the wire, the client's own thread).
    std::size_t mostRuns = 0;
    double runsP99 = 0, betweenP99 = 0, betweenMax = 0, outsideP99 = 0, outsideMax = 0;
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
    // Replies within the window: the requests still queued at its end are answered after it.
    std::size_t within = 0;
    for (const auto& client : spans)
        within += std::size_t(std::count_if(client.begin(), client.end(),
                                            [&](const Span& span) { return span.end <= end; }));
    result.perSecond = double(within) / seconds;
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
        std::printf("%-22s %3d clients in the server a request waited for at most %zu handler "
                    "runs, which took p99 %9.1f µs, and between them p99 %7.1f µs, max %7.1f µs; "
                    "at the client outside every run p99 %7.1f µs, max %8.1f µs\n",
                    "", clients, r.mostRuns, r.runsP99, r.betweenP99, r.betweenMax, r.outsideP99,
                    r.outsideMax);
    }
    std::fflush(stdout);
}

/// The handler's runs of one server run, as the server reports them.
struct HandlerTimes {
    struct Run {
        Clock::time_point queued, start, end;
    };
    std::vector<Run> runs;
    std::function<void(Clock::time_point, Clock::time_point, Clock::time_point)> Recorder()
    {
        return [this](Clock::time_point queued, Clock::time_point start, Clock::time_point end) {
            runs.push_back({queued, start, end});
        };
    }
    /// The handler's p99; in the server, the runs each request waited for and the time between
    /// them; at the clients, the time outside every run.
    void Judge(Result& result)
    {
        const auto micros = [](Clock::duration d) {
            return std::chrono::duration<double, std::micro>(d).count();
        };
        std::vector<double> handler, waitedRuns, between;
        // Runs are in order and do not overlap (one at a time on the loop's thread).
        for (std::size_t i = 0; i < runs.size(); ++i) {
            const Run& own = runs[i];
            handler.push_back(micros(own.end - own.start));
            std::size_t count = 1;
            double inRuns = micros(own.end - own.start);
            for (std::size_t j = i; j-- > 0 && runs[j].end > own.queued;) {
                ++count;
                inRuns += micros(runs[j].end - std::max(runs[j].start, own.queued));
            }
            result.mostRuns = std::max(result.mostRuns, count);
            waitedRuns.push_back(inRuns);
            between.push_back(micros(own.end - own.queued) - inRuns);
        }
        result.handlerP99 = Percentile(handler, 0.99);
        result.runsP99 = Percentile(waitedRuns, 0.99);
        result.betweenMax = between.empty() ? 0 : *std::max_element(between.begin(), between.end());
        result.betweenP99 = Percentile(between, 0.99);
        std::vector<double> outside;
        for (const auto& request : result.spans) {
            auto first = std::lower_bound(
                runs.begin(), runs.end(), request.start,
                [](const Run& run, Clock::time_point at) { return run.end <= at; });
            double inside = 0;
            for (auto run = first; run != runs.end() && run->start < request.end; ++run)
                inside +=
                    micros(std::min(run->end, request.end) - std::max(run->start, request.start));
            outside.push_back(micros(request.end - request.start) - inside);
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

/// The dispatcher called in-process for the seconds given: requests per second.
/// CPU seconds this thread has used: what a request costs the loop's thread, whatever else the
/// machine runs meanwhile.
double ThreadCpuSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + 1e-9 * double(now.tv_nsec);
}

struct InProcess {
    double perSecond = 0, cpuPerRequest = 0;
};

/// The dispatcher called in-process for the seconds given.
InProcess InProcessRate(const std::function<void()>& dispatch, double seconds)
{
    const auto start = Clock::now();
    const double cpu = ThreadCpuSeconds();
    int n = 0;
    do {
        dispatch();
        ++n;
    } while (Clock::now() - start < std::chrono::duration<double>(seconds));
    return {n / std::chrono::duration<double>(Clock::now() - start).count(),
            (ThreadCpuSeconds() - cpu) / n};
}

/// A started server of the tests, outside a test run, as the runs below need it.
struct StartedServer {
    std::function<basin::server::frmSocket&()> window;
    std::function<platform::ui::EventLoop&()> loop;
    std::uint16_t port = 0;
    std::string request;
};

/// For each client count: the dispatcher in-process, then the clients against the server.
void ServerRuns(const char* what, const StartedServer& server, const std::vector<int>& counts,
                double seconds)
{
    auto& wire = *server.window().State().server;
    HandlerTimes handled;
    wire.OnHandled = handled.Recorder();
    for (const int clients : counts) {
        const InProcess inProcess =
            InProcessRate([&] { server.window().Dispatch(server.request); }, seconds);
        handled.runs.clear();
        const double cpu = ThreadCpuSeconds();
        Result result = Load(
            server.port, clients, seconds,
            [&](const std::atomic<bool>& done) {
                server.loop().RunUntil([&] { return done.load(); },
                                       std::int64_t(seconds * 1000) + 120000);
            },
            server.request + "ZY6834");
        const double serverCpu = (ThreadCpuSeconds() - cpu) / double(result.spans.size());
        handled.Judge(result);
        // The machine's load changes from one run to the next; the CPU a request takes on the
        // loop's thread does much less.
        std::printf("%-22s %3d clients %10.1f req/s in-process just before: server %.0f %%; CPU "
                    "per request %.2f ms in-process, %.2f ms served: server %.0f %%\n",
                    what, clients, inProcess.perSecond,
                    100 * result.perSecond / inProcess.perSecond, 1e3 * inProcess.cpuPerRequest,
                    1e3 * serverCpu, 100 * inProcess.cpuPerRequest / serverCpu);
        Print((std::string("server ") + what).c_str(), clients, result);
    }
    wire.OnHandled = nullptr;
}

/// Room on the tests' servers for every client of the largest run.
const std::string kManyConnections = "<MaxConnections>128</MaxConnections>";

/// The started server of the delineation tests.
class DelineateServer final : public basin::server::testing_support::UnitsTest
{
  public:
    void TestBody() override {}
    void Run(const std::vector<int>& counts, double seconds)
    {
        SetUp();
        ConfigureUnits(kManyConnections);
        OpenUnits();
        // A point on the stream of the lowest unit: its watershed joins both units upstream.
        const auto p = Centre(kMiddle, 14);
        ServerRuns("DELINEATE",
                   {[this]() -> basin::server::frmSocket& { return Form(); },
                    [this]() -> platform::ui::EventLoop& { return Loop(); }, port,
                    "CMD=DELINEATE|X=" + basin::params::NumberText(p.x) +
                        "|Y=" + basin::params::NumberText(p.y) + "|NeedProjection=0"},
                   counts, seconds);
        TearDown();
    }
};

/// The started server of the parameter tests, with a stored watershed of three units.
class ParamsServer final : public basin::server::testing_support::ParamsServerTest
{
  public:
    void TestBody() override {}
    void Run(const std::vector<int>& counts, double seconds)
    {
        SetUp();
        StartServer(true, {}, kManyConnections);
        using platform::com::Variant;
        const auto local = AddWatershed(frame.Rectangle(2, 2, 8, 8),
                                        {{"RELATEDOIDS", Variant("2,3")}, {"W", Variant(10.0)}});
        const auto global = AddWatershed(frame.Rectangle(2, 2, 20, 14), {});
        const std::string request = "CMD=GETPARAMS|OID=" + std::to_string(local) +
                                    "|MOID=" + std::to_string(global) + "|DATALOCATION=u1";
        if (Ask(request).rfind("<?xml", 0) != 0)
            std::printf("GETPARAMS does not answer a document\n");
        else
            ServerRuns("GETPARAMS",
                       {[this]() -> basin::server::frmSocket& { return Form(); },
                        [this]() -> platform::ui::EventLoop& { return Loop(); }, port, request},
                       counts, seconds);
        TearDown();
    }
};

std::vector<std::string> Split(const char* text)
{
    std::vector<std::string> parts;
    std::string part;
    for (const char* p = text;; ++p) {
        if (*p == ',' || *p == '\0') {
            parts.push_back(part);
            part.clear();
            if (*p == '\0')
                return parts;
        } else {
            part += *p;
        }
    }
}

void GetLayersRuns(const std::vector<int>& counts, double seconds)
{
    auto driver =
        std::make_shared<platform::ui::HeadlessDriver>(platform::ui::EventLoop::Clock::Steady);
    platform::ui::SetActiveDriver(driver);
    auto& loop = driver->Loop();
    basin::server::frmSocket form;
    form.Load();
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
        const Result bare =
            Load(ntohs(address.sin_port), clients, seconds,
                 [&](const std::atomic<bool>& done) { BarePollLoop(listener, done); });
        Print("bare poll loop", clients, bare);
        ::close(listener);

        // The handler alone: the dispatcher and its log, called in-process.
        const double inProcess =
            InProcessRate([&] { form.Dispatch("CMD=GETLAYERS"); }, 1.0).perSecond;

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
        std::printf("%-22s %3d clients %10.0f req/s in-process; server %.0f %% of the bare loop\n",
                    "GETLAYERS", clients, inProcess, 100 * result.perSecond / bare.perSecond);
        Print("server GETLAYERS", clients, result);
    }
    form.Unload();
    platform::ui::SetActiveDriver(nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    std::vector<int> counts{1, 4, 16, 64};
    if (argc > 2) {
        counts.clear();
        for (const auto& count : Split(argv[2]))
            counts.push_back(std::atoi(count.c_str()));
    }
    const auto commands = Split(argc > 3 ? argv[3] : "GETLAYERS,DELINEATE,GETPARAMS");
    const auto asked = [&](const char* command) {
        return std::find(commands.begin(), commands.end(), command) != commands.end();
    };
    if (asked("GETLAYERS"))
        GetLayersRuns(counts, seconds);
    if (asked("DELINEATE"))
        DelineateServer().Run(counts, seconds);
    if (asked("GETPARAMS"))
        ParamsServer().Run(counts, seconds);
    return 0;
}
