/*
 * Lists the focus map's network layers and runs one editing pass over those the user picks.
 * Loading fills the list box and, index for index, m_entryLayers, from which the worker later
 * takes its layers. OK checks that something is picked, hides the form and calls RunWorker, which
 * hands each feature to the virtual hooks of the derived form. Errors meet in the worker's catch,
 * which turns them into a status number and shows them through ReportError; the OK handler picks
 * its closing message from that status.
 */
#include "tools/network/NetworkLayerForm.h"

#include "framework/FormHelp.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvUtilsGen.h"
#include "framework/common/ErrorHandling.h"
#include "framework/common/QvError.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Workspace.h"
#include "platform/host/Application.h"
#include "platform/host/Editor.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "platform/host/MouseCursor.h"
#include "platform/host/StatusBar.h"
#include "platform/network/GeometricNetwork.h"
#include "platform/network/NetworkWorkspace.h"
#include "platform/network/NetworkWorkspaces.h"
#include "platform/ui/DialogFont.h"
#include "platform/ui/MsgBox.h"
#include "tools/network/EditWorkspaces.h"
#include "tools/network/EditorOperation.h"
#include "tools/network/modNetworkUtils.h"
#include "tools/shell/Quellith9Context.h"
#include "tools/shell/modConst.h"
#include "tools/shell/modQuellithFunctions.h"

#include <algorithm>
#include <set>

