// The deliverables' own forms through the window driver: for each, a user's typing, choosing
// and clicking on the real widgets ends with the same form state and the same outputs as the
// same answers scripted for the headless driver.
#include "basin/params/frmSelection.h"
#include "framework/LayerDialogTestHost.h"
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/frmBrowseLocation.h"
#include "framework/frmInputs.h"
#include "framework/frmMessage.h"
#include "platform/host/JoinedValues.h"
#include "platform/host/Renderer.h"
#include "platform/raster/Grid.h"
#include "platform/ui/HeadlessDriver.h"
#include "platform/ui/IVgObjectFilter.h"
#include "platform/ui/qt/HostWindow.h"
#include "platform/ui/qt/MapCanvas.h"
#include "platform/ui/qt/QtTestSupport.h"
#include "platform/ui/qt/SymbolStyle.h"
#include "timeseries/ChronelTestData.h"
#include "timeseries/frmTimeSteps.h"
#include "tools/shell/frmHelp.h"
#include "tools/shell/frmProgress.h"
#include "tools/shell/frmSelection.h"
#include "tools/terrain/TerrainTestFixture.h"
#include "tools/terrain/frmFillSink.h"
#include "tools/terrain/frmStreamThreshold.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QRadioButton>
#include <QToolButton>
#include <QTreeWidget>
#include <fstream>

namespace platform::ui::qt
{
namespace
{

using namespace testing_support;
namespace fs = std::filesystem;
namespace host = platform::host;

// Puts the window driver in for the headless one a fixture made active, for the Window face.
class WindowFace
{
  public:
    explicit WindowFace(Face face)
    {
        if (face == Face::Window) {
            TestApplication();
            m_driver = std::make_shared<QtDriver>();
            m_previous = SetActiveDriver(m_driver);
            user = std::make_unique<WindowUser>();
        }
    }
    ~WindowFace()
    {
        if (m_driver) {
            SetActiveDriver(m_previous);
        }
    }
    bool Active() const { return m_driver != nullptr; }
    std::unique_ptr<WindowUser> user;

