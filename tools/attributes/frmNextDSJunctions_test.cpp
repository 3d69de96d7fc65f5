// Find Next Downstream Junction through the host, the form answered as a user would, on drainage
// the test draws with junctions of two classes; the identifiers written are read back through
// SQLite and compared with a plain breadth-first walk over the drawing.
#include "tools/attributes/NetworkAttributeTestFixture.h"

#include <deque>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace tools::attributes
{
namespace
{

using namespace testing_support;

// Find runs the command through its form, and NearestNodes works out from the drawing alone which
// answers are right, so the two share no tracing code.
class NextDownstreamJunction : public NetworkAttributeTest
{
  protected:
    void Find(const std::vector<std::string>& layers, bool coincident = false)
    {
        // The answers must be set up before Run, because the form shows while the command is
        // running.
        auto& script = ui().WhenFormShows("frmNextDSJunctions");
        for (const std::string& layer : layers)
            script.CheckEntry("lboLayers", layer);
        // "No" is the form's default, so nothing is pressed for it.
        if (coincident)
            script.Select("optYes");
        script.Choose("cboNerinIDField", "NerinID").Press("cmdOK");
        Run("clsNextDSJunctions");
    }
    /// The nodes of class Node nearest downstream of a node (fewest streams; a split stream is two
    /// steps), by a plain breadth-first walk over the drawing.
    std::set<std::size_t> NearestNodes(std::size_t from, const std::set<Node>& bends) const
    {
        // Maps each node to the nodes one step downstream, the only direction the walk takes.
        std::map<Node, std::vector<Node>> down;
        for (std::size_t i = 0; i < d.streams.size(); ++i) {
            const Stream& s = d.streams[i];
            // A stream without flow leads nowhere, so it adds no step.
            if (!s.flows)
                continue;
            // The first stream is split at d.split and becomes two steps. The split point is a
            // node too, so it can be the nearest one.
            if (i == 0) {
                down[s.up].push_back(d.split);
                down[d.split].push_back(s.down);
            } else {
                down[s.up].push_back(s.down);
            }
        }
        std::map<Node, std::size_t> index;
        for (std::size_t i = 0; i < d.nodes.size(); ++i)
            index[d.nodes[i]] = i;
        // Each node enters a level at most once, so the walk ends even where the drawing has a
        // cycle, and the start is never its own answer.
        std::set<Node> seen{d.nodes[from]};
        std::vector<Node> level{d.nodes[from]};
        while (!level.empty()) {
            std::vector<Node> next;
            std::set<std::size_t> found;
            // The whole level is searched before the result is checked, so all nodes at the same
            // least distance are returned.
            for (const Node& n : level)
                for (const Node& m : down[n])
                    if (seen.insert(m).second) {
                        // A bend is walked through but is no answer: from A by way of bend B to
                        // node C, the result is C, found on the second level.
                        next.push_back(m);
                        if (!bends.count(m))
                            found.insert(index.at(m));
                    }
            if (!found.empty())
                return found;
            level = next;
        }
        // An empty set means no node of the class lies downstream, for which the test expects -1.
        return {};
    }
};

TEST_F(NextDownstreamJunction, EachJunctionGetsTheIdentifierOfTheNearestOfItsClassDownstream)
{
    for (bool braided : {false, true}) {
        SCOPED_TRACE(braided ? "braided" : "dendritic");
        Drainage drawing = DrawDrainage(braided ? 8 : 2, 7, 6, braided);
        std::mt19937 random(4);
        std::set<Node> bends;
        // The fixed seed gives the same bends each time. Remainders 0 and 1 out of five make a
        // bend, about two nodes in five, and sinks are never chosen.
        for (const Node& n : drawing.nodes)
            if (!drawing.sinks.count(n) && random() % 5 < 2)
                bends.insert(n);
        // One junction of class Node has no identifier (on the dendritic drawing).
        std::set<Node> nulls;
        // Takes the first node in drawing order that is neither bend nor sink and lies beyond 20;
        // nulls.empty() stops the search after one.
        if (!braided)
            for (const Node& n : drawing.nodes)
                if (nulls.empty() && !bends.count(n) && !drawing.sinks.count(n) && n.first > 20)
                    nulls.insert(n);
        Build(drawing, braided ? "braided.gpkg" : "dendritic.gpkg", bends, nulls);
        Find({"Nodes"});

        const auto written = Doubles("Node", "NextDownID");
        std::map<std::int64_t, std::size_t> nodeOf; // object id of Node -> node
        std::map<std::int64_t, std::size_t> byNerinId;
        for (const auto& [i, at] : where)
            if (at.first == "Node") {
                nodeOf[at.second] = i;
                // Relies on node i having the identifier 100 + i, so a written 103 leads back to
                // node 3.
                byNerinId[std::int64_t(100 + i)] = i;
            }
        std::string log;
        for (const auto& [i, at] : where) {
            if (at.first != "Node")
                continue;
            SCOPED_TRACE(::testing::Message()
                         << "node " << d.nodes[i].first << ", " << d.nodes[i].second);
            const auto value = written.at(at.second);
            const std::set<std::size_t> nearest = NearestNodes(i, bends);
            if (nearest.empty()) {
                EXPECT_EQ(value, std::optional<double>(-1.0));
                continue;
            }
            // A tree has one way down, so there is one nearest node, and the Null check below may
            // look at the first entry only.
            if (!braided) {
                ASSERT_EQ(nearest.size(), 1u);
            }
            if (nulls.count(d.nodes[*nearest.begin()])) {
                EXPECT_EQ(value.value_or(0.0), 0.0); // as the new field had it
                // One line for each junction that leads to the Null one, so an id can repeat. The
                // text is compared whole below, so the order of this loop must match the order in
                // which the rows were processed.
                log += std::to_string(where.at(*nearest.begin()).second) + "\r\n";
                continue;
            }
            ASSERT_TRUE(value);
            // Braids can have several nodes equally near, and any of them is accepted.
            EXPECT_TRUE(nearest.count(byNerinId.at(std::int64_t(*value))));
        }
        if (braided) {
            EXPECT_EQ(Messages(), std::vector<std::string>{
                                      "Find next downstream operation successfully completed!"});
        } else {
            const auto path = Folder() / "NextDSJunctionErrors.log";
            EXPECT_EQ(Messages(),
                      (std::vector<std::string>{
                          "Warning: Some NerinIDs were not assigned correctly.  NextDownIDs for "
                          "those NerinIDs could not be determined.\r\nThe ObjectIDs for these "
                          "junctions have been written to " +
                              path.string(),
                          "Find next downstream operation successfully completed!"}));
            // Binary mode keeps the "\r\n" line ends as they are in the file.
            std::ifstream in(path, std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            // Makes sure some junction does lead to the one without an identifier; otherwise the
            // log check would prove nothing.
            EXPECT_FALSE(log.empty());
            EXPECT_EQ(
                text.str(),
                "ObjectIDs for junctions with incorrectly-assigned NerinIDs within Node:\r\n" +
                    log);
            // Without flow cycles the identifiers form a forest: every walk ends at -1.
            for (const auto& [oid, i] : nodeOf) {
                if (d.nodes[i].first >= 2000)
                    continue; // the drawing's cycle
                std::optional<double> at = written.at(oid);
                std::size_t steps = 0;
                // The walk also stops at an empty or zero value, left where the next identifier
                // was Null. The step count is tested last and still grows when the limit is hit:
                // with 3 nodes, a loop would end at 4 steps and fail the check below.
                while (at && *at != -1.0 && *at != 0.0 && steps++ < d.nodes.size())
                    at = written.at(where.at(byNerinId.at(std::int64_t(*at))).second);
                EXPECT_LE(steps, d.nodes.size()) << oid;
            }
        }
        // Removes the layers and the network, so the next drawing starts without those of this
        // one.
        app().Document()->FocusMap()->ClearLayers();
        Extension()->Analysis().RemoveNetwork(*network);
    }
}

} // namespace
} // namespace tools::attributes
