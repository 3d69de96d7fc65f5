/*
 * Hosts extensions, commands, tools and command bars around one map document. Start brings up the
 * extensions and then the toolbars, and Shutdown takes them down again. Command clicks, and tool
 * events other than mouse moves and context menus, go through RunCommandWork, which opens an
 * output run, notes the maps' contents, calls the command and settles whether it succeeded, failed
 * or was cancelled. Runs can nest: m_restorePoints and m_outcomes are stacks with one entry per
 * run, while m_changeWatch belongs to the outermost run and decides whether the document is marked
 * as changed.
 */
#include "platform/host/Application.h"

#include "platform/com/ComponentRegistry.h"
#include "platform/com/Error.h"
#include "platform/host/ComponentCategories.h"
#include "platform/host/ICommand.h"
#include "platform/host/IDocumentEvents.h"
#include "platform/host/IExtension.h"
#include "platform/host/IMenuDef.h"
#include "platform/host/IPersistVariant.h"
#include "platform/host/ITool.h"
#include "platform/host/IToolBarDef.h"
#include "platform/host/OverviewWindow.h"
#include "platform/host/QmdFile.h"
#include "platform/host/RunOutcome.h"
#include "platform/host/StandaloneTable.h"
#include "platform/host/VariantStream.h"
#include "platform/sys/OutputRun.h"
#include "platform/ui/EventLoop.h"
#include "platform/ui/UiDriver.h"

#include <algorithm>

