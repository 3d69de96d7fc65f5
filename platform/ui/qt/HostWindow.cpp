/*
 * Builds the application's main window around a map canvas, a tree of maps and layers, a status
 * line, and menus and tool bars generated from the host application's command definitions. A menu
 * or button click goes to RunCommand, which runs one command at a time through the host and then
 * reads the map, tree, overview and action states again. State changed elsewhere reaches the
 * window in two ways: callbacks installed on the host's status bar, progressor, cursor and help,
 * and a timer that polls title, progress, overview and focus map. Two flags guard against
 * re-entry: m_running while a command executes, m_filling while the tree is rebuilt. The callbacks
 * capture the window, so the destructor must unhook them from the application, which is shared and
 * may live on.
 */
#include "platform/ui/qt/HostWindow.h"

#include "platform/com/Error.h"
#include "platform/gdb/Workspace.h"
#include "platform/host/Application.h"
#include "platform/host/CommandBar.h"
#include "platform/host/ComponentCategories.h"
#include "platform/host/DataLayer.h"
#include "platform/host/ICommand.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "platform/host/OverviewWindow.h"
#include "platform/ui/qt/ContentsLegend.h"
#include "platform/ui/qt/MapCanvas.h"
#include "platform/ui/qt/OverviewPanel.h"
#include "platform/ui/qt/QtDriver.h"
#include "platform/ui/qt/TitleWidth.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDockWidget>
#include <QFileDialog>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <algorithm>
#include <set>

namespace platform::ui::qt
{

namespace
{

// Twenty polls a second: quick enough for title and progress to seem immediate, while each handler
// does little when nothing has changed.
constexpr int kPollMilliseconds = 50;
// Item data slot under which UpdateContents keeps the text of a layer's drawing problem.
constexpr int kProblemRole = Qt::UserRole + 1;

// The bytes are read as UTF-8, so text in another encoding must not pass through here; RunCommand
// converts the text of a std::exception differently for that reason.
QString Q(const std::string& text) { return QString::fromStdString(text); }

// Folds prog ids to one case, so that definitions spelling the same id differently still meet in
// m_commandActions and in the search for built bars. It works byte by byte and is meant for ids,
// not for text shown to users.
std::string Lower(std::string text)
{
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
    // plain char may hold for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Small drawn icons for the navigation tools, so the window needs no picture files.
QIcon NavigationIcon(const QString& kind)
{
    // Drawn on a transparent 24 by 24 canvas. A kind that matches no branch below leaves it empty,
    // so a mistyped name gives a blank button rather than an error.
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink(40, 60, 90);
    if (kind == "zoomin" || kind == "zoomout") {
        painter.setPen(QPen(ink, 2));
        painter.setBrush(QColor(220, 235, 250));
        painter.drawEllipse(QPointF(10, 10), 6.5, 6.5);
        painter.setPen(QPen(ink, 3, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(15, 15), QPointF(21, 21));
        painter.setPen(QPen(ink, 1.6));
        painter.drawLine(QPointF(7, 10), QPointF(13, 10));
        // The horizontal stroke above already makes the minus; this vertical one through the same
        // centre (10, 10) turns it into a plus.
        if (kind == "zoomin") {
            painter.drawLine(QPointF(10, 7), QPointF(10, 13));
        }
    } else if (kind == "pan") {
        painter.setPen(QPen(ink, 1.6));
        painter.setBrush(QColor(250, 230, 200));
        QPainterPath hand;
        hand.addRoundedRect(QRectF(6, 9, 12, 11), 4, 4);
        for (int finger = 0; finger < 4; ++finger) {
            // Fingers start at x = 6.5, 9.5, 12.5 and 15.5. The remainder by 3 is zero for fingers
            // 0 and 3, so the outer two start at y = 5 and the middle two at y = 3, which makes
            // them look longer.
            hand.addRoundedRect(QRectF(6.5 + finger * 3, 3 + (finger % 3 == 0 ? 2 : 0), 2.6, 9),
                                1.3, 1.3);
        }
        // Palm and fingers overlap; simplified() merges them into one outline, otherwise the edges
        // inside the hand would be stroked too.
        painter.drawPath(hand.simplified());
    } else if (kind == "full") {
        painter.setPen(QPen(ink, 1.6));
        painter.setBrush(QColor(170, 215, 170));
        painter.drawEllipse(QPointF(12, 12), 9, 9);
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QPointF(12, 12), 4, 9);
        painter.drawLine(QPointF(3, 12), QPointF(21, 12));
    } else if (kind == "select") {
        painter.setPen(QPen(ink, 1.4));
        painter.setBrush(Qt::white);
        const QPolygonF arrow{{6, 3}, {6, 19}, {10, 15}, {13, 21}, {15, 20}, {12, 14}, {18, 14}};
        painter.drawPolygon(arrow);
    }
    return QIcon(pixmap);
}

// A layer's picture in the table of contents: its kind, or a warning when it cannot be drawn.
QIcon LayerIcon(const host::Layer& layer, bool problem)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The problem is tested before the layer's kind, so a raster that cannot be drawn shows the
    // warning and not its grid.
    if (problem) {
        painter.setPen(QPen(QColor(160, 0, 0), 1.2));
        painter.setBrush(QColor(255, 210, 60));
        painter.drawPolygon(QPolygonF{{8, 1.5}, {15, 14.5}, {1, 14.5}});
        painter.drawLine(QPointF(8, 6), QPointF(8, 10));
        painter.drawPoint(QPointF(8, 12.5));
    } else if (layer.Kind() == host::LayerKind::Raster) {
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 4; ++j) {
                // Four cells of 3.5 pixels fill 1 to 15 of the 16 pixels. The hue stays between 60
                // and 179: for i = 3, j = 3 it is (120 + 75) % 120 + 60 = 135.
                painter.fillRect(QRectF(1 + i * 3.5, 1 + j * 3.5, 3.5, 3.5),
                                 QColor::fromHsv((i * 40 + j * 25) % 120 + 60, 120, 200));
            }
        }
    } else {
        painter.setPen(QPen(QColor(60, 60, 60), 1));
        painter.setBrush(QColor(190, 220, 170));
        painter.drawRect(QRectF(2, 3, 12, 10));
    }
    return QIcon(pixmap);
}

