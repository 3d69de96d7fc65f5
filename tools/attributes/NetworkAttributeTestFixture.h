// Test support of the attribute tools on networks: the network tools' host, a GeoPackage of
// drainage the test draws (a grid of streams flowing west or south to a sink at the origin,
// braided where asked, a second sink, a part without a sink, a flow cycle that no water leaves),
// its network with the flow along each line as drawn, and the fields read back through SQLite.
#pragma once

#include "platform/gdb/ConnectionFile.h"
#include "platform/network/GeometricNetwork.h"
#include "platform/network/NetworkWorkspace.h"
#include "platform/testkit/ChildProcess.h"
#include "tools/network/NetworkTestFixture.h"
#include "tools/network/modNetworkUtils.h"
#include "tools/shell/modConst.h"

#include <cmath>
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <map>
#include <ogrsf_frmts.h>
#include <optional>
#include <random>
#include <set>
#include <sqlite3.h>

namespace tools::attributes::testing_support
{

using namespace tools::network::testing_support;
using platform::com::Variant;

/// A point of the drawing, by its coordinates.
using Node = std::pair<double, double>;

/// A stream line as drawn: from its upstream end to its downstream end, with its length field.
struct Stream {
    Node up, down;
    std::optional<double> len;
    bool flows = true; ///< false: flow direction left uninitialised
};

/// The drawing: the streams (object id = position + 1), the nodes that carry a junction feature
/// (object id = position + 1), the sinks among them.
struct Drainage {
    std::vector<Stream> streams;
    std::vector<Node> nodes;
    std::set<Node> sinks;
    std::set<Node> flowEnds; ///< the ends of the part without a sink
    Node split{};            ///< a junction feature half way along one stream (in nodes too)
};

inline Drainage DrawDrainage(std::uint32_t seed, int width, int height, bool braided)
{
    std::mt19937 random(seed);
    Drainage d;
    auto at = [](double x, double y) { return Node{x * 10.0, y * 10.0}; };
    auto len = [&]() -> std::optional<double> {
        if (random() % 17 == 0)
            return std::nullopt;
        return 1.0 + double(random() % 200) / 4.0;
    };
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y) {
            d.nodes.push_back(at(x, y));
            if (x == 0 && y == 0)
                continue;
            const bool west = x > 0 && (y == 0 || random() % 2 == 0);
            d.streams.push_back({at(x, y), west ? at(x - 1, y) : at(x, y - 1), len()});
            if (braided && x > 0 && y > 0 && random() % 3 == 0)
                d.streams.push_back({at(x, y), west ? at(x, y - 1) : at(x - 1, y), len()});
        }
    d.sinks = {at(0, 0)};
    if (braided)
        d.sinks.insert(at(width - 1, 0));
    // The first stream of the drawing gets a junction half way.
    d.split = {(d.streams[0].up.first + d.streams[0].down.first) / 2.0,
               (d.streams[0].up.second + d.streams[0].down.second) / 2.0};
    d.nodes.push_back(d.split);
    // A part without a sink: 1020 -> 1010 -> 1000, and (1010, 10) -> 1010.
    for (Node n : std::vector<Node>{{1000, 0}, {1010, 0}, {1020, 0}, {1010, 10}})
        d.nodes.push_back(n);
    d.streams.push_back({{1020, 0}, {1010, 0}, len()});
    d.streams.push_back({{1010, 0}, {1000, 0}, len()});
    d.streams.push_back({{1010, 10}, {1010, 0}, len()});
    d.flowEnds = {{1000, 0}};
    // A cycle 2020 -> 2030,10 -> 2030,-10 -> 2020, fed from 2010, which touches the sink at 2000
    // by a stream of no flow.
    for (Node n : std::vector<Node>{{2000, 0}, {2010, 0}, {2020, 0}, {2030, 10}, {2030, -10}})
        d.nodes.push_back(n);
    d.sinks.insert({2000, 0});
    d.streams.push_back({{2010, 0}, {2000, 0}, len(), false});
    d.streams.push_back({{2010, 0}, {2020, 0}, len()});
    d.streams.push_back({{2020, 0}, {2030, 10}, len()});
    d.streams.push_back({{2030, 10}, {2030, -10}, len()});
    d.streams.push_back({{2030, -10}, {2020, 0}, len()});
    return d;
}

