/*
 * Lays out the two-page batch dialog in code and hands its base class the tables of tests,
 * parameter members and configuration rows that go with the controls. The constructor works down
 * each page, giving every input and output the next number and each group a place below the one
 * before. The stage flags decide there which groups exist; kept in m_stages, they later decide
 * which rows the tables hold, so the two cannot disagree. The free functions for threshold and
 * relief reach the controls by name, which lets a dialog of another class share them.
 */
#include "batch/engine/TerrainBatchForm.h"

#include "batch/engine/BatchOptionParts.h"

namespace batch::engine
{

namespace
{

namespace ui = platform::ui;

// A box is 315 high, so this step leaves a gap of 75 between two rows.
constexpr int kRow = 390;    // the step from one row to the next
constexpr int kLabel = 1995; // the width of a row's label
// The first row starts this far below the frame's top edge, which leaves room for the frame's
// caption.
constexpr int kFrameTop = 270;

// The rows of a group, one below the other, inside its frame.
class Rows
{
  public:
    // The width is that of the surrounding frame, not of a row: Next() takes 120 off at either
    // side.
    Rows(int width) : m_width(width) {}
    ui::Rect Next()
    {
        // Positions are relative to the container: the first row has its top at 270, the second at
        // 660, the third at 1050.
        const ui::Rect rect{120, kFrameTop + m_row * kRow, m_width - 240, 315};
        ++m_row;
        return rect;
    }
    // Counts the rows handed out so far, so it is final only after the last Next(). Three rows
    // give 270 + 3 * 390 + 90 = 1530.
    int Height() const { return kFrameTop + m_row * kRow + 90; }

