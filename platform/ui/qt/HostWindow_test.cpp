#include "platform/com/ComponentRegistry.h"
#include "platform/host/Application.h"
#include "platform/host/ComponentCategories.h"
#include "platform/host/HostRegistration.h"
#include "platform/host/ITool.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "platform/host/OverviewWindow.h"
#include "platform/raster/Grid.h"
#include "platform/testkit/GeoTiff.h"
#include "platform/testkit/TempFolder.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/qt/HostWindow.h"
#include "platform/ui/qt/MapCanvas.h"
#include "platform/ui/qt/OverviewPanel.h"
#include "platform/ui/qt/QtTestSupport.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTimer>
#include <QTreeWidget>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogrsf_frmts.h>
#include <sstream>
#include <thread>

namespace platform::ui::qt
{
namespace
{

using namespace testing_support;
namespace fs = std::filesystem;
namespace host = platform::host;

class CommandBase : public host::ICommand
{
  public:
    std::int32_t Bitmap() override { return 0; }
    std::string Category() override { return "QvQtTest"; }
    bool Checked() override { return false; }
    bool Enabled() override { return true; }
    std::int32_t HelpContextID() override { return 0; }
    std::string HelpFile() override { return {}; }
    std::string Tooltip() override { return Caption(); }
    std::string Message() override { return Caption(); }
    void OnCreate(const com::ObjectPtr& hook) override
    {
        m_app = std::dynamic_pointer_cast<host::Application>(hook);
    }

  protected:
    std::shared_ptr<host::Application> App() const { return m_app.lock(); }