/// The downstream length of every node by a plain Bellman-Ford over the drawing: the least sum of
/// lengths (a Null one counts 0) to a sink, or in the part without one to its flow end; the split
/// stream counts half its length on each side of its junction. Nodes that reach none are absent.
inline std::map<Node, double> LeastLengths(const Drainage& d)
{
    struct Piece {
        Node up, down;
        double len;
    };
    std::vector<Piece> pieces;
    for (std::size_t i = 0; i < d.streams.size(); ++i) {
        const Stream& s = d.streams[i];
        if (!s.flows)
            continue;
        const double len = s.len.value_or(0.0);
        if (i == 0) {
            pieces.push_back({s.up, d.split, len / 2.0});
            pieces.push_back({d.split, s.down, len / 2.0});
        } else {
            pieces.push_back({s.up, s.down, len});
        }
    }
    std::map<Node, double> best;
    for (const Node& n : d.sinks)
        best[n] = 0.0;
    for (const Node& n : d.flowEnds)
        best[n] = 0.0;
    for (bool changed = true; changed;) {
        changed = false;
        for (const Piece& p : pieces) {
            const auto down = best.find(p.down);
            if (down == best.end())
                continue;
            const auto up = best.find(p.up);
            if (up == best.end() || down->second + p.len < up->second - 1e-9) {
                best[p.up] = down->second + p.len;
                changed = true;
            }
        }
    }
    return best;
}

class NetworkAttributeTest : public NetworkCommandTest
{
  protected:
    /// Writes the drawing as the classes Stream (complex edges, the double "Len") and Node
    /// (simple junctions, "AncillaryRole" 2 at the sinks, "NerinID" 100 + the node's position)
    /// of the feature dataset Hydro, the nodes among bends as the junction class Bend instead
    /// (likewise), builds the network Streams with the flow as drawn, shows the layers and makes
    /// the network current. where[i] is the class and object id of node i.
    void Build(const Drainage& drawing, const std::string& fileName = "drainage.gpkg",
               const std::set<Node>& bends = {}, const std::set<Node>& nullNerinIds = {})
    {
        BuildIn(drawing, (Folder() / fileName).string(), bends, nullNerinIds);
    }
    /// The same in a workspace of any kind (a GeoPackage, or a PostgreSQL connection file).
    void BuildIn(const Drainage& drawing, const std::string& path, const std::set<Node>& bends = {},
                 const std::set<Node>& nullNerinIds = {})
    {
        d = drawing;
        workspace = gdb::Workspace::Create(path);
        std::vector<geo::Geometry> lines;
        TestField len{"Len", gdb::FieldType::Double, {}};
        for (const Stream& s : d.streams) {
            lines.push_back(Line({{s.up.first, s.up.second}, {s.down.first, s.down.second}}));
            len.values.push_back(s.len ? Variant(*s.len) : Variant::Null());
        }
        WriteClass(*workspace, "Hydro", "Stream", lines, {len});
        where.clear();
        for (const char* name : {"Node", "Bend"}) {
            std::vector<geo::Geometry> points;
            TestField role{"AncillaryRole", gdb::FieldType::Integer, {}};
            TestField nerinId{"NerinID", gdb::FieldType::Integer, {}};
            for (std::size_t i = 0; i < d.nodes.size(); ++i) {
                const Node& n = d.nodes[i];
                if ((std::string(name) == "Bend") != (bends.count(n) > 0))
                    continue;
                points.push_back(At(n.first, n.second));
                role.values.push_back(Variant(std::int32_t(d.sinks.count(n) ? 2 : 0)));
                nerinId.values.push_back(nullNerinIds.count(n) ? Variant::Null()
                                                               : Variant(std::int32_t(100 + i)));
                where[i] = {name, std::int64_t(points.size())};
            }
            WriteClass(*workspace, "Hydro", name, points, {role, nerinId});
        }
        networks = net::NetworkWorkspaces::Instance().Of(workspace);
        network = networks->CreateNetwork("Hydro", "Streams", 0.01,
                                          {{"Stream", net::FeatureType::ComplexEdge},
                                           {"Node", net::FeatureType::SimpleJunction},
                                           {"Bend", net::FeatureType::SimpleJunction}});
        const auto& logical = network->Logical();
        for (net::Eid e : logical.Elements(net::ElementType::Edge)) {
            const auto owner = logical.Owner(net::ElementType::Edge, e);
            networks->SetFlowDirection(*network, e,
                                       d.streams[std::size_t(owner.objectId - 1)].flows
                                           ? net::FlowDirection::WithDigitized
                                           : net::FlowDirection::Uninitialized);
        }
        ShowLayer("Streams", *workspace, "Stream");
        ShowLayer("Nodes", *workspace, "Node");
        ShowLayer("Bends", *workspace, "Bend");
        ASSERT_TRUE(tools::network::modNetworkUtils::SetCurrentNetwork(network));
    }