  private:
    std::shared_ptr<QtDriver> m_driver;
    std::shared_ptr<UiDriver> m_previous;
};

class EveryForm : public tools::shell::testing_support::QuellithHostTest
{
};

// Every form the deliverables define gets its window from its controls and goes when unloaded.
TEST_F(EveryForm, OpensInAWindowAndCloses)
{
    WindowFace face(Face::Window);
    const std::vector<std::function<std::unique_ptr<Form>()>> forms{
        [] { return std::make_unique<framework::frmInputs>(); },
        [] { return std::make_unique<framework::frmBrowseLocation>(); },
        [] { return std::make_unique<framework::frmMessage>(); },
        [] { return std::make_unique<tools::shell::frmHelp>(); },
        [] { return std::make_unique<tools::shell::frmProgress>(); },
        [] { return std::make_unique<tools::shell::frmSelection>(); },
        [] {
            auto form = std::make_unique<tools::terrain::frmStreamThreshold>();
            form->dThreshold = 123; // as its worker sets it before showing
            form->CellSize = 30;
            return form;
        },
        [] { return std::make_unique<basin::params::frmSelection>(); },
        [] { return std::make_unique<tools::terrain::frmFillSink>(); },
    };
    auto& driver = dynamic_cast<QtDriver&>(ActiveDriver());
    for (const auto& make : forms) {
        auto form = make();
        SCOPED_TRACE(form->Name());
        EXPECT_NO_THROW(form->Show(kModeless));
        FormWindow* window = driver.WindowOf(*form);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->windowTitle().toStdString(), form->Caption());
        // The title of a dialog, or of a window the user cannot widen, shows whole in a title
        // bar, beside the bar's buttons.
        if (form->BorderStyle() != kBorderSizable || window->parentWidget() != nullptr) {
            EXPECT_GE(window->width(), window->fontMetrics().horizontalAdvance(
                                           window->windowTitle() + " \u2014 Plotvane") +
                                           60);
        }
        for (Control* control : form->Controls()) {
            const bool faceless = control->Kind() == ControlKind::Timer ||
                                  control->Kind() == ControlKind::Menu ||
                                  control->Kind() == ControlKind::CommonDialog ||
                                  control->Kind() == ControlKind::ImageList;
            EXPECT_EQ(window->WidgetOf(*control) != nullptr, !faceless) << control->DisplayName();
            // A caption on one line shows whole: a label's text, a check box's or option's
            // mark and text, a frame's caption in its edge.
            QWidget* widget = window->WidgetOf(*control);
            if (!widget || !widget->isVisibleTo(window)) {
                continue;
            }
            const QFontMetrics metrics(widget->font());
            if (const auto* label = qobject_cast<QLabel*>(widget);
                label && !label->text().contains('\n') &&
                label->height() < 2 * metrics.lineSpacing()) {
                EXPECT_GE(label->width(), metrics.horizontalAdvance(label->text()))
                    << control->DisplayName();
            } else if (qobject_cast<QCheckBox*>(widget) || qobject_cast<QRadioButton*>(widget) ||
                       (qobject_cast<QGroupBox*>(widget) &&
                        !static_cast<QGroupBox*>(widget)->title().isEmpty())) {
                const int needed = qobject_cast<QGroupBox*>(widget)
                                       ? widget->minimumSizeHint().width()
                                       : widget->sizeHint().width();
                EXPECT_GE(widget->width(), needed) << control->DisplayName();
                EXPECT_TRUE(widget->parentWidget()->rect().contains(widget->geometry()))
                    << control->DisplayName();
            }
        }
        EXPECT_TRUE(form->Unload());
        EXPECT_EQ(driver.WindowOf(*form), nullptr);
    }
    EXPECT_EQ(face.user->MessageTexts(), std::vector<std::string>{});
}

// "Select Parameters": unchecking every parameter and pressing OK is refused with a message,
// the form stays; one checked again and OK writes the checks back.
class ParameterSelection : public tools::shell::testing_support::QuellithHostTest,
                           public ::testing::WithParamInterface<Face>
{
};

TEST_P(ParameterSelection, ChecksAreWrittenBackAfterTheRefusal)
{
    auto fields = std::make_shared<framework::QvFields>();
    for (const auto& [tag, desc, required] : {std::tuple{"AREA2MI", "Drainage area", true},
                                              {"SLOPE", "SLOPE", true},
                                              {"RELIEF", "Basin relief", false}}) {
        auto field = framework::QvFields::Create(tag, 0, 3, tag, desc);
        field->SetRequired(required);
        fields->Add(field, tag);
    }
    const std::string area = "AREA2MI" + std::string(18, ' ') + " [Drainage area]";
    tools::shell::frmSelection form;
    form.Init(fields, 0);
    WindowFace face(GetParam());
    if (face.Active()) {
        face.user->WhenFormShows("frmSelection", [&](FormWindow& window) {
            CheckEntry(window, "lstFields", area, false);
            CheckEntry(window, "lstFields", "SLOPE", false);
            Press(window, "cmdOK");
            CheckEntry(window, "lstFields", "SLOPE", true);
            Press(window, "cmdOK");
        });
    } else {
        ui().WhenFormShows("frmSelection")
            .CheckEntry("lstFields", area, false)
            .CheckEntry("lstFields", "SLOPE", false)
            .Press("cmdOK")
            .CheckEntry("lstFields", "SLOPE", true)
            .Press("cmdOK");
    }
    form.Show(kModal);
    const auto messages = face.Active() ? face.user->MessageTexts() : Messages();
    EXPECT_EQ(messages, std::vector<std::string>{"You need to select at least one parameter."});
    if (face.Active()) {
        EXPECT_EQ(face.user->Failures(), std::vector<std::string>{});
    }
    EXPECT_FALSE(form.Visible());
    EXPECT_FALSE(form.bCancelled);
    EXPECT_FALSE(fields->GetQvFieldByTagName("AREA2MI")->Required());
    EXPECT_TRUE(fields->GetQvFieldByTagName("SLOPE")->Required());
    EXPECT_FALSE(fields->GetQvFieldByTagName("RELIEF")->Required());
}

INSTANTIATE_TEST_SUITE_P(Faces, ParameterSelection, ::testing::Values(Face::Headless, Face::Window),
                         FaceName);

// The stream threshold dialog of Stream Definition: the number of cells typed and OK make the
// stream grid of that threshold.
class StreamThreshold : public tools::terrain::testing_support::TerrainCommandTest,
                        public ::testing::WithParamInterface<Face>
{
};

TEST_P(StreamThreshold, TheTypedThresholdMakesTheStreams)
{
    AddGrid("FlowAccGrid",
            platform::raster::Grid<std::int32_t>::FromRows(
                {{0, 1, 2, 3}, {99, 100, 101, 500}, {1000, 5000, 12000, 12345}}, -2147483648));
    WindowFace face(GetParam());
    std::string area;
    if (face.Active()) {
        face.user->WhenFormShows("frmStreamThreshold", [&](FormWindow& window) {
            Type(window, "txtNumberofCells", "100");
            area = WidgetOf<QLineEdit>(window, "txtArea").text().toStdString();
            Press(window, "cmdOK");
        });
    } else {
        // The script types over the proposal as the user does: one change, no emptied box.
        ui().WhenFormShows("frmStreamThreshold")
            .Type("txtNumberofCells", "100")
            .Run("read the area", [&](Form& form) { area = form.GetControl("txtArea").Text(); })
            .Press("cmdOK");
    }
    Run("clsStreamDefinition");
    if (face.Active()) {
        EXPECT_EQ(face.user->Failures(), std::vector<std::string>{});
    }
    const auto messages = face.Active() ? face.user->MessageTexts() : Messages();
    EXPECT_EQ(messages,
              std::vector<std::string>{"Stream definition operation successfully completed!"});
    EXPECT_EQ(area, "0.090000"); // 100 cells of 30 m, in square kilometres: the boxes keep in step
    EXPECT_EQ(TagValue("StreamGrid", "Threshold"), "100");
    const auto streams = OutputGrid("StreamGrid").ReadAs<std::int32_t>();
    int onStreams = 0;
    for (std::int64_t row = 0; row < 3; ++row) {
        for (std::int64_t col = 0; col < 4; ++col) {
            onStreams += streams.IsNoData(row, col) ? 0 : 1;
        }
    }
    EXPECT_EQ(onStreams, 7); // the cells of 100 and more
}

INSTANTIATE_TEST_SUITE_P(Faces, StreamThreshold, ::testing::Values(Face::Headless, Face::Window),
                         FaceName);

// The framework's "Select Layers" dialog of a layer request: a list choice changed twice and a
// typed output name are what the request gets.
class SelectLayers : public framework::testing_support::LayerDialogTest,
                     public ::testing::WithParamInterface<Face>
{
};

TEST_P(SelectLayers, ChoicesAndTypedNamesReachTheRequest)
{
    WindowFace face(GetParam());
    std::string wallsTip;
    if (face.Active()) {
        face.user->WhenFormShows("frmInputs", [&](FormWindow& window) {
            Choose(window, "CboInputs(1)", "Walls");
            wallsTip = window.WidgetOf("CboInputs(1)")->toolTip().toStdString();
            Choose(window, "CboInputs(1)", "Null");
            Type(window, "txtOutputs(0)", "fdr2");
            Press(window, "cmdOK");
        });
    } else {
        ui().WhenFormShows("frmInputs")
            .Choose("CboInputs(1)", "Walls")
            .Run("read",
                 [&](Form& form) {
                     wallsTip =
                         (*dynamic_cast<framework::frmInputs&>(form).CboInputs())(1).ToolTipText();
                 })
            .Choose("CboInputs(1)", "Null")
            .Type("txtOutputs(0)", "fdr2")
            .Press("cmdOK");
    }
    auto result = Request(Lists(), Params());
    if (face.Active()) {
        EXPECT_EQ(face.user->Failures(), std::vector<std::string>{});
    }
    if (auto error = ErrorOf(*result)) {
        FAIL() << error->toString();
    }
    auto layers = LayersOf(*result);
    ASSERT_TRUE(layers);
    EXPECT_EQ(layers->Item("NerinDEM")->pLayer(), dem);
    EXPECT_FALSE(layers->Item("ExtWallPoly")->pLayer());
    EXPECT_EQ(layers->Item("FlowDirGrid")->Name(), "fdr2");
    EXPECT_EQ(wallsTip, geodatabase + "/Layers/");
}

INSTANTIATE_TEST_SUITE_P(Faces, SelectLayers, ::testing::Values(Face::Headless, Face::Window),
                         FaceName);

// Rasters only: folders are shown to be opened, GeoTIFFs to be chosen.
class RasterFilter final : public IVgObjectFilter
{
  public:
    std::string Name() const override { return "Rasters"; }
    std::string Description() const override { return "Raster datasets"; }
    bool CanDisplayObject(const CatalogObject& object) override
    {
        return object.kind == CatalogKind::Folder || object.kind == CatalogKind::RasterDataset;
    }
    bool CanChooseObject(const CatalogObject& object, int&) override
    {
        return object.kind == CatalogKind::RasterDataset;
    }
    bool CanSaveObject(const CatalogObject&, const std::string&, bool&) override { return false; }
};

class BrowseDialogFaces : public ::testing::TestWithParam<Face>
{
};

// The catalogue browse dialog: the user opens a folder and adds a grid; a text file is not shown.
TEST_P(BrowseDialogFaces, OpeningAFolderAndAddingAGrid)
{
    const fs::path root = fs::temp_directory_path() / ("qt-browse-" + std::to_string(::getpid()));
    fs::create_directories(root / "grids");
    std::ofstream(root / "grids" / "dem.tif") << "not read";
    std::ofstream(root / "grids" / "notes.txt") << "not shown";
    BrowseRequest request;
    request.title = "Choose the DEM";
    request.startLocation = root.string();
    request.filters = {std::make_shared<RasterFilter>()};
    std::optional<BrowseResult> result;
    std::vector<std::string> shown;
    if (GetParam() == Face::Headless) {
        auto headless = std::make_shared<HeadlessDriver>();
        headless->AnswerBrowse({(root / "grids" / "dem.tif").string()});
        auto previous = SetActiveDriver(headless);
        result = ActiveDriver().Browse(request);
        SetActiveDriver(previous);
    } else {
        TestApplication();
        auto window = std::make_shared<QtDriver>();
        auto previous = SetActiveDriver(window);
        WindowUser user;
        user.WhenDialogShows("browsedialog", [&](QWidget& dialog) {
            auto* objects = dialog.findChild<QListWidget*>("objects");
            auto item = [objects](const char* text) {
                const auto found = objects->findItems(text, Qt::MatchExactly);
                if (found.isEmpty()) {
                    throw std::runtime_error(std::string("the dialog shows no ") + text);
                }
                return found.front();
            };
            const auto folder = item("grids");
            QTest::mouseClick(objects->viewport(), Qt::LeftButton, {},
                              objects->visualItemRect(folder).center());
            QTest::keyClick(objects, Qt::Key_Return); // opens the folder
            for (int row = 0; row < objects->count(); ++row) {
                shown.push_back(objects->item(row)->text().toStdString());
            }
            const auto grid = item("dem.tif");
            QTest::mouseClick(objects->viewport(), Qt::LeftButton, {},
                              objects->visualItemRect(grid).center());
            QTest::mouseClick(dialog.findChild<QPushButton*>("ok"), Qt::LeftButton);
        });
        result = ActiveDriver().Browse(request);
        EXPECT_EQ(user.Failures(), std::vector<std::string>{});
        EXPECT_EQ(shown, std::vector<std::string>{"dem.tif"});
        SetActiveDriver(previous);
    }
    fs::remove_all(root);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->objects.size(), 1u);
    EXPECT_EQ(result->objects[0].fullName, (root / "grids" / "dem.tif").string());
    EXPECT_EQ(result->objects[0].kind, CatalogKind::RasterDataset);
    EXPECT_EQ(result->activeFilter, request.filters[0]);
}

