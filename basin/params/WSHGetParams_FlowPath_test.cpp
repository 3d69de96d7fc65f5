// The Compute Local Parameters command with the two traced 10-85 slope operations whose output
// classes lie in the watersheds' own GeoPackage: every write of a run goes to one database file,
// through the command, the extraction and both operations, with or without the user's own edit
// session open on it.
#include "basin/params/FlowPathTestData.h"
#include "basin/params/WSHGetParams.h"
#include "basin/params/operations/LFPathTestData.h"
#include "framework/ILayerRequestDialog.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvLayers.h"
#include "platform/com/ComponentRegistry.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/Row.h"
#include "platform/host/Application.h"
#include "platform/host/Editor.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "platform/outside/UniqueIdMgr.h"
#include "platform/ui/FormScript.h"
#include "platform/ui/HeadlessDriver.h"
#include "platform/ui/MsgBox.h"

#include <algorithm>
#include <fstream>

namespace basin
{
void RegisterBasinkit9(platform::com::ComponentRegistry& registry);
}

namespace basin::params
{
namespace
{

using namespace testing_support;
using platform::com::Variant;

// The user accepts, for each definition, the map layer named after its tag.
class LayerByTagDialog final : public framework::ILayerRequestDialog
{
  public:
    bool ShowLayerForm(framework::QvProgWorkMgr& manager, framework::QvLayers& layers,
                       framework::common::dCollection&, const platform::com::ObjectPtr&,
                       std::string&) override
    {
        // The outputs are offered no candidates: the user points them at the map's layers.
        const auto map = manager.pMap();
        for (const auto& layer : layers)
            if (!layer->pLayer() && map)
                layer->SetpLayer(map->FindLayer(layer->TagName()));
        return true;
    }
    std::int16_t CreateMissingOutput(framework::QvProgWorkMgr&, framework::QvLayer&,
                                     std::shared_ptr<gdb::Workspace>&,
                                     const std::shared_ptr<gdb::Workspace>&, std::string&) override
    {
        return 1;
    }
};

// The slope for the regression program in feet per mile, then the 10-85 slope of the traced
// path in metres per metre; both write the watershed's path and points.
constexpr const char* kConfiguration = R"(<?xml version="1.0"?>
<QuellithTools>
  <ProgParams>
    <VectorLocation></VectorLocation>
    <RasterLocation></RasterLocation>
    <HelpFileName>Basinkit.html</HelpFileName>
    <Debug>0</Debug>
    <QvFunctions>
      <QvFunction TagName="WshParams" Name="WshParams">
        <IGNORENODATA>1</IGNORENODATA>
        <QvFields TagName="QvFields">
          <QvField TagName="SLP1085FM" Name="SLP1085FM" Desc="SLP1085FM" Type="3"
                   AdditionalParams="COMPMETHOD=CUSTTYPE;CUSTOPNAME=Basinkit9.QRFLFSlopeOP">
            <QvLayers TagName="QvLayers">
              <QvLayer TagName="RawDEM" Name="dem" LayerType="1" ForInput="1"/>
              <QvLayer TagName="FlowDirGrid" Name="fdr" LayerType="1" ForInput="1"/>
              <QvLayer TagName="LongestFlowPath3D" Name="paths" LayerType="0" ShapeType="7"/>
              <QvLayer TagName="Slp1085Point" Name="points" LayerType="0" ShapeType="7"/>
            </QvLayers>
          </QvField>
          <QvField TagName="LFSLOPE" Name="LFSLOPE" Desc="LFSLOPE" Type="3"
                   AdditionalParams="COMPMETHOD=CUSTTYPE;CUSTOPNAME=Basinkit9.LFPathOp;SMOOTH=0">
            <QvLayers TagName="QvLayers">
              <QvLayer TagName="FlowDirGrid" Name="fdr" LayerType="1" ForInput="1"/>
              <QvLayer TagName="RawDEM" Name="dem" LayerType="1" ForInput="1"/>
              <QvLayer TagName="LongestFlowPath3D" Name="paths" LayerType="0" ShapeType="7"/>
              <QvLayer TagName="Slp1085Point" Name="points" LayerType="0" ShapeType="7"/>
            </QvLayers>
          </QvField>
        </QvFields>
      </QvFunction>
    </QvFunctions>
  </ProgParams>
</QuellithTools>
)";

class ComputeSlopesInOneGeoPackage : public HostTest
{
  protected:
    void SetUp() override
    {
        HostTest::SetUp();
        RegisterBasinkit9(platform::com::ComponentRegistry::Instance());
        const auto folder = Folder();
        std::filesystem::create_directories(folder / "lib");
        std::ofstream(folder / "lib" / "QuellithTools.xml") << kConfiguration;
        Basinkit9Context::Instance().sDllPath = (folder / "lib").string() + "/";

        surface.emplace(folder);
        watersheds = surface->workspace->CreateFeatureClass(
            "DrainageArea", ClassFields(geometry::GeometryType::Polygon, surface->sr,
                                        {gdb::Field::Make("NERINID", gdb::FieldType::Integer),
                                         SlopeInFeetPerMileField(),
                                         gdb::Field::Make("LFSLOPE", gdb::FieldType::Double),
                                         gdb::Field::Make("SLP1085", gdb::FieldType::Double)}));
        std::int32_t id = 0;
        for (const auto& shape : {surface->Watershed(), surface->Rectangle(6.9, 1.9, 11.9, 6.9),
                                  surface->Rectangle(1.9, 1.9, 6.9, 6.9)})
            AddFeature(*watersheds, shape, {{"NERINID", Variant(++id)}});
        outputs.emplace(surface->workspace, surface->sr);

        ASSERT_NO_FATAL_FAILURE(StartHost());
        platform::outside::FindUniqueIdMgr(*app)->SetUniqueIdServer(
            std::make_shared<CountingIdServer>());
        manager->SetLayerDialog(std::make_shared<LayerByTagDialog>());
        auto map = app->Document()->FocusMap();
        const std::string gpkg = surface->workspace->PathName();
        map->AddLayer(FeatureLayer("DrainageArea", gpkg, "DrainageArea"));
        map->AddLayer(FeatureLayer("LongestFlowPath3D", gpkg, "LongestFlowPath3D"));
        map->AddLayer(FeatureLayer("Slp1085Point", gpkg, "Slp1085Point"));
        map->AddLayer(RasterLayer("RawDEM", folder, "chdem"));
        map->AddLayer(RasterLayer("FlowDirGrid", folder, "chdir"));
        app->SaveDocument(folder / "channel.qmd");
    }
    void TearDown() override
    {
        outputs.reset();
        watersheds.reset();
        surface.reset();
        HostTest::TearDown();
    }
    void RegisterBefore(platform::com::ComponentRegistry& registry) override
    {
        host::RegisterEditor(registry, host::ComponentCategories::Instance());
    }