  private:
    std::weak_ptr<host::Application> m_app;
};

// Keeps the map points its clicks fall on and says the last one in the status bar.
class clsPick final : public CommandBase, public host::ITool
{
  public:
    static std::vector<host::MapPoint>& Points()
    {
        static std::vector<host::MapPoint> points;
        return points;
    }
    std::string Caption() override { return "Pick"; }
    std::string Name() override { return "QvQtTest_Pick"; }
    void OnClick() override {}
    std::int32_t Cursor() override { return 3; }
    bool Deactivate() override { return true; }
    bool OnContextMenu(std::int32_t, std::int32_t) override { return false; }
    void OnDblClick() override {}
    void OnKeyDown(std::int32_t, std::int32_t) override {}
    void OnKeyUp(std::int32_t, std::int32_t) override {}
    void OnMouseDown(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {}
    void OnMouseMove(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {}
    void OnMouseUp(std::int32_t, std::int32_t, std::int32_t x, std::int32_t y) override
    {
        const auto point = App()->Document()->FocusMap()->Display().ToMapPoint(x, y);
        Points().push_back(point);
        App()->GetStatusBar().SetMessage(0, "Picked " + std::to_string(int(point.x)) + ", " +
                                                std::to_string(int(point.y)));
    }
    void Refresh(std::intptr_t) override {}
};

// A long loop that asks the cancel tracker at every step and redraws its map now and then.
class clsCount final : public CommandBase
{
  public:
    static int& Steps()
    {
        static int steps = 0;
        return steps;
    }
    std::string Caption() override { return "Count"; }
    std::string Name() override { return "QvQtTest_Count"; }
    void OnClick() override
    {
        auto& tracker = App()->GetCancelTracker();
        tracker.Reset();
        for (Steps() = 0; Steps() < 20000; ++Steps()) {
            if (!tracker.Continue()) {
                MsgBox("Counting was cancelled.", kOkOnly + kExclamation, "Count");
                return;
            }
            if (Steps() % 5 == 0) {
                App()->Document()->FocusMap()->Refresh();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        MsgBox("Counted to the end.", kOkOnly, "Count");
    }
};

// Adds a map named "Second" and makes it the focus map, as Add New Map does.
class clsAddMap final : public CommandBase
{
  public:
    std::string Caption() override { return "Add Map"; }
    std::string Name() override { return "QvQtTest_AddMap"; }
    void OnClick() override
    {
        const auto document = App()->Document();
        document->SetFocusMap(document->AddMap("Second"));
    }
};

// A double click as the window system delivers it: a click, then the second press as a double
// click and its release (QTest's own sends no release between the presses, which an item view
// takes for a drag).
void DoubleClick(QWidget& widget, const QPoint& at)
{
    QTest::mouseClick(&widget, Qt::LeftButton, {}, at);
    QMouseEvent second(QEvent::MouseButtonDblClick, at, widget.mapToGlobal(at), Qt::LeftButton,
                       Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &second);
    QTest::mouseRelease(&widget, Qt::LeftButton, {}, at);
}

// A GeoPackage as GDAL makes one for another program, and the system its layers are in.
GDALDatasetUniquePtr NewGeoPackage(const std::string& path)
{
    GDALAllRegister();
    return GDALDatasetUniquePtr(GetGDALDriverManager()->GetDriverByName("GPKG")->Create(
        path.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
}

OGRSpatialReference Utm13North()
{
    OGRSpatialReference utm;
    utm.importFromEPSG(32613);
    return utm;
}

class HostWindowTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        TestApplication();
        auto& registry = com::ComponentRegistry::Instance();
        registry.Clear();
        host::ComponentCategories::Instance().Clear();
        host::AddCommand<clsPick>(registry, "QvQtTest", "clsPick");
        host::AddCommand<clsCount>(registry, "QvQtTest", "clsCount");
        host::AddCommand<clsAddMap>(registry, "QvQtTest", "clsAddMap");
        m_driver = std::make_shared<QtDriver>();
        m_previous = SetActiveDriver(m_driver);
        app = host::Application::Create();
        app->Start();
        window = std::make_unique<HostWindow>(app, *m_driver);
        window->resize(1000, 700);
        window->show();
        ASSERT_TRUE(WaitFor([&] { return window->Canvas().Drawings() > 0; }));
    }
    void TearDown() override
    {
        window.reset();
        app->Shutdown();
        app.reset();
        SetActiveDriver(m_previous);
        com::ComponentRegistry::Instance().Clear();
        host::ComponentCategories::Instance().Clear();
    }

    testkit::TempFolder folder{"qthost"};
    std::shared_ptr<host::Application> app;
    std::unique_ptr<HostWindow> window;

  private:
    std::shared_ptr<QtDriver> m_driver;
    std::shared_ptr<UiDriver> m_previous;
};

TEST_F(HostWindowTest, AClickOnTheMapReachesTheToolAtItsMapPoint)
{
    MapCanvas& canvas = window->Canvas();
    const int height = canvas.height();
    // One map unit a pixel, the origin at the bottom left corner.
    app->Document()->FocusMap()->SetExtent({0, 0, double(canvas.width()), double(height)});
    ASSERT_TRUE(window->RunCommand("QvQtTest.clsPick"));
    clsPick::Points().clear();
    QTest::mouseClick(&canvas, Qt::LeftButton, {}, QPoint(100, 200));
    ASSERT_EQ(clsPick::Points().size(), 1u);
    EXPECT_EQ(clsPick::Points()[0], (host::MapPoint{100, double(height - 200)}));
    EXPECT_EQ(window->StatusText(),
              QString("Picked 100, %1").arg(height - 200)); // the host's status bar shows
    // A scripted click at the same pixel is the same click.
    app->MouseDown(1, 0, 100, 200);
    app->MouseUp(1, 0, 100, 200);
    ASSERT_EQ(clsPick::Points().size(), 2u);
    EXPECT_EQ(clsPick::Points()[1], clsPick::Points()[0]);
}

// The view draws the focus map after every command: a command that made a new map the focus map
// shows it, empty, and the document is marked changed; a double click on a map's entry shows
// that map again. A command that changes nothing leaves the title without its mark.
TEST_F(HostWindowTest, TheViewDrawsTheMapACommandMadeTheFocusMap)
{
    auto grid = raster::Grid<float>(raster::GridGeometry{500, 600, 10, 10, 10}, 7.0f);
    testkit::WriteGeoTiff(folder.Path() / "good.tif", grid);
    ASSERT_TRUE(window->AddData((folder.Path() / "good.tif").string()));
    window->Canvas().ZoomToFullExtent();
    const auto first = app->Document()->FocusMap();
    const auto middle = [&] {
        const QImage image = window->Canvas().MapImage();
        return image.pixelColor(image.width() / 2, image.height() / 2);
    };
    const auto drawn = [&](const std::shared_ptr<host::Map>& map) {
        const int before = window->Canvas().Drawings();
        return window->Canvas().GetMap() == map &&
               WaitFor([&] { return window->Canvas().Drawings() > before; });
    };
    ASSERT_TRUE(drawn(first));
    ASSERT_NE(middle(), QColor(Qt::white));
    app->Document()->SetDirty(false);

    ASSERT_TRUE(window->RunCommand("QvQtTest.clsPick"));
    EXPECT_FALSE(app->Document()->IsDirty());
    ASSERT_TRUE(window->RunCommand("QvQtTest.clsAddMap"));
    const auto second = app->Document()->FindMap("Second");
    ASSERT_TRUE(drawn(second));
    EXPECT_EQ(middle(), QColor(Qt::white));
    EXPECT_TRUE(app->Document()->IsDirty());
    EXPECT_TRUE(WaitFor([&] { return window->windowTitle() == "Untitled* - Plotvane"; }))
        << window->windowTitle().toStdString();
    QTreeWidget& contents = window->Contents();
    ASSERT_EQ(contents.topLevelItemCount(), 2);
    EXPECT_TRUE(contents.topLevelItem(1)->font(0).bold());

    // Back to the first map by a double click on its entry, and to the second again.
    for (const auto& [entry, map] : {std::pair{0, first}, {1, second}}) {
        QTreeWidgetItem* item = contents.topLevelItem(entry);
        const QRect place = contents.visualItemRect(item);
        DoubleClick(*contents.viewport(), place.center());
        EXPECT_EQ(app->Document()->FocusMap(), map);
        ASSERT_TRUE(drawn(map));
        EXPECT_EQ(middle() == QColor(Qt::white), map == second);
    }
}

// Help whose file the desktop has no program to show names the file to the user, whether the
// opener is missing or finds nothing for the file; an opener that shows it is given the file and
// nothing is said.
TEST_F(HostWindowTest, HelpWithoutAProgramToShowItNamesTheFile)
{
    const fs::path help = folder.Path() / "Guide.html";
    std::ofstream(help) << "<html></html>";
    const auto opener = [&](const std::string& name, int status) {
        const fs::path bin = folder.Path() / name;
        fs::create_directories(bin);
        std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf %s \"$1\" >\"" +
                                               (bin / "opened").string() + "\"\nexit " +
                                               std::to_string(status) + "\n";
        fs::permissions(bin / "xdg-open", fs::perms::owner_all);
        return bin;
    };
    const std::string told = "No program to show the help file " + help.string() + " is installed.";
    struct Case {
        const char* what;
        fs::path path;
        std::string message;
    };
    const Case cases[] = {
        {"an opener without a browser", opener("nobrowser", 3), told},
        {"no opener", folder.Path() / "empty", told},
        {"an opener that shows it", opener("browser", 0), ""},
    };
    const std::string searched = std::getenv("PATH") ? std::getenv("PATH") : "";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::setenv("PATH", c.path.string().c_str(), 1);
        std::string shown;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                shown = box->text().toStdString();
                box->accept();
            }
        });
        poll.start();
        window->OpenHelpFile(QString::fromStdString(help.string()));
        if (c.message.empty()) {
            ASSERT_TRUE(WaitFor([&] { return fs::exists(c.path / "opened"); }));
            std::stringstream opened;
            opened << std::ifstream(c.path / "opened").rdbuf();
            EXPECT_EQ(opened.str(), help.string());
            WaitFor([] { return false; }, 300); // a message would come by now
        } else {
            EXPECT_TRUE(WaitFor([&] { return !shown.empty(); }));
        }
        EXPECT_EQ(shown, c.message);
    }
    ::setenv("PATH", searched.c_str(), 1);
}

TEST_F(HostWindowTest, EscStopsALongCommandWithItsOwnTextWhileTheMapKeepsBeingDrawn)
{
    WindowUser user;
    const int drawings = window->Canvas().Drawings();
    // Esc once the map was drawn again while the loop ran, however long that takes: a map that
    // is not drawn meanwhile lets the count run to its end.
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (window->Running() && window->Canvas().Drawings() > drawings + 1) {
            watch.stop();
            QTest::keyClick(&window->Canvas(), Qt::Key_Escape);
        }
    });
    watch.start();
    EXPECT_TRUE(window->RunCommand("QvQtTest.clsCount"));
    EXPECT_EQ(user.MessageTexts(), std::vector<std::string>{"Counting was cancelled."});
    EXPECT_GT(clsCount::Steps(), 0);
    EXPECT_LT(clsCount::Steps(), 20000);
    EXPECT_FALSE(window->Running());
}