namespace tools::network
{

namespace
{

namespace gdb = platform::gdb;
namespace net = platform::network;
using shell::Quellith9Context;

} // namespace

NetworkLayerForm::NetworkLayerForm(std::string name, std::string caption, Texts texts)
    : platform::ui::Form(std::move(name)), m_texts(std::move(texts))
{
    SetCaption(std::move(caption));
    SetControlBox(false);
    fraLayers.SetCaption("Layers");
    lboLayers.SetContainer("fraLayers");
    cmdSelAll.SetContainer("fraLayers");
    cmdSelAll.SetCaption("Select All");
    cmdOK.SetCaption("OK");
    cmdHelp.SetCaption("Help");
    cmdCancel.SetCaption("Cancel");
    for (platform::ui::Control* button : {&cmdOK, &cmdHelp, &cmdCancel})
        button->SetFont(platform::ui::kDialogFontName, 8.25, true);
    OnLoad = [this] { Form_Load(); };
    cmdSelAll.Click = [this] {
        for (int i = 0; i < lboLayers.ListCount(); ++i)
            lboLayers.SetSelected(i, true);
    };
    cmdHelp.Click = [this] {
        if (m_sHelpFileName.empty())
            Say(m_sHelpTopic);
        else
            framework::ShowFormHelp(m_sHelpFileName, m_sHelpTopic);
    };
    // The user's Cancel ends the command, and its run, as cancelled.
    cmdCancel.Click = [this] {
        platform::host::Application::ReportCancel("");
        Hide();
        Unload();
    };
    cmdOK.Click = [this] { cmdOK_Click(); };
    // Networks() dereferences m_networks, so hooks may call it only between the opening of the
    // edit operation and this unload.
    OnUnload = [this](int&) {
        m_entryLayers.clear();
        m_networks.reset();
    };
}

void NetworkLayerForm::Say(const std::string& text) const
{
    platform::ui::MsgBox(text, platform::ui::kOkOnly, Caption());
}

void NetworkLayerForm::Raise(std::int32_t number, const std::string& text) const
{
    Quellith9Context::Instance().RaiseFrameworkError(number, m_texts.source, text);
}

void NetworkLayerForm::Form_Load()
{
    m_entryLayers.clear();
    const auto map = m_pApp && m_pApp->Document() ? m_pApp->Document()->FocusMap() : nullptr;
    // With no map or no network the list stays empty, and OK then answers with the noLayer text.
    if (!map || !m_pGN)
        return;
    for (const auto type : m_texts.listed)
        shell::modQuellithFunctions::FillNetworkLayerList(*m_pGN, *map, std::int32_t(type),
                                                          lboLayers);
    // Each entry's layer: the feature layer of that name on one of the listed classes.
    for (int i = int(m_entryLayers.size()); i < lboLayers.ListCount(); ++i) {
        std::shared_ptr<platform::host::Layer> found;
        for (const auto& layer : map->AllLayers()) {
            if (found || layer->Kind() != platform::host::LayerKind::Feature ||
                layer->Name() != lboLayers.List(i))
                continue;
            // The dataset name is looked up in the network, so a layer whose name matches but
            // whose class is outside the network, or of a kind that isn't listed, is not taken.
            const auto* networkClass = m_pGN->ClassByName(layer->Source().dataset);
            if (networkClass && std::find(m_texts.listed.begin(), m_texts.listed.end(),
                                          networkClass->featureType) != m_texts.listed.end())
                found = layer;
        }
        // A null entry is pushed too when no layer matches, which keeps m_entryLayers at the same
        // indexes as the list; the worker passes over such entries.
        m_entryLayers.push_back(found);
    }
}

void NetworkLayerForm::cmdOK_Click()
{
    bool picked = false;
    for (int i = 0; i < lboLayers.ListCount(); ++i)
        picked = picked || lboLayers.Selected(i);
    if (!picked) {
        Say(m_texts.noLayer);
        return;
    }
    // The form is hidden, not unloaded, for the run: RunWorker still reads the list's selection
    // and m_entryLayers, which unloading clears.
    Hide();
    try {
        const std::int32_t status = RunWorker();
        // Zero is success, and kErrCancelled stays silent here because the worker has already
        // reported it; any other number adds the failure text.
        if (status == 0) {
            Say(m_texts.success);
        } else if (status != shell::modConst::kErrCancelled) {
            Say(m_texts.failure);
            platform::host::Application::ReportFailure(m_texts.failure);
        }
    } catch (...) {
        ReportError(std::current_exception());
    }
    Unload();
}

void NetworkLayerForm::ReportError(std::exception_ptr error) const
{
    // What the user is told is how the command's run ended.
    namespace handling = framework::common::ErrorHandling;
    auto& context = Quellith9Context::Instance();
    // A pending framework error takes precedence over the exception in flight and is shown with
    // its own text; otherwise the text is built from the trapped error's number and description.
    if (const auto pending = context.lastFrameworkError) {
        handling::EndRun(*pending, pending->toString(), Caption());
    } else {
        const auto trapped = handling::TrappedError(error);
        handling::EndRun(trapped, std::to_string(trapped.Number()) + ", " + trapped.Description(),
                         Caption());
    }
    context.lastFrameworkError.reset();
}

// Prepares the picked classes first, then opens the edit operation and walks the layers, then
// commits. The operation is declared outside the try block so that the catch can drop it after the
// error is shown. The refresh and unload at the end run on both paths.
std::int32_t NetworkLayerForm::RunWorker()
{
    auto& context = Quellith9Context::Instance();
    auto& app = *m_pApp;
    auto& progressor = app.GetStatusBar().Progressor();
    std::unique_ptr<EditorOperation> operation;
    std::vector<LayerRun> runs;
    std::map<std::string, std::vector<std::int64_t>> selections; // by layer name
    std::int32_t status = 0;
    try {
        app.GetMouseCursor().SetCursor(platform::host::kCursorBusy);
        // An editor is required before any class is opened or prepared, so a host without one
        // leaves the data untouched.
        if (!platform::host::FindEditor(app))
            Raise(shell::modConst::kErrGeneralFailure, "Could not find Editor");
        const auto held = net::NetworkWorkspaces::Instance().Holding(*m_pGN);
        if (!held)
            Raise(shell::modConst::kErrGeneralFailure,
                  "The network " + m_pGN->Name() + " is kept in no geodatabase");
        // The workspace object the run edits, so that it sees what the preparation adds.
        const auto workspace = EditWorkspaces::EditedOrSame(&app, held->Workspace());

        // The picked layers, their classes prepared before anything is edited.
        for (int i = 0; i < lboLayers.ListCount(); ++i) {
            if (!lboLayers.Selected(i) || i >= int(m_entryLayers.size()) || !m_entryLayers[i])
                continue;
            LayerRun run{m_entryLayers[i],
                         workspace->OpenFeatureClass(m_entryLayers[i]->Source().dataset)};
            if (PrepareLayer(run))
                runs.push_back(std::move(run));
        }
        // Every picked layer left out: nothing would be written, which is no success.
        if (runs.empty())
            Raise(shell::modConst::kErrGeneralFailure, "No layer could be processed");

        // Opened only after every PrepareLayer call has returned, since adding a field is a schema
        // change that belongs outside the edit session.
        operation = std::make_unique<EditorOperation>(app, workspace, m_texts.source);
        m_networks = net::NetworkWorkspaces::Instance().Of(operation->Workspace());
        auto& cancel = app.GetCancelTracker();
        cancel.Reset();
        BeforeLayers();
        for (LayerRun& run : runs) {
            // The class as the editor's workspace holds it: the writes belong to the session.
            run.featureClass = operation->Workspace()->OpenFeatureClass(run.featureClass->Name());
            const std::vector<std::int64_t> selection = run.layer->Selection();
            // The set gives quick lookup and drops repeats: a selection of 5, 5 and 9 counts as
            // two features, so the bar's maximum is 2. An empty selection means the whole class.
            const std::set<std::int64_t> selected(selection.begin(), selection.end());
            const std::int64_t count =
                selected.empty() ? run.featureClass->FeatureCount() : std::int64_t(selected.size());
            if (count == 0)
                Raise(shell::modConst::kErrGeneralFailure,
                      "No features found in " + run.layer->Name());
            progressor.SetMinRange(0);
            progressor.SetMaxRange(int(std::min<std::int64_t>(count, INT32_MAX)));
            progressor.SetStepValue(1);
            progressor.SetPosition(0);
            progressor.SetMessage(m_texts.progressStart);
            selections[run.layer->Name()] = selection;
            progressor.Show();
            // No filter goes to the cursor; the loop below narrows the rows to the selection by
            // OID.
            auto cursor = WritesFeatures() ? run.featureClass->Update(nullptr, false)
                                           : run.featureClass->Search(nullptr, false);
            std::int64_t n = 0;
            while (const auto feature = cursor->NextRow()) {
                // Skipped rows neither step the bar nor count in n, so with 3 selected out of 1000
                // the bar runs from 0 to 3.
                if (!selected.empty() && !selected.count(feature->OID()))
                    continue;
                // Raising leaves through the catch, so an Esc halfway drops the whole operation,
                // including the layers already walked.
                if (!cancel.Continue())
                    Raise(shell::modConst::kErrCancelled, "Operation cancelled by the user!");
                if (app.GetMouseCursor().Current() != platform::host::kCursorBusy)
                    app.GetMouseCursor().SetCursor(platform::host::kCursorBusy);
                const auto elements = modNetworkUtils::GetFeatureEIDs(*feature, m_texts.elements);
                Feature(run, *feature, *elements, *cursor);
                progressor.Step();
                progressor.SetMessage(m_texts.progress + " " + std::to_string(++n) +
                                      ".. Hit Esc to Cancel");
            }
            progressor.Hide();
        }
        // Stop has to precede reset, because an operation destroyed without it is abandoned, as in
        // the catch below.
        operation->Stop(m_texts.operationName);
        operation.reset();
        Completed();
        if (context.pProgWorkMgr)
            for (const LayerRun& run : runs)
                context.pProgWorkMgr->pUtils()->ReApplySelection(
                    run.layer.get(), selections[run.layer->Name()], nullptr, false);
    } catch (...) {
        // Read before ReportError is called, as that clears lastFrameworkError and the number
        // would be lost.
        status =
            context.lastFrameworkError
                ? context.lastFrameworkError->Number()
                : framework::common::ErrorHandling::TrappedError(std::current_exception()).Number();
        // Zero would tell the OK handler that the run succeeded, so an error without a number
        // becomes kErrGeneralFailure.
        if (status == 0)
            status = shell::modConst::kErrGeneralFailure;
        ReportError(std::current_exception());
        // The run's operation goes, and a session it started; the user's stays open.
        operation.reset();
    }
    if (m_pApp->Document() && m_pApp->Document()->FocusMap())
        m_pApp->Document()->FocusMap()->Refresh();
    context.lastFrameworkError.reset();
    progressor.Hide();
    Unload();
    return status;
}

} // namespace tools::network