INSTANTIATE_TEST_SUITE_P(Faces, BrowseDialogFaces, ::testing::Values(Face::Headless, Face::Window),
                         FaceName);

// Display Time Series in the host's window: the areas are drawn by the step values of the
// joined pivot table, the step's label stays on the map, and another series type gets its own
// classes.
class TimeSeriesWindow : public timeseries::testing_support::DisplayHostTest
{
  protected:
    // The colour the window shows at a map point.
    static QColor Shown(const MapCanvas& canvas, const host::MapPoint& at)
    {
        int x = 0, y = 0;
        canvas.GetMap()->Display().FromMapPoint(at, x, y);
        return canvas.ScreenImage().pixelColor(x, y);
    }
    // The colour the renderer gives the feature: its joined value's class.
    QColor ClassColour(std::int64_t oid) const
    {
        for (const auto& value : host::JoinedValues(*layer, layer->GetRenderer()->field)) {
            if (value.oid == oid && value.symbol) {
                return ToQColor(value.symbol->color);
            }
        }
        return {};
    }
    // Dark pixels in the upper right quarter of the map, where the label stands and no area is.
    static int LabelPixels(const MapCanvas& canvas)
    {
        const QImage& image = canvas.ScreenImage();
        int dark = 0;
        for (int y = 0; y < image.height() / 4; ++y) {
            for (int x = image.width() / 2; x < image.width(); ++x) {
                dark += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
            }
        }
        return dark;
    }
};

