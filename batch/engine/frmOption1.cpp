/*
 * Lays out the two pages of the terrain dialog and describes its numbers in three tables. The
 * constructor works down each page with a running top, letting a row counter give each group its
 * positions and its height. Tests lists the checks on the entries, Writes ties the boxes to the
 * run's parameters, and WriteBacks ties the same boxes to entries of the configuration. The tables
 * name controls by string, so a renamed control must be changed there too. Each of the eleven
 * number boxes has an entry in all three tables.
 */
#include "batch/engine/frmOption1.h"

namespace batch::engine
{

namespace
{

namespace ui = platform::ui;

constexpr int kRow = 390;    // the step from one row to the next
constexpr int kLabel = 1995; // the width of a row's label
// The room left above the first row of a group, measured from the top of its frame.
constexpr int kFrameTop = 270;

// The rows of a group, one below the other, inside its frame.
class Rows
{
  public:
    Rows(int width) : m_width(width) {}
    ui::Rect Next()
    {
        // The row is inset by 120 on both sides, hence the 240 off the width. The third row starts
        // at 270 + 2 * 390 = 1050 and, being 315 high, leaves a gap of 75 before the fourth.
        const ui::Rect rect{120, kFrameTop + m_row * kRow, m_width - 240, 315};
        ++m_row;
        return rect;
    }
    // Six rows give 270 + 6 * 390 + 90 = 2700, where the 90 is added below the last row step.
    int Height() const { return kFrameTop + m_row * kRow + 90; }

