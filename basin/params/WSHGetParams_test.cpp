/*
 * Runs the WSHGetParams command against a headless host and checks what it writes into the
 * watershed features. The fixture puts rasters, a watershed class, a stream line and a
 * configuration file into a folder, starts the host and builds a map over them. A test then queues
 * answers for the forms and message boxes, clicks the command, and reads back field values,
 * message texts and the log. Expected numbers are computed separately from the same surface and
 * polygons. The configuration path and framework binding sit in the shared Basinkit9Context, so
 * Prepare must come before Click. The last test drives the selection form directly.
 */
#include "basin/params/ParamsTestData.h"
#include "basin/params/WSHGetParams.h"
#include "basin/params/frmSelection.h"
#include "framework/ILayerRequestDialog.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvFields.h"
#include "framework/QvLayers.h"
#include "framework/Register.h"
#include "platform/com/ComponentRegistry.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/Row.h"
#include "platform/host/Application.h"
#include "platform/host/ComponentCategories.h"
#include "platform/host/HostRegistration.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "platform/outside/UniqueIdMgr.h"
#include "platform/sys/SystemFolders.h"
#include "platform/ui/FormScript.h"
#include "platform/ui/HeadlessDriver.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/UiDriver.h"

#include <fstream>
#include <sstream>

namespace basin
{
// Declared by hand here, so a change to the parameter list of the definition shows up only when
// the test is linked.
void RegisterBasinkit9(platform::com::ComponentRegistry& registry);
}

