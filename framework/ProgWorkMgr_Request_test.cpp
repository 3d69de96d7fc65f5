/*
 * Sends layer requests of the Flow Direction tool to a program manager and checks the collection
 * that comes back, read with LayersOf for the resolved layers or ErrorOf for the failure. A
 * request is made of ten comma-separated lists, whose entries line up by tag, six parameters and
 * optional field items. A test that expects a user step installs the scripted dialog on the
 * manager, or queues an answer in ui(), before it sends the request, because the step happens
 * inside the call. Map, geodatabase and configuration are shared by the steps of one test, so a
 * second request sees what the first one left behind.
 */
#include "framework/ILayerRequestDialog.h"
#include "framework/ProgWorkMgrTestHost.h"
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/common/QvError.h"
#include "framework/common/dCollection.h"
#include "platform/gdb/Field.h"
#include "platform/gdb/Workspace.h"
#include "platform/geometry/SpatialReference.h"
#include "platform/host/Editor.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/raster/Grid.h"
#include "platform/testkit/GeoTiff.h"
#include "platform/ui/MsgBox.h"

namespace framework
{
namespace
{

namespace fs = std::filesystem;
namespace gdb = platform::gdb;
namespace host = platform::host;
using platform::geometry::GeometryType;

// The user steps, answered as a test says; it records what it was shown.
class ScriptedLayerDialog final : public ILayerRequestDialog
{
  public:
    // Answers with accept and the scripted text together, and the pair decides how the request
    // ends: false with an empty text counts as the user's cancel (20000), false with a text comes
    // back as error 20004 with that text as its description.
    bool ShowLayerForm(QvProgWorkMgr&, QvLayers& layers, common::dCollection& params,
                       const platform::com::ObjectPtr& userForm, std::string& errorText) override
    {
        ++shown;
        // Kept as a copy, so the tags can still be compared once the request has returned.
        tags = layers.GetTagNames();
        shownLayers = &layers;
        // Item 1 is asked for only when the collection has one; with no layers the field list is
        // null.
        lastFields = layers.Count() ? layers.Item(1)->Fields() : nullptr;
        // The parameter hides the member of the same name, so this-> is needed to reach the
        // scripted text.
        errorText = this->errorText;
        form = userForm;
        // A missing entry, one that is no object and an object of another type all end as null
        // here, so a test asserts formParams before it reads from it.
        formParams = std::dynamic_pointer_cast<common::dCollection>(
            params.GetValue("UserFormdParams").IsObject()
                ? params.GetValue("UserFormdParams").ToObject()
                : nullptr);
        return accept;
    }
    // Answers 1 without creating anything and leaves its arguments as they were.
    std::int16_t CreateMissingOutput(QvProgWorkMgr&, QvLayer&, std::shared_ptr<gdb::Workspace>&,
                                     const std::shared_ptr<gdb::Workspace>&, std::string&) override
    {
        return 1;
    }
    int shown = 0;
    bool accept = true;
    // Left empty, a refusal is reported as a cancel; filled, it turns the same refusal into a
    // rejected request.
    std::string errorText;
    std::vector<std::string> tags;
    // Not owned: it points at the collection of the last call and is good only as long as that
    // collection lives.
    QvLayers* shownLayers = nullptr;
    std::shared_ptr<QvFields> lastFields;
    platform::com::ObjectPtr form;
    std::shared_ptr<common::dCollection> formParams;
};

// The Flow Direction tool's request against a real map: a DEM in the map's folder of the
// document's folder, a wall polygon class in the feature dataset of the map in the document's
// geodatabase, and the flow direction grid to be made.
class LayerRequest : public testing_support::FlowDirectionRequestTest
{
  protected:
    void SetUp() override { FlowDirectionRequestTest::SetUp(); }

