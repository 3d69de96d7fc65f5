// "QRF Ostrel" on 10,000 watersheds in 5 regression regions, every watershed processed (the
// area parameter only), beside the plain run that reads every watershed, queries the regions
// it meets and writes one field, in one edit session. The command is held to 3 times the
// plain run; the plain run is timed before and after it and the faster time counts.
// Usage: regression_overlay [watersheds per side, default 100]
#include "basin/regression/QRFGetParameters.h"
#include "bench/regression/RegressionBench.h"
#include "platform/ui/MsgBox.h"

namespace
{

using namespace basin::regression::bench;

class OverlayBench : public RegressionBench
{
  public:
    void Run(int side)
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
        MakeWatersheds(side);

        const double before = PlainRun();
        ui().WhenFormShows("frmSelection").Press("cmdOK");
        ui().AnswerMessageBox(platform::ui::kOk);
        ui().AnswerMessageBox(platform::ui::kOk);
        const auto start = Clock::now();
        auto command = std::make_shared<basin::regression::QRFGetParameters>();
        command->OnCreate(app);
        command->OnClick();
        const double run = Seconds(start);
        const double after = PlainRun();
        const auto boxes = ui().MessageBoxes();
        Report("QRF Ostrel", std::min(before, after), run,
               boxes.empty() ? std::string() : boxes.back().text);
        TearDown();
    }
};

} // namespace

int main(int argc, char** argv)
{
    OverlayBench bench;
    bench.Run(SideOf(argc, argv));
    return 0;
}