namespace basin::params
{
namespace
{

using namespace testing_support;
using platform::com::Variant;
namespace host = platform::host;

// The user picks, for each definition, the map layer of the name the test gives (the first
// candidate otherwise) and accepts.
class AcceptingLayerDialog final : public framework::ILayerRequestDialog
{
  public:
    // Stands in for the user's layer form. It binds layers in place and returns accept, so with
    // accept set to false the candidates are still assigned, but the caller is told that the user
    // declined.
    bool ShowLayerForm(framework::QvProgWorkMgr&, framework::QvLayers& layers,
                       framework::common::dCollection&, const platform::com::ObjectPtr&,
                       std::string&) override
    {
        // Recorded before any layer is bound, so the tests see the request as it reached the
        // dialog, including layers that need no choice.
        shown.push_back(layers.GetTagNames());
        for (const auto& layer : layers) {
            const auto& candidates = layer->CandidateLayers();
            // A layer that is already bound keeps its layer, and one without a candidate list has
            // nothing to pick from.
            if (layer->pLayer() || !candidates)
                continue;
            // A tag found in choices accepts only the candidate of that exact name. If no
            // candidate bears it, the layer stays unbound instead of falling back to the first
            // one. For example, RawDEM is bound to the map layer DEM even when Steep is offered
            // before it.
            for (const auto& candidate : *candidates)
                if (candidate->pLayer() &&
                    (!choices.contains(layer->TagName()) ||
                     candidate->pLayer()->Name() == choices[layer->TagName()])) {
                    layer->SetpLayer(candidate->pLayer());
                    break;
                }
        }
        return accept;
    }
    // Keys are the tags of the requested layers, values the names Prepare gives the map layers.
    // ELEV2 is a parameter tag, not a nested layer tag, because that parameter's raster is
    // requested under the parameter's name.
    std::map<std::string, std::string> choices{{"DrainageArea", "Watersheds"},
                                               {"RawDEM", "DEM"},
                                               {"WshSlopeGE30", "Steep"},
                                               {"DrainageLine", "Streams"},
                                               {"ELEV2", "DEM"}};
    std::int16_t CreateMissingOutput(framework::QvProgWorkMgr&, framework::QvLayer&,
                                     std::shared_ptr<gdb::Workspace>&,
                                     const std::shared_ptr<gdb::Workspace>&, std::string&) override
    {
        return 1;
    }
    bool accept = true;
    std::vector<std::vector<std::string>> shown;
};

// The parameter definitions of the configuration: a mean elevation in feet over the DEM, the
// share of steep cells over a nested raster, the area by an operation, the length of streams
// in the watershed, one not preselected, one naming a class nobody registered.
std::string Configuration(const std::string& ignoreNoData)
{
    // The argument is spliced in as the text of IGNORENODATA without escaping, so it must be valid
    // XML text. AdditionalParams holds key=value pairs divided by semicolons; WshParam::Evaluate
    // reads UNITS from them. ELEV2 has no such pairs, and the first test expects it to receive the
    // plain mean in the DEM's own unit. Tags here must match the field names given to the
    // watershed class in Prepare, since results are read back by these names.
    return R"(<?xml version="1.0"?>
<QuellithTools>
  <ProgParams>
    <VectorLocation></VectorLocation>
    <RasterLocation></RasterLocation>
    <HelpFileName>Basinkit.html</HelpFileName>
    <Debug>0</Debug>
    <QvFunctions>
      <QvFunction TagName="WshParams" Name="WshParams">
        <HelpTopic>Local parameters</HelpTopic>
        <IGNORENODATA>)" +
           ignoreNoData + R"(</IGNORENODATA>
        <QvFields TagName="QvFields">
          <QvField TagName="ELEVFT" Name="ELEVFT" Desc="ELEVFT" Type="3"
                   AdditionalParams="COMPMETHOD=MEAN;QVLAYER=RawDEM;UNITS=FT"/>
          <QvField TagName="STEEPPCT" Name="STEEPPCT" Desc="STEEPPCT" Type="3"
                   AdditionalParams="COMPMETHOD=PERCENT">
            <QvLayers TagName="QvLayers">
              <QvLayer TagName="WshSlopeGE30" Name="steep" LayerType="1" ShapeType="7"/>
            </QvLayers>
          </QvField>
          <QvField TagName="AREAKM2" Name="AREAKM2" Desc="AREAKM2" Type="3"
                   AdditionalParams="COMPMETHOD=CUSTTYPE;CUSTOPNAME=Basinkit9.AreaOp;UNITS=KM2"/>
          <QvField TagName="STREAMKM" Name="STREAMKM" Desc="STREAMKM" Type="3"
                   AdditionalParams="COMPMETHOD=CUSTTYPE;CUSTOPNAME=Basinkit9.LineLengthOp;UNITS=KM">
            <QvLayers TagName="QvLayers">
              <QvLayer TagName="DrainageLine" Name="streams" LayerType="0" ShapeType="3"
                       ForInput="1"/>
            </QvLayers>
          </QvField>
          <QvField TagName="ELEV2" Name="ELEV2" Desc="ELEV2" Type="3">
            <QvLayers TagName="QvLayers">
              <QvLayer TagName="First" Name="first" LayerType="1"/>
              <QvLayer TagName="Second" Name="second" LayerType="1"/>
            </QvLayers>
          </QvField>
          <QvField TagName="ELEVMAX" Name="ELEVMAX" Desc="ELEVMAX" Type="3" Required="0"
                   AdditionalParams="COMPMETHOD=MAX;QVLAYER=RawDEM"/>
          <QvField TagName="EVIL" Name="EVIL" Desc="EVIL" Type="3"
                   AdditionalParams="COMPMETHOD=CUSTTYPE;CUSTOPNAME=libevil.so"/>
        </QvFields>
      </QvFunction>
    </QvFunctions>
  </ProgParams>
</QuellithTools>
)";
}

// Fixture for one click of the command or several. SetUp registers the component classes, Prepare
// creates the data and starts the host, and only then are app, surface and watershedLayer usable.
// Prepare may be called again in the same test after the host is shut down and the shared context
// reset, as the first test does for its second data system.
class ComputeLocalParameters : public HostTest
{
  protected:
    void SetUp() override
    {
        HostTest::SetUp();
        // The configuration names its operations by class name, such as Basinkit9.AreaOp, so the
        // classes are registered before a host is started that will look for them.
        RegisterBasinkit9(platform::com::ComponentRegistry::Instance());
    }