TEST_F(HostWindowTest, ALayerThatCannotBeDrawnSaysWhyInTheContentsAndTheOthersDraw)
{
    auto grid = raster::Grid<float>(raster::GridGeometry{500, 600, 10, 10, 10}, 7.0f);
    testkit::WriteGeoTiff(folder.Path() / "good.tif", grid);
    const fs::path broken = folder.Path() / "broken.tif";
    std::ofstream(broken) << "not a grid";
    ASSERT_TRUE(window->AddData((folder.Path() / "good.tif").string()));
    ASSERT_TRUE(window->AddData(broken.string()));
    window->Canvas().ZoomToFullExtent();
    const int before = window->Canvas().Drawings();
    ASSERT_TRUE(WaitFor([&] { return window->Canvas().Drawings() > before; }));

    QTreeWidget& contents = window->Contents();
    ASSERT_EQ(contents.topLevelItemCount(), 1);
    QTreeWidgetItem* map = contents.topLevelItem(0);
    EXPECT_EQ(map->text(0), "Layers");
    ASSERT_EQ(map->childCount(), 2);
    EXPECT_EQ(map->child(0)->text(0), "broken");
    ASSERT_EQ(map->child(0)->childCount(), 1);
    EXPECT_EQ(map->child(0)->child(0)->text(0).toStdString(),
              "\"" + broken.string() + "\" does not open as a raster.");
    EXPECT_EQ(map->child(1)->text(0), "good");
    EXPECT_EQ(map->child(1)->childCount(), 0);
    // The good grid is drawn all the same: the middle of the map is no longer white.
    const QImage image = window->Canvas().MapImage();
    EXPECT_NE(image.pixelColor(image.width() / 2, image.height() / 2), QColor(Qt::white));

    // Unchecking a layer hides it; the document remembers.
    map->child(1)->setCheckState(0, Qt::Unchecked);
    EXPECT_FALSE(app->Document()->FocusMap()->GetLayer(1)->Visible());
}

