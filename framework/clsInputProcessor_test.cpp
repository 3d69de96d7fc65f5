/*
 * Checks how a request for input and output layers becomes a collection of layers or an error,
 * mostly end to end. A typical test builds parallel lists describing the layers, queues the
 * answers that forms and message boxes will get, sends the request through the manager, and then
 * inspects the result, the recorded boxes and the data left on disk. Answers must be queued before
 * the request, because the form is shown and closed inside that call. Some tests go through
 * frmInputs, others through a small tool form that hands its OK to the processor. Several requests
 * in one test share the same folder, geodatabase and map, so later steps build on what earlier
 * ones left.
 */
#include "framework/ILayerForm.h"
#include "framework/LayerDialogTestHost.h"
#include "framework/QvLayer.h"
#include "framework/clsInputProcessor.h"
#include "framework/frmInputs.h"
#include "framework/modUtils.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/Row.h"
#include "platform/ui/CommandButton.h"
#include "platform/ui/MsgBox.h"

namespace framework
{
namespace
{

namespace fs = std::filesystem;
namespace ui = platform::ui;
namespace gdb = platform::gdb;
namespace host = platform::host;
using platform::geometry::GeometryType;
using Processor = testing_support::LayerDialogTest;

// A tool's own layer form: one list and one name box, its own OK and Cancel.
class frmToolLayers final : public ui::Form, public ILayerForm
{
  public:
    // The handlers read m_processor when they fire, not when they are attached, so the form can be
    // built before any processor exists. OK and Cancel dereference it, which makes init a
    // precondition for pressing either.
    frmToolLayers() : Form("frmToolLayers")
    {
        // One row only: the form suits a request with one input and one output.
        m_lists.Add(0, {100, 150, 3000, 315});
        m_boxes.Add(0, {100, 530, 3000, 330});
        // A click that arrives while bLoading is set is dropped, so only choices made after
        // loading reach cboInputsMgr.
        m_lists.Click = [this](int index) {
            if (m_processor && !m_processor->bLoading)
                m_processor->cboInputsMgr(index, *this);
        };
        cmdOK.Click = [this] {
            // Runs before the check, so whatever it sets on the output layers is in place when
            // InputProcessor examines and creates them.
            if (beforeAccept)
                beforeAccept(*m_processor);
            // Zero alone means accepted; any other number, such as 20003, leaves the form refused.
            m_bOK = m_processor->InputProcessor(*this) == 0;
            // The form closes after a refusal too, so one press of OK ends the dialog either way.
            // Hiding instead of unloading keeps the form loaded for the caller.
            Hide();
        };
        cmdCancel.Click = [this] {
            m_bOK = false;
            // The refusal is recorded twice, in the form and in the processor, so both agree
            // whichever is asked.
            m_processor->bOK = false;
            Unload();
        };
    }
    ui::ControlArray<ui::ComboBox>* CboInputs() override { return &m_lists; }
    ui::ControlArray<ui::TextBox>* txtOutputs() override { return &m_boxes; }
    // Called anew for each request, so one form object can serve several in turn; each call points
    // it at that request's processor. Title and help topic are kept only for the tests to compare.
    void init(common::dCollection& dParams, QvProgWorkMgr&, clsInputProcessor& processor) override
    {
        m_processor = &processor;
        title = dParams.GetValueString("Title");
        helpTopic = dParams.GetValueString("HelpTopic");
    }
    ui::Form& Window() override { return *this; }
    bool bOK() const override { return m_bOK; }

    std::string title, helpTopic;
    // Left empty by most tests, in which case OK goes straight to the check.
    std::function<void(clsInputProcessor&)> beforeAccept; // the form's own settings
    ui::CommandButton cmdOK{*this, "cmdOK", {100, 900, 900, 375}};
    ui::CommandButton cmdCancel{*this, "cmdCancel", {1100, 900, 900, 375}};

