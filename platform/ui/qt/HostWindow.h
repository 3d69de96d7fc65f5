#pragma once

#include <QDockWidget>
#include <QMainWindow>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QTimer;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace platform::host
{
class Application;
class CommandBar;
struct CommandItem;
class Layer;
} // namespace platform::host

namespace platform::ui::qt
{

class MapCanvas;
class OverviewPanel;
class QtDriver;

/// A dock window that says when the user closes it.
class OverviewDock final : public QDockWidget
{
  public:
    using QDockWidget::QDockWidget;
    std::function<void()> OnClose;

  protected:
    void closeEvent(QCloseEvent* event) override
    {
        QDockWidget::closeEvent(event);
        if (OnClose)
            OnClose();
    }
};

/// The host's main window: the File menu (new, open, save, save as, add data), the view's
/// navigation, the deliverables' menus and toolbars as the host built them (an item whose
/// command is missing is shown disabled, its reason as the tooltip), the table of contents of
/// the document's maps and layers (visibility, order, remove, zoom to layer; a layer that could
/// not be drawn shows why), the map of the focus map, and the status bar with the host's
/// message, its progress bar and the pointer's map coordinates. Commands run from the menus as
/// `plotvane run` runs them; Esc while one runs is the cancel tracker's Esc.
class HostWindow : public QMainWindow
{
    Q_OBJECT

  public:
    HostWindow(std::shared_ptr<host::Application> application, QtDriver& driver);
    ~HostWindow() override;

    /// Opens a document into the host; errors are shown and the open document stays.
    bool OpenDocument(const std::filesystem::path& path);
    /// Runs a command by its ProgID as a click on its item does; its error is shown. Returns
    /// false when it failed.
    bool RunCommand(const std::string& progId);
    /// Adds the data of a file to the focus map (dataset: the layer of a GeoPackage or database);
    /// a dataset without shapes goes to the map's stand-alone tables.
    bool AddData(const std::string& source, const std::string& dataset = {});
    /// Opens a help file with the desktop's opener (xdg-open, found on the PATH); a user
    /// without one, or whose opener has no program for the file, is told, naming the file.
    void OpenHelpFile(const QString& file);

    MapCanvas& Canvas() const { return *m_canvas; }
    QTreeWidget& Contents() const { return *m_contents; }
    /// The action of a command's item on a menu or toolbar (the first one), or nullptr.
    QAction* ActionOf(const std::string& progId) const;
    /// Whether a command is running now.
    bool Running() const { return m_running; }
    /// The status bar's message pane.
    QString StatusText() const;
    /// The overview window's face while the host has one open (nullptr otherwise).
    OverviewPanel* Overview() const { return m_overview; }
    /// Opens or closes the overview's face as the host's overview window came or went.
    void UpdateOverview();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void BuildMenus();
    void BuildBars();
    void AddItems(QMenu& menu, const host::CommandBar& bar);
    QAction* MakeAction(const host::CommandItem& item, QObject* parent);
    void UpdateActions();
    void UpdateContents();
    void UpdateTitle();
    void UpdateProgress();
    void ShowFocusMap();
    void ShowError(const QString& what, const QString& text);
    bool SaveDocument(bool askForName);
    bool ConfirmDiscard();
    void ChooseData(const QString& filter);
    void ContentsMenu(const QPoint& at);
    void LayerChecked(QTreeWidgetItem* item);
    std::shared_ptr<host::Layer> LayerOf(const QTreeWidgetItem* item) const;

    std::shared_ptr<host::Application> m_application;
    QtDriver& m_driver;
    MapCanvas* m_canvas = nullptr;
    OverviewDock* m_overviewDock = nullptr;
    OverviewPanel* m_overview = nullptr;
    QTreeWidget* m_contents = nullptr;
    QLabel* m_message = nullptr;
    QLabel* m_coordinates = nullptr;
    QProgressBar* m_progress = nullptr;
    QTimer* m_poll = nullptr;
    QAction* m_toolAction = nullptr; // the map's mouse goes to the host's current tool
    std::multimap<std::string, QAction*> m_commandActions; // by lower-case ProgID
    std::map<const QTreeWidgetItem*, std::weak_ptr<host::Layer>> m_itemLayers;
    bool m_running = false;
    bool m_filling = false;
};

} // namespace platform::ui::qt