// A layer without a renderer is drawn in a colour of its own: its entry in the contents shows
// that colour, as the map shows it, not a picture of a layer in general.
TEST_F(HostWindowTest, ALayerWithoutARendererShowsItsMapColourInTheContents)
{
    const std::string gpkg = (folder.Path() / "areas.gpkg").string();
    {
        GDALDatasetUniquePtr made = NewGeoPackage(gpkg);
        OGRSpatialReference utm = Utm13North();
        // Two halves of a square, side by side.
        for (const auto& [name, x0] : {std::pair{"Lakes", 500000}, {"Parcels", 500100}}) {
            OGRLayer* layer = made->CreateLayer(name, &utm, wkbPolygon, nullptr);
            OGRFeature feature(layer->GetLayerDefn());
            OGRGeometry* half = nullptr;
            const std::string x1 = std::to_string(x0 + 100), x = std::to_string(x0);
            const std::string wkt = "POLYGON((" + x + " 4100000," + x1 + " 4100000," + x1 +
                                    " 4100200," + x + " 4100200," + x + " 4100000))";
            OGRGeometryFactory::createFromWkt(wkt.c_str(), &utm, &half);
            feature.SetGeometryDirectly(half);
            ASSERT_EQ(layer->CreateFeature(&feature), OGRERR_NONE);
        }
    }
    ASSERT_TRUE(window->AddData(gpkg, "Lakes"));
    ASSERT_TRUE(window->AddData(gpkg, "Parcels"));
    window->Canvas().ZoomToFullExtent();
    const int before = window->Canvas().Drawings();
    ASSERT_TRUE(WaitFor([&] { return window->Canvas().Drawings() > before; }));
    const QImage map = window->Canvas().grab().toImage();
    QTreeWidgetItem* layers = window->Contents().topLevelItem(0);
    ASSERT_EQ(layers->childCount(), 2);
    const auto icon = [&](const char* name) {
        for (int i = 0; i < layers->childCount(); ++i) {
            if (layers->child(i)->text(0) == name) {
                return layers->child(i)->icon(0).pixmap(16, 16).toImage().pixelColor(8, 8);
            }
        }
        return QColor();
    };
    // The middle of each half on the map, and the middle of each entry's picture.
    const QColor lakes = map.pixelColor(map.width() / 4, map.height() / 2);
    const QColor parcels = map.pixelColor(map.width() * 3 / 4, map.height() / 2);
    EXPECT_NE(lakes, QColor(Qt::white));
    EXPECT_EQ(icon("Lakes"), lakes);
    EXPECT_EQ(icon("Parcels"), parcels);
}

