// Times the attribute tools on bench/network's grid drainage (side x side nodes, 30 m apart,
// about side² lines) written into a GeoPackage. Usage: attributes_bench [side] [folder]
// (default 1000: a million lines, in the system's temporary folder).
//
// For each tool: the computation alone on one thread (the node numbering of every line's ends,
// the next line of every line, the identifier block), and the worker's whole run through the
// host (reading, computing, writing every line in one edit session), next to the baseline: one
// pass that reads every line and writes one field in one edit session.
#include "bench/network/GridLines.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/QvUtilsGen.h"
#include "framework/Register.h"
#include "platform/com/ComponentRegistry.h"
#include "platform/com/Variant.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Workspace.h"
#include "platform/host/Application.h"
#include "platform/host/ComponentCategories.h"
#include "platform/host/Editor.h"
#include "platform/host/HostRegistration.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "platform/outside/UniqueIdMgr.h"
#include "platform/ui/HeadlessDriver.h"
#include "platform/ui/UiDriver.h"
#include "tools/attributes/LineNodes.h"
#include "tools/attributes/NextDownLines.h"
#include "tools/attributes/NextDownStreamIDSameFC.h"
#include "tools/attributes/NodeNumbering.h"
#include "tools/attributes/frmAssignNerinID.h"
#include "tools/shell/Quellith9Context.h"
#include "tools/shell/Register.h"
#include "tools/shell/modConst.h"
#include "uniqueid/Register.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <vector>

namespace
{

namespace fs = std::filesystem;
namespace gdb = platform::gdb;
namespace geo = platform::geometry;
using platform::com::Variant;
using Clock = std::chrono::steady_clock;

// Measures elapsed wall time, so waits on the disk count as well as computing. The steady clock
// never runs backwards, so a change of the system time during a run cannot distort a figure.
double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Turns a step's seconds into nanoseconds per line: 2 s over 1,000,000 lines prints 2000.0 ns. The
// baseline is given in seconds too; its default of 0 leaves out the ratio, as the computation
// steps and the baseline itself do.
void Report(const char* step, double seconds, double lines, double baseline = 0)
{
    std::printf("%-44s %9.3f s %9.1f ns per line", step, seconds, seconds * 1e9 / lines);
    if (baseline > 0)
        std::printf("   %.2f x the baseline", seconds / baseline);
    std::printf("\n");
}

// Describes one column of the lines for the workers. The tag is the key under which the field is
// added to the collection below, the name the column in the GeoPackage. The field is marked as
// existing by hand, because the column was made together with the feature class.
std::shared_ptr<framework::QvField> Definition(const char* tag, const char* name)
{
    auto field = framework::QvFields::Create(tag, 0, 1, name, name, 8, 0, name);
    field->SetFieldExist(true);
    return field;
}

} // namespace