    // The data of one system in a folder of its own, a saved map showing it, and the library's
    // configuration file.
    void Prepare(const DataSystem& system, const std::string& ignoreNoData = "1")
    {
        const auto folder = Folder() / system.name;
        std::filesystem::create_directories(folder / "lib");
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before anything reads it.
        std::ofstream(folder / "lib" / "QuellithTools.xml") << Configuration(ignoreNoData);
        // Must be set before StartHost, because the host's commands bind the library to the
        // framework at start and take the configuration from this folder.
        Basinkit9Context::Instance().sDllPath = (folder / "lib").string() + "/";
        surface.emplace(folder, system);
        const auto wkt = surface->sr->Wkt();
        platform::testkit::WriteGeoTiff(folder / "RawDEM.tif", surface->dem, wkt);
        steep = raster::Grid<std::uint8_t>(surface->lattice, 0, 255);
        // Marks one cell in four, shifted from row to row: row 0 has columns 0, 4, 8, row 1 has 1,
        // 5, 9, row 2 has 2, 6, 10. The value 1 means steep and 0 not steep, so the sum over a
        // zone is the number of steep cells and sum divided by count is their share.
        for (int r = 0; r < TestSurface::kSide; ++r)
            for (int c = 0; c < TestSurface::kSide; ++c)
                steep(r, c) = std::uint8_t((r * 3 + c) % 4 == 0 ? 1 : 0);
        platform::testkit::WriteGeoTiff(folder / "steep.tif", steep, wkt);

        // The watershed layer the framework resolves: its dataset is named after the tag.
        surface->WatershedClass(
            {"ELEVFT", "STEEPPCT", "AREAKM2", "STREAMKM", "ELEVMAX", "EVIL", "ELEV2"},
            "DrainageArea");
        surface->workspace->CreateFeatureClass(
            "streams", gdb::Fields({gdb::Field::MakeOid(),
                                    gdb::Field::MakeShape(geometry::GeometryType::Polyline, false,
                                                          false, surface->sr)}));
        auto streams = surface->workspace->OpenFeatureClass("streams");
        // One line with a corner. The first test relies on it crossing the first watershed and
        // missing the third, so moving these points can break its checks for a positive length and
        // for an exact zero.
        streamLine = geometry::Geometry::MakePolyline(
            {{surface->At(1.0, 7.3), surface->At(20.0, 7.3), surface->At(20.0, 25.0)}});
        streamLine.SetSpatialReference(surface->sr);
        auto stream = streams->CreateFeature();
        stream->SetShape(streamLine);
        stream->Store();
        // The assertion macro returns from this function on a fatal failure, which is why Prepare
        // has to return void. The lines below use manager and app, so they may only run once the
        // host has started.
        ASSERT_NO_FATAL_FAILURE(StartHost());
        manager->SetLayerDialog(dialog);
        auto map = app->Document()->FocusMap();
        const std::string gpkg = (folder / "basin.gpkg").string();
        // Kept as a member so that a test can set a selection on it. The layer is called
        // Watersheds while its dataset is DrainageArea, and the command's messages use the latter
        // name.
        watershedLayer =
            std::make_shared<host::Layer>(host::LayerKind::Feature, "Watersheds",
                                          host::DataSource{gpkg, "DrainageArea", "GeoPackage"});
        map->AddLayer(watershedLayer);
        map->AddLayer(std::make_shared<host::Layer>(
            host::LayerKind::Feature, "Streams", host::DataSource{gpkg, "streams", "GeoPackage"}));
        map->AddLayer(
            std::make_shared<host::Layer>(host::LayerKind::Raster, "DEM",
                                          host::DataSource{folder.string(), "RawDEM", "GeoTIFF"}));
        map->AddLayer(
            std::make_shared<host::Layer>(host::LayerKind::Raster, "Steep",
                                          host::DataSource{folder.string(), "steep", "GeoTIFF"}));
        // Saved last, so that the document on disk contains the four layers added above.
        app->SaveDocument(folder / "basin.qmd");
    }

