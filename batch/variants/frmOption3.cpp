/*
 * Lays out and describes the one-page dialog for a run that starts from existing flow grids. The
 * constructor places the boxes from top to bottom with a running position, and nests the threshold
 * group in the stream group. Tests, Writes and WriteBacks hand the framework tables that refer to
 * controls by name, so a renamed control needs its table entries changed too. The threshold and
 * relief logic is shared with the other terrain dialogs through engine functions.
 */
#include "batch/variants/frmOption3.h"

#include "batch/engine/BatchOptionParts.h"
#include "batch/engine/TerrainBatchForm.h"

namespace batch::variants
{

namespace
{

namespace ui = platform::ui;

constexpr int kRow = 390;    // the step from one row to the next
constexpr int kLabel = 1995; // the width of a row's label

} // namespace

frmOption3::frmOption3() : BatchForm("frmOption3", "Catchment Processing Only", 4935, 7350, {})
{
    // Leaves a margin of 120 on the left and on the right.
    const int width = ScaleWidth() - 240;
    int top = 120;
    // Returns the rectangle at the running position and moves that position on. A row is 315 high
    // and the step is 390, which leaves a gap of 75: rows start at 120, 510, 900 and so on.
    const auto row = [&](int left, int rowWidth) {
        const ui::Rect rect{left, top, rowWidth, 315};
        top += kRow;
        return rect;
    };
    // Splits a row into a label of fixed width and a box that takes the rest. The label sits 30
    // lower and is 60 shorter, which centres it on the box.
    const auto labelled = [&](ui::Label& label, ui::Control& box, const std::string& container,
                              const ui::Rect& rect, const std::string& text) {
        Place(label, container, {rect.Left, rect.Top + 30, kLabel, 255}, text);
        Place(box, container, {rect.Left + kLabel, rect.Top, rect.Width - kLabel, rect.Height});
    };

    AddInput(0, "Raw DEM", "", row(120, width));
    AddInput(1, "Flow Direction Grid", "", row(120, width));
    AddInput(2, "Flow Accumulation Grid", "", row(120, width));

    // The stream definition: the stream grid above its threshold group.
    const int streamTop = top;
    // Positions inside a frame count from the frame's own top, so the running position restarts at
    // 270, below the caption. The outer position is saved first, here 1290 after three inputs.
    top = 270;
    AddOutput(0, "Stream Grid", "fraStream", row(120, width - 240));
    const int thresholdTop = top;
    top = 270;
    for (auto* option : {&optPercentCells, &optNumCells}) {
        const auto rect = row(120, width - 480);
        Place(*option, "fraThreshold", {rect.Left, rect.Top, kLabel, rect.Height},
              option == &optPercentCells ? "Percent" : "Number of cells");
        Place(option == &optPercentCells ? txtPercentofCells : txtNumberofCells, "fraThreshold",
              {rect.Left + kLabel, rect.Top, rect.Width - kLabel, rect.Height});
    }
    // A frame's height is known only once its rows are placed. Two rows move the position from 270
    // to 1050, so the threshold group is 1140 high; the stream group becomes 660 + 1140 + 90 =
    // 1890, and the next row starts at 1290 + 1890 + 90 = 3270.
    const int thresholdHeight = top + 90;
    Place(fraThreshold, "fraStream", {120, thresholdTop, width - 240, thresholdHeight},
          "Stream Threshold");
    const int streamHeight = thresholdTop + thresholdHeight + 90;
    Place(fraStream, "", {120, streamTop, width, streamHeight}, "Stream Definition");
    top = streamTop + streamHeight + 90;

    const char* labels[] = {"Link Grid",     "Catchment Grid",    "Catchment",
                            "Drainage Line", "Adjoint Catchment", "Drainage Point"};
    // Outputs 1 to 6 follow the stream grid, output 0, and precede the hillshade, output 7.
    // RasterOutputs relies on this numbering: 1 and 2 are grids, 3 to 6 are feature classes.
    for (int k = 0; k < 6; ++k)
        AddOutput(1 + k, labels[k], "", row(120, width));

    const int reliefTop = top;
    top = 270;
    AddOutput(7, "Hillshade", "fraRelief", row(120, width - 240));
    labelled(lblAzimuth, txtAzimuth, "fraRelief", row(120, width - 240), "Azimuth");
    labelled(lblAltitude, txtAltitude, "fraRelief", row(120, width - 240), "Altitude");
    Place(fraRelief, "", {120, reliefTop, width, top + 90}, "Shaded Relief");

    // The texts of a fresh dialog; the command's click sets them from the configuration.
    engine::InitThresholdAndRelief(*this, optNumCells, optPercentCells);
}

void frmOption3::SyncOptions() { engine::SyncThresholdBoxes(*this); }

std::vector<engine::FormTest> frmOption3::Tests() const
{
    using K = engine::FormTest::Kind;
    using R = engine::FormTest::Range;
    // The order of the entries is the order of the messages. Number comes before
    // RoundedNotNegative for the same box: "x" or "3e9" fails the first as invalid, while "-0.6"
    // passes it, rounds to -1 and fails the second as negative. The option named last limits a
    // test to the time when that option is chosen, so the box of the other threshold kind is not
    // tested. The two closing entries concern the grid names and name no single box.
    return engine::parts::Joined<engine::FormTest>({
        {{K::Number, "txtNumberofCells", "Number of threshold cell is invalid!", R::Int32,
          "optNumCells"},
         {K::RoundedNotNegative, "txtNumberofCells", "Number of threshold cell is negative!",
          R::Int32, "optNumCells"},
         {K::Number, "txtPercentofCells", "Threshold cell percent is invalid!", R::Int32,
          "optPercentCells"},
         {K::RoundedNotNegative, "txtPercentofCells", "Threshold cell percent is negative!",
          R::Int32, "optPercentCells"}},
        engine::ReliefTests(),
        {{K::GridNameLength, "", "", R::Finite, ""}, {K::NotAnInputGrid, "", "", R::Finite, ""}},
    });
}

// Only threshold and relief values are written, so the parameters of walls, reconditioning and
// fill keep what other dialogs gave them.
std::vector<engine::ParameterWrite> frmOption3::Writes() const
{
    return engine::ThresholdAndReliefWrites();
}

std::vector<engine::ParameterWriteBack> frmOption3::WriteBacks() const
{
    return engine::ThresholdAndReliefWriteBacks();
}

} // namespace batch::variants