int main(int argc, char** argv)
{
    const int side = argc > 1 ? std::atoi(argv[1]) : 1000;
    const fs::path folder =
        argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path() / "attributes_bench";
    fs::create_directories(folder);
    const std::string gpkg = (folder / "grid.gpkg").string();
    // A grid left by an earlier run has to go before Create makes the new one; remove does not
    // fail when there is no such file.
    fs::remove(gpkg);

    // The lines, each with its NerinID.
    std::mt19937 random(42);
    auto start = Clock::now();
    // Serves as both the running NerinID and the total: after the loop it is the divisor of the
    // figures per line and the size of the identifier block.
    std::int64_t lines = 0;
    {
        auto store = gdb::Workspace::Create(gpkg);
        gdb::Fields fields(
            {gdb::Field::MakeOid(),
             gdb::Field::MakeShape(geo::GeometryType::Polyline, false, false, nullptr)});
        // All four columns are made here, but the insert loop sets NerinID alone.
        for (const char* name : {"NerinID", "FROM_NODE", "TO_NODE", "NextDownID"})
            fields.Add(gdb::Field::Make(name, gdb::FieldType::Integer));
        auto featureClass = store->CreateFeatureClass("lines", fields);
        // The session opens before the insert cursor and is saved after it, so all the lines go in
        // as one edit.
        gdb::EditSession session(store);
        const int nerinId = featureClass->FindField("NerinID");
        auto insert = featureClass->Insert(true);
        bench::ForEachGridLine(side, random, [&](const bench::GridLine& line) {
            auto row = insert->CreateRowBuffer();
            row->SetShape(geo::Geometry::MakePolyline(
                {{{line.fromX, line.fromY}, {line.midX, line.midY}, {line.toX, line.toY}}}));
            // The increment comes first, so the identifiers run 1, 2, 3 in the order the grid
            // yields its lines.
            row->SetValue(nerinId, Variant(std::int32_t(++lines)));
            insert->InsertRow(*row);
        });
        // Flush, release, then save: no row may still be waiting in the cursor when the session
        // saves.
        insert->Flush();
        insert.reset();
        session.Save();
    }
    std::printf("%d x %d grid nodes: %lld drainage lines in %s\n", side, side,
                static_cast<long long>(lines), gpkg.c_str());
    Report("writing the lines", Seconds(start), double(lines));

    // The baseline: every line read and one field written in one edit session.
    start = Clock::now();
    {
        // The time is taken after this block ends, so opening and closing the store, the session
        // and the cursor all count towards the baseline.
        auto store = gdb::Workspace::Open(gpkg);
        auto featureClass = store->OpenFeatureClass("lines");
        const int next = featureClass->FindField("NextDownID");
        gdb::EditSession session(store);
        auto cursor = featureClass->Update();
        while (const auto row = cursor->NextRow()) {
            row->SetValue(next, Variant(std::int32_t(0)));
            cursor->UpdateRow(*row);
        }
        cursor.reset();
        session.Save();
    }
    const double baseline = Seconds(start);
    Report("baseline: read every line, write one field", baseline, double(lines));

    // The computations alone, on one thread, over what the workers read.
    std::vector<geo::Point> firsts, lasts;
    // The three lists run in parallel: index i means the same line in each, in the order the
    // cursor returned it.
    std::vector<double> lengths;
    {
        auto featureClass = gdb::Workspace::Open(gpkg)->OpenFeatureClass("lines");
        auto cursor = featureClass->Search();
        // Reading happens before the clock is restarted, so no file access gets into the two
        // computation figures.
        while (const auto row = cursor->NextRow()) {
            firsts.push_back(row->Shape().FirstPoint());
            lasts.push_back(row->Shape().LastPoint());
            lengths.push_back(row->Shape().Length());
        }
    }
    start = Clock::now();
    // The 3.0 equals the 3 m search tolerance that the map is given for the worker further down.
    // Change one and the other has to follow, or the computation and the worker no longer do the
    // same work.
    tools::attributes::NodeNumbering numbering(3.0);
    std::vector<std::pair<std::int32_t, std::int32_t>> nodes(firsts.size());
    for (std::size_t i = 0; i < firsts.size(); ++i)
        nodes[i] = numbering.Number(firsts[i], lasts[i], lengths[i]);
    Report("from/to nodes: computation", Seconds(start), double(lines));
    std::printf("  %d nodes\n", numbering.NodeCount());
    start = Clock::now();
    tools::attributes::NextDownLines next;
    next.Reserve(nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i)
        next.Add(std::int64_t(i) + 1, nodes[i].first, Variant(std::int32_t(i + 1)));
    std::int64_t outlets = 0;
    // NextOf returns null when no line starts at the given to node. The comparison then adds 1, so
    // the sum is the number of lines with nothing below them.
    for (std::size_t i = 0; i < nodes.size(); ++i)
        outlets += next.NextOf(std::int64_t(i) + 1, nodes[i].second) == nullptr;
    Report("next downstream line: computation", Seconds(start), double(lines));
    std::printf("  %lld outlets\n", static_cast<long long>(outlets));

    // The host with the deliverables, as the tests start it.
    auto& registry = platform::com::ComponentRegistry::Instance();
    auto& categories = platform::host::ComponentCategories::Instance();
    // Components are registered and the headless driver made active before the application is
    // created and started, so that it finds both in place.
    platform::host::RegisterEditor(registry, categories);
    platform::outside::RegisterComponents(registry, categories);
    uniqueid::RegisterComponents(registry);
    framework::RegisterComponents(registry);
    tools::RegisterQuellith9(registry);
    auto driver = std::make_shared<platform::ui::HeadlessDriver>();
    driver->SetAcceptDefaults(true);
    platform::ui::SetActiveDriver(driver);
    auto app = platform::host::Application::Create();
    app->Start();
    app->SaveDocument(folder / "grid.qmd");
    auto map = app->Document()->FocusMap();
    map->Display().SetDeviceFrame(800, 600);
    // 800 m across a frame of 800 pixels makes 1 m per pixel, so 3 m is 3 pixels on the screen.
    // Frame and extent have to change together to keep that figure.
    map->SetExtent({0, 0, 800, 600}); // a search tolerance of 3 m
    auto layer = std::make_shared<platform::host::Layer>(
        platform::host::LayerKind::Feature, "lines",
        platform::host::DataSource{gpkg, "lines", "GeoPackage"});
    map->AddLayer(layer);
    // The cast to the concrete class is needed because its worker method is called directly below,
    // not through the command's click.
    auto command = std::dynamic_pointer_cast<tools::attributes::NextDownStreamIDSameFC>(
        app->GetCommand("Quellith9.NextDownStreamIDSameFC"));
    auto& context = tools::shell::Quellith9Context::Instance();
    auto manager = context.pProgWorkMgr;
    auto fields = std::make_shared<framework::QvFields>();
    // The second name in each call has to match a column created at the top of main; the
    // upper-case tag is repeated as the key.
    fields->Add(Definition("FROMNODE", "FROM_NODE"), "FROMNODE");
    fields->Add(Definition("TONODE", "TO_NODE"), "TONODE");
    fields->Add(Definition("NERINID", "NerinID"), "NERINID");
    fields->Add(Definition("NEXTDOWNID", "NextDownID"), "NEXTDOWNID");
    auto definition = std::make_shared<framework::QvLayer>();
    definition->SetTagName("Line");
    definition->SetName("lines");
    // Ties the definition to the map layer just added, and through it to the lines in the
    // GeoPackage.
    definition->SetpLayer(layer);
    definition->SetFields(fields);
    auto layers = std::make_shared<framework::QvLayers>();
    layers->Add(definition, "Line");

    start = Clock::now();
    // The node worker runs before the next-line worker, since the next line is found from the node
    // numbers, as in the computations above.
    const std::int32_t nodesStatus =
        tools::attributes::GenerateFromToNodes(*app, *manager, layers, "bench", true);
    Report("from/to nodes: worker, end to end", Seconds(start), double(lines), baseline);
    start = Clock::now();
    const std::int32_t nextStatus =
        command->FindNextDownstreamIDSameFCWk(*manager, layers, "bench");
    Report("next downstream line: worker, end to end", Seconds(start), double(lines), baseline);

    // The identifier block alone, then the assignment through its dialog's run.
    const auto idManager = platform::outside::FindUniqueIdMgr(*app);
    {
        auto store = gdb::Workspace::Open(gpkg);
        std::string idTable = "NERINIDTABLE", keyTable = "LAYERKEYTABLE";
        // The tables are made before the clock starts, so the figure covers handing out the
        // identifiers and nothing else.
        manager->pUtils()->CreateUniqueIdTables(store, idTable, keyTable, "LAYERKEY", "NERINID",
                                                "LAYERNAME");
        auto featureClass = store->OpenFeatureClass("lines");
        std::vector<double> ids;
        start = Clock::now();
        // One call asks for as many identifiers as there are lines, so the cost per line is that
        // of a block, not of single requests.
        idManager->UniqueIdServer()->GetUniqueIds("lines", featureClass,
                                                  static_cast<std::int32_t>(lines), ids);
        Report("NerinID assignment: the identifier block", Seconds(start), double(lines));
    }
    tools::attributes::frmAssignNerinID form;
    // The form is filled in by code and never shown. Its members are set before Load, and the
    // layer list is walked only after Load.
    form.pApp = app;
    form.pEditor = platform::host::FindEditor(*app);
    form.pProgWorkMgr = manager;
    form.sConfigName = context.sConfigName;
    form.Load();
    // The lines already carry a NerinID from the insert loop, so the choice to overwrite has to be
    // made before the run.
    form.optOverwriteYes.SetValue(-1);
    for (int i = 0; i < form.lboLayers.ListCount(); ++i)
        form.lboLayers.SetSelected(i, true);
    start = Clock::now();
    form.AssignUniqueIds();
    Report("NerinID assignment: run, end to end", Seconds(start), double(lines), baseline);
    // The headless driver keeps the messages that a user would have seen; printing them shows how
    // the assignment ended.
    for (const auto& box : driver->MessageBoxes())
        std::printf("  %s\n", box.text.c_str());

    app->Shutdown();
    // The exit status is 0 only if both workers returned 0. The outcome of the assignment does not
    // enter into it and shows in the printed messages.
    return nodesStatus == 0 && nextStatus == 0 ? 0 : 1;
}