// The menus' Add Data on a GeoPackage another program made, the user's way: File, Add Data,
// GeoPackage Layer..., the file typed into the file dialog, a dataset picked from the list. A
// class becomes a layer; a table without shapes goes to the map's stand-alone tables.
TEST_F(HostWindowTest, AddDataPutsAPlainTableAmongTheMapsTables)
{
    const std::string gpkg = (folder.Path() / "gauges.gpkg").string();
    {
        GDALDatasetUniquePtr made = NewGeoPackage(gpkg);
        OGRSpatialReference utm = Utm13North();
        made->CreateLayer("Gauges", &utm, wkbPoint, nullptr);
        OGRLayer* readings = made->CreateLayer("Readings", nullptr, wkbNone, nullptr);
        OGRFieldDefn flow("Flow", OFTReal);
        readings->CreateField(&flow);
    }
    const auto addFromMenu = [&](const QString& dataset) {
        // Each dialog waits in an event loop of its own: the user's steps run from a timer.
        int stage = 0;
        bool openPending = false;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (stage == 0 || stage == 1) {
                const QString entry = stage == 0 ? "Add &Data" : "GeoPackage Layer...";
                for (QWidget* widget : QApplication::topLevelWidgets()) {
                    auto* menu = qobject_cast<QMenu*>(widget);
                    if (menu == nullptr || !menu->isVisible())
                        continue;
                    for (QAction* action : menu->actions())
                        if (action->text() == entry) {
                            // The entry's work (a dialog of its own) must not run inside this
                            // timer's tick, which would stop ticking until it ends.
                            ++stage;
                            QTimer::singleShot(0, menu,
                                               [menu, entry] { ClickMenuEntry(*menu, entry); });
                            return;
                        }
                }
            } else if (auto* files = qobject_cast<QFileDialog*>(modal);
                       (stage == 2 || stage == 3) && files) {
                auto* buttons = files->findChild<QDialogButtonBox*>();
                ASSERT_NE(buttons, nullptr);
                auto* name = files->findChild<QLineEdit*>("fileNameEdit");
                ASSERT_NE(name, nullptr);
                // The completion list would read every folder on the typed path as it grows
                // (the shared temporary folder among them), and on a busy machine take the
                // clicks meant for the dialog: the path is typed without it. The dialog may
                // still put a name of its listing into the box: the user types again.
                if (stage == 2) {
                    name->setCompleter(nullptr);
                    EXPECT_TRUE(std::filesystem::equivalent(
                        files->directory().absolutePath().toStdString(), folder.Path()))
                        << files->directory().absolutePath().toStdString();
                }
                stage = 3;
                if (name->text() != QString::fromStdString(gpkg)) {
                    QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
                    QTest::keyClicks(name, QString::fromStdString(gpkg));
                    return;
                }
                // The Open button takes the typed file; a click the busy dialog misses is
                // made again.
                if (!openPending) {
                    openPending = true;
                    QTimer::singleShot(0, buttons, [buttons, &openPending] {
                        openPending = false;
                        QTest::mouseClick(buttons->button(QDialogButtonBox::Open), Qt::LeftButton);
                    });
                }
            } else if (auto* box = qobject_cast<QMessageBox*>(modal); stage == 3 && box) {
                // The dialog's own word on a name it could not take: closed, the name typed
                // again.
                QTimer::singleShot(0, box, [box] { QTest::keyClick(box, Qt::Key_Escape); });
            } else if (auto* pick = qobject_cast<QInputDialog*>(modal);
                       stage == 3 && pick != nullptr) {
                auto* list = pick->findChild<QComboBox*>();
                ASSERT_NE(list, nullptr);
                // Its title shows whole in a title bar, beside the bar's buttons.
                EXPECT_GE(pick->width(),
                          pick->fontMetrics().horizontalAdvance(pick->windowTitle()) + 60);
                QStringList entries;
                for (int i = 0; i < list->count(); ++i)
                    entries << list->itemText(i);
                EXPECT_EQ(entries, (QStringList{"Gauges", "Readings"}));
                Choose(*list, dataset.toStdString());
                QTest::keyClick(list, Qt::Key_Return);
                stage = 4;
                poll.stop();
            }
        });
        poll.start();
        QMenuBar& menus = *window->menuBar();
        QTest::mouseClick(&menus, Qt::LeftButton, {},
                          menus.actionGeometry(menus.actions()[0]).center());
        ASSERT_TRUE(WaitFor([&] { return stage == 4; }, 10000)) << "stage " << stage;
    };
    // The document was saved beside the data: the file dialog opens there.
    app->SaveDocument(folder.Path() / "gauges.qmd");
    const auto map = app->Document()->FocusMap();
    addFromMenu("Readings");
    EXPECT_EQ(map->LayerCount(), 0);
    ASSERT_EQ(map->TableCount(), 1);
    EXPECT_EQ(map->GetTable(0)->Name(), "Readings");
    addFromMenu("Gauges");
    ASSERT_EQ(map->LayerCount(), 1);
    EXPECT_EQ(map->GetLayer(0)->Name(), "Gauges");
    EXPECT_EQ(map->TableCount(), 1);
}