    void Click()
    {
        // A new command object is made for each click, so a second click in one test carries over
        // nothing from the command itself, only what the host, the framework and the shared
        // context remember. OnCreate hands over the application and has to precede OnClick.
        auto command = std::make_shared<WSHGetParams>();
        command->OnCreate(app);
        command->OnClick();
    }

    // Texts of the boxes shown since the record was last cleared, in the order of the record. They
    // add up over several clicks, so a test that wants to count one click's boxes clears the
    // record first.
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> texts;
        for (const auto& box : ui().MessageBoxes())
            texts.push_back(box.text);
        return texts;
    }
    std::string Log() const
    {
        // If the file does not exist, nothing is read and the result is an empty string. An empty
        // result therefore means either no log or an empty one; the cancel test checks for the
        // file itself where the difference matters.
        std::ifstream in(std::filesystem::path(platform::sys::TempPath()) / "logfile.log");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Shared with the manager by Prepare, so a test can still change choices or accept, and read
    // shown, after the host is running.
    std::shared_ptr<AcceptingLayerDialog> dialog = std::make_shared<AcceptingLayerDialog>();
    std::optional<TestSurface> surface;
    raster::Grid<std::uint8_t> steep;
    geometry::Geometry streamLine;
    std::shared_ptr<host::Layer> watershedLayer;
};

// The values written into each watershed feature, field by field.
std::vector<std::vector<std::optional<double>>> Values(gdb::FeatureClass& watersheds,
                                                       const std::vector<std::string>& names)
{
    std::vector<std::vector<std::optional<double>>> values;
    // No filter is given, so rows come for the whole class. The tests pair row i with polygon i
    // and with object id i + 1, and so depend on the cursor returning features in the order they
    // were created.
    auto cursor = watersheds.Search(nullptr, false);
    while (auto feature = cursor->NextRow()) {
        std::vector<std::optional<double>> row;
        for (const auto& name : names) {
            const Variant v = feature->Value(name);
            // Null and empty both become nullopt, which keeps a field that was never written apart
            // from one that was written as 0.
            row.push_back(v.IsNull() || v.IsEmpty() ? std::nullopt
                                                    : std::optional<double>(v.ToDouble()));
        }
        values.push_back(row);
    }
    return values;
}