    // The position gives each list its meaning: 0 tags, 1 input flags, 2 output rules, 3 layer
    // types, 4 shape types, 6 whether null is allowed. Read down the third column, FlowDirGrid is
    // 0, 1, 1, 7, True: an output under rule 1 with layer type 1 and shape type 7, for which null
    // is allowed. An empty string is a list not given.
    std::vector<std::string> Lists() const
    {
        return {"NerinDEM,ExtWallPoly,FlowDirGrid",
                "1,1,0",
                "0,0,1",
                "1,0,1",
                "7,4,7",
                "",
                "False,True,True",
                "",
                "",
                ""};
    }
    // Tests overwrite entries by index, so the order matters: 3 is the verify flag, 4 the map's
    // name, 5 the configuration. A verify of "0" asks the user only when something cannot be
    // resolved; "1" sends the request to the dialog in any case.
    std::vector<std::string> Params(const std::string& verify = "0") const
    {
        return {"Flow Direction", "QuellithTools.pdf", "Flow Direction", verify, "Layers", config};
    }
    std::shared_ptr<common::dCollection> Request(const std::vector<std::string>& lists,
                                                 const std::vector<std::string>& params,
                                                 const std::vector<std::string>& fields = {})
    {
        return manager->GetQvLayersByWrapper(manager.get(), lists, params, fields);
    }
};

// Both inputs are layers of the map and the output may be made by the tool, so no user step is
// needed; the empty ui() record proves that none took place.
TEST_F(LayerRequest, TwoInputsAndOneOutputResolveWithoutShowingAnything)
{
    auto result = Request(Lists(), Params());
    ASSERT_TRUE(result);
    // The error is looked at first, so a failing request reports its own text and not just a
    // missing layer collection.
    if (auto error = ErrorOf(*result))
        FAIL() << error->toString();
    auto layers = LayersOf(*result);
    ASSERT_TRUE(layers);
    EXPECT_EQ(layers->GetTagNames(),
              (std::vector<std::string>{"NerinDEM", "ExtWallPoly", "FlowDirGrid"}));
    EXPECT_EQ(layers->Item("NerinDEM")->pLayer(), dem);
    EXPECT_EQ(layers->Item("ExtWallPoly")->pLayer(), walls);
    auto output = layers->Item("FlowDirGrid");
    EXPECT_FALSE(output->ForInput());
    // Rule 1 from the third list, read back as its named constant.
    EXPECT_EQ(output->CanCreate(), E_CreatedByBIF);
    // The name comes from the tool's configuration, not from the request, which gives only the tag
    // FlowDirGrid.
    EXPECT_EQ(output->Name(), "fdr");
    EXPECT_EQ(output->TargetLocation(), WorkFolder());
    EXPECT_EQ(output->TargetDatasets(), "Layers");
    EXPECT_TRUE(ui().Record().empty());

    // The map's view of the configuration holds the copies, with the request's flags.
    auto section = Element({config, "MapViews", "Layers", "QvLayers"});
    EXPECT_EQ(ChildNames(section), (std::vector<std::string>{"QvLayer", "QvLayer", "QvLayer"}));
    EXPECT_TRUE(Element({config, "MapViews", "Layers", "ProgParams"}));
    EXPECT_EQ(manager->strConfigNodeName(), config);
    EXPECT_EQ(manager->KeptMap(), app->Document()->FocusMap());
}

// The first request copies the template's layers into the map's view. Copy and template are then
// renamed differently, and the second request returns "fdr2", the copy's name. An edit of the
// template therefore does not reach a map that already has its copy.
TEST_F(LayerRequest, ALaterRequestUsesTheMapsCopyAndNotTheTemplate)
{
    ASSERT_TRUE(LayersOf(*Request(Lists(), Params())));
    // The longer path selects the map's copy; the configuration name alone, as used for
    // templateLayer below, selects the template's element of the same tag.
    auto copy = manager->GetQvLayerByTagName(
        "FlowDirGrid", "", "FrameworkConfig/QuellithTools/MapViews/Layers/QvLayers/QvLayer");
    ASSERT_TRUE(copy);
    copy->XMLNode().SetAttribute("Name", "fdr2");
    auto templateLayer = manager->GetQvLayerByTagName("FlowDirGrid", "", config);
    templateLayer->XMLNode().SetAttribute("Name", "ignored");
    auto layers = LayersOf(*Request(Lists(), Params()));
    ASSERT_TRUE(layers);
    EXPECT_EQ(layers->Item("FlowDirGrid")->Name(), "fdr2");
}

// Goes through the ways a request that needs the user can end: no dialog installed, accepted,
// cancelled, and refused with a reason. The one dialog object is kept and rescripted between the
// requests.
TEST_F(LayerRequest, WhatNeedsTheUserGoesToTheDialog)
{
    // Without a dialog, a request that must ask fails with a clear error.
    auto result = Request(Lists(), Params("1"));
    auto error = ErrorOf(*result);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Number(), 20004);
    EXPECT_EQ(error->Source(), "GetQvLayersByCollection");
    EXPECT_EQ(error->Description(), "The layers cannot be chosen without the layer dialog: the "
                                    "request asks the user to confirm them.");
    EXPECT_FALSE(LayersOf(*result));

