// "Batch Regression Computation" on 10,000 watersheds in 5 regression regions, every watershed
// regressed through its own QRFproject document and its flow written, beside the plain run that
// reads every watershed, queries the regions it meets and writes one field, in one edit
// session. The command is held to 3 times the plain run; the plain run is timed before and
// after it and the faster time counts.
// Usage: regression_batch [watersheds per side, default 100]
#include "basin/regression/QRFBatch.h"
#include "bench/regression/RegressionBench.h"
#include "platform/outside/QrfTestDatabase.h"
#include "platform/ui/MsgBox.h"

namespace
{

using namespace basin::regression::bench;

class BatchBench : public RegressionBench
{
  public:
    void Run(int side)
    {
        SetUp();
        WriteRegressionDatabase();
        Configure("<QvFunction TagName=\"QRFParams\" Name=\"QRFParams\">"
                  "<RegionThresholdPct>0.05</RegionThresholdPct><VKFDATABASEPATH>" +
                  (Folder() / "regression.mdb").string() +
                  "</VKFDATABASEPATH><QvLayers TagName=\"CONTROLLAYERS\">"
                  "<QvLayer TagName=\"WATERSHED\" Name=\"WATERSHED\" ShapeType=\"4\"/>"
                  "<QvLayer TagName=\"QRFIDRegions\" Name=\"QRFIDRegions\" ShapeType=\"4\"/>"
                  "</QvLayers><QvFields TagName=\"QRFFIELDS\">"
                  "<QvField TagName=\"Area2MI\" Name=\"DA\"/>"
                  "<QvField TagName=\"ELEV\" Name=\"ELEV\"/></QvFields></QvFunction>\n");
        MakeWatersheds(side);
        PrepareWatersheds();

        const double before = PlainRun();
        ui().AnswerMessageBox(platform::ui::kOk);
        std::string summary;
        ui().WhenFormShows("frmMessage")
            .Run("read the summary",
                 [&](platform::ui::Form& form) { summary = form.GetControl("txtMessage").Text(); })
            .CloseBox();
        const auto start = Clock::now();
        auto command = std::make_shared<basin::regression::QRFBatch>();
        command->OnCreate(app);
        command->OnClick();
        const double run = Seconds(start);
        const double after = PlainRun();
        std::size_t failed = 0;
        for (auto at = summary.find("QRF Failled"); at != std::string::npos;
             at = summary.find("QRF Failled", at + 1))
            ++failed;
        std::printf("summary of %zu bytes, %zu watersheds without flows\n", summary.size(), failed);
        const auto boxes = ui().MessageBoxes();
        Report("QRF Batch", std::min(before, after), run,
               boxes.empty() ? std::string() : boxes.back().text);
        TearDown();
    }

  private:
    // The regions 487 to 491 of one state, each with the statistic "2" of the area and the
    // mean elevation.
    void WriteRegressionDatabase() const
    {
        platform::outside::testing_support::RegressionFixture fixture;
        std::string regions, parameters, statistics, coefficients;
        for (int region = 487; region <= 491; ++region) {
            const std::string r = std::to_string(region);
            const std::string comma = region == 487 ? "" : ", ";
            regions += comma + "(" + r + ", 'XX', 'Region " + r + "')";
            parameters += comma + "(1, 'DA', " + r + ", 0, 1000, 'square miles', 1), (2, 'ELEV', " +
                          r + ", 0, 10000, 'feet', 0)";
            statistics += comma + "(" + r + ", 1, '2', 2, 1.0, 30, 0.1, 0, 5)";
            coefficients +=
                comma + "(" + r + ", 1, 1, 0.8, 'LOG10'), (" + r + ", 1, 2, 0.001, 'NONE')";
        }
        fixture.extra = {"INSERT INTO REGIONS VALUES " + regions,
                         "INSERT INTO [PARAMETERS ] VALUES " + parameters,
                         "INSERT INTO DEPVARS VALUES " + statistics,
                         "INSERT INTO COEFFICIENTS VALUES " + coefficients};
        platform::outside::testing_support::WriteRegressionDatabase(
            (Folder() / "regression.sqlite").string(), fixture);
    }

    // The flow field, the values the parameters command would have written, and the parameter
    // table with the regression codes.
    void PrepareWatersheds()
    {
        auto& workspace = *surface->workspace;
        auto watersheds = workspace.OpenFeatureClass("Watersheds");
        watersheds->AddField(gdb::Field::Make("Q2", gdb::FieldType::Double));
        {
            gdb::EditSession session(surface->workspace);
            for (const auto oid : watersheds->SelectOids()) {
                auto feature = watersheds->GetFeature(oid);
                feature->SetValue("DA", Variant(2.5));
                feature->SetValue("ELEV", Variant(1200.0));
                feature->Store();
            }
            session.Save();
        }
        workspace.OpenTable("GISParameters")->Delete();
        auto table = workspace.CreateTable(
            "GISParameters",
            gdb::Fields({gdb::Field::MakeOid(),
                         gdb::Field::Make("REGIONID", gdb::FieldType::Integer),
                         gdb::Field::Make("GISParameter", gdb::FieldType::String, 25),
                         gdb::Field::Make("Parameter", gdb::FieldType::String, 25),
                         gdb::Field::Make("ID", gdb::FieldType::Integer)}));
        for (int region = 487; region <= 491; ++region)
            for (const auto& [tag, id] : {std::pair{"Area2MI", 1}, std::pair{"ELEV", 2}}) {
                auto row = table->CreateRow();
                row->SetValue("REGIONID", Variant(region));
                row->SetValue("GISParameter", Variant(std::string(tag)));
                row->SetValue("Parameter", Variant(std::string(id == 1 ? "DA" : "ELEV")));
                row->SetValue("ID", Variant(id));
                row->Store();
            }
    }
};

} // namespace

int main(int argc, char** argv)
{
    BatchBench bench;
    bench.Run(SideOf(argc, argv));
    return 0;
}