namespace platform::host
{

namespace
{

constexpr const char* kSource = "platform::host::Application";
// Bounds the recursion between BuildItems and MakeItem, which a menu listing itself would
// otherwise never end.
constexpr int kMaxMenuDepth = 8;

std::string Lower(std::string_view text)
{
    std::string lower(text);
    // The cast to unsigned char matters: std::tolower is undefined for negative values, which a
    // plain char can hold for non-ASCII bytes.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// The started application is process-wide, like the registry and the active UI driver.
std::weak_ptr<Application>& RunningSlot()
{
    // Weak, so that the slot does not keep an application alive; once it is gone, Running() gives
    // null.
    static std::weak_ptr<Application> running;
    return running;
}

std::string Describe(const std::exception& error)
{
    if (const auto* platformError = dynamic_cast<const Error*>(&error)) {
        return platformError->Description();
    }
    return error.what();
}

// Gives null for a command that is not a tool and also for an empty pointer, so callers can pass
// m_currentTool without testing it first.
ITool* AsTool(const std::shared_ptr<ICommand>& command)
{
    return dynamic_cast<ITool*>(command.get());
}

} // namespace

Application::Application(com::ComponentRegistry& registry, ComponentCategories& categories)
    : m_registry(registry), m_categories(categories), m_document(std::make_shared<MapDocument>())
{
    m_document->SetDirty(false);
    // The driver is looked up at each call, so one installed after this application was made is
    // the one pumped.
    m_cancel.Pump = [] { ui::ActiveDriver().Loop().DoEvents(); };
}

std::shared_ptr<Application> Application::Create(com::ComponentRegistry& registry,
                                                 ComponentCategories& categories)
{
    // Owned by a shared_ptr from the beginning, because Start and GetCommand call
    // shared_from_this.
    return std::shared_ptr<Application>(new Application(registry, categories));
}

std::shared_ptr<Application> Application::Create()
{
    return Create(com::ComponentRegistry::Instance(), ComponentCategories::Instance());
}

std::shared_ptr<Application> Application::Running() { return RunningSlot().lock(); }

// At this point the last shared_ptr is gone, so extensions shut down from here no longer find the
// application through Running().
Application::~Application()
{
    if (m_started) {
        Shutdown();
    }
}

void Application::Start()
{
    if (m_started) {
        return;
    }
    // Set before any extension runs, so a nested Start returns at once, and followed by the slot,
    // so that Running() already works inside Startup.
    m_started = true;
    RunningSlot() = weak_from_this();
    const com::ObjectPtr self = shared_from_this();
    for (const std::string& progId : m_categories.Members(ComponentCategories::kExtensions)) {
        try {
            auto object = m_registry.Create(progId);
            auto extension = std::dynamic_pointer_cast<IExtension>(object);
            if (!extension) {
                m_startupErrors.push_back(progId + ": not an extension.");
                continue;
            }
            // An extension is listed after its Startup has returned: one that throws is reported
            // in m_startupErrors, is not found by the lookups and gets no Shutdown call.
            extension->Startup(self);
            m_extensions.push_back(
                ExtensionEntry{progId, com::ClassId::FromProgId(progId), std::move(object)});
        } catch (const std::exception& error) {
            m_startupErrors.push_back(progId + ": " + Describe(error));
        }
    }
    // Toolbars come after the extensions, because building them creates commands, and a command
    // may look up its extension in OnCreate.
    for (const std::string& progId : m_categories.Members(ComponentCategories::kToolbars)) {
        try {
            BuildCommandBar(progId);
        } catch (const std::exception& error) {
            m_startupErrors.push_back(progId + ": " + Describe(error));
        }
    }
}

// Failures are collected and do not stop the rest from being taken down. The tool goes first,
// while extensions and commands still exist, and its answer to Deactivate is ignored here, unlike
// in SetCurrentTool.
void Application::Shutdown()
{
    if (!m_started) {
        return;
    }
    if (m_currentTool) {
        if (ITool* tool = AsTool(m_currentTool)) {
            try {
                tool->Deactivate();
            } catch (const std::exception& error) {
                m_startupErrors.push_back("Deactivate: " + Describe(error));
            }
        }
        m_currentTool.reset();
    }
    // Reverse order of start, so an extension that relies on an earlier one can still use it while
    // shutting down.
    for (auto it = m_extensions.rbegin(); it != m_extensions.rend(); ++it) {
        try {
            std::dynamic_pointer_cast<IExtension>(it->object)->Shutdown();
        } catch (const std::exception& error) {
            m_startupErrors.push_back(it->progId + ": " + Describe(error));
        }
    }
    m_extensions.clear();
    m_commands.clear();
    m_bars.clear();
    m_started = false;
    // Another application may have started since and taken the slot; its entry must stay.
    if (RunningSlot().lock().get() == this) {
        RunningSlot().reset();
    }
}

com::ObjectPtr Application::FindExtensionByCLSID(const com::ClassId& classId) const
{
    for (const auto& entry : m_extensions) {
        if (entry.classId == classId) {
            return entry.object;
        }
    }
    // An older ProgID registered as an alias has its own class id and finds the same extension.
    if (const auto info = m_registry.Find(classId)) {
        const com::ClassId wanted = com::ClassId::FromProgId(info->primaryProgId);
        for (const auto& entry : m_extensions) {
            if (entry.classId == wanted) {
                return entry.object;
            }
        }
    }
    return nullptr;
}

// Tries ProgIDs first, then the extensions' own names, so a ProgID wins over another extension's
// equal name. Upper and lower case do not matter.
com::ObjectPtr Application::FindExtensionByName(std::string_view name) const
{
    const std::string wanted = Lower(name);
    for (const auto& entry : m_extensions) {
        if (Lower(entry.progId) == wanted) {
            return entry.object;
        }
    }
    for (const auto& entry : m_extensions) {
        if (Lower(std::dynamic_pointer_cast<IExtension>(entry.object)->Name()) == wanted) {
            return entry.object;
        }
    }
    // An older ProgID registered as an alias names the same extension.
    if (const auto info = m_registry.Find(name); info && Lower(info->primaryProgId) != wanted) {
        return FindExtensionByName(info->primaryProgId);
    }
    return nullptr;
}

// The MapDocument object stays the same and takes over the content of a fresh one, so pointers to
// it remain good. Listeners hear of the closing while the old content is still there, and of the
// new document once it is in place.
void Application::NewDocument()
{
    m_document->Notify(&IDocumentEvents::BeforeCloseDocument);
    MapDocument fresh;
    fresh.SetDirty(false);
    m_document->TakeContent(fresh);
    m_loadErrors.clear();
    m_document->Notify(&IDocumentEvents::NewDocument);
    RestartChangeWatch();
}

void Application::OpenDocument(const std::filesystem::path& path)
{
    auto opened = MapDocument::Open(path); // throws before anything changes
    m_document->Notify(&IDocumentEvents::BeforeCloseDocument);
    m_document->TakeContent(*opened);
    m_loadErrors.clear();
    // Extensions load their streams before the OpenDocument event, so listeners find them ready.
    // One that fails is noted in m_loadErrors and the others still load; one without a stream in
    // the file is not called.
    for (const auto& entry : m_extensions) {
        auto persist = std::dynamic_pointer_cast<IPersistVariant>(entry.object);
        if (!persist) {
            continue;
        }
        std::string id;
        try {
            id = persist->ID();
            auto values = m_document->Stream(id);
            if (!values) {
                continue;
            }
            VariantStream stream(id, std::move(*values));
            persist->Load(stream);
        } catch (const std::exception& error) {
            // The id is still empty when ID() itself threw; the ProgID then names the culprit.
            m_loadErrors.push_back((id.empty() ? entry.progId : id) + ": " + Describe(error));
        }
    }
    m_document->Notify(&IDocumentEvents::OpenDocument);
    RestartChangeWatch();
}

void Application::SaveDocument(const std::filesystem::path& path)
{
    std::filesystem::path target = path;
    if (target.empty()) {
        if (m_document->FullName().empty()) {
            throw Error(errors::kInvalidArgument, kSource,
                        "The document \"" + m_document->Title() +
                            "\" was never saved: give the file to save it to.");
        }
        target = m_document->FullName();
    }
    // Collect every stream first: a failing extension stops the save before the file changes.
    auto streams = ExtensionStreams(&IPersistVariant::Save);
    for (auto& [id, values] : streams) {
        m_document->SetStream(id, std::move(values));
    }
    m_document->Save(target);
    // What was just saved becomes the state the current run is compared with, so a command that
    // saves and then changes nothing does not mark the document.
    RestartChangeWatch();
}

// The member pointer chooses between writing for the file (Save) and for comparison (SaveState).
// Exceptions pass through: SaveDocument stops on them, DocumentState takes them as a state that
// cannot be told.
std::vector<std::pair<std::string, std::vector<com::Variant>>>
Application::ExtensionStreams(void (IPersistVariant::*write)(IVariantStream&))
{
    std::vector<std::pair<std::string, std::vector<com::Variant>>> streams;
    for (const auto& entry : m_extensions) {
        auto persist = std::dynamic_pointer_cast<IPersistVariant>(entry.object);
        if (!persist) {
            continue;
        }
        const std::string id = persist->ID();
        VariantStream stream(id);
        ((*persist).*write)(stream);
        streams.emplace_back(id, stream.Values());
    }
    return streams;
}

std::vector<std::string> Application::Templates() const
{
    std::vector<std::string> templates{"Normal.qmt"};
    if (!m_document->FullName().empty()) {
        templates.push_back(m_document->FullName());
    }
    return templates;
}

void Application::SetValidityResolver(ValidityResolver resolver)
{
    m_document->SetResolver(std::move(resolver));
}

void Application::SetIdentifyFunction(IdentifyFunction identify)
{
    m_document->SetIdentifier(std::move(identify));
}

void Application::SetSpatialReferenceReader(SpatialReferenceReader reader)
{
    m_document->SetSpatialReferenceReader(std::move(reader));
}

std::string Application::Caption() const { return m_document->Title() + " - " + kTitle; }

std::shared_ptr<OverviewWindow> Application::OpenOverview()
{
    if (!m_overview)
        m_overview = std::make_shared<OverviewWindow>();
    return m_overview;
}

void Application::DoEvents() { ui::ActiveDriver().Loop().DoEvents(); }

void Application::Pause(std::int32_t milliseconds) { ui::ActiveDriver().Loop().Wait(milliseconds); }

// Each ProgID, in whatever case, gets one instance that is kept until Shutdown, so a command keeps
// its state between clicks. Looking in the registry before creating separates an unknown name
// (kNotFound) from an object of the wrong type (kInvalidArgument).
std::shared_ptr<ICommand> Application::GetCommand(std::string_view progId)
{
    const std::string key = Lower(progId);
    if (auto it = m_commands.find(key); it != m_commands.end()) {
        return it->second;
    }
    if (!m_registry.Find(progId)) {
        throw Error(errors::kNotFound, kSource,
                    "The command \"" + std::string(progId) + "\" is not registered.");
    }
    auto command = std::dynamic_pointer_cast<ICommand>(m_registry.Create(progId));
    if (!command) {
        throw Error(errors::kInvalidArgument, kSource,
                    "\"" + std::string(progId) + "\" is not a command.");
    }
    // Kept before OnCreate, so a command that looks itself up while it is created finds itself.
    m_commands[key] = command;
    try {
        command->OnCreate(shared_from_this());
    } catch (...) {
        // A command whose OnCreate failed must not stay in the table, or the next call would hand
        // it out half made.
        m_commands.erase(key);
        throw;
    }
    return command;
}

namespace
{

// The document's maps with their layers and tables as a run found them, so that a run that fails
// or is cancelled leaves the document showing what it showed before (the same layer objects).
struct MapContents {
    // Shared pointers, so layers and tables taken out during the run stay alive and can be put
    // back.
    std::shared_ptr<Map> map;
    std::vector<std::shared_ptr<Layer>> layers;
    std::vector<std::shared_ptr<StandaloneTable>> tables;
    std::string spatialReference;
    com::ObjectPtr spatialReferenceObject;
};

// Copies the lists, not the layers: Restore can bring back which layers a map held and in what
// order, but not a property changed on a layer.
std::vector<MapContents> ContentsOf(const MapDocument& document)
{
    std::vector<MapContents> contents;
    for (const auto& map : document.Maps()) {
        contents.push_back({map, map->Layers(), map->Tables(), map->SpatialReferenceWkt(),
                            map->SpatialReference()});
    }
    return contents;
}

void Restore(MapDocument& document, const std::vector<MapContents>& contents)
{
    const auto& maps = document.Maps();
    const bool sameDocument = std::any_of(contents.begin(), contents.end(), [&](const auto& c) {
        return std::find(maps.begin(), maps.end(), c.map) != maps.end();
    });
    if (!sameDocument) {
        return; // the run opened or made another document: that one stays
    }
    // Walks a copy because RemoveMap changes the document's own list. Maps that were not there
    // before go, though the last remaining map is kept.
    for (const auto& map : std::vector<std::shared_ptr<Map>>(document.Maps())) {
        const bool known = std::any_of(contents.begin(), contents.end(),
                                       [&](const MapContents& c) { return c.map == map; });
        if (!known && document.MapCount() > 1) {
            document.RemoveMap(map);
        }
    }
    for (const MapContents& c : contents) {
        // An untouched list is left alone rather than emptied and refilled. The layers go back
        // last to first, which relies on AddLayer placing each new one in front of those already
        // there.
        if (c.map->Layers() != c.layers) {
            c.map->ClearLayers();
            for (auto it = c.layers.rbegin(); it != c.layers.rend(); ++it) {
                c.map->AddLayer(*it);
            }
        }
        if (c.map->Tables() != c.tables) {
            for (const auto& table :
                 std::vector<std::shared_ptr<StandaloneTable>>(c.map->Tables())) {
                c.map->RemoveTable(table);
            }
            for (const auto& table : c.tables) {
                c.map->AddTable(table);
            }
        }
        // After the layers: adding them back must not give the map a reference it did not have.
        c.map->SetSpatialReference(c.spatialReference, c.spatialReferenceObject);
    }
}

} // namespace

// One run's restore point. It lives on the stack of RunCommandWork, and KeepRunSoFar replaces its
// maps at a checkpoint.
struct Application::DocumentContents {
    std::vector<MapContents> maps;
};

namespace
{

// A state that cannot be told is never the same as another: the document counts as changed.
bool SameState(const std::optional<std::string>& a, const std::optional<std::string>& b)
{
    return a && b && *a == *b;
}

} // namespace

// Whether a run changed the document is told by what its file would hold, so that every change
// counts, whoever made it (a layer added, a renderer set, a configuration merged, a location
// chosen), and a run that changed nothing, or changed a thing and put it back, does not.
struct Application::ChangeWatch {
    // The state at the start of the run, moved forward by RestartChangeWatch and LoadUnmarked;
    // empty when it could not be told.
    std::optional<std::string> start;
    /// What the run kept at its last checkpoint, which a failure after it leaves in place.
    std::optional<std::optional<std::string>> kept;
};

// Writes the document as file text in memory, with the extensions' current streams laid over the
// stored ones. The outermost run does this at its start and again at its end, so its cost grows
// with the document.
std::optional<std::string> Application::DocumentState()
{
    try {
        auto streams = m_document->Streams();
        for (auto& [id, values] : ExtensionStreams(&IPersistVariant::SaveState)) {
            streams[id] = std::move(values);
        }
        return QmdFile::Text(*m_document, streams);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Outside a run there is nothing to restart. An earlier checkpoint described the previous content,
// so it is dropped as well.
void Application::RestartChangeWatch()
{
    if (m_changeWatch) {
        m_changeWatch->start = DocumentState();
        m_changeWatch->kept.reset();
    }
}

void Application::EndChangeWatch(bool keptWhatItDid)
{
    ChangeWatch& watch = *m_changeWatch;
    // The watch is a local of the outermost RunCommandWork that is about to end, so the pointer is
    // cleared before anything else can use it.
    m_changeWatch = nullptr;
    try {
        // A run that failed or was cancelled leaves what its last checkpoint kept, or nothing.
        const auto end = keptWhatItDid ? DocumentState() : watch.kept.value_or(watch.start);
        // Without a checkpoint a failed run compares the start with itself and leaves the mark
        // alone, unless the start could not be told, in which case the document is marked.
        if (!SameState(end, watch.start)) {
            m_document->SetDirty();
        }
    } catch (...) {
        m_document->SetDirty(); // nothing could be read: the user is asked rather than not
    }
}

// Runs work whose changes should not count as the user's. If the run had changed nothing so far,
// its start moves to the state after the load: start A, loaded B, end B gives no mark. If it had
// already changed A to something else, the start stays at A, since moving it would hide that
// change.
void Application::LoadUnmarked(const std::function<void()>& work)
{
    ChangeWatch* watch = m_changeWatch;
    if (!watch) {
        work();
        return;
    }
    const auto before = DocumentState();
    const bool unchanged = SameState(before, watch->start);
    const bool keptUnchanged = watch->kept && SameState(*watch->kept, watch->start);
    // The load's changes become part of where the run started, even when the load failed.
    const auto absorb = [&] {
        // The watch may also have ended or been replaced while the work ran; its pointer is then
        // not used.
        if (!unchanged || m_changeWatch != watch) {
            return;
        }
        watch->start = DocumentState();
        // A checkpoint equal to the old start must move along, or a later failure would compare it
        // with the new start and mark the document.
        if (keptUnchanged) {
            watch->kept = watch->start;
        }
    };
    try {
        work();
    } catch (...) {
        absorb();
        throw;
    }
    absorb();
}

// The order of the locals is part of the logic. On the way out they are destroyed in reverse:
// first the stacks are popped, then markChanges compares the document, which Restore has already
// put back if needed, and the output run goes last because markChanges still asks for its state.
template <class Work> void Application::RunCommandWork(Work&& work)
{
    sys::OutputRun run;
    // The outermost run tells whether the document changed, once the run has ended.
    std::optional<ChangeWatch> watch;
    // A nested run finds m_changeWatch set and leaves its own watch empty, so the comparison
    // happens once, at the outermost level.
    if (!m_changeWatch) {
        watch.emplace(ChangeWatch{DocumentState(), std::nullopt});
        m_changeWatch = &*watch;
    }
    struct MarkChanges {
        Application& app;
        const std::optional<ChangeWatch>& watch;
        const sys::OutputRun& run;
        ~MarkChanges()
        {
            if (watch) {
                const auto state = run.GetState();
                app.EndChangeWatch(state == sys::OutputRun::State::Open ||
                                   state == sys::OutputRun::State::Committed);
            }
        }
    } markChanges{*this, watch, run};
    // Compared with the count after the work, so cancels from before this run do not count against
    // it.
    const int cancels = m_cancel.Cancels();
    DocumentContents restorePoint{ContentsOf(*m_document)};
    // A reference on purpose: after KeepRunSoFar has replaced the maps, Restore goes back to the
    // checkpoint and not to the start of the run.
    const auto& contents = restorePoint.maps;
    m_restorePoints.push_back(&restorePoint);
    RunOutcome outcome(ui::ActiveDriverIfSet(), m_cancel);
    m_outcomes.push_back(&outcome);
    // Both stacks hold pointers to locals of this call, so they must be popped on every way out,
    // exceptions included.
    struct Pop {
        std::vector<DocumentContents*>& points;
        std::vector<RunOutcome*>& outcomes;
        ~Pop()
        {
            points.pop_back();
            outcomes.pop_back();
        }
    } pop{m_restorePoints, m_outcomes};
    try {
        work();
    } catch (const std::exception& error) {
        m_cancel.TakeUnansweredEscape(); // the run ends anyway; the Esc goes with it
        run.Fail(Describe(error));
        Restore(*m_document, contents);
        throw;
    }
    // Esc was seen, or pressed after the command last looked: whatever the command made of it,
    // the run was cancelled.
    if (m_cancel.TakeUnansweredEscape() || m_cancel.Cancels() != cancels) {
        run.Cancel(kCancelledText);
    }
    // A refusal the command passed over in silence, or an error a form's event raised, still
    // ends the run as failed.
    if (const auto failure = outcome.UnreportedFailure()) {
        run.Fail(*failure);
    }
    // The user turned the command's own dialog down and the command went quietly: the run was
    // cancelled, unless work the dialog did before it closed (an Apply) made outputs to keep.
    if (run.GetState() == sys::OutputRun::State::Open && outcome.DialogCancelled() &&
        !run.HasOutputs()) {
        run.Cancel(kCancelledText);
    }
    // The document drops the run's layers before End settles the outputs those layers may show.
    if (run.GetState() != sys::OutputRun::State::Open) {
        Restore(*m_document, contents);
    }
    try {
        run.End();
    } catch (...) {
        // The outputs could not be put in place: they are gone, and so are their layers. What
        // failed once they were in place took none of them back: their layers stay.
        if (run.GetState() != sys::OutputRun::State::Committed)
            Restore(*m_document, contents);
        throw;
    }
}

void Application::ExecuteCommand(std::string_view progId)
{
    auto command = GetCommand(progId);
    if (!command->Enabled()) {
        throw Error(errors::kInvalidArgument, kSource,
                    "The command \"" + std::string(progId) + "\" (" + command->Caption() +
                        ") is not enabled.");
    }
    // Counts calls to SetCurrentTool. If OnClick chose a tool itself, the number has moved and
    // that choice stands; otherwise a clicked tool becomes the current one after its run. When the
    // run throws, the current tool is not switched here.
    const int toolChanges = m_toolChanges;
    RunCommandWork([&] { command->OnClick(); });
    if (AsTool(command) != nullptr && m_toolChanges == toolChanges) {
        SetCurrentTool(command);
    }
}

void Application::KeepRunSoFar()
{
    sys::OutputRun* run = sys::OutputRun::Current();
    if (!run)
        return;
    // The checkpoint comes first: if it throws, the restore point and the kept state still
    // describe the previous one, and a later failure goes back to that.
    run->Checkpoint();
    if (!m_restorePoints.empty() && m_document)
        m_restorePoints.back()->maps = ContentsOf(*m_document);
    if (m_changeWatch)
        m_changeWatch->kept = DocumentState();
}

// Marks the reported run as failed and does nothing when there is none. The innermost outcome may
// turn the given text into a better one, and kFailedText stands in when the result is empty.
void Application::ReportFailure(const std::string& text)
{
    sys::OutputRun* run = sys::OutputRun::Reported();
    if (!run) {
        return;
    }
    std::string told = text;
    if (const auto app = Running(); app && !app->m_outcomes.empty()) {
        told = app->m_outcomes.back()->FailureText(text);
    }
    run->Fail(told.empty() ? std::string(kFailedText) : told);
}

void Application::ReportCancel(const std::string& text)
{
    sys::OutputRun* run = sys::OutputRun::Reported();
    if (!run) {
        return;
    }
    if (const auto app = Running(); app && !app->m_outcomes.empty()) {
        // A command often answers a refusal by cancelling. If one lies behind this cancel, the run
        // ends as failed with the refusal's text, so the reason is not lost.
        if (const auto refusal = app->m_outcomes.back()->RefusalBehindCancel()) {
            run->Fail(*refusal);
            return;
        }
    }
    run->Cancel(text.empty() ? std::string(kCancelledText) : text);
}

// Noted on the innermost outcome without ending the run. RunCommandWork asks for it at the end
// through UnreportedFailure; WithdrawRefusal takes it back before then.
void Application::ReportRefusal(const std::string& text)
{
    if (const auto app = Running(); app && !app->m_outcomes.empty()) {
        app->m_outcomes.back()->Refuse(text);
    }
}

void Application::WithdrawRefusal()
{
    if (const auto app = Running(); app && !app->m_outcomes.empty()) {
        app->m_outcomes.back()->Withdraw();
    }
}

std::shared_ptr<CommandBar> Application::BuildCommandBar(std::string_view definitionProgId)
{
    const std::string progId(definitionProgId);
    auto object = m_registry.Create(progId);
    std::shared_ptr<CommandBar> bar;
    if (auto toolbar = std::dynamic_pointer_cast<IToolBarDef>(object)) {
        bar = std::make_shared<CommandBar>(toolbar->Name(), toolbar->Caption(),
                                           CommandBarKind::Toolbar);
    } else if (auto menu = std::dynamic_pointer_cast<IMenuDef>(object)) {
        bar = std::make_shared<CommandBar>(menu->Name(), menu->Caption(), CommandBarKind::Menu);
    } else {
        throw Error(errors::kInvalidArgument, kSource,
                    "\"" + progId + "\" is neither a toolbar nor a menu definition.");
    }
    bar->SetDefinitionProgId(progId);
    BuildItems(*bar, progId, 0);
    // The old bar of the same definition is removed once the new one is complete, so a build that
    // throws leaves it in place.
    std::erase_if(m_bars,
                  [&](const auto& old) { return Lower(old->DefinitionProgId()) == Lower(progId); });
    m_bars.push_back(bar);
    return bar;
}

// Expects a ProgID whose object is a toolbar or a menu definition: both callers check this first,
// and the menu pointer is used without a test.
void Application::BuildItems(CommandBar& bar, const std::string& definitionProgId, int depth)
{
    auto object = m_registry.Create(definitionProgId);
    auto toolbar = std::dynamic_pointer_cast<IToolBarDef>(object);
    auto menu = std::dynamic_pointer_cast<IMenuDef>(object);
    const int count = toolbar ? toolbar->ItemCount() : menu->ItemCount();
    for (int pos = 0; pos < count; ++pos) {
        ItemDef item;
        if (toolbar) {
            toolbar->GetItemInfo(pos, item);
        } else {
            menu->GetItemInfo(pos, item);
        }
        bar.AddItem(MakeItem(item.ID, item.SubType, item.Group, depth));
    }
}

// Does not let one bad entry spoil the bar: an unregistered, failing or too deeply nested item
// comes back marked as missing, with the reason.
CommandItem Application::MakeItem(const std::string& progId, int subType, bool group, int depth)
{
    CommandItem item{progId, subType, group, nullptr, nullptr, false, {}};
    if (!m_registry.Find(progId)) {
        item.missing = true;
        item.missingReason = "not registered";
        return item;
    }
    try {
        auto object = m_registry.Create(progId);
        if (auto menu = std::dynamic_pointer_cast<IMenuDef>(object)) {
            // Items of the bar itself have depth 0 and each sub-menu adds one, so sub-menus at
            // depths 0 to 7 are built and one at depth 8 is marked as missing.
            if (depth >= kMaxMenuDepth) {
                item.missing = true;
                item.missingReason = "sub-menus nest too deep";
                return item;
            }
            item.subMenu =
                std::make_shared<CommandBar>(menu->Name(), menu->Caption(), CommandBarKind::Menu);
            item.subMenu->SetDefinitionProgId(progId);
            BuildItems(*item.subMenu, progId, depth + 1);
        } else {
            // The object created above served to tell a menu from a command; the item gets the
            // shared instance from GetCommand, the same one ExecuteCommand will click.
            item.command = GetCommand(progId);
        }
    } catch (const std::exception& error) {
        item.missing = true;
        item.missingReason = Describe(error);
    }
    return item;
}

std::shared_ptr<CommandBar> Application::CreateCommandBar(std::string name, CommandBarKind kind)
{
    auto bar = std::make_shared<CommandBar>(name, name, kind);
    m_bars.push_back(bar);
    return bar;
}

void Application::AddCommandToBar(CommandBar& bar, std::string_view progId, bool beginGroup)
{
    bar.AddItem(MakeItem(std::string(progId), 0, beginGroup, 0));
}

bool Application::PopupCommandBar(const CommandBar& bar, int x, int y)
{
    (void)x, (void)y; // a headless popup has no place
    ui::PopupRequest request{bar.Name(), {}};
    // Runs parallel to the request's entries, so the driver's index leads back to the item. With a
    // missing item, command A, a sub-menu and command B, the entries are A and B, and index 1
    // means B.
    std::vector<const CommandItem*> items;
    for (const CommandItem& item : bar.Items()) {
        if (item.command) {
            items.push_back(&item);
            request.entries.emplace_back(item.progId, item.command->Caption());
        }
    }
    const auto chosen = ui::ActiveDriver().PopupMenu(request);
    // No choice, or an index outside the entries, counts as dismissing the popup.
    if (!chosen || *chosen >= items.size()) {
        return false;
    }
    ExecuteCommand(items[*chosen]->progId);
    return true;
}

void Application::SetSelectionCombinationMethod(int method)
{
    if (method < 0 || method > 4) {
        throw Error(errors::kInvalidArgument, kSource,
                    "Selection combination method " + std::to_string(method) +
                        " is not one of 0 (new), 1 (add), 2 (subtract), 3 (and), 4 (xor).");
    }
    m_combinationMethod = method;
}

std::shared_ptr<CommandBar> Application::FindCommandBar(std::string_view name) const
{
    for (const auto& bar : m_bars) {
        if (Lower(bar->Name()) == Lower(name)) {
            return bar;
        }
    }
    return nullptr;
}

const CommandItem* Application::FindCommandItem(std::string_view progId) const
{
    for (const auto& bar : m_bars) {
        if (const CommandItem* item = bar->Find(progId)) {
            return item;
        }
    }
    return nullptr;
}

const CommandItem* Application::FindCommandItem(const com::ClassId& classId) const
{
    const auto info = m_registry.Find(classId);
    return info ? FindCommandItem(info->progId) : nullptr;
}

// An empty pointer is allowed and leaves no current tool, with the default cursor. Returns false
// when the present tool refuses to be deactivated; it then stays current and the cursor is
// unchanged.
bool Application::SetCurrentTool(std::shared_ptr<ICommand> tool)
{
    if (tool && AsTool(tool) == nullptr) {
        throw Error(errors::kInvalidArgument, kSource,
                    "The command \"" + tool->Name() + "\" is not a tool.");
    }
    // Counted before the early returns, because ExecuteCommand needs to know that a choice was
    // asked for, even if it was the same tool or was refused.
    ++m_toolChanges;
    if (tool == m_currentTool) {
        return true;
    }
    if (m_currentTool && !AsTool(m_currentTool)->Deactivate()) {
        return false;
    }
    m_currentTool = std::move(tool);
    m_cursor.SetCursor(m_currentTool ? AsTool(m_currentTool)->Cursor() : kCursorDefault);
    return true;
}

// Without a current tool the event is dropped. The handler runs as a command run of its own, so an
// error or Esc in it puts the maps' contents back.
void Application::MouseDown(int button, int shift, int x, int y)
{
    if (ITool* tool = AsTool(m_currentTool)) {
        RunCommandWork([&] { tool->OnMouseDown(button, shift, x, y); });
    }
}

// Called directly, without a run: no restore point is taken, the document is not compared for
// changes, and an exception goes straight to the caller.
void Application::MouseMove(int button, int shift, int x, int y)
{
    if (ITool* tool = AsTool(m_currentTool)) {
        tool->OnMouseMove(button, shift, x, y);
    }
}

void Application::MouseUp(int button, int shift, int x, int y)
{
    if (ITool* tool = AsTool(m_currentTool)) {
        RunCommandWork([&] { tool->OnMouseUp(button, shift, x, y); });
    }
}

void Application::DoubleClick()
{
    if (ITool* tool = AsTool(m_currentTool)) {
        RunCommandWork([&] { tool->OnDblClick(); });
    }
}

void Application::KeyDown(int keyCode, int shift)
{
    if (ITool* tool = AsTool(m_currentTool)) {
        RunCommandWork([&] { tool->OnKeyDown(keyCode, shift); });
    }
}

void Application::KeyUp(int keyCode, int shift)
{
    if (ITool* tool = AsTool(m_currentTool)) {
        RunCommandWork([&] { tool->OnKeyUp(keyCode, shift); });
    }
}

// Returns true when the tool handled the request itself; without a tool the answer is false. Like
// a mouse move, this opens no run.
bool Application::ContextMenu(int x, int y)
{
    ITool* tool = AsTool(m_currentTool);
    return tool != nullptr && tool->OnContextMenu(x, y);
}

} // namespace platform::host