    auto dialog = std::make_shared<ScriptedLayerDialog>();
    manager->SetLayerDialog(dialog);
    auto accepted = Request(Lists(), Params("1"));
    EXPECT_EQ(dialog->shown, 1);
    ASSERT_TRUE(LayersOf(*accepted));

    // No text is set yet, so this refusal is a plain cancel. The verify flag " -1 " also shows
    // that blanks around the number are accepted and that a negative value asks for the dialog
    // just as 1 does.
    dialog->accept = false;
    auto cancelled = ErrorOf(*Request(Lists(), Params(" -1 ")));
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(cancelled->Number(), 20000);
    // The user's cancel names the dialog by its title.
    EXPECT_EQ(cancelled->Description(), "The dialog \"Flow Direction\" was cancelled.");

    // accept is still false from the step before; only the text is new, and it moves the result
    // from 20000 to 20004.
    dialog->errorText = "Output name fdr is used by another layer.";
    auto rejected = ErrorOf(*Request(Lists(), Params("1")));
    ASSERT_TRUE(rejected);
    EXPECT_EQ(rejected->Number(), 20004);
    EXPECT_EQ(rejected->Description(), "Output name fdr is used by another layer.");
    EXPECT_NE(rejected, cancelled); // each failure carries its own error
}

// Only the map's layer is removed; the request does not fall back on the geodatabase for it.
// Verify is "0" here, so it is the unresolved input alone that calls for the dialog, and the
// description names its tag.
TEST_F(LayerRequest, AnInputMissingFromTheMapNeedsTheDialog)
{
    app->Document()->FocusMap()->DeleteLayer(walls);
    auto error = ErrorOf(*Request(Lists(), Params()));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Number(), 20004);
    EXPECT_EQ(error->Description(),
              "The layers cannot be chosen without the layer dialog: ExtWallPoly needs the "
              "user's choice.");
}

// Leaving the location form is not reported as a cancel: the request ends with 20004 and not
// 20000, because it still has no place for its output.
TEST_F(LayerRequest, OutputsNeedAUsableTargetLocation)
{
    manager->SetVectorLocation(config, (Folder() / "nowhere").string());
    // The location dialog is offered, and the user leaves it.
    ui().WhenFormShows("frmBrowseLocation").Press("cmdCancel");
    auto error = ErrorOf(*Request(Lists(), Params()));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Number(), 20004);
    EXPECT_EQ(error->Description(), "Invalid output location.");
    // Zero pending answers means the form really opened and took the scripted cancel.
    EXPECT_EQ(ui().PendingAnswers(), 0u);
}

TEST_F(LayerRequest, AnUnsavedDocumentIsRefusedWithItsMessage)
{
    app->NewDocument();
    // Queued before the request, since the message box opens and must be answered inside the call.
    ui().AnswerMessageBox(platform::ui::kOk);
    auto error = ErrorOf(*Request(Lists(), Params()));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Number(), 20000); // the user has been told; callers show nothing more
    ASSERT_EQ(ui().MessageBoxes().size(), 1u);
    EXPECT_EQ(ui().MessageBoxes()[0].text, "Please save the Plotvane document before continuing.");
    EXPECT_EQ(ui().MessageBoxes()[0].title, "Flow Direction");
}