    /// Whether the class has the column, as SQLite reads the GeoPackage (GDAL a PostgreSQL
    /// schema).
    bool HasColumn(const std::string& table, const std::string& field) const
    {
        if (workspace->PathName().ends_with(".dembrel")) {
            GDALDatasetUniquePtr dataset(GDALDataset::Open(GdalName().c_str(), GDAL_OF_VECTOR));
            OGRLayer* layer = dataset ? dataset->GetLayerByName(table.c_str()) : nullptr;
            return layer && layer->GetLayerDefn()->GetFieldIndex(field.c_str()) >= 0;
        }
        sqlite3* db = nullptr;
        EXPECT_EQ(
            sqlite3_open_v2(workspace->PathName().c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
            SQLITE_OK);
        bool known = false;
        sqlite3_stmt* statement = nullptr;
        const std::string columns = "PRAGMA table_info(\"" + table + "\")";
        sqlite3_prepare_v2(db, columns.c_str(), -1, &statement, nullptr);
        while (sqlite3_step(statement) == SQLITE_ROW)
            known =
                known || field == reinterpret_cast<const char*>(sqlite3_column_text(statement, 1));
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return known;
    }
    /// A double column of a class by object id, as SQLite reads the GeoPackage (GDAL a
    /// PostgreSQL schema); a failure when the class has no such column.
    std::map<std::int64_t, std::optional<double>> Doubles(const std::string& table,
                                                          const std::string& field) const
    {
        if (workspace->PathName().ends_with(".dembrel"))
            return DoublesByGdal(table, field);
        std::map<std::int64_t, std::optional<double>> values;
        const bool known = HasColumn(table, field);
        sqlite3* db = nullptr;
        sqlite3_open_v2(workspace->PathName().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* statement = nullptr;
        const std::string sql = "SELECT rowid, \"" + field + "\" FROM \"" + table + "\"";
        if (!known) {
            ADD_FAILURE() << table << " has no column " << field;
        } else if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW)
                values[sqlite3_column_int64(statement, 0)] =
                    sqlite3_column_type(statement, 1) == SQLITE_NULL
                        ? std::nullopt
                        : std::optional<double>(sqlite3_column_double(statement, 1));
            sqlite3_finalize(statement);
        } else {
            ADD_FAILURE() << sqlite3_errmsg(db);
        }
        sqlite3_close(db);
        return values;
    }

    /// The name under which GDAL opens the PostgreSQL schema of the workspace.
    std::string GdalName() const
    {
        GDALAllRegister();
        const auto connection = gdb::ConnectionFile::Read(workspace->PathName());
        return "PG:" + connection.ConnInfo() + " active_schema=" + connection.schema;
    }

    std::map<std::int64_t, std::optional<double>> DoublesByGdal(const std::string& table,
                                                                const std::string& field) const
    {
        std::map<std::int64_t, std::optional<double>> values;
        GDALDatasetUniquePtr dataset(GDALDataset::Open(GdalName().c_str(), GDAL_OF_VECTOR));
        OGRLayer* layer = dataset ? dataset->GetLayerByName(table.c_str()) : nullptr;
        if (!layer) {
            ADD_FAILURE() << "GDAL reads no " << table;
            return values;
        }
        for (auto& feature : *layer) {
            const int index = feature->GetFieldIndex(field.c_str());
            if (index < 0) {
                ADD_FAILURE() << table << " has no column " << field;
                break;
            }
            values[feature->GetFID()] =
                feature->IsFieldSetAndNotNull(index)
                    ? std::optional<double>(feature->GetFieldAsDouble(index))
                    : std::nullopt;
        }
        return values;
    }

#ifdef QV_PLOTVANE
    /// The host executable run on the library's plugin folder, its dialogs answered by the
    /// arguments, its folders for temporaries, settings and logs the test's own.
    platform::testkit::ChildResult Plotvane(const std::vector<std::string>& arguments) const
    {
        std::vector<std::string> all{QV_PLOTVANE, "--plugins",
                                     tools::shell::modConst::LibraryFolder()};
        all.insert(all.end(), arguments.begin(), arguments.end());
        platform::testkit::ChildOptions options;
        std::filesystem::create_directories(Folder() / "tmp");
        options.environment = {{"TMPDIR", (Folder() / "tmp").string()},
                               {"XDG_CONFIG_HOME", (Folder() / "config").string()},
                               {"XDG_STATE_HOME", (Folder() / "state").string()},
                               {"QV_HEADLESS", "1"}};
        return platform::testkit::ChildProcess::Run(all, options);
    }
    /// A document made by the host executable as a user makes one: a layer of each (name,
    /// class) of the workspace added to its focus map.
    std::string PlotvaneDocument(const std::string& name,
                                 const std::vector<std::pair<std::string, std::string>>& layers)
    {
        const std::string document = (Folder() / name).string();
        for (const auto& [layer, className] : layers) {
            const auto added =
                Plotvane({"--name", layer, "add", document, workspace->PathName(), className});
            EXPECT_EQ(added.exitCode, 0) << added.out << added.err;
        }
        return document;
    }
#endif

    Drainage d;
    std::shared_ptr<gdb::Workspace> workspace;
    std::shared_ptr<net::NetworkWorkspace> networks;
    std::shared_ptr<net::GeometricNetwork> network;
    std::map<std::size_t, std::pair<std::string, std::int64_t>> where;
};

} // namespace tools::attributes::testing_support
