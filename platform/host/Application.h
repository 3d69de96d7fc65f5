#pragma once

#include "platform/com/ClassId.h"
#include "platform/com/Object.h"
#include "platform/host/CancelTracker.h"
#include "platform/host/CommandBar.h"
#include "platform/host/HelpService.h"
#include "platform/host/Layer.h"
#include "platform/host/MapDocument.h"
#include "platform/host/MouseCursor.h"
#include "platform/host/StatusBar.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::com
{
class ComponentRegistry;
}

namespace platform::host
{

class ComponentCategories;
class ICommand;
class IPersistVariant;
class IVariantStream;
class OverviewWindow;
class RunOutcome;
class TableWindow;

/// A running extension.
struct ExtensionEntry {
    std::string progId;
    com::ClassId classId;
    com::ObjectPtr object;
};

/// The host application: one per run. Start creates every extension filed in the Extensions
/// category (constructor, then Startup with the application) and builds the toolbars filed in
/// the Toolbars category; Shutdown shuts the extensions down in reverse order. It owns the map
/// document (one object for the whole run; opening a file replaces its content), the status
/// bar, the mouse cursor, the cancel tracker and the help, creates commands by ProgID (once
/// each, OnCreate with the application) and runs them, and holds the current tool, which gets
/// the display's mouse and key events.
class Application : public virtual com::Object, public std::enable_shared_from_this<Application>
{
  public:
    /// The title the host shows ("Plotvane"), as messages about the host name it.
    static constexpr const char* kTitle = "Plotvane";
    /// What a run that was cancelled says when its command did not say it.
    static constexpr const char* kCancelledText = "Operation cancelled by the user!";
    /// What a run failed with when its command gave no reason and showed nothing.
    static constexpr const char* kFailedText = "The command stopped without saying why.";

    static std::shared_ptr<Application> Create(com::ComponentRegistry& registry,
                                               ComponentCategories& categories);
    /// With the process's registry and categories.
    static std::shared_ptr<Application> Create();
    /// The started application of this run, or nullptr (the original's application reference).
    static std::shared_ptr<Application> Running();
    ~Application() override;

    /// Starts the host: extensions, then toolbars. An extension that cannot be made or whose
    /// Startup throws is left out and its error kept (StartupErrors); the others start.
    void Start();
    /// Shuts the extensions down, last started first; errors are kept, never thrown.
    void Shutdown();
    bool IsStarted() const { return m_started; }
    const std::vector<std::string>& StartupErrors() const { return m_startupErrors; }

    /// The running extension of a class id (built from its ProgID), or nothing.
    com::ObjectPtr FindExtensionByCLSID(const com::ClassId& classId) const;
    /// The running extension of a ProgID (any case) or of a Name, or nothing.
    com::ObjectPtr FindExtensionByName(std::string_view name) const;
    const std::vector<ExtensionEntry>& Extensions() const { return m_extensions; }

    std::shared_ptr<MapDocument> Document() const { return m_document; }
    /// Replaces the document's content by a new document (NewDocument event).
    void NewDocument();
    /// Opens a document file into the document: on failure the open document stays as it was.
    /// Each persisting extension then reads its stream; an extension's load error is kept
    /// (LoadErrors) and the others still load. Raises OpenDocument.
    void OpenDocument(const std::filesystem::path& path);
    /// Saves the document (to its own file when path is empty) after every persisting extension
    /// wrote its stream. Throws platform::Error, leaving the file as it was, when an extension's
    /// Save or the writing fails, or when a never-saved document is saved without a path.
    void SaveDocument(const std::filesystem::path& path = {});
    const std::vector<std::string>& LoadErrors() const { return m_loadErrors; }
    /// The templates and documents the application has open: the normal template, then the
    /// document's full name when it has one (the last entry names the document).
    std::vector<std::string> Templates() const;
    /// The resolver every layer of the document asks whether its data can be reached.
    void SetValidityResolver(ValidityResolver resolver);
    /// The service every layer's Identify asks (the raster layers' cell values, say).
    void SetIdentifyFunction(IdentifyFunction identify);
    /// The service that gives a map without a spatial reference that of the first layer added
    /// to it (MakeDataSpatialReferenceReader reads it from the layer's data).
    void SetSpatialReferenceReader(SpatialReferenceReader reader);