// Each case spoils one argument of an otherwise good request. The check has to refuse it before
// anything is written, name the called method in source and description, and hand out a new error
// object each time.
TEST_F(LayerRequest, BadArraysGiveAFreshArgumentError)
{
    struct Case {
        const char* what;
        std::vector<std::string> lists;
        std::vector<std::string> params;
        std::vector<std::string> fields;
    };
    auto lists = Lists();
    // Changes a copy, so the cases do not add up: withList(2, "0,0") leaves three tags against two
    // rules and all other lists intact.
    auto withList = [&](std::size_t index, std::string text) {
        auto copy = lists;
        copy[index] = std::move(text);
        return copy;
    };
    auto params = Params();
    auto sevenParams = params;
    sevenParams.push_back("extra");
    auto wordVerify = params;
    wordVerify[3] = "yes";
    // Counts and contents are both checked. "1,,0" has three entries but a blank one, and
    // "1,True,0" puts a word where a number is needed. List 6 does take truth words, but not
    // "maybe". A field item of two parts is too short even when its tag belongs to no layer of the
    // request.
    const Case cases[] = {
        {"three tags, two rules", withList(2, "0,0"), params, {}},
        {"an empty input flag", withList(1, "1,,0"), params, {}},
        {"a word as input flag", withList(1, "1,True,0"), params, {}},
        {"seven parameters", lists, sevenParams, {}},
        {"a verify word", lists, wordVerify, {}},
        {"a short field item", lists, params, {"Elsewhere,NERINID"}},
        {"a layer type list shorter than the tags", withList(3, "1"), params, {}},
        {"no truth value", withList(6, "False,maybe,True"), params, {}},
    };
    // Null at first, so the first case passes the comparison at once. Holding the last error here
    // also keeps it alive, so a new error cannot reuse its address and look like the old one.
    std::shared_ptr<common::QvError> previous;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto result = manager->GetQvLayersByWrapper(manager.get(), c.lists, c.params, c.fields);
        auto error = ErrorOf(*result);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->Number(), 20001);
        EXPECT_EQ(error->Source(), "GetQvLayersByWrapper");
        EXPECT_EQ(error->Description(), "Incorrect Arguments for GetQvLayersByWrapper");
        EXPECT_TRUE(result->GetValue("0").IsNothing());
        EXPECT_NE(error, previous);
        previous = error;
    }
    EXPECT_FALSE(Element({config, "MapViews"})); // nothing reached the configuration
    // The variant that takes a tool form makes the same check but puts its own name into the
    // description.
    auto error =
        ErrorOf(*manager->GetQvLayersByWrapper1(manager.get(), withList(2, "0"), params, {}));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Description(), "Incorrect Arguments for GetQvLayersByWrapper1");
}

// Follows one tag from the raw strings to its definition. Verify is "1", so the accepting dialog
// lets the request through although no map layer fits Catchment.
TEST_F(LayerRequest, ListsAndFieldItemsBecomeTheRequestedDefinitions)
{
    auto dialog = std::make_shared<ScriptedLayerDialog>();
    manager->SetLayerDialog(dialog);
    std::vector<std::string> lists{"Catchment", "1", "0", "", "word", "", "1", "", "", ""};
    // The parts after tag and field name are must-exist 1, type 3, width 12, decimals 2 and
    // allow-null 1, followed by the three texts; the blanks after the commas are dropped. The item
    // for Elsewhere matches no tag and is passed over without an error.
    auto result = Request(lists, Params("1"),
                          {"Catchment,NERINID, 1, 3, 12, 2, 1, NerinID, NerinID, NerinID",
                           "catchment,OTHER,1", "Elsewhere,X,0"});
    ASSERT_TRUE(LayersOf(*result));
    ASSERT_EQ(dialog->tags, (std::vector<std::string>{"Catchment"}));
    auto layer = LayersOf(*result)->Item("Catchment");
    // The layer type list is empty, which gives 0.
    EXPECT_EQ(layer->LayerType(), 0);
    // "word" is no number, and the shape type becomes 7.
    EXPECT_EQ(layer->ShapeType(), 7);
    EXPECT_TRUE(layer->AllowNull());
    EXPECT_EQ(layer->Name(), "Catchment");
    ASSERT_TRUE(layer->Fields());
    ASSERT_EQ(layer->Fields()->Count(), 1); // the item tagged "catchment" belongs to no layer
    auto field = layer->Fields()->Item("NERINID");
    ASSERT_TRUE(field);
    EXPECT_EQ(field->MustExist(), 1);
    EXPECT_EQ(field->FieldType(), 3);
    EXPECT_EQ(field->FieldWidth(), 12);
    EXPECT_EQ(field->Decimals(), 2);
    EXPECT_EQ(field->AllowNull(), 1);
    EXPECT_EQ(field->Name(), "NerinID");
    EXPECT_EQ(field->Alias(), "NerinID");
    EXPECT_EQ(field->Desc(), "NerinID");
    // A tag the template lacks is kept for the map from the request's own definition.
    EXPECT_TRUE(manager->GetQvLayerByTagName(
        "Catchment", "", "FrameworkConfig/QuellithTools/MapViews/Layers/QvLayers/QvLayer"));
}