  private:
    int m_width;
    int m_row = 0;
};

} // namespace

// For each box the number test stands before the sign test. The last field names the option button
// that belongs to the box.
std::vector<FormTest> ThresholdTests()
{
    using K = FormTest::Kind;
    using R = FormTest::Range;
    return {
        {K::Number, "txtNumberofCells", "Number of cell is invalid!", R::Int32, "optNumCells"},
        {K::RoundedNotNegative, "txtNumberofCells", "Number of cell is negative!", R::Int32,
         "optNumCells"},
        {K::Number, "txtPercentofCells", "Cell percent is invalid!", R::Int32, "optPercentCells"},
        {K::RoundedNotNegative, "txtPercentofCells", "Cell percent is negative!", R::Int32,
         "optPercentCells"},
    };
}

// The light's angles belong to no option, so the last field stays empty. Fractions are allowed
// here, unlike in the wall and stream buffers with their Int16 range.
std::vector<FormTest> ReliefTests()
{
    using K = FormTest::Kind;
    using R = FormTest::Range;
    return {
        {K::Number, "txtAzimuth", "Azimuth is invalid!", R::Finite, ""},
        {K::NotNegative, "txtAzimuth", "Azimuth is negative!", R::Finite, ""},
        {K::Number, "txtAltitude", "Altitude is invalid!", R::Finite, ""},
        {K::NotNegative, "txtAltitude", "Altitude is negative!", R::Finite, ""},
    };
}

std::vector<ParameterWrite> ThresholdAndReliefWrites()
{
    using P = BatchParameters;
    return {
        {&P::ThresholdNumCells, "txtNumberofCells", "optNumCells", ""},
        {&P::ThresholdPercentCells, "txtPercentofCells", "optPercentCells", ""},
        {&P::ThresholdDefinedByNumCells, "optNumCells", "", ""},
        {&P::Azimuth, "txtAzimuth", "", ""},
        {&P::Altitude, "txtAltitude", "", ""},
    };
}

// Section, key and control of each value. The last field is true just for the rows whose control
// is an option button instead of a text box.
std::vector<ParameterWriteBack> ThresholdAndReliefWriteBacks()
{
    return {
        {"StreamDefinition", "ThresholdNumCells", "txtNumberofCells", false},
        {"StreamDefinition", "ThresholdPercentCells", "txtPercentofCells", false},
        {"StreamDefinition", "ThresholdDefinedByNumCells", "optNumCells", true},
        {"HillShade", "Azimuth", "txtAzimuth", false},
        {"HillShade", "Altitude", "txtAltitude", false},
    };
}

void InitThresholdAndRelief(BatchForm& form, ui::OptionButton& numCells, ui::OptionButton& percent)
{
    form.ControlNamed("txtPercentofCells").SetText("1");
    // -1 chooses the button.
    numCells.SetValue(-1);
    form.ControlNamed("txtNumberofCells").SetText("5000");
    form.ControlNamed("txtAzimuth").SetText("315");
    form.ControlNamed("txtAltitude").SetText("45");
    // The handlers are attached after the starting values are set, so these settings cannot run
    // them, and the enabled states are left to SyncThresholdBoxes. Both lambdas hold the form by
    // reference; the buttons must therefore not outlive it, which holds where they are its
    // members.
    numCells.Click = [&form] { SyncThresholdBoxes(form); };
    percent.Click = [&form] { SyncThresholdBoxes(form); };
}

void SyncThresholdBoxes(BatchForm& form)
{
    // Both boxes are set on each call from the current choice, so it does not matter which button
    // was clicked or in which order. With neither option chosen both boxes end up disabled. The
    // texts are not touched.
    form.ControlNamed("txtNumberofCells").SetEnabled(form.Chosen("optNumCells"));
    form.ControlNamed("txtPercentofCells").SetEnabled(form.Chosen("optPercentCells"));
}

// The strings are the names by which the tables below and the container arguments of the
// constructor find these controls; a renamed control has to change in all of those places.
TerrainBatchForm::Reconditioning::Reconditioning(ui::Form& form)
    : fraAgree{form, "fraAgree"}, lblBuffer{form, "lblBuffer"}, txtBuffer{form, "txtBuffer"},
      lblSmooth{form, "lblSmooth"}, txtSmooth{form, "txtSmooth"}, lblSharp{form, "lblSharp"},
      txtSharp{form, "txtSharp"}
{
}

TerrainBatchForm::Walls::Walls(ui::Form& form)
    : fraWalls{form, "fraWalls"}, lblWallHeight{form, "lblWallHeight"},
      txtWallHeight{form, "txtWallHeight"}, lblWallBuffer{form, "lblWallBuffer"},
      txtWallBuffer{form, "txtWallBuffer"}, lblBreachLineBuffer{form, "lblBreachLineBuffer"},
      txtBreachLineBuffer{form, "txtBreachLineBuffer"}
{
}

TerrainBatchForm::TerrainBatchForm(std::string name, std::string caption, int width, int height,
                                   TerrainFormStages stages)
    : BatchForm(std::move(name), std::move(caption), width, height,
                {{"DEM Preprocessing", "DEMPreprocessing"},
                 {"Catchment Processing", "CatchmentProcessing"}}),
      m_stages(stages)
{
    // Leaves a margin of 120 at the left and right of the page, matching the left edge that the
    // frame lambda uses.
    const int frameWidth = PageArea().Width - 240;
    // The two counters run on across groups and pages. They become the numbers in names such as
    // cboInputs(5) and txtOutputs(2), which an option's log refers to, so moving or inserting a
    // group renumbers everything after it.
    int input = 0;
    int output = 0;
    const auto addInput = [&](const std::string& label, const std::string& container,
                              const ui::Rect& rect) { AddInput(input++, label, container, rect); };
    const auto addOutput = [&](const std::string& label, const std::string& container,
                               const ui::Rect& rect, bool grid = true) {
        // The number has to be recorded before AddOutput advances the counter. With both optional
        // stages the list becomes 0 to 7 and 12; outputs 8 to 11 are feature classes.
        if (grid)
            m_rasterOutputs.push_back(output);
        AddOutput(output++, label, container, rect);
    };
    const auto labelled = [&](ui::Label& label, ui::Control& box, const std::string& container,
                              const ui::Rect& rect, const std::string& text) {
        // The label sits 30 lower than the box to line up with its text. The box takes what the
        // label leaves of the row's width.
        Place(label, container, {rect.Left, rect.Top + 30, kLabel, 255}, text);
        Place(box, container, {rect.Left + kLabel, rect.Top, rect.Width - kLabel, rect.Height});
    };
    const auto frame = [&](ui::Frame& group, const std::string& container, int top,
                           const Rows& rows, const std::string& text) {
        // Call this after the group's last row, because the frame's height follows from the row
        // count. It returns the top for the next group: six rows at top 90 make a frame of 2700,
        // so the next one starts at 90 + 2700 + 90 = 2880.
        Place(group, container, {120, top, frameWidth, rows.Height()}, text);
        return top + rows.Height() + 90;
    };

    // Page 0: the preparation of the DEM; the raw DEM opens the first group.
    int top = 90;
    if (stages.reconditioning) {
        // The controls must exist before they can be placed, so the optional is filled first. For
        // a dialog without this stage it stays empty, and code outside has to check it before use.
        auto& g = reconditioning.emplace(*this);
        Rows rows(frameWidth);
        addInput("Raw DEM", "fraAgree", rows.Next());
        addInput("AGREE Stream", "fraAgree", rows.Next());
        addOutput("AGREE DEM", "fraAgree", rows.Next());
        labelled(g.lblBuffer, g.txtBuffer, "fraAgree", rows.Next(), "Stream buffer (no of cells) ");
        labelled(g.lblSmooth, g.txtSmooth, "fraAgree", rows.Next(),
                 "Smooth drop/raise (DEM Z-unit)");
        labelled(g.lblSharp, g.txtSharp, "fraAgree", rows.Next(), "Sharp drop/raise (DEM Z-unit)");
        top = frame(g.fraAgree, "frmLayers(0)", top, rows, "DEM Reconditioning (AGREE)");
        g.txtBuffer.SetText("5");
        g.txtSmooth.SetText("10");
        g.txtSharp.SetText("10");
    }
    if (stages.walls) {
        auto& g = walls.emplace(*this);
        Rows rows(frameWidth);
        // The raw DEM is asked for once, by whichever group comes first. An input count of 0 means
        // no earlier group has done so.
        if (input == 0)
            addInput("Raw DEM", "fraWalls", rows.Next());
        addInput("Outer Wall Polygon", "fraWalls", rows.Next());
        addInput("Inner Wall Feature", "fraWalls", rows.Next());
        addInput("Breach Line", "fraWalls", rows.Next());
        addOutput("Walled DEM", "fraWalls", rows.Next());
        labelled(g.lblWallHeight, g.txtWallHeight, "fraWalls", rows.Next(),
                 "Inner Wall Height (DEM Z-unit)");
        labelled(g.lblWallBuffer, g.txtWallBuffer, "fraWalls", rows.Next(),
                 "Inner Wall Buffer (no of cells)");
        labelled(g.lblBreachLineBuffer, g.txtBreachLineBuffer, "fraWalls", rows.Next(),
                 "Breach Line Buffer (no of cells)");
        top = frame(g.fraWalls, "frmLayers(0)", top, rows, "Build Walls");
        g.txtWallHeight.SetText("10000");
        g.txtWallBuffer.SetText("0");
        g.txtBreachLineBuffer.SetText("0");
    }
    {
        // This group is in every dialog of the class. With both optional stages its sink polygon
        // is input 5 and its output number 2; with neither, it opens with the raw DEM as input 0.
        Rows rows(frameWidth);
        if (input == 0)
            addInput("Raw DEM", "fraFill", rows.Next());
        addInput("Sink Polygon", "fraFill", rows.Next());
        addOutput("Nerin DEM", "fraFill", rows.Next());
        // An option button takes the label's part of the row, and its text box the rest.
        const auto threshold = rows.Next();
        Place(radThreshold, "fraFill", {threshold.Left, threshold.Top, kLabel, threshold.Height},
              "Fill Threshold (DEM Z-unit)");
        Place(txtFillLimit, "fraFill",
              {threshold.Left + kLabel, threshold.Top, threshold.Width - kLabel, threshold.Height});
        const auto all = rows.Next();
        Place(radFillAll, "fraFill", {all.Left, all.Top, kLabel, all.Height}, "Fill All");
        // The returned top is not needed, as this is the last group of the page.
        frame(fraFill, "frmLayers(0)", top, rows, "Fill Sinks");
    }

    // Page 1: the catchment processing.
    top = 90;
    Rows flow(frameWidth);
    addOutput("Flow Direction Grid", "frmLayers(1)", flow.Next());
    addOutput("Flow Accumulation Grid", "frmLayers(1)", flow.Next());
    top += flow.Height() - kFrameTop;

    // The threshold frame sits inside a row of the stream frame, and such a row is 240 narrower
    // than its frame; the same width is passed here so that the boxes fit.
    Rows threshold(frameWidth - 240);
    // The percent row comes first. The pointer selects both the caption and the box that go with
    // the button.
    for (auto* option : {&optPercentCells, &optNumCells}) {
        const auto row = threshold.Next();
        Place(*option, "fraThreshold", {row.Left, row.Top, kLabel, row.Height},
              option == &optPercentCells ? "Percent" : "Number of cells");
        Place(option == &optPercentCells ? txtPercentofCells : txtNumberofCells, "fraThreshold",
              {row.Left + kLabel, row.Top, row.Width - kLabel, row.Height});
    }
    Rows stream(frameWidth);
    addOutput("Stream Grid", "fraStream", stream.Next());
    {
        const auto row = stream.Next();
        Place(fraThreshold, "fraStream", {row.Left, row.Top, row.Width, threshold.Height()},
              "Stream Threshold");
        // The nested frame is 270 + 2 * 390 + 90 = 1140 high, while one row step is 390. Two more
        // rows are taken without being filled, so that the outer frame reserves 3 * 390 = 1170 for
        // it.
        stream.Next();
        stream.Next();
    }
    top = frame(fraStream, "frmLayers(1)", top, stream, "Stream Definition");

    Rows links(frameWidth);
    // The order of the labels fixes the output numbers, so it has to match the order the option's
    // log sections count in.
    const char* labels[] = {"Link Grid",     "Catchment Grid",    "Catchment",
                            "Drainage Line", "Adjoint Catchment", "Drainage Point"};
    for (int k = 0; k < 6; ++k) {
        auto row = links.Next();
        // These rows lie directly on the page instead of in a frame. Rows starts counting at
        // kFrameTop, so the shift puts the first one exactly at top.
        row.Top += top - kFrameTop;
        // Only the first two, the link and catchment grids, are rasters; the other four are
        // feature classes and stay out of m_rasterOutputs.
        addOutput(labels[k], "frmLayers(1)", row, k < 2);
    }
    top += links.Height() - kFrameTop;

    Rows relief(frameWidth);
    addOutput("Hillshade", "fraRelief", relief.Next());
    labelled(lblAzimuth, txtAzimuth, "fraRelief", relief.Next(), "Azimuth");
    labelled(lblAltitude, txtAltitude, "fraRelief", relief.Next(), "Altitude");
    frame(fraRelief, "frmLayers(1)", top, relief, "Shaded Relief");

    // The texts of a fresh dialog; the command's click sets them from the configuration.
    // The fill options have no handler: the fill limit stays enabled whichever is chosen.
    radFillAll.SetValue(-1);
    InitThresholdAndRelief(*this, optNumCells, optPercentCells);
}

void TerrainBatchForm::SyncOptions() { SyncThresholdBoxes(*this); }

std::vector<FormTest> TerrainBatchForm::Tests() const
{
    using K = FormTest::Kind;
    using R = FormTest::Range;
    // The list runs walls, reconditioning, fill, threshold, relief, names, which is not the order
    // of the groups on the page.
    std::vector<FormTest> tests;
    // Without the stage its text boxes do not exist, so rows naming them must not be added.
    if (m_stages.walls)
        tests = {
            {K::Number, "txtWallHeight", "Wall height is not a number!", R::Finite, ""},
            {K::Number, "txtWallBuffer", "Wall buffer value is not a number!", R::Int16, ""},
            {K::Number, "txtBreachLineBuffer", "Breach line buffer value is not a number!",
             R::Int16, ""},
        };
    if (m_stages.reconditioning)
        tests = parts::Joined<FormTest>({
            tests,
            {{K::Number, "txtBuffer", "Buffer value is not a number!", R::Int16, ""},
             {K::Number, "txtSmooth", "Smooth raise/drop value is not a number!", R::Finite, ""},
             {K::Number, "txtSharp", "Sharp raise/drop value is not a number!", R::Finite, ""}},
        });
    tests = parts::Joined<FormTest>({
        tests,
        {{K::Number, "txtFillLimit", "Sink fill limit value is not a number!", R::Finite, ""}},
        ThresholdTests(),
        ReliefTests(),
    });
    if (m_stages.nameTests) {
        // These two concern the output names as a whole, so they name no control; their range is a
        // mere filler.
        tests.push_back({K::GridNameLength, "", "", R::Finite, ""});
        tests.push_back({K::NotTheRawDem, "", "", R::Finite, ""});
    }
    return tests;
}

std::vector<ParameterWrite> TerrainBatchForm::Writes() const
{
    using P = BatchParameters;
    // Of the two fill options only radFillAll has a row, here and in WriteBacks(): the one flag
    // carries the choice, and radThreshold is its opposite.
    std::vector<ParameterWrite> writes;
    if (m_stages.walls)
        writes = {
            {&P::WallHeight, "txtWallHeight", "", ""},
            {&P::WallBufferNumCells, "txtWallBuffer", "", ""},
            {&P::BreachLineBufferNumCells, "txtBreachLineBuffer", "", ""},
        };
    if (m_stages.reconditioning)
        writes = parts::Joined<ParameterWrite>({
            writes,
            {{&P::StreamBufferNumCells, "txtBuffer", "", ""},
             {&P::SmoothDropRaise, "txtSmooth", "", ""},
             {&P::SharpDropRaise, "txtSharp", "", ""}},
        });
    return parts::Joined<ParameterWrite>({
        writes,
        {{&P::FillAll, "radFillAll", "", ""},
         {&P::FillThreshold, "txtFillLimit", "", "radFillAll"}},
        ThresholdAndReliefWrites(),
    });
}

std::vector<ParameterWriteBack> TerrainBatchForm::WriteBacks() const
{
    // The keys are spelled like the members in Writes(); a parameter added there usually needs its
    // row here, under the same stage flag.
    std::vector<ParameterWriteBack> rows;
    if (m_stages.walls)
        rows = {
            {"BuildWalls", "WallHeight", "txtWallHeight", false},
            {"BuildWalls", "WallBufferNumCells", "txtWallBuffer", false},
            {"BuildWalls", "BreachLineBufferNumCells", "txtBreachLineBuffer", false},
        };
    if (m_stages.reconditioning)
        rows = parts::Joined<ParameterWriteBack>({
            rows,
            {{"DEMReconditioning", "StreamBufferNumCells", "txtBuffer", false},
             {"DEMReconditioning", "SmoothDropRaise", "txtSmooth", false},
             {"DEMReconditioning", "SharpDropRaise", "txtSharp", false}},
        });
    return parts::Joined<ParameterWriteBack>({
        rows,
        {{"FillSinks", "FillThreshold", "txtFillLimit", false},
         {"FillSinks", "FillAll", "radFillAll", true}},
        ThresholdAndReliefWriteBacks(),
    });
}

} // namespace batch::engine