TEST_F(ComputeLocalParameters, ConfiguredParametersAreWrittenIntoEveryWatershedOnMetricAndFeetData)
{
    for (const DataSystem& system : {MetricSystem(), FeetSystem()}) {
        SCOPED_TRACE(system.name);
        Prepare(system);
        // Answers are queued before Click, because the form and the message boxes open and close
        // while Click is running and nothing can be pressed afterwards.
        ui().WhenFormShows("frmSelection").Press("cmdOK");
        ui().AnswerMessageBox(platform::ui::kOk,
                              "Custom operation libevil.so used to compute parameter EVIL not "
                              "found. This parameter will not be computed.");
        ui().AnswerMessageBox(platform::ui::kOk,
                              "No feature is selected in layer DrainageArea\r\nThe selected "
                              "parameter(s) will be calculated for each feature.");
        ui().AnswerMessageBox(platform::ui::kOk, "Parameters extraction successfully completed.");
        Click();
        // The two checks complement each other: no pending answer means that the three expected
        // boxes came up, and a count of three means that no further box did.
        EXPECT_EQ(ui().PendingAnswers(), 0u);
        EXPECT_EQ(Messages().size(), 3u);
        // Both layer requests went to the user's confirmation; the parameter request lists the
        // rasters and the operation's line layer.
        ASSERT_EQ(dialog->shown.size(), 2u);
        // AREAKM2 works on the watershed shape and asks for no layer, and EVIL has no usable
        // operation, so neither adds an entry.
        EXPECT_EQ(dialog->shown[1],
                  (std::vector<std::string>{"RawDEM", "WshSlopeGE30", "DrainageLine", "ELEV2"}));

        auto watersheds = surface->workspace->OpenFeatureClass("DrainageArea");
        const auto values = Values(
            *watersheds, {"ELEVFT", "STEEPPCT", "AREAKM2", "STREAMKM", "ELEVMAX", "EVIL", "ELEV2"});
        const auto polygons = surface->Watersheds();
        // Fatal on a mismatch, because the loop below indexes values by polygon number.
        ASSERT_EQ(values.size(), polygons.size());
        const double zMetres = *system.zMetresPerUnit;
        // Kilometres per map unit. With a unit of one metre it is 0.001, so a polygon of 250000
        // square units is expected as 250000 * 0.001 * 0.001 = 0.25 square kilometres.
        const double km = system.metresPerUnit / 1000.0;
        // The zone is made of the template's (the DEM's) cells with data.
        auto steepInZone = steep;
        // Without this step the expected share would also count steep-raster cells where the DEM
        // has none, and its denominator would differ from the number of cells in the zone.
        for (std::int64_t cell = 0; cell < steep.CellCount(); ++cell)
            if (surface->dem.IsNoData(cell))
                steepInZone[cell] = 255;
        // Stops before the last polygon, whose numbers are not compared; the log check further
        // down still requires that feature 4 was processed.
        for (std::size_t i = 0; i + 1 < polygons.size(); ++i) {
            SCOPED_TRACE("watershed " + std::to_string(i + 1));
            const auto elevation = StatisticsInside(surface->dem, polygons[i]);
            const auto steepCells = StatisticsInside(steepInZone, polygons[i]);
            const auto& v = values[i];
            // The values are dereferenced below, so a missing one must end the test here.
            ASSERT_TRUE(v[0] && v[1] && v[2] && v[3]);
            // Converts by way of metres: zMetres takes the DEM's height unit to metres and kFoot
            // takes metres to feet. Heights already in feet thus come out practically unchanged.
            EXPECT_NEAR(*v[0], elevation.Mean() * zMetres * kFoot, 1e-6);
            // With 30 steep cells among 120 counted the expected value is 100 * 30 / 120 = 25.
            EXPECT_NEAR(*v[1], 100.0 * steepCells.sum / double(steepCells.count), 1e-9);
            EXPECT_NEAR(*v[2], polygons[i].Area() * km * km, 1e-9);
            const double inside =
                streamLine.Intersection(polygons[i], geometry::Dimension::Lines).Length();
            EXPECT_NEAR(*v[3], inside * km, 1e-9);
            // ELEVMAX was not preselected and EVIL could not be computed. Both fields exist in the
            // class, so an empty value shows that nothing was written, not that the field is
            // missing.
            EXPECT_FALSE(v[4]);
            EXPECT_FALSE(v[5]);
            // Two nested layers: the raster is asked for under the parameter's own tag.
            ASSERT_TRUE(v[6]);
            EXPECT_NEAR(*v[6], elevation.Mean(), 1e-6);
        }
        EXPECT_GT(*values[0][3], 0.0);
        // A watershed without a stream gets a written 0, not a null; dereferencing the value
        // depends on that.
        EXPECT_EQ(*values[2][3], 0.0);
        const std::string log = Log();
        EXPECT_NE(log.find("Processing OID=1 dt="), std::string::npos) << log;
        EXPECT_NE(log.find("Processing OID=4 dt="), std::string::npos) << log;
        EXPECT_EQ(log.find("has err:"), std::string::npos) << log;

        // Makes room for the second data system: the host goes down before its pointer is dropped,
        // the dialog's record is emptied because two requests are expected again, and the context
        // is reset so that the next host binds to the new folder's configuration.
        app->Shutdown();
        app.reset();
        dialog->shown.clear();
        ui().ClearRecord();
        Basinkit9Context::Instance().Reset();
    }
}