// Calls the layer lookup directly: with a folder, without one, and with no layer at all. The
// result is 0 in all three cases, so it does not tell whether a layer was found; pLayer() does.
TEST_F(LayerRequest, AnInputNamedByPathIsOpenedWithoutChangingTheMap)
{
    auto other = gdb::Workspace::Create((Folder() / "other").string());
    const auto sr = std::make_shared<platform::geometry::SpatialReference>(
        platform::geometry::SpatialReference::FromEpsg(26915));
    other->CreateFeatureClass(
        "gages", gdb::Fields({gdb::Field::MakeOid(),
                              gdb::Field::MakeShape(GeometryType::Point, false, false, sr)}));
    QvLayer gages;
    gages.SetName("gages");
    std::string message;
    EXPECT_EQ(manager->FindpLayer4QvLayer(&gages, message, (Folder() / "other").string()), 0);
    ASSERT_TRUE(gages.pLayer());
    EXPECT_EQ(gages.pLayer()->Source().dataset, "gages");
    // The opened layer hangs on the QvLayer only; the map still has its two layers.
    EXPECT_EQ(app->Document()->FocusMap()->LayerCount(), 2);

    // This local hides the fixture's layer of the same name, which is why the comparison below
    // needs this->walls. Without a path the lookup returns the map's own layer object.
    QvLayer walls;
    walls.SetName("ExtWallPoly");
    EXPECT_EQ(manager->FindpLayer4QvLayer(&walls, message), 0);
    EXPECT_EQ(walls.pLayer(), this->walls);
    EXPECT_EQ(manager->FindpLayer4QvLayer(nullptr, message), 0);
    // The same string went through all the calls, yet it holds just this text, so nothing has
    // piled up from the earlier ones.
    EXPECT_EQ(message, "FindpLayer4QvLayer: 0,");
}

TEST_F(LayerRequest, ExistingOutputsAreClearedOnlyWhenTheWholeRequestGoesAhead)
{
    // An output polygon class "Walls2" exists in the map's feature dataset with one row, and
    // the request may clear it (rule 3).
    auto workspace = gdb::Workspace::Open(geodatabase);
    const auto sr = workspace->FeatureDatasetSpatialReference("Layers");
    auto outputClass = workspace->CreateFeatureClass(
        "Walls2",
        gdb::Fields({gdb::Field::MakeOid(),
                     gdb::Field::MakeShape(GeometryType::Polygon, false, false, sr)}),
        gdb::FeatureType::Simple, "Layers");
    outputClass->CreateRow()->Store();
    // Walls2 is the third column: no input, rule 3, layer type 0, shape type 4.
    std::vector<std::string> lists{
        "NerinDEM,ExtWallPoly,Walls2", "1,1,0", "0,0,3", "1,0,0", "7,4,4", "",
        "False,False,False",           "",      "",      ""};

    // An input that is not there: the dialog would be needed, so nothing may be cleared.
    app->Document()->FocusMap()->DeleteLayer(walls);
    ASSERT_TRUE(ErrorOf(*Request(lists, Params())));
    EXPECT_EQ(outputClass->RowCount(), 1);

    // The same request is sent again, now with its input back in the map, so the lost row can only
    // be due to the request going ahead.
    app->Document()->FocusMap()->AddLayer(walls);
    auto layers = LayersOf(*Request(lists, Params()));
    ASSERT_TRUE(layers);
    // The rows are gone but the class stays, and the output gets a layer on it.
    EXPECT_EQ(outputClass->RowCount(), 0);
    auto output = layers->Item("Walls2");
    ASSERT_TRUE(output->pLayer());
    EXPECT_EQ(output->pLayer()->Source().dataset, "Walls2");
    EXPECT_EQ(output->TargetLocation(), geodatabase);
}

