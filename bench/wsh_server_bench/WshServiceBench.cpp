// The watershed server as a service, seen from its clients and from the system: DELINEATE
// requests sent to a server process (plotvane ... run Basinkit9.WSHSocket --serve) on points of
// its data, one client after the other and then many at once. Every `step` requests it prints
// the requests per second, the server's resident memory and the processor time it spent per
// request in that stretch, so that a server whose memory or cost per request grows shows it.
// Usage: wsh_service_bench PORT SERVER-PID POINTS-FILE [requests, default 1000]
//        [clients of the second part, default 50] [step, default 100]
// POINTS-FILE holds one "X Y" a line in the map's coordinates (NeedProjection=0).
#include "bench/wsh_server_bench/Loopback.h"
#include "platform/testkit/ProcessUse.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

/// One request on a connection of its own; true when the reply names the records stored.
bool Delineate(std::uint16_t port, const std::string& point)
{
    const int fd = wsh_bench::ConnectLoopback(port);
    if (fd < 0)
        return false;
    const std::string request = "CMD=DELINEATE|" + point + "|NeedProjection=0ZY6834";
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string reply;
    char buffer[4096];
    while (reply.size() < 6 || reply.compare(reply.size() - 6, 6, "ZY6834") != 0) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        reply.append(buffer, std::size_t(n));
    }
    ::close(fd);
    return reply.rfind("OID=", 0) == 0;
}

/// The server's resident memory in MB and its processor seconds so far.
std::pair<double, double> ServerUse(int pid)
{
    return {platform::testkit::ProcessResidentMb(pid), platform::testkit::ProcessCpuSeconds(pid)};
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: wsh_service_bench PORT SERVER-PID POINTS-FILE [requests] "
                             "[clients] [step]\n");
        return 2;
    }
    const auto port = static_cast<std::uint16_t>(std::atoi(argv[1]));
    const int pid = std::atoi(argv[2]);
    std::vector<std::string> points;
    std::ifstream file(argv[3]);
    for (double x = 0, y = 0; file >> x >> y;) {
        char text[96];
        std::snprintf(text, sizeof text, "X=%.3f|Y=%.3f", x, y);
        points.emplace_back(text);
    }
    const int requests = argc > 4 ? std::atoi(argv[4]) : 1000;
    const int clients = argc > 5 ? std::atoi(argv[5]) : 50;
    const int step = argc > 6 ? std::max(1, std::atoi(argv[6])) : 100;
    if (points.empty()) {
        std::fprintf(stderr, "no points in %s\n", argv[3]);
        return 2;
    }

    std::printf("one client, %d requests:\n%10s %12s %12s %14s\n", requests, "requests",
                "per second", "server MB", "server ms/req");
    auto [rss, cpu] = ServerUse(pid);
    std::printf("%10d %12s %12.1f %14s\n", 0, "-", rss, "-");
    int failed = 0;
    auto stretch = Clock::now();
    double cpuBefore = cpu;
    for (int i = 1; i <= requests; ++i) {
        failed += Delineate(port, points[std::size_t(i) % points.size()]) ? 0 : 1;
        if (i % step == 0) {
            const double seconds = std::chrono::duration<double>(Clock::now() - stretch).count();
            std::tie(rss, cpu) = ServerUse(pid);
            std::printf("%10d %12.1f %12.1f %14.2f\n", i, step / seconds, rss,
                        1000.0 * (cpu - cpuBefore) / step);
            std::fflush(stdout);
            stretch = Clock::now();
            cpuBefore = cpu;
        }
    }

    std::atomic<int> next{0}, manyFailed{0};
    const int many = std::max(clients, 1) * 4;
    const auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&] {
            for (int i; (i = next++) < many;)
                manyFailed += Delineate(port, points[std::size_t(i) % points.size()]) ? 0 : 1;
        });
    for (auto& thread : threads)
        thread.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("%d clients at once, %d requests: %.1f per second\n", clients, many,
                many / seconds);
    std::printf("failed replies: %d of %d, %d of %d\n", failed, requests, manyFailed.load(), many);
    return failed + manyFailed == 0 ? 0 : 1;
}
