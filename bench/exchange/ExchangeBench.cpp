// The exchange engine copying a grid of squares with five attributes, for timing a whole process
// beside ogr2ogr doing the same copy:
//   exchange_bench make <source> [side]        makes the class "Squares" (side x side, 1000)
//   exchange_bench copy <source> <target>      appends every square into a new target
//   exchange_bench overwrite <source> <target> overwrites every square of the target by key
//   exchange_bench connection <file> <schema>  writes a connection file for the test server
// A target path names a GeoPackage, a shapefile folder or a multi-user connection file.
#include "exchange/ExchangeTypes.h"
#include "exchange/Shuttleway.h"
#include "exchange/Shuttleway9Context.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvUtilsGen.h"
#include "platform/gdb/ConnectionFile.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Workspace.h"
#include "platform/gdb/WorkspaceKind.h"
#include "platform/geometry/SpatialReference.h"
#include "platform/sys/OutputRun.h"
#include "platform/xml/XmlDocument.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{

namespace gdb = platform::gdb;
using platform::com::Variant;

int Make(const std::string& path, int side)
{
    std::filesystem::remove(path);
    auto workspace = gdb::Workspace::Create(path);
    auto sr = std::make_shared<const platform::geometry::SpatialReference>(
        platform::geometry::SpatialReference::FromEpsg(26915));
    gdb::Fields fields(
        {gdb::Field::MakeOid(),
         gdb::Field::MakeShape(platform::geometry::GeometryType::Polygon, false, false, sr)});
    fields.Add(gdb::Field::Make("NERINID", gdb::FieldType::Integer));
    fields.Add(gdb::Field::Make("DRAINID", gdb::FieldType::Integer));
    fields.Add(gdb::Field::Make("AREA", gdb::FieldType::Double));
    fields.Add(gdb::Field::Make("NAME", gdb::FieldType::String, 20));
    fields.Add(gdb::Field::Make("ROWNO", gdb::FieldType::Integer));
    auto squares = workspace->CreateFeatureClass("Squares", fields);
    auto cursor = squares->Insert(true);
    auto row = cursor->CreateRowBuffer();
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const int id = y * side + x + 1;
            row->SetValue(2, Variant(id));
            row->SetValue(3, Variant(id + 1));
            row->SetValue(4, Variant(100.0 + id * 0.25));
            row->SetValue(5, Variant("square " + std::to_string(id)));
            row->SetValue(6, Variant(y));
            const std::string x0 = std::to_string(x * 10), x1 = std::to_string(x * 10 + 10);
            const std::string y0 = std::to_string(y * 10), y1 = std::to_string(y * 10 + 10);
            row->SetShape(platform::geometry::Geometry::FromWkt(
                "POLYGON ((" + x0 + " " + y0 + ", " + x1 + " " + y0 + ", " + x1 + " " + y1 + ", " +
                x0 + " " + y1 + ", " + x0 + " " + y0 + "))"));
            cursor->InsertRow(*row);
        }
    cursor->Flush();
    return 0;
}

int Copy(const std::string& from, const std::string& to, bool overwrite)
{
    auto manager = std::make_shared<framework::QvProgWorkMgr>();
    auto& context = exchange::Shuttleway9Context::Instance();
    context.m_pProgWorkMgr = manager;
    context.m_pUtils = manager->pUtils();
    context.m_bInitAppCalled = true;
    exchange::Shuttleway engine;
    engine.init(manager, nullptr);
    auto document = platform::xml::XmlDocument::Create();
    document->LoadXml(overwrite ? "<TrnLayers><TrnLayer FromLayer=\"Squares\" ToLayer=\"Squares\" "
                                  "OPERATIONTYPE=\"2\"><TrnField FromField=\"NERINID\" "
                                  "ToField=\"NERINID\"/></TrnLayer></TrnLayers>"
                                : "<TrnLayers><TrnLayer FromLayer=\"Squares\" "
                                  "ToLayer=\"Squares\"/></TrnLayers>");
    auto layers = engine.LoadTrnLayers(document->DocumentElement());
    auto source = gdb::Workspace::Open(from);
    // Inside a run, as the host runs the commands: the target's writes are one transaction.
    platform::sys::OutputRun run;
    auto target = gdb::Workspace::Create(to);
    if (!overwrite && target->Exists("Squares"))
        target->DeleteDataset("Squares");
    const auto start = std::chrono::steady_clock::now();
    const auto lap = [&start](const char* what) {
        std::fprintf(
            stderr, "%-20s %8.2f s\n", what,
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    };
    if (!engine.SetInputLayers(layers, nullptr, source, 0))
        return 1;
    lap("sources");
    if (!engine.SetOutputLayers(layers, target, 0, 0) || !engine.bAdditionalFieldsOk(layers))
        return 1;
    lap("targets");
    if (overwrite && !target->OpenTable("Squares")->GetFields().Count())
        return 1;
    std::string message;
    std::int32_t nulls = 0;
    // One session on the target for the whole copy, as the commands hold it.
    gdb::EditSession session(target);
    const auto result = engine.CopyData(layers, manager, target, exchange::ExportNew, true, 0,
                                        message, false, nulls);
    lap("copy");
    if (result == 0)
        session.Save();
    else
        run.Fail(message);
    run.End();
    lap("saved");
    std::printf("%s\n", message.c_str());
    return result == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        const std::string mode = argc > 1 ? argv[1] : "";
        if (mode == "make" && argc >= 3)
            return Make(argv[2], argc > 3 ? std::stoi(argv[3]) : 1000);
        if (mode == "connection" && argc >= 4) {
            // A connection file for the schema, from the test server's connection text.
            const char* conninfo = std::getenv("QV_TEST_PG");
            if (!conninfo)
                return 2;
            gdb::ConnectionFile::FromConnInfo(conninfo, argv[3]).Write(argv[2]);
            return 0;
        }
        if ((mode == "copy" || mode == "overwrite") && argc >= 4)
            return Copy(argv[2], argv[3], mode == "overwrite");
        std::fprintf(stderr, "usage: exchange_bench make|copy|overwrite ...\n");
        return 2;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