QIcon TableIcon()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(QPen(QColor(60, 60, 60), 1));
    painter.setBrush(Qt::white);
    painter.drawRect(QRectF(1.5, 2.5, 13, 11));
    painter.fillRect(QRectF(2, 3, 12, 3), QColor(150, 170, 200));
    for (const double y : {6.5, 10.0}) {
        painter.drawLine(QPointF(1.5, y), QPointF(14.5, y));
    }
    painter.drawLine(QPointF(6.5, 2.5), QPointF(6.5, 13.5));
    return QIcon(pixmap);
}

} // namespace

// The order of construction matters. The canvas comes before BuildBars, which sets its mode; the
// status widgets come before the callbacks that write to them; menus and bars come before
// ShowFocusMap, which updates their actions. Child widgets are owned by the window through Qt's
// parent links.
HostWindow::HostWindow(std::shared_ptr<host::Application> application, QtDriver& driver)
    : m_application(std::move(application)), m_driver(driver)
{
    setObjectName("hostWindow");
    resize(1280, 800);
    driver.SetMainWindow(this);

    m_canvas = new MapCanvas(this);
    m_canvas->SetApplication(m_application);
    setCentralWidget(m_canvas);

    m_contents = new QTreeWidget(this);
    m_contents->setObjectName("contents");
    m_contents->setHeaderHidden(true);
    m_contents->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* dock = new QDockWidget(tr("Table Of Contents"), this);
    dock->setObjectName("contentsDock");
    dock->setWidget(m_contents);
    // Movable only: without the closable and floatable features the user can neither close the
    // contents nor detach them.
    dock->setFeatures(QDockWidget::DockWidgetMovable);
    addDockWidget(Qt::LeftDockWidgetArea, dock);
    resizeDocks({dock}, {260}, Qt::Horizontal);

    m_message = new QLabel(tr("Ready"), this);
    m_message->setObjectName("statusMessage");
    m_progress = new QProgressBar(this);
    m_progress->setObjectName("statusProgress");
    m_progress->setMaximumWidth(220);
    m_progress->setTextVisible(false);
    m_progress->hide();
    m_coordinates = new QLabel(this);
    m_coordinates->setObjectName("statusCoordinates");
    m_coordinates->setMinimumWidth(260);
    m_coordinates->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    statusBar()->addWidget(m_message, 1);
    statusBar()->addPermanentWidget(m_progress);
    statusBar()->addPermanentWidget(m_coordinates);

    BuildMenus();
    BuildBars();

    // The host's status bar, progress bar, cursor and help appear in the window.
    auto& status = m_application->GetStatusBar();
    // The handler installed before is copied, because the assignment below replaces it; the new
    // one calls the copy after updating the label, so whoever listened first still gets the text.
    auto printed = status.OnMessage;
    status.OnMessage = [this, printed](const std::string& text) {
        m_message->setText(Q(text));
        if (printed) {
            printed(text);
        }
    };
    auto& progressor = status.Progressor();
    auto progressPrinted = progressor.OnMessage;
    // A progress message also refreshes the bar directly. The poll timer cannot be relied on here,
    // since it fires only when the event loop gets to run during a command.
    progressor.OnMessage = [this, progressPrinted](const std::string& text) {
        m_message->setText(Q(text));
        UpdateProgress();
        if (progressPrinted) {
            progressPrinted(text);
        }
    };
    m_application->GetMouseCursor().OnChange = [this](int code) {
        m_canvas->setCursor(code == 2   ? Qt::WaitCursor
                            : code == 3 ? Qt::CrossCursor
                                        : Qt::ArrowCursor);
    };
    auto viewer = m_application->Help().Viewer;
    m_application->Help().Viewer = [this, viewer](const host::HelpRequest& request) {
        m_message->setText(tr("Help: %1 (%2)").arg(Q(request.file), Q(request.topic)));
        if (viewer) {
            viewer(request);
        }
        // On the offscreen platform there is no desktop to open a file on, so only the status text
        // and the earlier viewer, if one was set, get the request.
        if (!QGuiApplication::platformName().startsWith("offscreen")) {
            OpenHelpFile(Q(request.file));
        }
    };

    // The tree takes its problem marks and default symbols from the canvas's painter, so it is
    // filled again after each drawing.
    connect(m_canvas, &MapCanvas::Drawn, this, [this] {
        UpdateContents();
        if (m_overview)
            m_overview->Redraw(); // the view's extent or its layers changed
    });
    connect(m_canvas, &MapCanvas::PointerAt, this, [this](double x, double y) {
        m_coordinates->setText(QString("%1  %2").arg(x, 0, 'f', 2).arg(y, 0, 'f', 2));
    });
    // Fires for changes made by code as well as by the user; LayerChecked sorts them out with
    // m_filling.
    connect(m_contents, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem* item) { LayerChecked(item); });
    // A double click on a map makes it the focus map, the one the view shows.
    connect(m_contents, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        const auto document = m_application->Document();
        // Gives -1 for a nested row, so a double click on a layer, legend line or table is
        // ignored. The index serves as the map's number because UpdateContents adds one top-level
        // row per map, in the document's order.
        const int index = m_contents->indexOfTopLevelItem(item);
        if (index < 0 || index >= document->MapCount()) {
            return;
        }
        if (document->GetMap(index) != document->FocusMap()) {
            document->SetFocusMap(document->GetMap(index));
            document->SetDirty(); // the document keeps which map is in focus
        }
        ShowFocusMap();
    });
    connect(m_contents, &QTreeWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { ContentsMenu(at); });
    m_poll = new QTimer(this);
    m_poll->setInterval(kPollMilliseconds);
    // Runs also while a command executes, if that command lets events through. That is why the
    // focus map is left alone until m_running is false: the view would otherwise switch in the
    // middle of the command's work.
    connect(m_poll, &QTimer::timeout, this, [this] {
        UpdateProgress();
        UpdateTitle();
        UpdateOverview();
        // Whatever made another map the focus map (a tool's click, a window of a deliverable),
        // the view follows it once no command is running.
        if (!m_running && m_canvas->GetMap() != m_application->Document()->FocusMap())
            ShowFocusMap();
    });
    m_poll->start();
    // Esc reaches the cancel tracker from any window but a dialog's.
    qApp->installEventFilter(this);
    ShowFocusMap();
}

