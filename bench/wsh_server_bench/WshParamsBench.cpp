// The parameter requests under load: 1, 4 and 16 clients on loopback, each sending GETPARAMS
// (or COMPUTEPARAMS) for the tests' stored watershed of three units and waiting for the reply,
// for a number of seconds; requests per second, mean latency, and each step's share of a
// request (regions on the grid, parameters' extraction and aggregation, databases with the
// regression library, the reply document). Beside it, the parameter engine alone on the same
// polygon.
// Usage: wsh_params_bench [seconds per run, default 5] [client counts, default 1,4,16]
#include "basin/params/ExtractParams.h"
#include "basin/server/ParamsRequest.h"
#include "basin/server/ParamsTestData.h"
#include "basin/server/ServerState.h"
#include "basin/server/StoredWatershed.h"
#include "basin/server/WatershedParameters.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

namespace
{

using Clock = std::chrono::steady_clock;
// Length of each load run and of the engine's own loop. With the defaults, two requests at three
// client counts plus the engine take about 7 x 5 = 35 seconds, setup aside.
double g_seconds = 5;
std::vector<int> g_clients{1, 4, 16};

// Borrows the test fixture's server, grid frame and stored data outside a test run. GoogleTest
// does not drive it, so Run calls SetUp and TearDown itself, and TestBody is empty only because
// the base class requires it.
class ParamsBench : public basin::server::testing_support::ParamsServerTest
{
  protected:
    void TestBody() override {}

  public:
    void Run()
    {
        SetUp();
        using platform::com::Variant;
        StartServer(true);
        const auto local = AddWatershed(frame.Rectangle(2, 2, 8, 8),
                                        {{"RELATEDOIDS", Variant("2,3")}, {"W", Variant(10.0)}});
        const auto global = AddWatershed(frame.Rectangle(2, 2, 20, 14), {});
        const std::string ids = "|OID=" + std::to_string(local) +
                                "|MOID=" + std::to_string(global) + "|DATALOCATION=u1";
        auto& state = Form().State();
        for (const auto& [name, request] : std::vector<std::pair<std::string, std::string>>{
                 {"GETPARAMS", "CMD=GETPARAMS" + ids},
                 {"COMPUTEPARAMS", "CMD=COMPUTEPARAMS" + ids + "|PARAMS=PRECIP,SLOPE,ELEVRANGE"}}) {
            // One request is answered before any timing, so a command that fails is reported
            // instead of measured. Searching backwards from position 0 can match only at the
            // start, which makes this a "begins with" test.
            if (Ask(request).rfind("<?xml", 0) != 0) {
                std::printf("%s does not answer a document\n", name.c_str());
                return;
            }
            for (const int clients : g_clients) {
                // Fresh totals for each client count, so the averages below do not mix in the runs
                // before.
                state.paramsTimes = std::make_shared<basin::server::ParamsStepTimes>();
                std::vector<std::unique_ptr<basin::server::testing_support::Background>> work;
                std::atomic<std::int64_t> answered{0};
                const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                    std::chrono::duration<double>(g_seconds));
                const auto start = Clock::now();
                for (int i = 0; i < clients; ++i)
                    work.push_back(
                        std::make_unique<basin::server::testing_support::Background>([&] {
                            basin::server::testing_support::RawClient client(port);
                            // A client sends its next request only after the last reply, so at
                            // most one request per client is outstanding. The deadline is checked
                            // before sending: a request under way at the end is still answered and
                            // counted. A failed send or a reply without its terminator ends that
                            // client early.
                            while (Clock::now() < end) {
                                if (!client.Send(request + "ZY6834") ||
                                    client.ReadReply().find("ZY6834") == std::string::npos)
                                    break;
                                ++answered;
                            }
                        }));
                std::vector<basin::server::testing_support::Background*> all;
                for (auto& w : work)
                    all.push_back(w.get());
                ServeAll(all);
                // Read after the last client has finished, so the elapsed time also covers the
                // requests answered past the deadline, matching what was counted.
                const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
                const auto& t = *state.paramsTimes;
                // At least 1, so that a run with no recorded request does not divide by zero.
                const double n = double(std::max<std::int64_t>(1, t.requests));
                // The document's share is not timed but is what remains of the total after the
                // five timed steps, so any other untimed work of a request falls into it too.
                const double document =
                    t.total - t.zonal - t.extraction - t.database - t.lookup - t.save;
                // Mean latency follows from each client always having one request under way: 4
                // clients, 5 s and 200 replies give 40 requests per second and 5 x 4 / 200 = 0.1
                // s, printed as 100 ms.
                std::printf(
                    "%-14s %3d clients %7.1f req/s  mean %7.2f ms  per request: zonal "
                    "%6.2f ms (%4.1f %%)  extraction %6.2f ms (%4.1f %%)  databases and "
                    "library %6.2f ms (%4.1f %%)  document %6.2f ms (%4.1f %%)  lookup %6.2f ms  "
                    "save %6.2f ms\n",
                    name.c_str(), clients, double(answered) / elapsed,
                    1e3 * elapsed * clients / double(std::max<std::int64_t>(1, answered)),
                    1e3 * t.zonal / n, 100 * t.zonal / t.total, 1e3 * t.extraction / n,
                    100 * t.extraction / t.total, 1e3 * t.database / n, 100 * t.database / t.total,
                    1e3 * document / n, 100 * document / t.total, 1e3 * t.lookup / n,
                    1e3 * t.save / n);
                std::fflush(stdout);
                // The clients hold references to the counter and the deadline, which are declared
                // after this list and would be destroyed before it. Clearing here drops the
                // clients while both still exist.
                work.clear();
            }
            state.paramsTimes.reset();
        }

        // The engine alone, as the request's extraction runs it, on the same local polygon.
        basin::server::ParamsRequest request;
        basin::server::ParameterPass pass;
        auto watershed = basin::server::FindStoredWatershed(
            state, std::int32_t(local), std::int32_t(local), "u1", [](const std::string&) {});
        // Lookup and setup happen once, before the clock starts, so the time per polygon covers
        // the extraction call alone.
        auto parameters = basin::server::SetUpParameters(
            state, watershed, {"P1", "PRECIP", "SLOPE"}, request, pass, true, true);
        const auto start = Clock::now();
        int runs = 0;
        // The limit is checked between passes, so the last one may run past it; the average below
        // reads the clock again and includes that pass in full.
        while (Clock::now() - start < std::chrono::duration<double>(g_seconds)) {
            std::string text;
            state.extractParams->ExtParametersByFeatureG(
                state.progMgr.get(), *watershed.local,
                watershed.flowDir ? &*watershed.flowDir : nullptr, *state.watershedFields, text,
                parameters.get(), watershed.supporting.get());
            ++runs;
        }
        std::printf("%-14s %7.2f ms per polygon (3 parameters)\n", "ExtractParams",
                    1e3 * std::chrono::duration<double>(Clock::now() - start).count() / runs);
        TearDown();
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1)
        g_seconds = std::atof(argv[1]);
    if (argc > 2) {
        g_clients.clear();
        // Each turn reads one number, skips to the next comma and steps over it: "1,4,16" gives 1,
        // 4 and 16. A trailing comma adds nothing, and an empty argument leaves no counts, so that
        // only the engine is timed.
        for (const char* p = argv[2]; *p;) {
            g_clients.push_back(std::atoi(p));
            while (*p && *p != ',')
                ++p;
            if (*p == ',')
                ++p;
        }
    }
    ParamsBench bench;
    bench.Run();
    return 0;
}