// A layer drawn by classes lists them under its name with their colours and labels, after the
// renderer's heading; a new renderer shows at the next drawing (the user's View > Refresh); a
// layer the user closed stays closed; stand-alone tables are listed after the layers.
TEST_F(HostWindowTest, TheContentsShowEachClassedLayersKeyAndTheTables)
{
    const std::string gpkg = (folder.Path() / "areas.gpkg").string();
    {
        GDALDatasetUniquePtr made = NewGeoPackage(gpkg);
        OGRSpatialReference utm = Utm13North();
        OGRLayer* areas = made->CreateLayer("Areas", &utm, wkbPolygon, nullptr);
        OGRFieldDefn rain("Rain", OFTReal);
        areas->CreateField(&rain);
        OGRFieldDefn kind("Kind", OFTInteger);
        areas->CreateField(&kind);
        OGRFeature feature(areas->GetLayerDefn());
        OGRGeometry* square = nullptr;
        OGRGeometryFactory::createFromWkt(
            "POLYGON((500010 4100010,500090 4100010,500090 4100090,500010 4100090,"
            "500010 4100010))",
            &utm, &square);
        feature.SetGeometryDirectly(square);
        feature.SetField("Rain", 12.5);
        feature.SetField("Kind", 1);
        ASSERT_EQ(areas->CreateFeature(&feature), OGRERR_NONE);
        made->CreateLayer("TIMESERIES", nullptr, wkbNone, nullptr);
    }
    ASSERT_TRUE(window->AddData(gpkg, "Areas"));
    ASSERT_TRUE(window->AddData(gpkg, "TIMESERIES"));
    const auto layer = app->Document()->FocusMap()->GetLayer(0);
    const host::Color missing{255, 0, 0}, low{0, 0, 255}, high{0, 200, 0};
    auto renderer = std::make_shared<host::Renderer>();
    renderer->kind = host::RendererKind::ClassBreaks;
    renderer->field = "Rain";
    renderer->legendHeading = "Rain (mm)";
    renderer->minimumBreak = -10;
    renderer->breaks = {{-1, "Missing Value", host::Symbol::SimpleFill(missing)},
                        {10, "0 - 10", host::Symbol::SimpleFill(low)},
                        {20, "10 - 20", host::Symbol::SimpleFill(high)}};
    layer->SetRenderer(renderer);

    QMenuBar& menus = *window->menuBar();
    const auto refresh = [&] {
        const int before = window->Canvas().Drawings();
        QAction* view = menus.actions()[1];
        ChooseFromMenu(
            menus,
            [&] {
                QTest::mouseClick(&menus, Qt::LeftButton, {}, menus.actionGeometry(view).center());
            },
            "&Refresh");
        ASSERT_TRUE(WaitFor([&] { return window->Canvas().Drawings() > before; }));
    };
    refresh();
    QTreeWidget& contents = window->Contents();
    QTreeWidgetItem* map = contents.topLevelItem(0);
    ASSERT_EQ(map->childCount(), 2);
    QTreeWidgetItem* areas = map->child(0);
    EXPECT_EQ(areas->text(0), "Areas");
    EXPECT_EQ(map->child(1)->text(0), "TIMESERIES");
    const auto lines = [](QTreeWidgetItem* item) {
        std::vector<std::string> texts;
        for (int i = 0; i < item->childCount(); ++i) {
            texts.push_back(item->child(i)->text(0).toStdString());
        }
        return texts;
    };
    EXPECT_EQ(lines(areas),
              (std::vector<std::string>{"Rain (mm)", "Missing Value", "0 - 10", "10 - 20"}));
    ASSERT_EQ(areas->childCount(), 4);
    EXPECT_TRUE(areas->isExpanded());
    const auto swatch = [&](int line) {
        return areas->child(line)->icon(0).pixmap(16, 16).toImage().pixelColor(8, 8);
    };
    EXPECT_EQ(swatch(1), QColor(255, 0, 0));
    EXPECT_EQ(swatch(2), QColor(0, 0, 255));
    EXPECT_EQ(swatch(3), QColor(0, 200, 0));

    // The user closes the layer's entry at its expander; it stays closed through drawings.
    contents.scrollToItem(areas);
    const QRect row = contents.visualItemRect(areas);
    QTest::mouseClick(contents.viewport(), Qt::LeftButton, {},
                      QPoint(row.left() - contents.indentation() / 2, row.center().y()));
    ASSERT_FALSE(areas->isExpanded());

    // Another renderer: two unique values and the others' symbol.
    auto kinds = std::make_shared<host::Renderer>();
    kinds->kind = host::RendererKind::UniqueValue;
    kinds->field = "Kind";
    kinds->values = {{"1", "", "Lake", host::Symbol::SimpleFill(low)},
                     {"2", "", "", host::Symbol::SimpleFill(high)}};
    kinds->symbol = host::Symbol::SimpleFill(missing);
    layer->SetRenderer(kinds);
    refresh();
    areas = contents.topLevelItem(0)->child(0);
    EXPECT_EQ(lines(areas), (std::vector<std::string>{"Kind", "Lake", "2", "<all other values>"}));
    EXPECT_FALSE(areas->isExpanded());
}