HostWindow::~HostWindow()
{
    // Must happen before the base class deletes the child widgets, while the dock is still alive.
    if (m_overviewDock)
        m_overviewDock->OnClose = nullptr; // the host keeps its overview window when we go
    qApp->removeEventFilter(this);
    m_driver.SetMainWindow(nullptr);
    auto& status = m_application->GetStatusBar();
    // Each of these callbacks holds a raw pointer to the window. A message sent by the application
    // after the window is gone would otherwise call into freed memory.
    status.OnMessage = nullptr;
    status.Progressor().OnMessage = nullptr;
    m_application->GetMouseCursor().OnChange = nullptr;
    m_application->Help().Viewer = nullptr;
}

void HostWindow::BuildMenus()
{
    QMenu* file = menuBar()->addMenu(tr("&File"));
    file->addAction(tr("&New"), QKeySequence::New, this, [this] {
        // Asked before the host replaces its document, since the unsaved changes could not be
        // offered for saving afterwards.
        if (ConfirmDiscard()) {
            m_application->NewDocument();
            ShowFocusMap();
        }
    });
    file->addAction(tr("&Open..."), QKeySequence::Open, this, [this] {
        if (!ConfirmDiscard()) {
            return;
        }
        const QString path = QFileDialog::getOpenFileName(
            m_driver.DialogOwner(), tr("Open"), QString(), tr("Map documents (*.qmd *.qmt)"));
        if (!path.isEmpty()) {
            OpenDocument(path.toStdString());
        }
    });
    file->addAction(tr("&Save"), QKeySequence::Save, this, [this] { SaveDocument(false); });
    file->addAction(tr("Save &As..."), QKeySequence::SaveAs, this, [this] { SaveDocument(true); });
    file->addSeparator();
    QMenu* add = file->addMenu(tr("Add &Data"));
    add->addAction(tr("GeoTIFF..."), this, [this] { ChooseData(tr("GeoTIFF (*.tif *.tiff)")); });
    add->addAction(tr("Shapefile..."), this, [this] { ChooseData(tr("Shapefiles (*.shp)")); });
    add->addAction(tr("GeoPackage Layer..."), this,
                   [this] { ChooseData(tr("GeoPackages (*.gpkg)")); });
    add->addAction(tr("PostgreSQL Connection..."), this,
                   [this] { ChooseData(tr("Database connections (*.dembrel)")); });
    file->addSeparator();
    // Goes through close() and so through closeEvent, which gives Exit the same question about
    // unsaved changes as the title bar's button.
    file->addAction(tr("E&xit"), QKeySequence::Quit, this, &QWidget::close);

    QMenu* view = menuBar()->addMenu(tr("&View"));
    view->addAction(NavigationIcon("full"), tr("&Full Extent"), this,
                    [this] { m_canvas->ZoomToFullExtent(); });
    view->addAction(tr("&Refresh"), QKeySequence::Refresh, this, [this] { m_canvas->Reload(); });

    // The deliverables' menus, as the host builds them from their definitions.
    auto& categories = host::ComponentCategories::Instance();
    for (const auto& progId : categories.Members(host::ComponentCategories::kMenus)) {
        // The try block covers one menu at a time, so a definition that fails costs only its own
        // menu.
        try {
            std::shared_ptr<host::CommandBar> bar;
            for (const auto& built : m_application->CommandBars()) {
                // A bar the host has already built is used again, found by prog id without regard
                // to case; only when there is none is a new one built.
                if (Lower(built->DefinitionProgId()) == Lower(progId)) {
                    bar = built;
                }
            }
            if (!bar) {
                bar = m_application->BuildCommandBar(progId);
            }
            QMenu* menu = menuBar()->addMenu(Q(bar->Caption()));
            menu->setObjectName(Q(bar->Name()));
            AddItems(*menu, *bar);
            // Whether a command is enabled or checked can change at any moment, so it is asked
            // when the menu is about to open.
            connect(menu, &QMenu::aboutToShow, this, [this] { UpdateActions(); });
        } catch (const Error& error) {
            // The failed menu stays visible under its prog id, disabled and with the reason as
            // tooltip, so the user can see that something did not load.
            QMenu* menu = menuBar()->addMenu(Q(progId));
            menu->setEnabled(false);
            menu->setToolTip(Q(error.Description()));
        }
    }

    QMenu* help = menuBar()->addMenu(tr("&Help"));
    help->addAction(tr("&About %1").arg(host::Application::kTitle), this, [this] {
        QMessageBox::about(m_driver.DialogOwner(), tr("About %1").arg(host::Application::kTitle),
                           tr("%1: hydrology tools for elevation grids and vector hydrography.")
                               .arg(host::Application::kTitle));
    });
}