TEST_F(TimeSeriesWindow, AreasShowTheirStepValuesUnderALabelThatStays)
{
    WindowFace face(Face::Window);
    auto& driver = dynamic_cast<QtDriver&>(ActiveDriver());
    HostWindow window(app, driver);
    window.resize(1000, 700);
    window.show();
    MapCanvas& canvas = window.Canvas();
    ASSERT_TRUE(WaitFor([&] { return canvas.Drawings() > 0; }));
    EXPECT_EQ(LabelPixels(canvas), 0);

    // Time Series Processing > Display Time Series, from its tool bar's drop-down.
    QToolButton* processing = nullptr;
    for (auto* button : window.findChildren<QToolButton*>()) {
        if (button->text() == "Time Series Processing") {
            processing = button;
        }
    }
    ASSERT_NE(processing, nullptr);
    ChooseFromMenu(
        *processing, [&] { QTest::mouseClick(processing, Qt::LeftButton); }, "Display Time Series");
    auto dialog = timeseries::Chronel9Context::Instance().forms.Default<timeseries::frmTimeSteps>();
    ASSERT_TRUE(WaitFor([&] { return driver.WindowOf(*dialog) != nullptr; }));
    FormWindow& steps = *driver.WindowOf(*dialog);
    // A right click on Start opens the legend settings. Every caption shows whole on one line,
    // and nothing stands on another control or outside its frame or the window.
    QTest::mouseClick(steps.WidgetOf("cmdAuto"), Qt::RightButton);
    ASSERT_TRUE(WaitFor([&] { return steps.WidgetOf("cboClassCount")->isVisible(); }));
    for (const char* name : {"Label2", "Label1(2)", "lblStartColor", "Label1(0)", "Label1(1)"}) {
        SCOPED_TRACE(name);
        auto& label = WidgetOf<QLabel>(steps, name);
        EXPECT_GE(label.width(), label.fontMetrics().horizontalAdvance(label.text()));
        const QWidget* parent = label.parentWidget();
        EXPECT_TRUE(parent->rect().contains(label.geometry()))
            << parent->objectName().toStdString();
    }
    const auto siblingsApart = [](const QWidget& in) {
        const auto children = in.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        for (const QWidget* a : children) {
            for (const QWidget* b : children) {
                if (a < b && a->isVisibleTo(&in) && b->isVisibleTo(&in) &&
                    a->geometry().intersects(b->geometry())) {
                    ADD_FAILURE() << a->objectName().toStdString() << " stands on "
                                  << b->objectName().toStdString();
                }
            }
            if (a->isVisibleTo(&in) && !in.rect().contains(a->geometry())) {
                ADD_FAILURE() << a->objectName().toStdString() << " is outside "
                              << in.objectName().toStdString();
            }
        }
    };
    for (const char* frame : {"Frame1", "Frame2", "Frame3"}) {
        SCOPED_TRACE(frame);
        const QWidget& box = *steps.WidgetOf(frame);
        siblingsApart(box);
        EXPECT_LE(box.geometry().right(), steps.Client()->width());
    }
    EXPECT_FALSE(
        steps.WidgetOf("Frame1")->geometry().intersects(steps.WidgetOf("Frame2")->geometry()));
    const auto shownStep = [&](const std::string& step) {
        const int before = canvas.Drawings();
        Choose(steps, "cboTSDateTime", step);
        return WaitFor([&] { return canvas.Drawings() > before; });
    };
    ASSERT_TRUE(shownStep("2020-02-01"));
    EXPECT_EQ(face.user->MessageTexts(), std::vector<std::string>{});
    EXPECT_EQ(canvas.Painter().Problem(*layer), "");
    EXPECT_EQ(layer->GetRenderer()->field, "TSCatchment3.TSFLD2");
    // Areas 1 (20) and 4 (14) in the colours of their values' classes, which differ.
    const QColor first = ClassColour(1), fourth = ClassColour(4);
    ASSERT_TRUE(first.isValid() && fourth.isValid());
    EXPECT_NE(first, fourth);
    EXPECT_EQ(Shown(canvas, {5, 5}), first);
    EXPECT_EQ(Shown(canvas, {35, 5}), fourth);
    // The step's label is on the map after the drawing, and after the next step's drawing.
    EXPECT_GT(LabelPixels(canvas), 20);
    ASSERT_TRUE(shownStep("2020-03-01"));
    EXPECT_GT(LabelPixels(canvas), 20);
    EXPECT_EQ(Shown(canvas, {5, 5}), ClassColour(1));

    // Flow's only value, 7, lies below Rain's classes: the classes are built for Flow.
    const int before = canvas.Drawings();
    Choose(steps, "cboTSTypeID", "Flow");
    ASSERT_TRUE(WaitFor([&] { return canvas.Drawings() > before; }));
    EXPECT_EQ(layer->GetRenderer()->field, "TSCatchment5.TSFLD1");
    EXPECT_LT(layer->GetRenderer()->breaks.back().upperBreak, 10);
    EXPECT_EQ(canvas.Painter().Problem(*layer), "");
    EXPECT_EQ(face.user->Failures(), std::vector<std::string>{});
    Press(steps, "cmdClose");
    EXPECT_FALSE(dialog->IsLoaded());
    // Closed, the player takes its label off the map: the next drawing has none.
    const int drawn = canvas.Drawings();
    QMenuBar& menus = *window.menuBar();
    ChooseFromMenu(
        menus,
        [&] {
            QTest::mouseClick(&menus, Qt::LeftButton, {},
                              menus.actionGeometry(menus.actions()[1]).center());
        },
        "&Refresh");
    ASSERT_TRUE(WaitFor([&] { return canvas.Drawings() > drawn; }));
    EXPECT_EQ(LabelPixels(canvas), 0);
}

} // namespace
} // namespace platform::ui::qt