TEST_F(HostWindowTest, TheOverviewShowsTheWholeMapWithTheViewsExtentOverIt)
{
    // 500 x 600 cells of 10: the data spans 0..5000 by 0..6000.
    auto grid = raster::Grid<float>(raster::GridGeometry(0, 6000, 10, 500, 600), 7.0f);
    testkit::WriteGeoTiff(folder.Path() / "dem.tif", grid);
    ASSERT_TRUE(window->AddData((folder.Path() / "dem.tif").string()));
    auto overview = app->OpenOverview();
    host::Color red;
    red.red = 255;
    overview->SetAreaOfInterestSymbol(
        host::Symbol::SimpleFill(host::Color{}, 1, host::Symbol::SimpleLine(red, 1)));
    window->UpdateOverview();
    ASSERT_NE(window->Overview(), nullptr);
    OverviewPanel& panel = *window->Overview();
    EXPECT_EQ(panel.Model(), overview);

    // The view shows the lower left quarter of the data; the overview keeps showing all of it.
    const auto map = app->Document()->FocusMap();
    map->SetExtent({0, 0, 2500, 3000});
    const int before = window->Canvas().Drawings();
    window->Canvas().Redraw();
    ASSERT_TRUE(WaitFor([&] { return window->Canvas().Drawings() > before; }));
    EXPECT_EQ(map->GetExtent().xMax, 2500); // the overview's drawing left the view alone
    const QRectF area = panel.AreaOfInterest();
    const QImage image = panel.Image();
    ASSERT_FALSE(area.isEmpty());
    const host::Extent shown = map->Display().VisibleBounds();
    // The data and the view's extent with a margin of 2 % on each side fill the panel's height
    // or its width.
    const host::Extent full = shown.Union({0, 0, 5000, 6000});
    const double scale =
        std::min(image.width() / (full.Width() * 1.04), image.height() / (full.Height() * 1.04));
    EXPECT_NEAR(area.width(), shown.Width() * scale, 2.0);
    EXPECT_NEAR(area.height(), shown.Height() * scale, 2.0);
    // Its outline in the symbol's red, the grid drawn inside and outside it (hollow fill).
    const QPoint onEdge(int(area.center().x()), int(std::round(area.top())));
    EXPECT_EQ(image.pixelColor(onEdge), QColor(Qt::red));
    EXPECT_NE(image.pixelColor(area.center().toPoint()), QColor(Qt::white));

    // The host closes its overview: the window goes; the user closes the window: the host's goes.
    app->CloseOverview();
    window->UpdateOverview();
    EXPECT_EQ(window->Overview(), nullptr);
    app->OpenOverview();
    window->UpdateOverview();
    ASSERT_NE(window->Overview(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the first one goes
    auto* dock = window->findChild<QDockWidget*>("OverviewWindow");
    ASSERT_NE(dock, nullptr);
    EXPECT_TRUE(dock->isVisible());
    auto* closeButton = dock->findChild<QAbstractButton*>("qt_dockwidget_closebutton");
    ASSERT_NE(closeButton, nullptr);
    closeButton->click();
    ASSERT_TRUE(WaitFor([&] { return !app->Overview(); }));
    EXPECT_EQ(window->Overview(), nullptr);
}

} // namespace
} // namespace platform::ui::qt