void HostWindow::BuildBars()
{
    QToolBar* tools = addToolBar(tr("Tools"));
    tools->setObjectName("navigationBar");
    tools->setIconSize(QSize(22, 22));
    // An action group is exclusive by default: checking one mode unchecks the one before it, so
    // the tool bar shows a single active mode.
    auto* group = new QActionGroup(this);
    auto mode = [&](const QString& icon, const QString& caption, MapCanvas::Mode which) {
        QAction* action = tools->addAction(NavigationIcon(icon), caption);
        action->setObjectName(icon);
        action->setCheckable(true);
        group->addAction(action);
        // Connected to triggered, which a click raises but setChecked does not. Code that checks a
        // mode action must therefore call SetMode itself, as is done for Pan below and in
        // RunCommand.
        connect(action, &QAction::triggered, this, [this, which] { m_canvas->SetMode(which); });
        return action;
    };
    mode("zoomin", tr("Zoom In"), MapCanvas::Mode::ZoomIn);
    mode("zoomout", tr("Zoom Out"), MapCanvas::Mode::ZoomOut);
    mode("pan", tr("Pan"), MapCanvas::Mode::Pan)->setChecked(true);
    m_canvas->SetMode(MapCanvas::Mode::Pan);
    tools->addAction(NavigationIcon("full"), tr("Full Extent"), this,
                     [this] { m_canvas->ZoomToFullExtent(); });
    m_toolAction = mode("select", tr("Map Tool"), MapCanvas::Mode::Tool);
    m_toolAction->setToolTip(tr("The current tool of the tool bars gets the mouse"));

    // The deliverables' bars go in rows below the navigation bar, a new row when the next bar
    // would make the row wider than a small window: a row of bars sets the window's least width.
    constexpr int kRowWidth = 900;
    // Starting with a full row makes the first bar open a new one instead of joining the
    // navigation bar. With bars 500, 300 and 200 wide, the first breaks the row (900 + 500), the
    // second joins it (800), and the third would make 1000 and starts the next row.
    int rowWidth = kRowWidth;
    for (const auto& bar : m_application->CommandBars()) {
        if (bar->Kind() != host::CommandBarKind::Toolbar) {
            continue;
        }
        QToolBar* toolbar = new QToolBar(Q(bar->Caption()), this);
        toolbar->setObjectName(Q(bar->Name()));
        toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
        for (const auto& item : bar->Items()) {
            // The second test keeps a separator from standing at the very start when the first
            // item begins a group; AddItems does the same for menus.
            if (item.beginGroup && !toolbar->actions().isEmpty()) {
                toolbar->addSeparator();
            }
            if (item.subMenu) {
                // A menu on a tool bar drops down from its button.
                auto* menu = new QMenu(Q(item.Caption()), toolbar);
                AddItems(*menu, *item.subMenu);
                connect(menu, &QMenu::aboutToShow, this, [this] { UpdateActions(); });
                auto* button = new QToolButton(toolbar);
                button->setText(Q(item.Caption()));
                button->setMenu(menu);
                button->setPopupMode(QToolButton::InstantPopup);
                toolbar->addWidget(button);
                continue;
            }
            toolbar->addAction(MakeAction(item, toolbar));
        }
        // Measured only after the items are in, as the hint depends on them.
        const int width = toolbar->sizeHint().width();
        if (rowWidth + width > kRowWidth) {
            addToolBarBreak();
            rowWidth = 0;
        }
        addToolBar(toolbar);
        rowWidth += width;
    }
}

void HostWindow::AddItems(QMenu& menu, const host::CommandBar& bar)
{
    // Calls itself for each submenu, so nesting may go as deep as the definitions do. The actions
    // belong to the menu they are added to and are deleted with it.
    for (const auto& item : bar.Items()) {
        if (item.beginGroup && !menu.actions().isEmpty()) {
            menu.addSeparator();
        }
        if (item.subMenu) {
            QMenu* sub = menu.addMenu(Q(item.Caption()));
            AddItems(*sub, *item.subMenu);
            continue;
        }
        menu.addAction(MakeAction(item, &menu));
    }
}

QAction* HostWindow::MakeAction(const host::CommandItem& item, QObject* parent)
{
    auto* action = new QAction(Q(item.Caption()), parent);
    action->setObjectName(Q(item.progId));
    // A command that could not be provided keeps its place as a disabled entry that tells why. It
    // returns before being entered in m_commandActions, so UpdateActions does not touch it and
    // ActionOf does not find it through this action.
    if (item.missing || !item.command) {
        action->setEnabled(false);
        action->setToolTip(Q(item.missingReason));
        action->setStatusTip(Q(item.missingReason));
        return action;
    }
    // The texts are asked from the command itself, which may throw; the action is then left
    // without the remaining texts but still runs its command.
    try {
        action->setToolTip(Q(item.command->Tooltip()));
        action->setStatusTip(Q(item.command->Message()));
    } catch (const Error&) {
    }
    // The lambda keeps its own copy of the id and the command is looked up again at each click, so
    // nothing here depends on how long the item lives.
    const std::string progId = item.progId;
    connect(action, &QAction::triggered, this, [this, progId] { RunCommand(progId); });
    m_commandActions.emplace(Lower(progId), action);
    return action;
}