    StatusBar& GetStatusBar() { return m_statusBar; }
    MouseCursor& GetMouseCursor() { return m_cursor; }
    CancelTracker& GetCancelTracker() { return m_cancel; }
    HelpService& Help() { return m_help; }
    /// The overview window, once the user opened it (OpenOverview); nothing before.
    std::shared_ptr<OverviewWindow> Overview() const { return m_overview; }
    /// Opens the overview window (the same one when it is open) and gives it back.
    std::shared_ptr<OverviewWindow> OpenOverview();
    void CloseOverview() { m_overview.reset(); }
    /// The table windows open in the application (TableWindow.h), oldest first.
    std::vector<std::shared_ptr<TableWindow>>& TableWindows() { return m_tableWindows; }
    /// The main window's handle, the owner of dialogs (a fixed non-zero value headless).
    std::intptr_t hWnd() const { return m_hWnd; }
    void SetHWnd(std::intptr_t handle) { m_hWnd = handle; }
    std::string Caption() const;
    /// Lets pending events run (timers, sockets, forms).
    void DoEvents();
    /// Pauses while the events keep running; headless tests' manual clock moves on instead of
    /// waiting.
    void Pause(std::int32_t milliseconds);

    /// The command of a ProgID, made on first use (OnCreate with the application). Throws
    /// platform::Error when the ProgID is not registered or is not a command.
    std::shared_ptr<ICommand> GetCommand(std::string_view progId);
    /// Runs a command as a click does: a disabled command throws platform::Error; a tool becomes
    /// the current tool after its click, unless its click set the current tool itself (a tool
    /// that gives way to another, or to none). May be called from inside another command's click.
    /// The click is a run (platform::sys::OutputRun, joining one that is open): its outputs are
    /// put in place when it ends, unless the command reported a failure or a cancel
    /// (ReportFailure, ReportCancel), a check of the cancel tracker saw Esc, or the user left
    /// the command's own dialog by its Cancel, Esc or close box and the run made nothing to keep
    /// (RunOutcome::DialogCancelled); then they are thrown away and the data stay as they were.
    /// Throws platform::Error when the outputs cannot be put in place.
    /// A run that changed the document marks it changed (MapDocument::IsDirty): what its file
    /// would hold is read before and after (the maps, layers, tables, graphics, and each
    /// extension's stream as SaveState writes it). A run that changed nothing leaves the mark as
    /// it was, and so does one that failed or was cancelled, unless a checkpoint kept a change.
    void ExecuteCommand(std::string_view progId);
    /// Runs work that brings data in without the user's doing (a tool's configuration merged
    /// from its file on the tool's first use): within a command's run, what it changes does not
    /// mark the document, which a run that changed nothing else leaves unmarked.
    void LoadUnmarked(const std::function<void()>& work);
    /// How the command that runs ended, as its error handler tells it: a failure with the error
    /// text the user was shown, a cancel with the command's cancel text. The run is then failed
    /// or cancelled (its first report stays), also from work inside a sys::OutsideRun; without
    /// a run nothing happens. A cancel is the user's only when the user turned something down
    /// since the command began (a Cancel button, Esc, a close box, a message box answered
    /// Cancel, Abort or No, a dialog left): otherwise the command was refused, and the run fails
    /// with what the user was told (RunOutcome::RefusalBehindCancel). A failure is told with its
    /// cause, as the user was shown it (RunOutcome::FailureText).
    static void ReportFailure(const std::string& text);
    static void ReportCancel(const std::string& text);
    /// A check turned the user's entry down and told the user why (text): the command's run
    /// fails with it when it ends, unless a later check of the run accepts an entry
    /// (WithdrawRefusal) or the user then cancels. Outside a command's run nothing happens.
    static void ReportRefusal(const std::string& text);
    static void WithdrawRefusal();
    /// Within a run made of steps (a batch chain), after a step that ended well: puts the run's
    /// outputs so far in place (platform::sys::OutputRun::Checkpoint) and makes the document as
    /// it now stands the one a later failure or cancel of the run goes back to, so that the
    /// steps done stay, with their layers, whatever a later step does. Nothing happens outside a
    /// run. Throws platform::Error when the outputs cannot be put in place (the run is then
    /// failed).
    void KeepRunSoFar();
    /// Builds a toolbar or menu from the definition of a ProgID (IToolBarDef or IMenuDef) and
    /// adds it to the bars; an item that is not registered is kept as missing.
    std::shared_ptr<CommandBar> BuildCommandBar(std::string_view definitionProgId);
    /// Adds an empty bar made by code (a shortcut menu); AddItem on it by ProgID.
    std::shared_ptr<CommandBar> CreateCommandBar(std::string name, CommandBarKind kind);
    /// Adds a command by ProgID to a bar made by code (missing when not registered).
    void AddCommandToBar(CommandBar& bar, std::string_view progId, bool beginGroup = false);
    /// Pops a bar up as a shortcut menu at (x, y) (device pixels; 0, 0: at the mouse) and runs
    /// the command chosen. Returns false when the menu was dismissed.
    bool PopupCommandBar(const CommandBar& bar, int x = 0, int y = 0);
    const std::vector<std::shared_ptr<CommandBar>>& CommandBars() const { return m_bars; }
    /// The bar of a name (any case), or nullptr.
    std::shared_ptr<CommandBar> FindCommandBar(std::string_view name) const;
    /// The item of a command on any bar, by ProgID or by class id, or nullptr.
    const CommandItem* FindCommandItem(std::string_view progId) const;
    const CommandItem* FindCommandItem(const com::ClassId& classId) const;