TEST_F(LayerRequest, AnOutputIsNotUsedWhenTheUserCancelsInsteadOfClearingIt)
{
    auto workspace = gdb::Workspace::Open(geodatabase);
    const auto sr = workspace->FeatureDatasetSpatialReference("Layers");
    workspace
        ->CreateFeatureClass(
            "Walls2",
            gdb::Fields({gdb::Field::MakeOid(),
                         gdb::Field::MakeShape(GeometryType::Polygon, false, false, sr)}),
            gdb::FeatureType::Simple, "Layers")
        ->CreateRow()
        ->Store();
    auto editor = platform::host::FindEditor(*app);
    ASSERT_TRUE(editor);
    // The open edit session on the output's geodatabase is what brings up the question; in the
    // test before, without a session, the rows are cleared with no message box.
    editor->StartEditing(gdb::Workspace::Open(geodatabase));
    std::vector<std::string> lists{
        "NerinDEM,ExtWallPoly,Walls2", "1,1,0", "0,0,3", "1,0,0", "7,4,4", "",
        "False,False,False",           "",      "",      ""};

    // Asked to save the edits before the rows go, the user cancels: the request stops as a
    // cancel, and the output keeps its row instead of being handed over as emptied.
    ui().AnswerMessageBox(platform::ui::kCancel);
    auto error = ErrorOf(*Request(lists, Params()));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Number(), 20000);
    // The cancel leaves the session open, so the test has to end it itself before it counts the
    // rows of a newly opened class.
    EXPECT_EQ(editor->GetEditState(), platform::host::EditState::Editing);
    editor->StopEditing(false);
    EXPECT_EQ(workspace->OpenFeatureClass("Walls2")->RowCount(), 1);
}

TEST_F(LayerRequest, AnOutputThatMustNotExistIsReported)
{
    // Puts a one-cell grid exactly where the output would go: the work folder, the dataset Layers,
    // and the name fdr from the configuration.
    platform::testkit::WriteGeoTiff(Folder() / "work" / "Layers" / "fdr.tif",
                                    platform::raster::Grid<float>::FromRows({{1}}));
    ui().AnswerMessageBox(platform::ui::kOk);
    auto lists = Lists();
    // Only FlowDirGrid's rule changes, from 1 to 4, which makes an existing output an error.
    lists[2] = "0,0,4";
    auto error = ErrorOf(*Request(lists, Params()));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Number(), 20004);
    EXPECT_EQ(MessageTexts(),
              (std::vector<std::string>{"fdr already exists for Layer FlowDirGrid(Flow Direction "
                                        "Grid). Select a different name before continuing."}));
    EXPECT_EQ(ui().MessageBoxes()[0].title, "Corelane9: Verify Output");
    // Rule 1 lets the tool make the grid itself: the existing one is no obstacle to the check.
    lists[2] = "0,0,1";
    EXPECT_TRUE(ErrorOf(*Request(lists, Params())));
}

// The third part of a field item decides what happens to a missing field. With 0 (WALLID) it is
// added to the table; with 1 (MUSTHAVE) the layer does not qualify, the user would have to choose,
// and the table is left alone.
TEST_F(LayerRequest, RequiredFieldsOfAnInputAreCheckedAndMissingOnesAdded)
{
    auto added = Request(Lists(), Params(), {"ExtWallPoly,WALLID,0,1"});
    ASSERT_TRUE(LayersOf(*added));
    auto workspace = gdb::Workspace::Open(geodatabase);
    // FindField gives an index from 0 when the field exists and a negative number when it does
    // not.
    EXPECT_GE(workspace->OpenTable("ExtWallPoly")->FindField("WALLID"), 0);

    auto refused = ErrorOf(*Request(Lists(), Params(), {"ExtWallPoly,MUSTHAVE,1"}));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->Description(), "The layers cannot be chosen without the layer dialog: "
                                      "ExtWallPoly needs the user's choice.");
    EXPECT_LT(workspace->OpenTable("ExtWallPoly")->FindField("MUSTHAVE"), 0);
}