    virtual gdb::Field SlopeInFeetPerMileField() const
    {
        return gdb::Field::Make("SLP1085FM", gdb::FieldType::Double);
    }

    // The user runs the command over every watershed, accepts every question and answers the
    // closing message given; the texts of the message boxes shown.
    std::vector<std::string> Click(const std::string& closing)
    {
        ui().ClearRecord();
        ui().WhenFormShows("frmSelection").Press("cmdOK");
        ui().AnswerMessageBox(platform::ui::kOk,
                              "No feature is selected in layer DrainageArea\r\nThe selected "
                              "parameter(s) will be calculated for each feature.");
        ui().AnswerMessageBox(platform::ui::kOk, closing);
        auto command = std::make_shared<WSHGetParams>();
        command->OnCreate(app);
        command->OnClick();
        EXPECT_EQ(ui().PendingAnswers(), 0u);
        std::vector<std::string> texts;
        for (const auto& box : ui().MessageBoxes())
            texts.push_back(box.text);
        return texts;
    }
    void Run()
    {
        const auto texts = Click("Parameters extraction successfully completed.");
        EXPECT_EQ(texts.size(), 2u) << ::testing::PrintToString(texts);
    }

    // The user edits the GeoPackage and has a change not saved yet, a slope point of no
    // watershed of the run, which holds the file's write lock for the user's session.
    std::shared_ptr<host::Editor> StartUsersSession()
    {
        auto editor = host::FindEditor(*app);
        if (!editor)
            return nullptr;
        const auto edited = gdb::Workspace::Open(surface->workspace->PathName());
        editor->StartEditing(edited);
        editor->StartOperation();
        AddFeature(*edited->OpenFeatureClass("Slp1085Point"),
                   geometry::Geometry::MakePoint(surface->At(2.5, 2.5)),
                   {{"DRAINID", Variant(std::int32_t(99))}});
        editor->StopOperation("Add point");
        return editor;
    }
    // What the user's session holds besides the user's own point: the watersheds' slopes filled
    // in (or none of them) and the features the run stored.
    static void ExpectInSession(const host::Editor& editor, bool runsWrites)
    {
        auto points = editor.EditWorkspace()->OpenFeatureClass("Slp1085Point");
        const gdb::QueryFilter users = gdb::QueryFilter::Where("DRAINID = 99");
        EXPECT_EQ(points->FeatureCount(&users), 1);
        EXPECT_EQ(points->FeatureCount(), runsWrites ? 7 : 1);
        EXPECT_EQ(editor.EditWorkspace()->OpenFeatureClass("LongestFlowPath3D")->FeatureCount(),
                  runsWrites ? 3 : 0);
        auto basins = editor.EditWorkspace()->OpenFeatureClass("DrainageArea");
        for (std::int32_t id = 1; id <= 3; ++id)
            EXPECT_EQ(basins->GetFeature(id)->Value("LFSLOPE").IsNull(), !runsWrites)
                << "watershed " << id;
    }
    static bool RanAsOperation(const host::Editor& editor)
    {
        const auto names = editor.OperationNames();
        return std::find(names.begin(), names.end(), "Compute Local Parameters") != names.end();
    }
    // The GeoPackage as it was before the user's session: no slopes, no paths, no points.
    void ExpectNothingStored()
    {
        const auto stored = gdb::Workspace::Open(surface->workspace->PathName());
        EXPECT_EQ(stored->OpenFeatureClass("Slp1085Point")->FeatureCount(), 0);
        EXPECT_EQ(stored->OpenFeatureClass("LongestFlowPath3D")->FeatureCount(), 0);
        auto basins = stored->OpenFeatureClass("DrainageArea");
        for (std::int32_t id = 1; id <= 3; ++id)
            EXPECT_TRUE(basins->GetFeature(id)->Value("LFSLOPE").IsNull()) << "watershed " << id;
    }

