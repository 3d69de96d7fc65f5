// "LP Gage Extrapolation" on 10,000 watersheds, each with a control area of its own size and a
// gage point (R2 to R100 of 1.5) of its key, beside the plain run that reads every watershed,
// queries the regions it meets and writes one field, in one edit session. The plain run is
// timed before and after the command and the faster time counts.
// Usage: regression_gageextr [watersheds per side, default 100]
#include "basin/regression/QrfLPGageExtr.h"
#include "bench/regression/RegressionBench.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/ui/MsgBox.h"

namespace
{

using namespace basin::regression::bench;

const std::vector<std::string> kSuffixes = {"2", "5", "10", "25", "50", "100"};

class GageExtrBench : public RegressionBench
{
  public:
    void Run(int side)
    {
        SetUp();
        Configure("");
        MakeWatersheds(side);
        MakeGages();

        const double before = PlainRun();
        ui().AnswerMessageBox(platform::ui::kOk);
        ui().AnswerMessageBox(platform::ui::kCancel);
        const auto start = Clock::now();
        auto command = std::make_shared<basin::regression::QrfLPGageExtr>();
        command->OnCreate(app);
        command->OnClick();
        const double run = Seconds(start);
        const double after = PlainRun();
        const auto boxes = ui().MessageBoxes();
        Report("LP Gage", std::min(before, after), run,
               boxes.empty() ? std::string() : boxes.back().text);
        TearDown();
    }

  private:
    // The watersheds' flow and output fields, a control area over each watershed keyed by its
    // NERINID and a gage point of that key, and the map's layers of them.
    void MakeGages()
    {
        const std::string gpkg = (Folder() / "basin.gpkg").string();
        auto store = gdb::Workspace::Open(gpkg);
        auto watersheds = store->OpenFeatureClass("Watersheds");
        for (const auto& suffix : kSuffixes)
            for (const auto& name :
                 {"Q" + suffix, "R" + suffix + "_mod", std::string("Q") + suffix + "_mod"})
                watersheds->AddField(gdb::Field::Make(name, gdb::FieldType::Double));
        const auto sr = watersheds->GetSpatialReference();
        auto controls = store->CreateFeatureClass(
            "ControlAreas", ClassFields(geometry::GeometryType::Polygon, sr,
                                        {gdb::Field::Make("WSHID", gdb::FieldType::String, 12)}));
        std::vector<gdb::Field> gageFields = {
            gdb::Field::Make("STA_NUM", gdb::FieldType::String, 12),
            gdb::Field::Make("STA_NAME", gdb::FieldType::String, 40)};
        for (const auto& suffix : kSuffixes)
            gageFields.push_back(gdb::Field::Make("R" + suffix, gdb::FieldType::Double));
        auto gages = store->CreateFeatureClass(
            "Gages", ClassFields(geometry::GeometryType::Point, sr, gageFields));
        gdb::EditSession session(store);
        auto cursor = watersheds->Update(nullptr, false);
        while (auto watershed = cursor->NextRow()) {
            const std::string key = watershed->Value("NERINID").ToString();
            for (const auto& suffix : kSuffixes)
                watershed->SetValue("Q" + suffix, Variant(100.0));
            cursor->UpdateRow(*watershed);
            auto control = controls->CreateFeature();
            control->SetShape(watershed->Shape());
            control->SetValue("WSHID", Variant(key));
            control->Store();
            auto gage = gages->CreateFeature();
            const auto envelope = watershed->Shape().GetEnvelope();
            auto point = geometry::Geometry::MakePoint(
                {(envelope.xMin + envelope.xMax) / 2, (envelope.yMin + envelope.yMax) / 2});
            point.SetSpatialReference(sr);
            gage->SetShape(point);
            gage->SetValue("STA_NUM", Variant(key));
            gage->SetValue("STA_NAME", Variant("Gage " + key));
            for (const auto& suffix : kSuffixes)
                gage->SetValue("R" + suffix, Variant(1.5));
            gage->Store();
        }
        cursor.reset();
        session.Save();
        auto map = app->Document()->FocusMap();
        map->AddLayer(basin::params::testing_support::FeatureLayer("GSPOLY", gpkg, "ControlAreas"));
        map->AddLayer(basin::params::testing_support::FeatureLayer("STREAMGAGES", gpkg, "Gages"));
    }
};

} // namespace

int main(int argc, char** argv)
{
    GageExtrBench bench;
    bench.Run(SideOf(argc, argv));
    return 0;
}