// An XML element name cannot begin with a digit, so the map view of frame "1" is stored under
// "Z1", and the layers carry that same key as their target dataset.
TEST_F(LayerRequest, ANumericFrameNameKeysTheMapViewWithZ)
{
    auto map = app->Document()->AddMap("Second", "1");
    auto dialog = std::make_shared<ScriptedLayerDialog>();
    manager->SetLayerDialog(dialog);
    auto params = Params("1");
    params[4] = "1";
    auto layers = LayersOf(*Request(Lists(), params));
    ASSERT_TRUE(layers);
    EXPECT_TRUE(Element({config, "MapViews", "Z1", "QvLayers"}));
    EXPECT_EQ(layers->Item("FlowDirGrid")->TargetDatasets(), "Z1");
    EXPECT_EQ(layers->Item("NerinDEM")->TargetDatasets(), "Z1");
    EXPECT_EQ(manager->KeptMap(), map);
    // The candidates come from the request's map, not from the focus map.
    ASSERT_TRUE(layers->Item("NerinDEM")->CandidateLayers());
    // The new map is empty, so there are no candidates; the focus map at this point would have
    // offered its own layers.
    EXPECT_EQ(layers->Item("NerinDEM")->CandidateLayers()->Count(), 0);
    // Makes the new map the focus map, so the fallback for an unknown name has a definite map to
    // be checked against.
    app->Document()->SetFocusMap(map);

    // A map name the document does not have works in the focus map, under its frame name.
    params[4] = "Unknown";
    ASSERT_TRUE(LayersOf(*Request(Lists(), params)));
    EXPECT_EQ(manager->KeptMap(), map);
    EXPECT_FALSE(Element({config, "MapViews", "Unknown"}));
}

TEST_F(LayerRequest, AToolFormReceivesItsParameters)
{
    // An empty object is enough, because the scripted dialog only keeps the pointer and the test
    // compares identity.
    class ToolForm final : public platform::com::Object
    {
    };
    auto dialog = std::make_shared<ScriptedLayerDialog>();
    manager->SetLayerDialog(dialog);
    auto form = std::make_shared<ToolForm>();
    auto result = manager->GetQvLayersByWrapper1(manager.get(), Lists(), Params("1"), {}, form);
    ASSERT_TRUE(LayersOf(*result));
    ASSERT_EQ(dialog->shown, 1);
    EXPECT_EQ(dialog->form, form);
    ASSERT_TRUE(dialog->formParams);
    EXPECT_EQ(dialog->formParams->GetValueString("Title"), "Flow Direction");
    EXPECT_EQ(dialog->formParams->GetValueString("HelpTopic"), "Flow Direction");
    EXPECT_EQ(dialog->formParams->GetValueString("HelpFileName"), "QuellithTools.pdf");
}

// The configuration loaded last sets debug level 1, although the request still names config. The
// listing opens a message window during the request, so its closing is queued beforehand.
TEST_F(LayerRequest, TheDebugListingShowsWhatWasResolved)
{
    manager->LoadXml(WriteConfiguration("debug", testing_support::ToolConfiguration("Dbg", "1")));
    ui().WhenFormShows("frmMessage").CloseBox();
    auto params = Params();
    ASSERT_TRUE(LayersOf(*Request(Lists(), params)));
    const auto forms = ui().FormsShown();
    ASSERT_EQ(forms.size(), 1u);
    EXPECT_EQ(forms[0].caption, "GetQvLayerByCollection");
}

TEST_F(LayerRequest, AfterAnotherDocumentOpensTheRequestWorksInItsMaps)
{
    ASSERT_TRUE(LayersOf(*Request(Lists(), Params())));
    app->SaveDocument();
    app->OpenDocument(DocumentPath());
    auto params = Params();
    // An empty map name stands for the focus map.
    params[4] = "";
    auto layers = LayersOf(*Request(Lists(), params));
    ASSERT_TRUE(layers);
    EXPECT_EQ(manager->KeptMap(), app->Document()->FocusMap());
    ASSERT_TRUE(layers->Item("NerinDEM")->pLayer());
    EXPECT_NE(layers->Item("NerinDEM")->pLayer(), dem); // the reopened document's own layer
    EXPECT_EQ(layers->Item("NerinDEM")->pLayer()->Name(), "DEM");
}