TEST_F(ComputeLocalParameters, OnlyTheSelectedWatershedsAreComputed)
{
    Prepare(MetricSystem());
    // Object ids, which start at 1, so these are rows 1 and 2 of the values read below.
    watershedLayer->SetSelection({2, 3});
    ui().WhenFormShows("frmSelection").CheckEntry("lstFields", "STEEPPCT", false).Press("cmdOK");
    // Answers the warning about EVIL. With features selected, the question about computing the
    // whole layer is not expected, so only the closing message follows.
    ui().AnswerMessageBox(platform::ui::kOk);
    ui().AnswerMessageBox(platform::ui::kOk, "Parameters extraction successfully completed.");
    Click();
    auto watersheds = surface->workspace->OpenFeatureClass("DrainageArea");
    const auto values = Values(*watersheds, {"ELEVFT", "STEEPPCT"});
    EXPECT_FALSE(values[0][0]);
    EXPECT_TRUE(values[1][0]);
    EXPECT_TRUE(values[2][0]);
    EXPECT_FALSE(values[3][0]);
    // STEEPPCT was unchecked in the form, so it stays empty even in a watershed that was computed.
    EXPECT_FALSE(values[1][1]);
    // The trailing blank keeps an id such as 10 from matching.
    EXPECT_EQ(Log().find("OID=1 "), std::string::npos);
}

TEST_F(ComputeLocalParameters, EscapeStopsBetweenWatershedsAndKeepsWhatWasComputed)
{
    Prepare(MetricSystem());
    ui().WhenFormShows("frmSelection").Press("cmdOK");
    // These two answers go to the warning about EVIL and to the question about computing each
    // feature; only the text that matters here, the cancellation, is spelled out.
    ui().AnswerMessageBox(platform::ui::kOk);
    ui().AnswerMessageBox(platform::ui::kOk);
    ui().AnswerMessageBox(platform::ui::kOk, "Operation cancelled by the user!");
    // Scheduled before the click, as the run cannot be interrupted from here once it has begun.
    // With this setting the first watershed is finished and the second is not started.
    app->GetCancelTracker().ScheduleEscape(2);
    Click();
    EXPECT_EQ(ui().PendingAnswers(), 0u);
    auto watersheds = surface->workspace->OpenFeatureClass("DrainageArea");
    const auto values = Values(*watersheds, {"ELEVFT"});
    EXPECT_TRUE(values[0][0]);
    EXPECT_FALSE(values[1][0]);
    EXPECT_FALSE(values[3][0]);
}

TEST_F(ComputeLocalParameters, CancelledDialogsAndQuestionsComputeNothing)
{
    Prepare(MetricSystem());
    ui().WhenFormShows("frmSelection").Press("cmdCancel");
    Click();
    EXPECT_TRUE(Messages().empty());
    EXPECT_FALSE(
        std::filesystem::exists(std::filesystem::path(platform::sys::TempPath()) / "logfile.log"));

    ui().WhenFormShows("frmSelection").Press("cmdOK");
    ui().AnswerMessageBox(platform::ui::kOk);
    // Declines the question about computing each feature, after the layers were accepted and the
    // warning about EVIL confirmed.
    ui().AnswerMessageBox(platform::ui::kCancel);
    Click();
    EXPECT_EQ(Log(), "");
    auto watersheds = surface->workspace->OpenFeatureClass("DrainageArea");
    for (const auto& row : Values(*watersheds, {"ELEVFT", "AREAKM2"}))
        EXPECT_FALSE(row[0] || row[1]);

    // The user declines the layers: the run ends without a word.
    ui().ClearRecord();
    dialog->accept = false;
    ui().WhenFormShows("frmSelection").Press("cmdOK");
    Click();
    // Not even the warning about EVIL appears, so the layers are requested before that warning is
    // given.
    EXPECT_TRUE(Messages().empty());
}

