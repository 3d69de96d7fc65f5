// "QRF Ostrel" on 10,000 watersheds in 5 regression regions, every watershed processed (the
// area parameter only), beside a plain run that reads every watershed, queries the regions it
// meets and writes one field, in one edit session. The command is held to 3 times the plain
// run.
// Usage: regression_overlay [watersheds per side, default 100]
#include "basin/regression/QRFGetParameters.h"
#include "basin/regression/RegressionCommandsTestData.h"
#include "platform/gdb/QueryFilter.h"
#include "platform/gdb/Row.h"
#include "platform/ui/MsgBox.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace
{

using namespace basin::regression::testing_support;
using Clock = std::chrono::steady_clock;

int g_side = 100;

double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

class OverlayBench : public RegressionTest
{
  protected:
    void TestBody() override {}

  public:
    void Run()
    {
        SetUp();
        Configure("<QvFunction TagName=\"QRFParams\" Name=\"QRFParams\">"
                  "<RegionThresholdPct>0.05</RegionThresholdPct>"
                  "<QvLayers TagName=\"CONTROLLAYERS\">"
                  "<QvLayer TagName=\"WATERSHED\" Name=\"WATERSHED\" ShapeType=\"4\"/>"
                  "<QvLayer TagName=\"QRFIDRegions\" Name=\"QRFIDRegions\" ShapeType=\"4\"/>"
                  "<QvLayer TagName=\"WATERSHEDPOINT\" Name=\"WATERSHEDPOINT\" ShapeType=\"1\"/>"
                  "</QvLayers><QvFields TagName=\"QRFFIELDS\">"
                  "<QvField TagName=\"DA\" Name=\"DA\" Type=\"3\" "
                  "AdditionalParams=\"COMPMETHOD=CUSTTYPE;CUSTOPNAME=Basinkit9.AreaOp;UNITS=KM2\"/>"
                  "</QvFields></QvFunction>\n");
        // Square watersheds over the 40 x 40 cells, one outlet each, and 5 regions in strips.
        const double size = 40.0 / g_side;
        std::vector<Watershed> watersheds;
        std::vector<Outlet> outlets;
        for (int r = 0; r < g_side; ++r)
            for (int c = 0; c < g_side; ++c) {
                const int id = 1 + r * g_side + c;
                watersheds.push_back({id, Box(c * size, r * size, (c + 1) * size, (r + 1) * size)});
                outlets.push_back({id, {(c + 0.5) * size, (r + 0.5) * size}});
            }
        std::vector<Region> regions;
        for (int k = 0; k < 5; ++k)
            regions.push_back(
                {487 + k, "", Box(k * 8.0 - (k == 0), -1, (k + 1) * 8.0 + (k == 4), 41)});
        const auto made = Clock::now();
        MakeData(watersheds, regions, outlets);
        std::printf("%zu watersheds, 5 regions made in %.2f s\n", watersheds.size(), Seconds(made));
        Open(DataLayers());

        const double plain = PlainRun();
        ui().WhenFormShows("frmSelection").Press("cmdOK");
        ui().AnswerMessageBox(platform::ui::kOk);
        ui().AnswerMessageBox(platform::ui::kOk);
        const auto start = Clock::now();
        auto command = std::make_shared<basin::regression::QRFGetParameters>();
        command->OnCreate(app);
        command->OnClick();
        const double run = Seconds(start);
        const auto boxes = ui().MessageBoxes();
        const std::string last = boxes.empty() ? std::string() : boxes.back().text;
        std::printf("plain run  %8.2f s\nQRF Ostrel %8.2f s  (%.2f x the plain run; bound 3 x)  "
                    "last message: %s\n",
                    plain, run, run / plain, last.c_str());
        TearDown();
    }

  private:
    // Every watershed read, the regions it meets queried, one field written, one edit session.
    double PlainRun()
    {
        const auto start = Clock::now();
        auto editor = host::FindEditor(*app);
        auto workspace = gdb::Workspace::Open((Folder() / "basin.gpkg").string());
        editor->StartEditing(workspace);
        editor->StartOperation();
        auto watersheds = editor->EditWorkspace()->OpenFeatureClass("Watersheds");
        auto regions = editor->EditWorkspace()->OpenFeatureClass("Regions");
        for (const auto oid : watersheds->SelectOids()) {
            auto feature = watersheds->GetFeature(oid);
            const auto filter =
                gdb::QueryFilter::Spatial(feature->Shape(), gdb::SpatialRelation::Intersects);
            auto cursor = regions->Search(&filter, false);
            double met = 0;
            while (cursor->NextRow())
                ++met;
            feature->SetValue("A1", Variant(met));
            feature->Store();
        }
        editor->StopOperation("Plain run");
        editor->StopEditing(true);
        return Seconds(start);
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1)
        g_side = std::max(1, std::atoi(argv[1]));
    OverlayBench bench;
    bench.Run();
    return 0;
}
