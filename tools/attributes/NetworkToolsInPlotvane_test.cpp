// The attribute tools on a network run by the host executable as a user runs them: a document
// made with its layers, the network picked as the current one on the command line (and kept by
// the saved document), the forms answered on the command line, the values read back by SQLite.
#ifdef QV_PLOTVANE

#include "platform/gdb/TestWorkspaces.h"
#include "tools/attributes/NetworkAttributeTestFixture.h"

#include <gtest/gtest.h>
#include <sstream>

namespace tools::attributes
{
namespace
{

using namespace testing_support;

/// The lines of what the host printed that show a form or a message box, in their order.
std::vector<std::string> Dialogs(const std::string& out)
{
    std::vector<std::string> lines;
    std::istringstream text(out);
    for (std::string line; std::getline(text, line);)
        if (line.starts_with("form ") || line.starts_with("message box "))
            lines.push_back(line);
    return lines;
}

class NetworkToolsInPlotvane : public NetworkAttributeTest
{
  protected:
    /// Every node from which the node reaches along flowing streams (itself among them).
    std::set<Node> Above(const Node& to) const
    {
        std::set<Node> seen{to};
        std::vector<Node> open{to};
        while (!open.empty()) {
            const Node at = open.back();
            open.pop_back();
            for (std::size_t i = 0; i < d.streams.size(); ++i) {
                const Stream& s = d.streams[i];
                if (!s.flows)
                    continue;
                // The first stream is two pieces, through its junction half way.
                std::vector<std::pair<Node, Node>> pieces{{s.up, s.down}};
                if (i == 0)
                    pieces = {{s.up, d.split}, {d.split, s.down}};
                for (const auto& [up, down] : pieces)
                    if (down == at && seen.insert(up).second)
                        open.push_back(up);
            }
        }
        return seen;
    }

    /// Each tool on a drawn drainage in the workspace at path, through the host executable.
    void RunEachTool(const std::string& path, const std::string& name)
    {
        BuildIn(DrawDrainage(3, 4, 3, false), path);
        const std::string document = PlotvaneDocument(
            name + ".qmd", {{"Streams", "Stream"}, {"Nodes", "Node"}, {"Bends", "Bend"}});
        auto lengthForm = [](const std::string& layer) {
            return "form frmLengthDown: tick lboLayers=" + layer +
                   "; choose cboLengthField=Len; press cmdOK";
        };

        // A new session knows the document's networks but has none current until one is picked:
        // the command is refused, and the run with it.
        auto run = Plotvane({"--document", document, "--answer", "msgbox: OK", "run",
                             "Quellith9.clsCalcDSLJunctions"});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, "plotvane: error: No current network found, please add a network and "
                           "try again!!\n");
        EXPECT_EQ(Dialogs(run.out),
                  std::vector<std::string>{"message box \"Calculate Length Downstream for "
                                           "Junctions\": No current network found, please add a "
                                           "network and try again!! [OK] -> OK"});
        run = Plotvane({"--document", document, "--network", "Rivers", "run",
                        "Quellith9.clsCalcDSLJunctions"});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err,
                  "plotvane: error: The layers of the focus map \"Layers\" take part in no "
                  "network \"Rivers\".\n");
        EXPECT_FALSE(HasColumn("Node", "LengthDown"));

        // Picked and saved with the document, the network stays current in the next sessions.
        run = Plotvane({"--document", document, "--network", "Streams", "--save", "--answer",
                        lengthForm("Nodes"), "--accept-defaults", "run",
                        "Quellith9.clsCalcDSLJunctions"});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        const std::vector<std::string> lengthsDone{
            "message box \"Downstream Length for Junctions\": 4 features reach no outlet; their "
            "LengthDown is Null. [OK] -> OK",
            "message box \"Downstream Length for Junctions\": Calculate Length Downstream "
            "successfully completed! [OK] -> OK"};
        auto expected = lengthsDone;
        expected.insert(expected.begin(),
                        "form frmLengthDown \"Downstream Length for Junctions\" (modal)");
        EXPECT_EQ(Dialogs(run.out), expected);
        const auto least = LeastLengths(d);
        const auto nodes = Doubles("Node", "LengthDown");
        for (std::size_t i = 0; i < d.nodes.size(); ++i) {
            const auto found = least.find(d.nodes[i]);
            ASSERT_EQ(bool(nodes.at(std::int64_t(i + 1))), found != least.end()) << i;
            if (found != least.end()) {
                EXPECT_NEAR(*nodes.at(std::int64_t(i + 1)), found->second, 1e-9) << i;
            }
        }