QAction* HostWindow::ActionOf(const std::string& progId) const
{
    // Keys are stored in lower case, so the id asked for is folded the same way; the result is
    // nullptr when no action was registered under it.
    auto it = m_commandActions.find(Lower(progId));
    return it == m_commandActions.end() ? nullptr : it->second;
}

void HostWindow::UpdateActions()
{
    for (auto& [progId, action] : m_commandActions) {
        try {
            // Each command is asked within its own try block: one that throws is disabled with its
            // error as tooltip, and the loop goes on with the others.
            auto command = m_application->GetCommand(progId);
            action->setEnabled(!m_running && command->Enabled());
            // This has to come before setChecked, which has no effect on an action that is not
            // checkable. Tying it to Checked() also means that a command which is not checked
            // shows no empty check box.
            action->setCheckable(command->Checked());
            action->setChecked(command->Checked());
        } catch (const Error& error) {
            action->setEnabled(false);
            action->setToolTip(Q(error.Description()));
        }
    }
}

// Returns false when another command is still running or this one threw; errors are shown here and
// do not reach the caller.
bool HostWindow::RunCommand(const std::string& progId)
{
    if (m_running) {
        return false; // one command at a time, as the host's single form thread has it
    }
    m_running = true;
    // eventFilter may have passed an Esc to the tracker during the previous command, so it is
    // reset before the next one starts.
    m_application->GetCancelTracker().Reset();
    bool ok = true;
    try {
        m_application->ExecuteCommand(progId);
        // A tool that became current takes the map's mouse, as a click with it would go.
        const auto tool = m_application->CurrentTool();
        // The current tool may have been chosen long ago, so it is compared with the command just
        // run. Running an ordinary command thus leaves the user's zoom or pan mode as it was.
        if (tool && tool == m_application->GetCommand(progId)) {
            m_toolAction->setChecked(true);
            m_canvas->SetMode(MapCanvas::Mode::Tool);
        }
    } catch (const Error& error) {
        ok = false;
        ShowError(Q(progId), Q(error.Description()));
    } catch (const std::exception& error) {
        ok = false;
        // what() is taken in the locale's encoding, unlike an Error's description, which goes
        // through Q as UTF-8.
        ShowError(Q(progId), QString::fromLocal8Bit(error.what()));
    }
    // Cleared before the refresh below: UpdateActions disables each command while this is set, and
    // would leave them grey.
    m_running = false;
    m_progress->hide();
    // What the command made or changed is read again, on the map now in focus: a command that
    // added a map made it the focus map, which the view shows from now on.
    UpdateOverview();
    if (m_overview)
        m_overview->Reload();
    if (m_canvas->GetMap() != m_application->Document()->FocusMap()) {
        ShowFocusMap();
    } else {
        // ShowFocusMap updates contents and actions itself, so only this branch, where the map
        // stayed the same, has to do it here.
        m_canvas->Reload();
        UpdateContents();
        UpdateActions();
    }
    return ok;
}

// Brings the overview dock in line with the host's overview window, and can be called at any time:
// when both already agree it changes nothing. A model that was replaced passes through both
// halves, first removing the old dock and then making a new one.
void HostWindow::UpdateOverview()
{
    const auto model = m_application->Overview();
    if (m_overview && m_overview->Model() != model) {
        // The host closed its overview window (or opened another): the face goes with it.
        m_overviewDock->OnClose = nullptr;
        // The panel is the dock's child and goes with it. Deletion is left to the event loop
        // because this function is also reached from the dock's own OnClose; the pointers are
        // cleared at once so that nobody uses them meanwhile.
        m_overviewDock->deleteLater();
        m_overviewDock = nullptr;
        m_overview = nullptr;
    }
    if (!model || m_overview)
        return;
    m_overviewDock = new OverviewDock(tr("Overview"), this);
    m_overviewDock->setObjectName("OverviewWindow");
    m_overview = new OverviewPanel(model, m_overviewDock);
    m_overview->resize(240, 180);
    m_overviewDock->setWidget(m_overview);
    addDockWidget(Qt::RightDockWidgetArea, m_overviewDock);
    m_overviewDock->show();
    // Closed by the user: the host's overview window closes too.
    m_overviewDock->OnClose = [this] {
        m_application->CloseOverview();
        UpdateOverview();
    };
    m_overview->SetMap(m_application->Document()->FocusMap());
}

void HostWindow::ShowError(const QString& what, const QString& text)
{
    // Runs modally, so the caller goes on only once the user has closed the box. The error is the
    // main text, and what was being attempted stands below it.
    QMessageBox box(QMessageBox::Critical, host::Application::kTitle, text, QMessageBox::Ok,
                    m_driver.DialogOwner());
    box.setObjectName("errorbox");
    box.setInformativeText(what);
    box.exec();
}