  private:
    ui::ControlArray<ui::ComboBox> m_lists{*this, "CboInputs"};
    ui::ControlArray<ui::TextBox> m_boxes{*this, "txtOutputs"};
    // Not owned: the processor has to outlive any button press or list click on this form.
    clsInputProcessor* m_processor = nullptr;
    bool m_bOK = false;
};

TEST(InputProcessorNames, OutputNamesStayOnePathComponent)
{
    struct Case {
        std::string text;
        bool valid;
    };
    // Inner dots and blanks pass, while a leading dot, either slash, a colon and the empty text
    // fail. The last case holds a two-byte UTF-8 letter, so letters outside ASCII are refused as
    // well.
    for (const Case& c : {Case{"fdr", true}, Case{"fdr_2.v1", true}, Case{"my fdr", true},
                          Case{"", false}, Case{".", false}, Case{"..", false},
                          Case{".hidden", false}, Case{"/etc", false}, Case{"a/b", false},
                          Case{"a\\b", false}, Case{"C:", false}, Case{"na\xC3\xAFve", false}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(clsInputProcessor::IsValidNameComponent(c.text), c.valid);
    }
    // Unlike a name, a target dataset may be empty. Separators and the parent folder are refused
    // here too.
    for (const Case& c : {Case{"", true}, Case{"Z1", true}, Case{"Map (2)", true},
                          Case{"..", false}, Case{"a/b", false}, Case{"a\\b", false}}) {
        SCOPED_TRACE("target dataset " + c.text);
        EXPECT_EQ(clsInputProcessor::IsPlainTargetDataset(c.text), c.valid);
    }
    // The limit lies between these two texts: 13 characters pass, 14 do not. The third is short
    // enough and fails for its blank, which a plain name component may contain.
    EXPECT_TRUE(clsInputProcessor::IsValidRasterName("thirteen_char"));
    EXPECT_FALSE(clsInputProcessor::IsValidRasterName("fourteen_chars"));
    EXPECT_FALSE(clsInputProcessor::IsValidRasterName("a b"));
}

TEST_F(Processor, ADatasetInFrontOfTheNameIsSplitOffOnce)
{
    clsInputProcessor processor;
    // Both start with a marker text, so the first call shows that a name without a separator
    // leaves the two output arguments untouched.
    std::string name = "keep", dataset = "keep";
    EXPECT_FALSE(processor.GetAlternateTargetDataset("fdr", name, dataset));
    EXPECT_EQ(name, "keep");
    // The text is Design\fdr; the part before the backslash goes to dataset and the rest to name.
    EXPECT_TRUE(processor.GetAlternateTargetDataset("Design\\fdr", name, dataset));
    EXPECT_EQ(dataset, "Design");
    EXPECT_EQ(name, "fdr");
    try {
        // With two separators there is no single split, so the call must throw; if it returned,
        // the next line would fail the test.
        processor.GetAlternateTargetDataset("a\\b\\c", name, dataset);
        FAIL() << "two separators were accepted";
    } catch (const common::QvError& e) {
        // The sum is 0x80044E21, which as a signed 32-bit value is -2147201503. Adding in unsigned
        // arithmetic avoids a signed overflow. Other tests here expect the bare number, such as
        // 20000.
        EXPECT_EQ(e.Number(), static_cast<std::int32_t>(0x80040000u + 20001)); // raised
        // The source names the routine that raised the error, which is not the method called
        // above.
        EXPECT_EQ(e.Source(), "HasAlternateTargetDataset");
        EXPECT_EQ(e.Description(), "IncorrectArguments.");
    }
}

// The label width is the longest text times a factor per character, and iWidth comes out as nine
// characters at the same factor, the length of both the tag name and the alias.
TEST_F(Processor, WidthsFollowTheLongestTextAtChar2Pixel)
{
    struct Case {
        const char* factor; // nullptr: no such parameter
        std::int16_t labelWidth;
    };
    auto params = Element({"DefaultConfig", "ProgParams"});
    // With 18 characters, a missing or non-numeric factor gives 18 x 95 = 1710, 50 gives 18 x 90 =
    // 1620 as if raised to 90, and 120 is used as it stands: 18 x 120 = 2160. The missing case has
    // to come first, because the later ones leave the parameter in the configuration.
    for (const Case& c :
         {Case{nullptr, 1710}, Case{"wide", 1710}, Case{"50", 1620}, Case{"120", 2160}}) {
        SCOPED_TRACE(c.factor ? c.factor : "missing");
        if (c.factor) {
            // Added once, by the first case that has a factor; later cases find it and only change
            // its value.
            if (!Element({"DefaultConfig", "ProgParams", "Char2Pixel"}))
                params.AppendChild(manager->MasterDocument()->CreateElement("Char2Pixel"));
            manager->SetProgramParam(std::string_view("DefaultConfig"), "Char2Pixel", c.factor);
        }
        auto layers = std::make_shared<QvLayers>();
        auto layer = std::make_shared<QvLayer>();
        layer->SetTagName("Catchment");
        // Untrimmed this would be 22 characters and every expected width would be larger.
        layer->SetDesc("  eighteen letters..  "); // 18 characters once trimmed
        layer->SetAlias("nine char");
        layers->Add(layer, "Catchment");
        clsInputProcessor processor;
        processor.init(layers, std::make_shared<common::dCollection>(), manager.get(), 0);
        EXPECT_EQ(processor.iLabelWidth, c.labelWidth);
        EXPECT_EQ(processor.iWidth, c.labelWidth / 2);
        EXPECT_FALSE(processor.bLoading);
        // The parameter collection is empty, so this is the title used when none is given.
        EXPECT_EQ(processor.Title(), "Select input layers");
        EXPECT_EQ(processor.cInputLayers()->Count(), 0);
        EXPECT_EQ(processor.cOutputLayers()->Count(), 1);
    }
}

// Three requests reuse one form: a path that climbs out, a name only the raster check rejects, and
// a dataset in front of the name that is accepted.
TEST_F(Processor, AToolFormIsCheckedByTheProcessorItself)
{
    // A tool's form need not check names: a name that would leave the target is refused all
    // the same, and nothing is made outside the target location.
    auto form = std::make_shared<frmToolLayers>();
    ui().AnswerMessageBox(ui::kOk);
    ui().WhenFormShows("frmToolLayers").Type("txtOutputs(0)", "..\\escape").Press("cmdOK");
    // The comma-separated lists are matched by position: the second entry of each describes
    // FlowDirGrid, the output whose name is typed into the box.
    auto lists = Lists("NerinDEM,FlowDirGrid", "1,0", "0,1", "1,1", "7,7", "False,True");
    auto params = Params();
    auto error = ErrorOf(*manager->GetQvLayersByWrapper1(manager.get(), lists, params, {}, form));
    ASSERT_TRUE(error);
    // A dialog that ends without acceptance is reported as 20000; the reason itself went to the
    // message box.
    EXPECT_EQ(error->Number(), 20000);
    // An ASSERT, since the following lines index the first box and would read past the end of an
    // empty record.
    ASSERT_EQ(ui().MessageBoxes().size(), 1u);
    EXPECT_EQ(ui().MessageBoxes()[0].text, "Invalid output name: ..\\escape");
    EXPECT_EQ(ui().MessageBoxes()[0].title, "Flow Direction");
    // The part before the backslash becomes a folder under work, as Design does further down, so
    // two dots there would have led to this path.
    EXPECT_FALSE(fs::exists(Folder() / "escape"));
    EXPECT_EQ(form->title, "Flow Direction");
    EXPECT_EQ(form->helpTopic, "Flow Direction");
    EXPECT_TRUE(form->IsLoaded()); // the tool's form is its own: the framework leaves it loaded

    // A raster name with a blank is the raster check's to refuse.
    ui().ClearRecord();
    ui().AnswerMessageBox(ui::kOk);
    // The blank is allowed in a name component, so this text gets past the first check and reaches
    // the stricter raster one.
    ui().WhenFormShows("frmToolLayers").Type("txtOutputs(0)", "my fdr").Press("cmdOK");
    ErrorOf(*manager->GetQvLayersByWrapper1(manager.get(), lists, params, {}, form));
    ASSERT_EQ(ui().MessageBoxes().size(), 1u);
    EXPECT_EQ(ui().MessageBoxes()[0].text, "Invalid rastername: my fdr");

    // No message box answer is queued, because this name should raise no question.
    ui().WhenFormShows("frmToolLayers").Type("txtOutputs(0)", "Design\\fdr").Press("cmdOK");
    auto layers = LayersOf(*manager->GetQvLayersByWrapper1(manager.get(), lists, params, {}, form));
    ASSERT_TRUE(layers);
    EXPECT_EQ(layers->Item("FlowDirGrid")->Name(), "fdr");
    EXPECT_EQ(layers->Item("FlowDirGrid")->TargetDatasets(), "Design");
    // Accepting the dialog creates the dataset's folder; the caller need not make it first.
    EXPECT_TRUE(fs::is_directory(Folder() / "work" / "Design"));
}

TEST_F(Processor, AnUnexpectedFailureIsNeverAnAcceptance)
{
    clsInputProcessor processor; // never given a request
    // Passed in directly without init. None of its buttons is pressed, so its null processor
    // pointer is not used.
    frmToolLayers form;
    ui().AnswerMessageBox(ui::kOk);
    // The failure comes back as a number and a message instead of an exception. Being nonzero, it
    // would also leave m_bOK false in a form that compares the result with zero.
    EXPECT_EQ(processor.InputProcessor(form), 20003);
    EXPECT_EQ(processor.sErrMsg,
              "From InputProcessor: 20003, The layer form has no framework manager.");
    ASSERT_EQ(ui().MessageBoxes().size(), 1u);
    EXPECT_EQ(ui().MessageBoxes()[0].text, processor.sErrMsg);
}

TEST_F(Processor, AToolFormGetsTheRequestsColourAndIconAndItsListsWork)
{
    // A tool library calling the collection form itself, with a layer key on its output.
    QvLayers requested;
    requested.Add(QvLayers::Create("NerinDEM", true, RasterLayer, 0, nullptr, 7, 0));
    requested.Add(QvLayers::Create("FlowDirGrid", false, RasterLayer, 1, nullptr, 7, 0, true));
    common::dCollection params;
    for (const auto& [key, value] :
         std::vector<std::pair<std::string, std::string>>{{"Title", "Flow Direction"},
                                                          {"iVerify", "1"},
                                                          {"MapName", "Layers"},
                                                          {"ConfigNodeName", config},
                                                          {"FormBgColor", "255"},
                                                          {"FormIcon", "basin.ico"}})
        params.Add(platform::com::Variant(value), key);
    auto form = std::make_shared<frmToolLayers>();
    // The form travels inside the parameters as an object, whereas the other values are text; the
    // colour "255" has to be converted before it reaches BackColor.
    params.Add(platform::com::Variant(platform::com::ObjectPtr(form)), "UserForm");
    std::int32_t color = 0;
    std::string icon, tip;
    // The steps run in this order while the form is shown. The tip is read after the choice
    // because choosing fires the list's Click, which calls cboInputsMgr. The locals captured by
    // reference outlive the request below.
    ui().WhenFormShows("frmToolLayers")
        .Run("read",
             [&](ui::Form& shown) {
                 color = shown.BackColor();
                 icon = shown.Icon();
             })
        .Choose("CboInputs(0)", "DEM")
        .Run("read", [&](ui::Form&) { tip = (*form->CboInputs())(0).ToolTipText(); })
        .Press("cmdOK");
    auto layers = LayersOf(*manager->GetQvLayersByCollection(requested, params));
    ASSERT_TRUE(layers);
    EXPECT_EQ(color, 255);
    EXPECT_EQ(icon, "basin.ico");
    // The tip shows the folder holding the chosen layer's data, with a closing slash.
    EXPECT_EQ(tip, (Folder() / "work" / "Layers").string() + "/");
    EXPECT_EQ(layers->Item("NerinDEM")->pLayer(), dem);
    EXPECT_EQ(form->title, "Flow Direction");
}

TEST_F(Processor, ANewFeatureClassInAGeodatabaseHasItsLayerKeyRecorded)
{
    auto form = std::make_shared<frmToolLayers>();
    // Items count from 1 here, and Basins is the only output. The key is set in the hook because
    // it must be present before InputProcessor creates the class.
    form->beforeAccept = [](clsInputProcessor& processor) {
        processor.cOutputLayers()->Item(1)->SetLayerKey("CATCH");
    };
    ui().WhenFormShows("frmToolLayers").Press("cmdOK");
    auto lists = Lists("NerinDEM,Basins", "1,0", "0,5", "1,0", "7,4", "False,True");
    // Entry 7 holds one name per layer, in layer order. Nothing is typed into the form, so Basins
    // is also the name of the class created.
    lists[7] = "dem,Basins";
    auto layers =
        LayersOf(*manager->GetQvLayersByWrapper1(manager.get(), lists, Params(), {}, form));
    ASSERT_TRUE(layers);
    auto workspace = gdb::Workspace::Open(geodatabase);
    auto basins = workspace->OpenFeatureClass("Basins");
    ASSERT_TRUE(basins);
    EXPECT_EQ(basins->FeatureDatasetName(), "Layers");
    auto keys = workspace->OpenTable("LAYERKEYTABLE");
    ASSERT_TRUE(keys);
    auto cursor = keys->Search();
    std::vector<std::string> rows;
    while (auto row = cursor->NextRow())
        rows.push_back(row->ValueText(row->GetFields().FindField("LAYERKEY")) + "=" +
                       row->ValueText(row->GetFields().FindField("LAYERNAME")));
    // Comparing the whole list proves that one row was written, for the output, and none for the
    // input.
    EXPECT_EQ(rows, (std::vector<std::string>{"CATCH=Basins"}));
}

TEST_F(Processor, AShapefileOutputInAFolderIsEmptiedOnAcceptance)
{
    const fs::path folder = Folder() / "shapes";
    fs::create_directories(folder / "Layers");
    // The base folder and the dataset name are given apart; together they mean shapes/Layers, the
    // folder where the class below is made.
    ASSERT_TRUE(manager->SetVectorLocation(config, folder.string() + "/", "Layers"));
    const auto sr = std::make_shared<platform::geometry::SpatialReference>(
        platform::geometry::SpatialReference::FromEpsg(26915));
    auto streams =
        gdb::Workspace::Open((folder / "Layers").string())
            ->CreateFeatureClass(
                "streams",
                gdb::Fields({gdb::Field::MakeOid(),
                             gdb::Field::MakeShape(GeometryType::Polyline, false, false, sr),
                             gdb::Field::Make("NAME", gdb::FieldType::String, 8)}),
                gdb::FeatureType::Simple);
    // The rows make the later count of 0 meaningful: it can only come from emptying the class.
    for (int i = 0; i < 3; ++i)
        streams->CreateRow()->Store();
    auto lists = Lists("Streams", "0", "3", "0", "3", "True");
    lists[7] = "streams";
    // The existing name is kept and no answer is queued: unlike the rasters in a later test, this
    // output is emptied without a question.
    ui().WhenFormShows("frmInputs").Press("cmdOK");
    auto layers = LayersOf(*Request(lists, Params()));
    ASSERT_TRUE(layers);
    EXPECT_TRUE(ui().MessageBoxes().empty());
    EXPECT_EQ(gdb::Workspace::Open((folder / "Layers").string())
                  ->OpenFeatureClass("streams")
                  ->FeatureCount(),
              0);
    ASSERT_TRUE(layers->Item("Streams")->pLayer());
    EXPECT_TRUE(app->Document()->FocusMap()->FindLayer("streams"));
}

TEST_F(Processor, ASilentOutputIsCreatedWithoutTheDialog)
{
    auto lists = Lists("NerinDEM,Basins", "1,0", "0,6", "1,0", "7,4", "False,True");
    lists[7] = "dem,Basins";
    auto layers = LayersOf(*Request(lists, Params("Flow Direction", "QuellithTools.pdf", "0")));
    ASSERT_TRUE(layers);
    // Creating the output does not depend on a form's OK; the class exists although no form was
    // shown.
    EXPECT_TRUE(ui().FormsShown().empty());
    auto basins = gdb::Workspace::Open(geodatabase)->OpenFeatureClass("Basins");
    ASSERT_TRUE(basins);
    EXPECT_EQ(basins->FeatureDatasetName(), "Layers");
    EXPECT_TRUE(layers->Item("Basins")->pLayer());
}

TEST_F(Processor, AToolFormWithoutARowPerLayerIsRefused)
{
    auto form = std::make_shared<frmToolLayers>();
    // No form script is queued, as the mismatch between the form's single row and the requested
    // layers is found before the form is shown.
    auto error =
        ErrorOf(*manager->GetQvLayersByWrapper1(manager.get(), Lists(), Params(), {}, form));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Number(), 20004);
    EXPECT_EQ(error->Description(),
              "The layer form does not offer one list per input and one name box per output.");
    EXPECT_TRUE(ui().FormsShown().empty());
}

TEST_F(Processor, AnExistingRasterIsReplacedOnlyWhenEveryOutputIsAccepted)
{
    const fs::path folder = Folder() / "work" / "Layers";
    platform::testkit::WriteGeoTiff(folder / "fdr.tif",
                                    platform::raster::Grid<float>::FromRows({{1}}));
    platform::testkit::WriteGeoTiff(folder / "fac.tif",
                                    platform::raster::Grid<float>::FromRows({{1}}));
    // The two outputs differ only in the third list. FlowDirGrid has 1 there and gets a Yes/No
    // question about its existing file; FlowAccGrid has 0 and gets a notice that ends the attempt.
    auto lists = Lists("NerinDEM,FlowDirGrid,FlowAccGrid", "1,0,0", "0,1,0", "1,1,1", "7,7,7",
                       "False,True,True");
    lists[7] = "dem,fdr,fac";

    // Yes to replacing fdr, but fac may not be replaced: the dialog is refused and fdr stays.
    ui().AnswerMessageBox(ui::kYes, "fdr already exists for Layer FlowDirGrid(fdr).\r\n Would "
                                    "you like to overwrite the dataset ?");
    ui().AnswerMessageBox(ui::kOk, "fac already exists for Layer FlowAccGrid (fac).\r\n Please "
                                   "remove the dataset before continuing.");
    ui().WhenFormShows("frmInputs").Press("cmdOK");
    auto refused = ErrorOf(*Request(lists, Params()));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->Number(), 20000);
    // None left over means that both boxes appeared, the question first and the notice second.
    EXPECT_EQ(ui().PendingAnswers(), 0u);
    // Yes was already given for this file, yet it survives: removal waits until every output has
    // passed.
    EXPECT_TRUE(fs::exists(folder / "fdr.tif"));
    EXPECT_TRUE(fs::exists(folder / "fac.tif"));