TEST_F(ComputeLocalParameters, AConfigurationWithoutParametersSaysSo)
{
    Prepare(MetricSystem());
    // Replaces the file Prepare wrote. It still has a WshParams function, but one without any
    // field definitions, which is the case under test.
    std::ofstream(std::filesystem::path(Basinkit9Context::Instance().sDllPath) /
                  "QuellithTools.xml")
        << "<?xml version=\"1.0\"?><Empty><ProgParams><QvFunctions><QvFunction "
           "TagName=\"WshParams\"/></QvFunctions></ProgParams></Empty>";
    // The host's commands bound the library to the framework when it started; the click binds
    // it again, to this configuration.
    Basinkit9Context::Instance().bFrameworkBound = false;
    ui().AnswerMessageBox(platform::ui::kOk);
    Click();
    EXPECT_EQ(Messages(), (std::vector<std::string>{"Parameters not defined in the XML."}));
}

TEST_F(ComputeLocalParameters, SelectionDialogListsSortedEntriesAndRefusesAnEmptyChoice)
{
    // The description is set off from the tag by padding. A tag of 25 characters is followed by
    // one blank, while one of 26 gets six, and a description equal to the tag is left out.
    EXPECT_EQ(frmSelection::EntryText("AREA", "Drainage area"),
              "AREA                      [Drainage area]");
    EXPECT_EQ(frmSelection::EntryText(std::string(25, 'T'), "d"), std::string(25, 'T') + " [d]");
    EXPECT_EQ(frmSelection::EntryText(std::string(26, 'T'), "d"),
              std::string(26, 'T') + "      [d]");
    EXPECT_EQ(frmSelection::EntryText("AREA", "AREA"), "AREA");

    auto fields = std::make_shared<framework::QvFields>();
    // Added in reverse alphabetical order, so that finding AREA at index 0 shows that the form
    // sorts its list.
    for (const char* tag : {"SLOPE", "AREA"}) {
        auto field = framework::QvFields::Create(tag, 2);
        field->SetRequired(true);
        fields->Add(field, tag);
    }
    frmSelection form;
    form.init(fields, 0, 0);
    EXPECT_EQ(form.lstFields.List(0), "AREA");
    // Both fields are required, so both entries start checked and the select-all box with them.
    EXPECT_EQ(form.chkSelectAll.Value(), 1);
    ui().WhenFormShows("frmSelection")
        .CheckEntry("lstFields", "AREA", false)
        .Run("check the state",
             [&](platform::ui::Form&) {
                 // The form writes each check straight into the field's Required flag, before OK
                 // is pressed. Clearing one entry also clears the select-all box, and that must
                 // not uncheck SLOPE in turn.
                 EXPECT_FALSE(fields->Item("AREA")->Required());
                 EXPECT_TRUE(fields->Item("SLOPE")->Required());
                 EXPECT_EQ(form.chkSelectAll.Value(), 0);
                 EXPECT_TRUE(form.lstFields.Selected(1));
             })
        .CheckEntry("lstFields", "SLOPE", false)
        .Press("cmdOK")
        .CheckEntry("lstFields", "AREA", true)
        .Press("cmdOK");
    ui().AnswerMessageBox(platform::ui::kOk, "You need to select at least one parameter.");
    form.Show(platform::ui::kModal);
    EXPECT_FALSE(form.bCancelled);
    EXPECT_TRUE(fields->Item("AREA")->Required());
    EXPECT_FALSE(fields->Item("SLOPE")->Required());

    // Select-all mode leaves the impervious share out.
    fields->Add(framework::QvFields::Create("imperv2mi ", 2), "IMPERV");
    frmSelection all;
    all.init(fields, 0, 1);
    EXPECT_EQ(all.chkSelectAll.Value(), 0);
}

} // namespace
} // namespace basin::params