  private:
    int m_width;
    int m_row = 0;
};

} // namespace

// Within a group the rows are placed first and the frame last, because the frame's height comes
// from the number of rows taken. The rows name their container by string, so they can refer to a
// frame that has no position yet. The numbers given to AddInput and AddOutput identify the list or
// name box, and each is used once: 0 to 5 for inputs, 0 to 12 for outputs.
frmOption1::frmOption1()
    : BatchForm("frmOption1", "Terrain and Catchment Processing", 9240, 9135,
                {{"DEM Preprocessing", "DEMPreprocessing"},
                 {"Catchment Processing", "CatchmentProcessing"}})
{
    const int width = PageArea().Width - 240;
    // Splits one row between a label of fixed width and a box that takes the rest. The label sits
    // 30 lower than the box and is 255 high, which centres it on the 315 of the row.
    const auto labelled = [&](ui::Label& label, ui::Control& box, const std::string& container,
                              const ui::Rect& rect, const std::string& caption) {
        Place(label, container, {rect.Left, rect.Top + 30, kLabel, 255}, caption);
        Place(box, container, {rect.Left + kLabel, rect.Top, rect.Width - kLabel, rect.Height});
    };
    // Places the frame around the rows already taken and returns the top for the next group, 90
    // below this one. For the AGREE group that is 90 + 2700 + 90 = 2880. The result is dropped for
    // the last group of a page.
    const auto frame = [&](ui::Frame& group, const std::string& container, int top,
                           const Rows& rows, const std::string& caption) {
        Place(group, container, {120, top, width, rows.Height()}, caption);
        return top + rows.Height() + 90;
    };

    // Page 0: the preparation of the DEM.
    int top = 90;
    Rows agree(width);
    AddInput(0, "Raw DEM", "fraAgree", agree.Next());
    AddInput(1, "AGREE Stream", "fraAgree", agree.Next());
    AddOutput(0, "AGREE DEM", "fraAgree", agree.Next());
    labelled(lblBuffer, txtBuffer, "fraAgree", agree.Next(), "Stream buffer (no of cells) ");
    labelled(lblSmooth, txtSmooth, "fraAgree", agree.Next(), "Smooth drop/raise (DEM Z-unit)");
    labelled(lblSharp, txtSharp, "fraAgree", agree.Next(), "Sharp drop/raise (DEM Z-unit)");
    top = frame(fraAgree, "frmLayers(0)", top, agree, "DEM Reconditioning (AGREE)");

    Rows walls(width);
    AddInput(2, "Outer Wall Polygon", "fraWalls", walls.Next());
    AddInput(3, "Inner Wall Feature", "fraWalls", walls.Next());
    AddInput(4, "Breach Line", "fraWalls", walls.Next());
    AddOutput(1, "Walled DEM", "fraWalls", walls.Next());
    labelled(lblWallHeight, txtWallHeight, "fraWalls", walls.Next(),
             "Inner Wall Height (DEM Z-unit)");
    labelled(lblWallBuffer, txtWallBuffer, "fraWalls", walls.Next(),
             "Inner Wall Buffer (no of cells)");
    labelled(lblBreachLineBuffer, txtBreachLineBuffer, "fraWalls", walls.Next(),
             "Breach Line Buffer (no of cells)");
    top = frame(fraWalls, "frmLayers(0)", top, walls, "Build Walls");

    Rows fill(width);
    AddInput(5, "Sink Polygon", "fraFill", fill.Next());
    AddOutput(2, "Nerin DEM", "fraFill", fill.Next());
    {
        // The option button stands where other rows have their label, so its caption describes the
        // box beside it. The row is taken once and shared by both controls.
        const auto row = fill.Next();
        Place(radThreshold, "fraFill", {row.Left, row.Top, kLabel, row.Height},
              "Fill Threshold (DEM Z-unit)");
        Place(txtFillLimit, "fraFill",
              {row.Left + kLabel, row.Top, row.Width - kLabel, row.Height});
    }
    {
        const auto row = fill.Next();
        Place(radFillAll, "fraFill", {row.Left, row.Top, kLabel, row.Height}, "Fill All");
    }
    frame(fraFill, "frmLayers(0)", top, fill, "Fill Sinks");

    // Page 1: the catchment processing.
    top = 90;
    Rows flow(width);
    AddOutput(3, "Flow Direction Grid", "frmLayers(1)", flow.Next());
    AddOutput(4, "Flow Accumulation Grid", "frmLayers(1)", flow.Next());
    // These two rows lie directly on the page, so the room above a frame's first row is taken off
    // again. The top moves by 2 * 390 + 90 = 870, from 90 to 960.
    top += flow.Height() - kFrameTop;

    // This group is nested in a row of the stream frame, and such a row is 240 narrower than the
    // frame. Using the same reduction here makes the inner rows fit the inner frame.
    Rows threshold(width - 240);
    for (auto* option : {&optPercentCells, &optNumCells}) {
        const auto row = threshold.Next();
        Place(*option, "fraThreshold", {row.Left, row.Top, kLabel, row.Height},
              option == &optPercentCells ? "Percent" : "Number of cells");
        Place(option == &optPercentCells ? txtPercentofCells : txtNumberofCells, "fraThreshold",
              {row.Left + kLabel, row.Top, row.Width - kLabel, row.Height});
    }
    Rows stream(width);
    AddOutput(5, "Stream Grid", "fraStream", stream.Next());
    {
        const auto row = stream.Next();
        // The inner frame starts at the second row but is 270 + 2 * 390 + 90 = 1140 high, far more
        // than one row.
        Place(fraThreshold, "fraStream", {row.Left, row.Top, row.Width, threshold.Height()},
              "Stream Threshold");
        // Two more rows are taken only to be counted. With the row above they reserve 3 * 390 =
        // 1170, enough for the 1140 of the inner frame. If the threshold group gets more rows,
        // more must be reserved here.
        stream.Next();
        stream.Next();
    }
    top = frame(fraStream, "frmLayers(1)", top, stream, "Stream Definition");

    Rows links(width);
    const char* labels[] = {"Link Grid",     "Catchment Grid",    "Catchment",
                            "Drainage Line", "Adjoint Catchment", "Drainage Point"};
    // The bound must equal the number of labels, and the outputs take the numbers 6 to 11.
    // Hillshade follows with 12, so another entry here means renumbering it.
    for (int k = 0; k < 6; ++k) {
        auto row = links.Next();
        // Next counts from the top of a frame, but these rows lie on the page, so they are shifted
        // to make the first one start exactly at the current top.
        row.Top += top - kFrameTop;
        AddOutput(6 + k, labels[k], "frmLayers(1)", row);
    }
    top += links.Height() - kFrameTop;

    Rows relief(width);
    AddOutput(12, "Hillshade", "fraRelief", relief.Next());
    labelled(lblAzimuth, txtAzimuth, "fraRelief", relief.Next(), "Azimuth");
    labelled(lblAltitude, txtAltitude, "fraRelief", relief.Next(), "Altitude");
    frame(fraRelief, "frmLayers(1)", top, relief, "Shaded Relief");

    // The texts of a fresh dialog; the command's click sets them from the configuration.
    txtBuffer.SetText("5");
    txtSmooth.SetText("10");
    txtSharp.SetText("10");
    txtWallHeight.SetText("10000");
    txtWallBuffer.SetText("0");
    txtBreachLineBuffer.SetText("0");
    // An option counts as chosen when its value is not 0, and -1 is the value used here to choose
    // one.
    radFillAll.SetValue(-1);
    txtPercentofCells.SetText("1");
    optNumCells.SetValue(-1);
    txtNumberofCells.SetText("5000");
    txtAzimuth.SetText("315");
    txtAltitude.SetText("45");

    // The fill options have no handler: the fill limit stays enabled whichever is chosen.
    optNumCells.Click = [this] { SyncOptions(); };
    optPercentCells.Click = [this] { SyncOptions(); };
}

// Enables the box beside each threshold option only while that option is chosen. The text of a
// disabled box is left alone, so it is still there when the user switches back.
void frmOption1::SyncOptions()
{
    txtNumberofCells.SetEnabled(optNumCells.Value() != 0);
    txtPercentofCells.SetEnabled(optPercentCells.Value() != 0);
}

// The order decides which message appears first. A box's number test stands before its sign test,
// so letters are reported as such and not as a negative value. The last field names an option that
// must be chosen for the test to apply: letters in the count pass while the percent is chosen. The
// fill limit names none and is tested even with Fill All. The rounded sign test refuses -0.6,
// which becomes -1, while the angles are refused from -0.1 on.
std::vector<FormTest> frmOption1::Tests() const
{
    using K = FormTest::Kind;
    using R = FormTest::Range;
    return {
        {K::Number, "txtWallHeight", "Wall height is not a number!", R::Finite, ""},
        {K::Number, "txtWallBuffer", "Wall buffer value is not a number!", R::Int16, ""},
        {K::Number, "txtBreachLineBuffer", "Breach line buffer value is not a number!", R::Int16,
         ""},
        {K::Number, "txtBuffer", "Buffer value is not a number!", R::Int16, ""},
        {K::Number, "txtSmooth", "Smooth raise/drop value is not a number!", R::Finite, ""},
        {K::Number, "txtSharp", "Sharp raise/drop value is not a number!", R::Finite, ""},
        {K::Number, "txtFillLimit", "Sink fill limit value is not a number!", R::Finite, ""},
        {K::Number, "txtNumberofCells", "Number of cell is invalid!", R::Int32, "optNumCells"},
        {K::RoundedNotNegative, "txtNumberofCells", "Number of cell is negative!", R::Int32,
         "optNumCells"},
        {K::Number, "txtPercentofCells", "Cell percent is invalid!", R::Int32, "optPercentCells"},
        {K::RoundedNotNegative, "txtPercentofCells", "Cell percent is negative!", R::Int32,
         "optPercentCells"},
        {K::Number, "txtAzimuth", "Azimuth is invalid!", R::Finite, ""},
        {K::NotNegative, "txtAzimuth", "Azimuth is negative!", R::Finite, ""},
        {K::Number, "txtAltitude", "Altitude is invalid!", R::Finite, ""},
        {K::NotNegative, "txtAltitude", "Altitude is negative!", R::Finite, ""},
        {K::GridNameLength, "", "", R::Finite, ""},
        {K::NotTheRawDem, "", "", R::Finite, ""},
    };
}

// The third field names an option that must be chosen for the value to be written, the fourth one
// that must not be. With Fill All chosen the fill threshold thus keeps its earlier value, and of
// count and percent only the chosen one is stored. Fractions in whole-number parameters are
// rounded, halves to even: 2.5 becomes 2.
std::vector<ParameterWrite> frmOption1::Writes() const
{
    using P = BatchParameters;
    return {
        {&P::WallHeight, "txtWallHeight", "", ""},
        {&P::WallBufferNumCells, "txtWallBuffer", "", ""},
        {&P::BreachLineBufferNumCells, "txtBreachLineBuffer", "", ""},
        {&P::StreamBufferNumCells, "txtBuffer", "", ""},
        {&P::SmoothDropRaise, "txtSmooth", "", ""},
        {&P::SharpDropRaise, "txtSharp", "", ""},
        {&P::FillAll, "radFillAll", "", ""},
        {&P::FillThreshold, "txtFillLimit", "", "radFillAll"},
        {&P::ThresholdNumCells, "txtNumberofCells", "optNumCells", ""},
        {&P::ThresholdPercentCells, "txtPercentofCells", "optPercentCells", ""},
        {&P::ThresholdDefinedByNumCells, "optNumCells", "", ""},
        {&P::Azimuth, "txtAzimuth", "", ""},
        {&P::Altitude, "txtAltitude", "", ""},
    };
}

// Unlike Writes, these entries carry no condition, so the text of a disabled or unused box is
// stored as well. The text goes back as typed: a buffer of 2.5 stays "2.5" here although the run
// uses 2. The flag marks the two options, which are stored as 1 or 0 instead of a text.
std::vector<ParameterWriteBack> frmOption1::WriteBacks() const
{
    return {
        {"BuildWalls", "WallHeight", "txtWallHeight", false},
        {"BuildWalls", "WallBufferNumCells", "txtWallBuffer", false},
        {"BuildWalls", "BreachLineBufferNumCells", "txtBreachLineBuffer", false},
        {"DEMReconditioning", "StreamBufferNumCells", "txtBuffer", false},
        {"DEMReconditioning", "SmoothDropRaise", "txtSmooth", false},
        {"DEMReconditioning", "SharpDropRaise", "txtSharp", false},
        {"FillSinks", "FillThreshold", "txtFillLimit", false},
        {"FillSinks", "FillAll", "radFillAll", true},
        {"StreamDefinition", "ThresholdNumCells", "txtNumberofCells", false},
        {"StreamDefinition", "ThresholdPercentCells", "txtPercentofCells", false},
        {"StreamDefinition", "ThresholdDefinedByNumCells", "optNumCells", true},
        {"HillShade", "Azimuth", "txtAzimuth", false},
        {"HillShade", "Altitude", "txtAltitude", false},
    };
}

} // namespace batch::engine