    // Each watershed's slopes in its fields, one path and two points of its own, the path the
    // one the last operation (the traced 10-85 slope) stored, in the feature class given (read
    // through the workspace that should see them).
    void ExpectSlopesAndOutputs(gdb::Workspace& reader)
    {
        auto basins = reader.OpenFeatureClass("DrainageArea");
        auto paths = reader.OpenFeatureClass("LongestFlowPath3D");
        auto points = reader.OpenFeatureClass("Slp1085Point");
        const auto rowsOf = [](gdb::FeatureClass& features, std::int32_t id) {
            const gdb::QueryFilter filter =
                gdb::QueryFilter::Where("DRAINID = " + std::to_string(id));
            std::vector<std::shared_ptr<gdb::Row>> rows;
            auto cursor = features.Search(&filter, false);
            while (auto row = cursor->NextRow())
                rows.push_back(row);
            return rows;
        };
        // Feet per mile along the vertices of the traced path, by hand (the operation tests).
        const double perMile[] = {22.08 / 261.0 * 5280, 28.08 / 148.5 * 5280, 28.08 / 148.5 * 5280};
        EXPECT_EQ(paths->FeatureCount(), 3);
        EXPECT_EQ(points->FeatureCount(), 6);
        for (std::int32_t id = 1; id <= 3; ++id) {
            SCOPED_TRACE("watershed " + std::to_string(id));
            const auto basin = basins->GetFeature(id);
            EXPECT_NEAR(basin->Value("SLP1085FM").ToDouble(), perMile[id - 1], 1e-9);
            EXPECT_NEAR(basin->Value("SLP1085").ToDouble(), perMile[id - 1] / 5280, 1e-12);
            const auto path = rowsOf(*paths, id);
            ASSERT_EQ(path.size(), 1u);
            const double slope = basin->Value("LFSLOPE").ToDouble();
            EXPECT_GT(slope, 0.0);
            EXPECT_NEAR(slope, PublishedSlope(path.front()->Shape()), 1e-9);
            EXPECT_NEAR(path.front()->Value("SLP1085").ToDouble(), slope, 1e-12);
            EXPECT_GT(path.front()->Value("NERINID").ToLong(), 500);
            const auto slopePoints = rowsOf(*points, id);
            ASSERT_EQ(slopePoints.size(), 2u);
            EXPECT_EQ(slopePoints[0]->Value("NAME").ToString(), "10PNT");
            EXPECT_EQ(slopePoints[1]->Value("NAME").ToString(), "85PNT");
        }
        // The channel watershed by hand: 85 % from the outlet on the cut corner at 122 m, 10 %
        // in the channel 7.97 cells west of column 11 (see the operation's tests).
        const double cells = 0.5 + 1.0 + std::sqrt(0.5) + 9.0 + 0.1;
        const double x10 = 11.0 - (0.9 * cells - (0.5 + 1.0 + std::sqrt(0.5)));
        EXPECT_NEAR(basins->GetFeature(1)->Value("LFSLOPE").ToDouble(),
                    (122.0 - (106.0 + 2.0 * (x10 - 3.0))) / (0.75 * cells * 30.0), 1e-9);
    }