// The arrays themselves are well formed, so the argument check lets them pass and the failure
// arises further in. That is why the source is GetQvLayersByCollection and the number 20003, not
// the 20001 of bad arrays.
TEST_F(LayerRequest, AnUnexpectedFailureComesBackAsAGeneralFailure)
{
    auto params = Params();
    params[5] = "no such <configuration>";
    auto error = ErrorOf(*Request(Lists(), params));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Number(), 20003);
    EXPECT_EQ(error->Source(), "GetQvLayersByCollection");
    EXPECT_FALSE(error->Description().empty());
}

TEST_F(LayerRequest, AnOptionalListIsUsedOnlyWhenItsFirstEntryIsGiven)
{
    auto dialog = std::make_shared<ScriptedLayerDialog>();
    manager->SetLayerDialog(dialog);
    // The layer types ",1,1" begin with a blank, so the whole list is ignored and B and C get 0,
    // not 1. The shape types "7,word,4" begin with a value and are used entry by entry. The input
    // flags 1, 2 and -1 all count as true.
    std::vector<std::string> lists{"A,B,C", "1,2,-1", "0,0,0", ",1,1", "7,word,4",
                                   "",      "",       "",      "",     ""};
    auto layers = LayersOf(*Request(lists, Params("1")));
    ASSERT_TRUE(layers);
    for (const char* tag : {"A", "B", "C"}) {
        SCOPED_TRACE(tag);
        EXPECT_EQ(layers->Item(tag)->LayerType(), 0);
        EXPECT_TRUE(layers->Item(tag)->ForInput());
    }
    EXPECT_EQ(layers->Item("B")->ShapeType(), 7);
    EXPECT_EQ(layers->Item("C")->ShapeType(), 4);
}

TEST_F(LayerRequest, AnInputWithADataPathGetsALayerOnItsDatasetOutsideTheMap)
{
    const auto sr = std::make_shared<platform::geometry::SpatialReference>(
        platform::geometry::SpatialReference::FromEpsg(26915));
    auto folder = gdb::Workspace::Create((Folder() / "gagedata").string());
    folder->CreateFeatureClass(
        "Gages", gdb::Fields({gdb::Field::MakeOid(),
                              gdb::Field::MakeShape(GeometryType::Point, false, false, sr)}));
    // The layer is added to the template before the first request, since that is when the map's
    // view takes its copies.
    auto layers = manager->GetTemplateViewNode(config).FirstChild();
    auto element = layers.AppendChild(manager->MasterDocument()->CreateElement("QvLayer"));
    element.SetAttribute("TagName", "Gages");
    element.SetAttribute("Name", "Gages");
    element.SetAttribute("LayerType", "0");
    element.SetAttribute("ShapeType", "1");
    // The DATAPATH entry tells the request where to open the dataset. With it the input resolves
    // without the dialog, even though the map has no such layer.
    element.SetAttribute("AdditionalParams", "DATAPATH=" + (Folder() / "gagedata").string());

    std::vector<std::string> lists{"Gages", "1", "0", "", "", "", "", "", "", ""};
    auto result = LayersOf(*Request(lists, Params()));
    ASSERT_TRUE(result);
    auto gages = result->Item("Gages");
    ASSERT_TRUE(gages->pLayer());
    EXPECT_EQ(gages->pLayer()->Source().dataset, "Gages");
    EXPECT_EQ(gages->pLayer()->Source().workspace, (Folder() / "gagedata").string());
    EXPECT_EQ(app->Document()->FocusMap()->LayerCount(), 2); // the map is not changed

    QvLayer raster;
    raster.SetLayerType(RasterLayer);
    raster.SetName("dem");
    std::string message;
    // With the map's DEM layer removed, the raster layer found below can only have been opened
    // from the folder.
    app->Document()->FocusMap()->DeleteLayer(dem);
    EXPECT_EQ(
        manager->FindpLayer4QvLayer(&raster, message, (Folder() / "work" / "Layers").string()), 0);
    ASSERT_TRUE(raster.pLayer());
    EXPECT_EQ(raster.pLayer()->Kind(), host::LayerKind::Raster);
    EXPECT_EQ(raster.pLayer()->Name(), "dem");
}

} // namespace
} // namespace framework