        run = Plotvane({"--document", document, "--answer", lengthForm("Streams"),
                        "--accept-defaults", "run", "Quellith9.clsCalcDSLEdges"});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        expected = lengthsDone;
        expected.insert(expected.begin(),
                        "form frmLengthDown \"Downstream Length for Edges\" (modal)");
        for (std::size_t i = 1; i < expected.size(); ++i)
            expected[i].replace(expected[i].find("Junctions"), 9, "Edges");
        EXPECT_EQ(Dialogs(run.out), expected);
        const auto streams = Doubles("Stream", "LengthDown");
        for (std::size_t i = 0; i < d.streams.size(); ++i) {
            std::optional<double> low;
            for (const Node& end : {d.streams[i].up, d.streams[i].down, d.split})
                if (const auto found = least.find(end);
                    found != least.end() && (i == 0 || end != d.split))
                    low = low ? std::min(*low, found->second) : found->second;
            ASSERT_EQ(bool(streams.at(std::int64_t(i + 1))), bool(low)) << i;
            if (low) {
                EXPECT_NEAR(*streams.at(std::int64_t(i + 1)), *low, 1e-9) << i;
            }
        }

        // On a tree each node's next node downstream is the lower end of the stream leaving it.
        run = Plotvane({"--document", document, "--answer",
                        "form frmNextDSJunctions: tick lboLayers=Nodes; choose "
                        "cboNerinIDField=NerinID; press cmdOK",
                        "--accept-defaults", "run", "Quellith9.clsNextDSJunctions"});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(
            Dialogs(run.out),
            (std::vector<std::string>{"form frmNextDSJunctions \"Find Next Downstream Junction\" "
                                      "(modal)",
                                      "message box \"Find Next Downstream Junction\": Find next "
                                      "downstream operation successfully completed! [OK] -> OK"}));
        std::map<Node, Node> below;
        for (std::size_t i = 0; i < d.streams.size(); ++i)
            if (d.streams[i].flows) {
                below[d.streams[i].up] = i == 0 ? d.split : d.streams[i].down;
                if (i == 0)
                    below[d.split] = d.streams[i].down;
            }
        const auto next = Doubles("Node", "NextDownID");
        for (std::size_t i = 0; i < d.nodes.size(); ++i) {
            const auto found = below.find(d.nodes[i]);
            double id = -1.0;
            if (found != below.end())
                id = 100.0 + double(std::find(d.nodes.begin(), d.nodes.end(), found->second) -
                                    d.nodes.begin());
            EXPECT_EQ(next.at(std::int64_t(i + 1)), std::optional<double>(id)) << i;
        }

        // Each stream's sum of the lengths of the streams above its upper end, by a plain walk.
        run = Plotvane({"--document", document, "--answer",
                        "form frmAccumulate: select optNetworkFC; choose cboNetworkFC=Streams; "
                        "choose cboSourceField=Len; select optSum; choose cboTargetFC=Streams; "
                        "type cboTargetField=LenAbove; press cmdOK",
                        "--accept-defaults", "run", "Quellith9.clsAccumulate"});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(Dialogs(run.out),
                  std::vector<std::string>{"form frmAccumulate \"Accumulate Attributes\" (modal)"});
        const auto sums = Doubles("Stream", "LenAbove");
        for (std::size_t i = 0; i < d.streams.size(); ++i) {
            const std::set<Node> above = Above(d.streams[i].up);
            double sum = 0.0;
            for (std::size_t j = 0; j < d.streams.size(); ++j)
                if (d.streams[j].flows && d.streams[j].len &&
                    above.count(j == 0 ? d.split : d.streams[j].down))
                    sum += *d.streams[j].len;
            EXPECT_NEAR(sums.at(std::int64_t(i + 1)).value_or(-1.0), sum, 1e-9) << i;
        }
    }
};

TEST_F(NetworkToolsInPlotvane, LengthsNextJunctionsAndAccumulationInAGeoPackage)
{
    RunEachTool((Folder() / "drainage.gpkg").string(), "drainage");
}

// The networks' tables, the classes and the fields the tools add in a PostgreSQL schema.
TEST_F(NetworkToolsInPlotvane, LengthsNextJunctionsAndAccumulationInAPostgisSchema)
{
    platform::gdb::testing_support::TestWorkspaces stores;
    const std::string path = stores.Path(platform::gdb::WorkspaceKind::MultiUserDatabase, "hydro");
    if (path.empty())
        GTEST_SKIP() << "no PostgreSQL server for the tests (QV_TEST_PG)";
    RunEachTool(path, "hydro");
}

} // namespace
} // namespace tools::attributes

#endif