    /// How selections by shape combine with the current one: 0 new, 1 add, 2 subtract, 3 and,
    /// 4 xor.
    int SelectionCombinationMethod() const { return m_combinationMethod; }
    void SetSelectionCombinationMethod(int method);

    /// The current tool (a command that is also an ITool), or nothing.
    std::shared_ptr<ICommand> CurrentTool() const { return m_currentTool; }
    /// Makes a tool current (nothing: no tool). The old tool is asked to Deactivate first; false
    /// keeps it. Throws platform::Error when the command is not a tool.
    bool SetCurrentTool(std::shared_ptr<ICommand> tool);
    // The map display's events, passed to the current tool (device pixels). Each click and key
    // is a run of the tool, as a command's click is.
    void MouseDown(int button, int shift, int x, int y);
    void MouseMove(int button, int shift, int x, int y);
    void MouseUp(int button, int shift, int x, int y);
    void DoubleClick();
    void KeyDown(int keyCode, int shift);
    void KeyUp(int keyCode, int shift);
    /// A right click: the tool's context menu; true when the tool showed one.
    bool ContextMenu(int x, int y);

  private:
    Application(com::ComponentRegistry& registry, ComponentCategories& categories);
    void BuildItems(CommandBar& bar, const std::string& definitionProgId, int depth);
    template <class Work> void RunCommandWork(Work&& work);
    struct DocumentContents;
    struct ChangeWatch;
    /// What the document's file would hold with the extensions' streams as they stand; nothing
    /// when that cannot be told (an extension's stream that cannot be written).
    std::optional<std::string> DocumentState();
    /// The streams of the persisting extensions, each written by the given member.
    std::vector<std::pair<std::string, std::vector<com::Variant>>>
    ExtensionStreams(void (IPersistVariant::*write)(IVariantStream&));
    /// The document became another (new, opened) or was saved within a run: it is unchanged now.
    void RestartChangeWatch();
    void EndChangeWatch(bool keptWhatItDid);
    CommandItem MakeItem(const std::string& progId, int subType, bool group, int depth);

    com::ComponentRegistry& m_registry;
    ComponentCategories& m_categories;
    bool m_started = false;
    std::vector<ExtensionEntry> m_extensions;
    std::vector<std::string> m_startupErrors;
    std::vector<std::string> m_loadErrors;
    std::shared_ptr<MapDocument> m_document;
    StatusBar m_statusBar;
    MouseCursor m_cursor;
    CancelTracker m_cancel;
    /// The document as each open command run goes back to it after a failure (innermost last).
    std::vector<DocumentContents*> m_restorePoints;
    /// What each open command run saw of the user and its checks (innermost last).
    std::vector<RunOutcome*> m_outcomes;
    /// What the outermost open run needs to tell whether it changed the document.
    ChangeWatch* m_changeWatch = nullptr;
    HelpService m_help;
    std::shared_ptr<OverviewWindow> m_overview;
    std::vector<std::shared_ptr<TableWindow>> m_tableWindows;
    std::intptr_t m_hWnd = 0x10001;
    std::map<std::string, std::shared_ptr<ICommand>> m_commands; // by lower-case ProgID
    std::vector<std::shared_ptr<CommandBar>> m_bars;
    std::shared_ptr<ICommand> m_currentTool;
    int m_toolChanges = 0; // how often SetCurrentTool was called, to tell a click that set it
    int m_combinationMethod = 0;
};

} // namespace platform::host