    // The slope point of no watershed of the run, added before it.
    void DeleteOtherPoints()
    {
        const gdb::QueryFilter other = gdb::QueryFilter::Where("DRAINID = 99");
        outputs->points->DeleteRows(&other);
    }

    std::optional<ChannelSurface> surface;
    std::shared_ptr<gdb::FeatureClass> watersheds;
    std::optional<FlowPathOutputs> outputs;
};

TEST_F(ComputeSlopesInOneGeoPackage, BothOperationsStoreEveryWatershedsSlopesPathAndPoints)
{
    // Earlier features of a watershed are replaced, those of others are kept.
    AddFeature(*outputs->paths, surface->Line({{2.5, 2.5}, {3.5, 3.5}}),
               {{"DRAINID", Variant(std::int32_t(2))}});
    AddFeature(*outputs->points, geometry::Geometry::MakePoint(surface->At(2.5, 2.5)),
               {{"DRAINID", Variant(std::int32_t(99))}});
    Run();
    EXPECT_EQ(outputs->PointsOf(99).size(), 1u);
    DeleteOtherPoints();
    // A second run replaces what the first stored.
    Run();
    ExpectSlopesAndOutputs(*gdb::Workspace::Open(surface->workspace->PathName()));
}

// The extraction stores the watershed features on the connection of the user's session, and
// the run is one edit operation of it: nothing waits for the session's lock.
TEST_F(ComputeSlopesInOneGeoPackage, TheUsersOpenEditSessionOnTheGeoPackageDoesNotBlockTheRun)
{
    const auto editor = StartUsersSession();
    ASSERT_TRUE(editor);
    Run();
    EXPECT_EQ(editor->GetEditState(), host::EditState::Editing);
    EXPECT_FALSE(editor->IsInOperation());
    // The run is the session's last operation (the stores inside it are listed before it).
    ASSERT_FALSE(editor->OperationNames().empty());
    EXPECT_EQ(editor->OperationNames().front(), "Add point");
    EXPECT_EQ(editor->OperationNames().back(), "Compute Local Parameters");
    ExpectInSession(*editor, true);
    editor->StopEditing(true);
    EXPECT_EQ(outputs->PointsOf(99).size(), 1u);
    DeleteOtherPoints();
    ExpectSlopesAndOutputs(*gdb::Workspace::Open(surface->workspace->PathName()));
}

TEST_F(ComputeSlopesInOneGeoPackage, DiscardingTheUsersSessionAfterTheRunRemovesTheRunsWritesToo)
{
    const auto editor = StartUsersSession();
    ASSERT_TRUE(editor);
    Run();
    editor->StopEditing(false);
    ExpectNothingStored();
}

TEST_F(ComputeSlopesInOneGeoPackage, ACancelledRunIsUndoneAndLeavesTheUsersSessionAsItWas)
{
    const auto editor = StartUsersSession();
    ASSERT_TRUE(editor);
    // The first watershed is computed, then the user presses Esc.
    app->GetCancelTracker().ScheduleEscape(2);
    const auto texts = Click("Operation cancelled by the user!");
    EXPECT_EQ(texts.back(), "Operation cancelled by the user!");
    EXPECT_EQ(editor->GetEditState(), host::EditState::Editing);
    EXPECT_FALSE(RanAsOperation(*editor));
    ExpectInSession(*editor, false);
    // The user's own change is still there to be saved.
    editor->StopEditing(true);
    EXPECT_EQ(outputs->PointsOf(99).size(), 1u);
}

// A slope in feet per mile that does not fit its field: storing the first watershed fails
// after the operations have stored its path and points.
class ComputeSlopesIntoAFieldTooShort : public ComputeSlopesInOneGeoPackage
{
  protected:
    gdb::Field SlopeInFeetPerMileField() const override
    {
        return gdb::Field::Make("SLP1085FM", gdb::FieldType::String, 3);
    }
};

TEST_F(ComputeSlopesIntoAFieldTooShort, AFailedRunIsUndoneAndLeavesTheUsersSessionAsItWas)
{
    const auto editor = StartUsersSession();
    ASSERT_TRUE(editor);
    const auto texts = Click({});
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back().rfind("From: GetWSHParams\r\n", 0), 0u) << texts.back();
    EXPECT_NE(texts.back().find("longer than the field's 3 characters"), std::string::npos)
        << texts.back();
    EXPECT_EQ(editor->GetEditState(), host::EditState::Editing);
    EXPECT_FALSE(RanAsOperation(*editor));
    ExpectInSession(*editor, false);
    editor->StopEditing(true);
    EXPECT_EQ(outputs->PointsOf(99).size(), 1u);
    EXPECT_EQ(outputs->paths->FeatureCount(), 0);
}

} // namespace
} // namespace basin::params