bool HostWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Installed on the application, the filter sees key presses for other windows too. Esc is
    // taken only while a command runs and no modal dialog is open; otherwise it keeps its usual
    // meaning, such as closing a dialog.
    if (event->type() == QEvent::KeyPress && m_running &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
        QApplication::activeModalWidget() == nullptr) {
        m_application->GetCancelTracker().PressEscape();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void HostWindow::closeEvent(QCloseEvent* event)
{
    // While a command runs the window refuses to close without asking, since RunCommand is still
    // on the stack and will use the window's members when the command returns.
    if (m_running || !ConfirmDiscard()) {
        event->ignore();
        return;
    }
    event->accept();
}

// Returns true when the caller may drop the current document: it has no changes, the user discards
// them, or saving succeeded. Cancelling the file dialog or a failed save counts as a no, so the
// changes are kept.
bool HostWindow::ConfirmDiscard()
{
    const auto document = m_application->Document();
    if (!document->IsDirty()) {
        return true;
    }
    const auto answer = QMessageBox::question(
        m_driver.DialogOwner(), host::Application::kTitle,
        tr("Save changes to %1?").arg(Q(document->Title())),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
    if (answer == QMessageBox::Cancel) {
        return false;
    }
    return answer == QMessageBox::Discard || SaveDocument(false);
}

bool HostWindow::OpenDocument(const std::filesystem::path& path)
{
    try {
        m_application->OpenDocument(path);
    } catch (const Error& error) {
        ShowError(tr("Open"), Q(error.Description()));
        return false;
    }
    QStringList problems;
    // A document can open and still report problems. They are gathered into one warning, shown
    // after the map so that the user sees what did load behind it.
    for (const auto& problem : m_application->LoadErrors()) {
        problems << Q(problem);
    }
    ShowFocusMap();
    if (!problems.isEmpty()) {
        QMessageBox::warning(m_driver.DialogOwner(), host::Application::kTitle,
                             problems.join("\n"));
    }
    return true;
}

bool HostWindow::SaveDocument(bool askForName)
{
    const auto document = m_application->Document();
    // Stays empty when a document that already has a name is simply saved; the host is then called
    // without a new path.
    std::filesystem::path path;
    if (askForName || document->FullName().empty()) {
        const QString chosen =
            QFileDialog::getSaveFileName(m_driver.DialogOwner(), tr("Save As"),
                                         Q(document->FullName()), tr("Map documents (*.qmd)"));
        if (chosen.isEmpty()) {
            return false;
        }
        path = chosen.toStdString();
        // A name typed as "basin" becomes "basin.qmd"; a name that already has an extension is
        // kept as typed.
        if (!path.has_extension()) {
            path += ".qmd";
        }
    }
    try {
        m_application->SaveDocument(path);
    } catch (const Error& error) {
        ShowError(tr("Save"), Q(error.Description()));
        return false;
    }
    UpdateTitle();
    return true;
}

void HostWindow::ChooseData(const QString& filter)
{
    // The dialog opens in the document's folder, where its data most often lies.
    QString start;
    // For "/data/basin/a.qmd" the dialog starts in "/data/basin". A document never saved has no
    // name, and the start folder is left to Qt.
    if (const std::string document = m_application->Document()->FullName(); !document.empty()) {
        start = Q(std::filesystem::path(document).parent_path().string());
    }
    const QString file =
        QFileDialog::getOpenFileName(m_driver.DialogOwner(), tr("Add Data"), start, filter);
    if (file.isEmpty()) {
        return;
    }
    std::string dataset;
    if (file.endsWith(".gpkg", Qt::CaseInsensitive) ||
        file.endsWith(".dembrel", Qt::CaseInsensitive)) {
        // A geodatabase holds many datasets: the user picks the one to add, a class or a
        // table (which goes to the map's stand-alone tables).
        QStringList names;
        try {
            const auto workspace = gdb::Workspace::Open(file.toStdString());
            // Feature classes are listed first and tables after them, in one list; the dialog
            // returns only the name, not which type it was.
            for (const auto type : {gdb::DatasetType::FeatureClass, gdb::DatasetType::Table}) {
                for (const auto& entry : workspace->Datasets(type, "*")) {
                    names << Q(entry.name);
                }
            }
        } catch (const Error& error) {
            ShowError(tr("Add Data"), Q(error.Description()));
            return;
        }
        QInputDialog pick(m_driver.DialogOwner());
        pick.setWindowTitle(tr("Add Data"));
        pick.setLabelText(tr("Feature class or table:"));
        pick.setComboBoxItems(names);
        pick.setComboBoxEditable(false);
        // value(0) gives an empty string when the list is empty, where indexing would fail. The
        // check for empty text below then ends the operation without adding anything.
        pick.setTextValue(names.value(0));
        // A short question in a long title: the dialog is as wide as its title bar needs.
        pick.setMinimumWidth(TitleWidth(pick));
        if (pick.exec() != QDialog::Accepted || pick.textValue().isEmpty()) {
            return;
        }
        dataset = pick.textValue().toStdString();
    }
    AddData(file.toStdString(), dataset);
}

bool HostWindow::AddData(const std::string& source, const std::string& dataset)
{
    try {
        const auto map = m_application->Document()->FocusMap();
        // The qualifier is needed: inside this method the plain name would find the member
        // function and not the host's.
        host::AddData(*map, source, dataset);
        m_application->Document()->SetDirty();
        // Zooms only when the map has no extent yet, as with its first data; later additions leave
        // the view where the user put it.
        if (map->GetExtent().IsEmpty()) {
            m_canvas->ZoomToFullExtent();
        }
    } catch (const Error& error) {
        ShowError(tr("Add Data"), Q(error.Description()));
        return false;
    }
    m_canvas->Reload();
    UpdateContents();
    return true;
}

void HostWindow::OpenHelpFile(const QString& file)
{
    // The desktop's opener is run as a program of its own, so that its failure (no browser, no
    // opener at all) is known and told; it may run as long as what it opened, and outlives the
    // window when the user closes it first.
    QPointer<HostWindow> window(this);
    // Has no parent on purpose, since a child would be destroyed with the window and its program
    // killed. It must therefore delete itself in each way it can end.
    auto* opener = new QProcess;
    const auto tell = [window, file] {
        if (window) {
            QMessageBox::warning(window->m_driver.DialogOwner(), host::Application::kTitle,
                                 tr("No program to show the help file %1 is installed.")
                                     .arg(QDir::toNativeSeparators(file)));
        }
    };
    connect(opener, &QProcess::errorOccurred, opener, [opener, tell](QProcess::ProcessError error) {
        // A program that fails to start never raises finished, so it is reported and deleted here.
        // A crash raises both signals and is left to the handler below, which avoids two warnings
        // and a second deletion.
        if (error == QProcess::FailedToStart) {
            tell();
            opener->deleteLater();
        }
    });
    connect(opener, &QProcess::finished, opener,
            [opener, tell](int code, QProcess::ExitStatus status) {
                // An opener that ran but ended with a code other than 0 counts as a failure too,
                // for instance when it found no program for the file.
                if (status != QProcess::NormalExit || code != 0) {
                    tell();
                }
                opener->deleteLater();
            });
    opener->start("xdg-open", {file});
}

void HostWindow::ShowFocusMap()
{
    // The canvas gets the map first, because UpdateContents reads problems and default symbols
    // from the canvas's painter.
    m_canvas->SetMap(m_application->Document()->FocusMap());
    if (m_overview)
        m_overview->SetMap(m_application->Document()->FocusMap());
    UpdateContents();
    UpdateTitle();
    UpdateActions();
}

void HostWindow::UpdateTitle()
{
    const auto document = m_application->Document();
    // A changed document called "Basin" reads "Basin* - " followed by the application's title; the
    // star goes away at the first poll after saving, if not before.
    const QString title =
        Q(document->Title()) + (document->IsDirty() ? "*" : "") + " - " + host::Application::kTitle;
    // Called at each poll, so the title is set only when it differs.
    if (windowTitle() != title) {
        setWindowTitle(title);
    }
}

void HostWindow::UpdateProgress()
{
    auto& progressor = m_application->GetStatusBar().Progressor();
    if (!progressor.IsVisible()) {
        m_progress->hide();
        return;
    }
    // The upper bound is kept at least one above the lower: a range of 0 to 0 becomes 0 to 1, as
    // Qt shows a bar with both at 0 as a moving busy sign. The range is set before the value
    // because QProgressBar ignores values outside its range.
    m_progress->setRange(progressor.MinRange(),
                         std::max(progressor.MinRange() + 1, progressor.MaxRange()));
    m_progress->setValue(progressor.Position());
    m_progress->show();
}

void HostWindow::UpdateContents()
{
    // Filling the tree raises itemChanged for texts and check marks; with this set, LayerChecked
    // ignores those and does not take them for clicks by the user.
    m_filling = true;
    // The contents are made again at every drawing: the entries the user closed stay closed.
    std::set<const host::Layer*> closed;
    for (const auto& [item, layer] : m_itemLayers) {
        // Only a layer that still exists and has children can have been closed by the user; a row
        // without children is not expanded either, and would be remembered wrongly. The raw
        // pointers serve only for comparison within this call.
        if (const auto live = layer.lock(); live && item->childCount() > 0 && !item->isExpanded()) {
            closed.insert(live.get());
        }
    }
    m_contents->clear();
    // clear() deletes the items that are the keys here, so the map has to be emptied with it.
    m_itemLayers.clear();
    const auto document = m_application->Document();
    // A std::function captured by reference, so that the lambda can call itself for the members of
    // a group.
    std::function<void(QTreeWidgetItem*, const std::vector<std::shared_ptr<host::Layer>>&)> add =
        [&](QTreeWidgetItem* parent, const std::vector<std::shared_ptr<host::Layer>>& layers) {
            for (const auto& layer : layers) {
                auto* item = new QTreeWidgetItem(parent);
                item->setText(0, Q(layer->Name()));
                item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
                item->setCheckState(0, layer->Visible() ? Qt::Checked : Qt::Unchecked);
                // Kept as a weak pointer, so the tree does not hold a removed layer in memory;
                // LayerOf then yields nullptr for it.
                m_itemLayers[item] = layer;
                const std::string problem = m_canvas->Painter().Problem(*layer);
                const auto& renderer = layer->GetRenderer();
                // A layer drawn with one symbol shows it: its renderer's, or the colour of its
                // own the map gives a layer without one.
                const auto drawnDefault =
                    problem.empty() ? m_canvas->Painter().DefaultSymbolOf(*layer) : std::nullopt;
                // The icon is chosen in this order: the symbol of a simple renderer, the default
                // symbol the painter uses, then a picture of the layer's kind. With a problem the
                // first two are ruled out, which leaves the warning picture.
                if (problem.empty() && renderer && renderer->kind == host::RendererKind::Simple &&
                    renderer->symbol) {
                    item->setIcon(0, SymbolSwatch(*renderer->symbol));
                } else if (drawnDefault) {
                    item->setIcon(0, SymbolSwatch(*drawnDefault));
                } else {
                    item->setIcon(0, LayerIcon(*layer, !problem.empty()));
                }
                if (!problem.empty()) {
                    // The reason sits under the layer's name; the other layers still draw.
                    item->setToolTip(0, Q(problem));
                    item->setData(0, kProblemRole, Q(problem));
                    auto* reason = new QTreeWidgetItem(item);
                    reason->setText(0, Q(problem));
                    reason->setForeground(0, QColor(170, 0, 0));
                    // Enabled but neither selectable nor checkable, as for the legend lines and
                    // tables below: these rows are only there to be read.
                    reason->setFlags(Qt::ItemIsEnabled);
                    item->setExpanded(true);
                }
                if (renderer && problem.empty() && layer->Kind() != host::LayerKind::Group) {
                    // The key to the map's colours: the classes under the layer.
                    const Legend legend = LegendOf(*renderer);
                    if (!legend.heading.empty()) {
                        auto* heading = new QTreeWidgetItem(item);
                        heading->setText(0, Q(legend.heading));
                        heading->setFlags(Qt::ItemIsEnabled);
                    }
                    for (const LegendEntry& entry : legend.entries) {
                        auto* line = new QTreeWidgetItem(item);
                        line->setText(0, Q(entry.label));
                        if (entry.symbol) {
                            line->setIcon(0, SymbolSwatch(*entry.symbol));
                        }
                        line->setFlags(Qt::ItemIsEnabled);
                    }
                }
                if (layer->Kind() == host::LayerKind::Group) {
                    add(item, layer->Members());
                }
                // Comes after the children were added, since it depends on their number. A layer
                // not remembered as closed opens, so new layers show their legend at first.
                item->setExpanded(item->childCount() > 0 && !closed.contains(layer.get()));
            }
        };
    for (const auto& map : document->Maps()) {
        auto* item = new QTreeWidgetItem(m_contents);
        item->setText(0, Q(map->Name()));
        QFont font = item->font(0);
        font.setBold(map == document->FocusMap());
        item->setFont(0, font);
        add(item, map->Layers());
        // Stand-alone tables after the layers, so a user sees they are loaded.
        for (const auto& table : map->Tables()) {
            // Tables are not entered in m_itemLayers, so LayerOf gives nullptr for them and they
            // get no context menu.
            auto* entry = new QTreeWidgetItem(item);
            entry->setText(0, Q(table->Name()));
            entry->setIcon(0, TableIcon());
            entry->setToolTip(0, tr("Stand-alone table"));
            entry->setFlags(Qt::ItemIsEnabled);
        }
        item->setExpanded(true);
    }
    m_filling = false;
}

std::shared_ptr<host::Layer> HostWindow::LayerOf(const QTreeWidgetItem* item) const
{
    // Gives nullptr for rows that are not layers (maps, tables, legend lines), for a null item,
    // and for a layer deleted since the tree was filled.
    auto it = m_itemLayers.find(item);
    return it == m_itemLayers.end() ? nullptr : it->second.lock();
}

void HostWindow::LayerChecked(QTreeWidgetItem* item)
{
    if (m_filling) {
        return;
    }
    if (auto layer = LayerOf(item)) {
        const bool visible = item->checkState(0) == Qt::Checked;
        // itemChanged does not say what changed, so the check mark is compared with the layer's
        // state; only a real difference marks the document as changed and redraws.
        if (layer->Visible() != visible) {
            layer->SetVisible(visible);
            m_application->Document()->SetDirty();
            m_canvas->Redraw();
        }
    }
}

void HostWindow::ContentsMenu(const QPoint& at)
{
    // Null when the click was on empty space; LayerOf turns that into no layer, and no menu opens.
    QTreeWidgetItem* item = m_contents->itemAt(at);
    const auto layer = LayerOf(item);
    if (!layer) {
        return;
    }
    const auto map = m_application->Document()->FocusMap();
    const auto& top = map->Layers();
    // Searches only the top level of the focus map. A layer inside a group, or one of another map,
    // is not found, and both moves are disabled for it below.
    const auto position = std::find(top.begin(), top.end(), layer);
    const bool topLevel = position != top.end();
    QMenu menu(this);
    // The lambda holds the layer by shared pointer, so it stays alive while the menu is open even
    // if the document lets go of it.
    menu.addAction(tr("Zoom To Layer"), this, [this, layer] { m_canvas->ZoomToLayer(*layer); });
    QAction* up = menu.addAction(tr("Move Up"), this, [this, map, layer, position, &top] {
        // The target is an index in the map's list: with layers A, B, C, moving B (index 1) up
        // gives 0 and moving it down gives 2. The first layer has no way up and the last none
        // down, so those entries are disabled.
        map->MoveLayer(layer, static_cast<int>(position - top.begin()) - 1);
        m_application->Document()->SetDirty();
        m_canvas->Redraw();
        UpdateContents();
    });
    QAction* down = menu.addAction(tr("Move Down"), this, [this, map, layer, position, &top] {
        map->MoveLayer(layer, static_cast<int>(position - top.begin()) + 1);
        m_application->Document()->SetDirty();
        m_canvas->Redraw();
        UpdateContents();
    });
    up->setEnabled(topLevel && position != top.begin());
    down->setEnabled(topLevel && position + 1 != top.end());
    menu.addSeparator();
    menu.addAction(tr("Remove"), this, [this, map, layer] {
        map->DeleteLayer(layer);
        m_application->Document()->SetDirty();
        m_canvas->Reload();
        UpdateContents();
    });
    // The position arrives in the coordinates of the tree's viewport, not of the tree widget, so
    // it is the viewport that must map it to the screen.
    menu.exec(m_contents->viewport()->mapToGlobal(at));
}

// Reads back the label shared by status messages, progress messages and help requests, so it gives
// whichever wrote last.
QString HostWindow::StatusText() const { return m_message->text(); }

} // namespace platform::ui::qt