    // No keeps it; Yes with every output in order replaces it.
    ui().AnswerMessageBox(ui::kNo);
    // The new name avoids the clash over fac, leaving the question about fdr as the only obstacle.
    ui().WhenFormShows("frmInputs").Type("txtOutputs(1)", "fac2").Press("cmdOK");
    EXPECT_TRUE(ErrorOf(*Request(lists, Params())));
    EXPECT_TRUE(fs::exists(folder / "fdr.tif"));
    ui().AnswerMessageBox(ui::kYes);
    ui().WhenFormShows("frmInputs").Type("txtOutputs(1)", "fac2").Press("cmdOK");
    auto layers = LayersOf(*Request(lists, Params()));
    ASSERT_TRUE(layers);
    // Acceptance removes the old raster but does not write a new one, so the file is gone at this
    // point.
    EXPECT_FALSE(fs::exists(folder / "fdr.tif"));
    EXPECT_TRUE(fs::exists(folder / "fac.tif"));
    EXPECT_EQ(layers->Item("FlowAccGrid")->Name(), "fac2");
}

// The field requirement is passed as text naming the layer, the field and a number. The same
// finding must reach both the user's message box and the caller's error.
TEST_F(Processor, AChosenInputWithoutARequiredFieldRefusesTheDialogWithItsText)
{
    ui().AnswerMessageBox(ui::kOk);
    ui().WhenFormShows("frmInputs").Press("cmdOK");
    auto error = ErrorOf(*manager->GetQvLayersByWrapper(
        manager.get(), Lists("ExtWallPoly", "1", "0", "0", "4", "False"), Params(),
        {"ExtWallPoly,AREA,1"}));
    ASSERT_TRUE(error);
    ASSERT_EQ(ui().MessageBoxes().size(), 1u);
    const std::string finding = ui().MessageBoxes()[0].text;
    EXPECT_NE(finding.find("AREA"), std::string::npos);
    // Not the 20000 of a plain refusal: this number comes with the finding as its description, so
    // the caller learns why.
    EXPECT_EQ(error->Number(), 20004);
    EXPECT_EQ(error->Description(), finding);
    EXPECT_EQ(error->Source(), "GetQvLayersByCollection");
}

TEST_F(Processor, AnOutputNameUsedByAMapLayerOfOtherDataIsRefused)
{
    auto lists = Lists("FlowDirGrid", "0", "2", "1", "7", "True");
    // The DEM layer's data lie in the target folder and dataset: using its name is no clash.
    ui().WhenFormShows("frmInputs").Type("txtOutputs(0)", "DEM").Press("cmdOK");
    ASSERT_TRUE(LayersOf(*Request(lists, Params())));
    EXPECT_TRUE(ui().MessageBoxes().empty());

    const std::string elsewhere = (Folder() / "elsewhere").string();
    fs::create_directories(elsewhere);
    platform::testkit::WriteGeoTiff(fs::path(elsewhere) / "slope.tif",
                                    platform::raster::Grid<float>::FromRows({{1}}));
    // The layer's data lie outside the target folder, which is what turns the shared name into a
    // clash, in contrast to DEM above.
    app->Document()->FocusMap()->AddLayer(std::make_shared<host::Layer>(
        host::LayerKind::Raster, "Slope", host::DataSource{elsewhere, "slope", "GeoTIFF"}));
    // Both paths are expected in upper case, and the file extension appears although the data
    // source names only slope.
    const std::string clash =
        "Name: Slope is already used in map: " + app->Document()->FocusMap()->Name() +
        "\r\nThis layer's fullpath name is:  " + modUtils::UCase(elsewhere + "/slope.tif") +
        "\r\nCurrent target output location is: " + modUtils::UCase(WorkFolder()) +
        "\r\nPlease select a different output name.";
    ui().AnswerMessageBox(ui::kOk, clash); // when the name box loses the focus
    ui().AnswerMessageBox(ui::kOk, clash); // and again on OK, which is refused
    ui().WhenFormShows("frmInputs").Type("txtOutputs(0)", "Slope").Press("cmdOK");
    auto error = ErrorOf(*Request(lists, Params()));
    ASSERT_TRUE(error);
    EXPECT_EQ(ui().PendingAnswers(), 0u);
}

// Stats is listed first and passes, but its rows may only go once FlowDirGrid has passed as well.
TEST_F(Processor, AnOutputTableIsEmptiedOnlyWhenEveryOutputIsAccepted)
{
    auto table = gdb::Workspace::Open(geodatabase)
                     ->CreateTable("Results", gdb::Fields({gdb::Field::MakeOid()}));
    for (int i = 0; i < 2; ++i)
        table->CreateRow()->Store();
    platform::testkit::WriteGeoTiff(Folder() / "work" / "Layers" / "fdr.tif",
                                    platform::raster::Grid<float>::FromRows({{1}}));
    auto lists = Lists("Stats,FlowDirGrid", "0,0", "10,0", "10,1", "7,7", "True,True");
    lists[7] = "Results,fdr";
    // Opens the table afresh at each call, so the count reflects what is stored at that moment.
    const auto rows = [&] {
        return gdb::Workspace::Open(geodatabase)->OpenTable("Results")->RowCount();
    };

    ui().AnswerMessageBox(ui::kOk, "fdr already exists for Layer FlowDirGrid (fdr).\r\n Please "
                                   "remove the dataset before continuing.");
    ui().WhenFormShows("frmInputs").Press("cmdOK");
    EXPECT_TRUE(ErrorOf(*Request(lists, Params())));
    EXPECT_EQ(rows(), 2);

    // With a free name for the raster, both outputs pass and the table is emptied without a
    // question.
    ui().WhenFormShows("frmInputs").Type("txtOutputs(1)", "fdr2").Press("cmdOK");
    auto layers = LayersOf(*Request(lists, Params()));
    ASSERT_TRUE(layers);
    EXPECT_EQ(rows(), 0);
    EXPECT_TRUE(layers->Item("Stats")->pTable());
    // The table has also been added to the map.
    EXPECT_EQ(app->Document()->FocusMap()->TableCount(), 1);
}

TEST_F(Processor, AnEmptyNameOrAClassInAnotherFeatureDatasetRefusesTheDialog)
{
    auto lists = Lists("ExtWallPoly,Basins", "1,0", "0,2", "0,0", "4,4", "False,True");
    lists[7] = "ExtWallPoly,Basins";
    ui().AnswerMessageBox(ui::kOk);
    // Clearing the box overrides the name suggested by entry 7; the empty text is refused and the
    // suggestion is not put back.
    ui().WhenFormShows("frmInputs").Type("txtOutputs(0)", "").Press("cmdOK");
    EXPECT_TRUE(ErrorOf(*Request(lists, Params())));
    ASSERT_EQ(ui().MessageBoxes().size(), 1u);
    EXPECT_EQ(ui().MessageBoxes()[0].text, "OutputLayer: Basins is not set.");
    EXPECT_EQ(ui().MessageBoxes()[0].title, "Flow Direction");

    auto workspace = gdb::Workspace::Open(geodatabase);
    const auto sr = std::make_shared<platform::geometry::SpatialReference>(
        platform::geometry::SpatialReference::FromEpsg(26915));
    workspace->CreateFeatureDataset("Other", *sr);
    // The name is taken in the same geodatabase but under Other, while the request targets Layers.
    // A class name must be unique across a geodatabase, so a different feature dataset does not
    // free it.
    workspace->CreateFeatureClass(
        "Basins",
        gdb::Fields({gdb::Field::MakeOid(),
                     gdb::Field::MakeShape(GeometryType::Polygon, false, false, sr)}),
        gdb::FeatureType::Simple, "Other");
    ui().ClearRecord();
    ui().AnswerMessageBox(ui::kOk);
    // The suggested name Basins is back in the box, since the earlier cleared text belonged to
    // that dialog alone.
    ui().WhenFormShows("frmInputs").Press("cmdOK");
    EXPECT_TRUE(ErrorOf(*Request(lists, Params())));
    ASSERT_EQ(ui().MessageBoxes().size(), 1u);
    EXPECT_EQ(ui().MessageBoxes()[0].text,
              "Name: Basins is already used in feature dataset: Other\r\nCurrent target feature "
              "dataset is: Layers\r\nPlease select a different output name.");
    // A result of 0 from rfind limited to position 0 means the title starts with this text; the
    // rest of the title is left unchecked.
    EXPECT_EQ(ui().MessageBoxes()[0].title.rfind("Target Workspace: ", 0), 0u);
}

} // namespace
} // namespace framework
