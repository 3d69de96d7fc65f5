/*
 * Runs a dialog that writes unique identifiers into an integer field of chosen map layers. Picking
 * a map collects its usable feature layers with a workspace key for each, and picking a workspace
 * narrows the list box to the layers under that key. OK hides the form and hands over to the
 * assignment, which makes sure the identifier tables and the field exist, gets a block of numbers
 * per layer and writes them in edit sessions that are saved as it goes. The identifier manager
 * found or created at load is held until unload, so the form has to be loaded before an assignment
 * can run.
 */
#include "tools/attributes/frmAssignNerinID.h"

#include "framework/ProgWorkMgr.h"
#include "framework/QvUtilsGen.h"
#include "framework/common/ErrorHandling.h"
#include "framework/common/QvError.h"
#include "framework/common/dCollection.h"
#include "framework/modUtils.h"
#include "platform/com/ClassId.h"
#include "platform/com/ComponentRegistry.h"
#include "platform/com/Variant.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/SelectionSet.h"
#include "platform/gdb/WhereClause.h"
#include "platform/gdb/Workspace.h"
#include "platform/host/Application.h"
#include "platform/host/Editor.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "platform/host/MsgBoxWhenInPlace.h"
#include "platform/outside/UniqueIdMgr.h"
#include "platform/sys/DocumentOpener.h"
#include "platform/ui/DialogFont.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/UiDriver.h"

#include <algorithm>

namespace tools::attributes
{

namespace
{

namespace gdb = platform::gdb;
namespace ui = platform::ui;
using platform::com::Variant;

constexpr const char* kLineBreak = "\r\n";
/// Rows written between two saves of a layer.
constexpr std::size_t kRowsPerSave = 5000;

// An assignment that ends early: the text is shown under the variant's end title.
struct EndWithMessage {
    std::string text;
    // Decides how the run is reported once the text has been shown: true goes to ReportCancel,
    // false to ReportFailure.
    bool cancelled = false;
};

// The workspace of a feature layer's class and the class, or nothing for a layer that is no
// valid feature layer.
struct LayerData {
    // Both pointers are set or both are null, so callers may test either one.
    std::shared_ptr<gdb::Workspace> workspace;
    std::shared_ptr<gdb::FeatureClass> featureClass;
};

// Opens the workspace first and the class through it. A layer that cannot be opened gives the same
// empty result as one of the wrong kind, so a broken data source drops out of the lists instead of
// stopping them from being filled.
LayerData DataOf(const platform::host::Layer& layer)
{
    if (layer.Kind() != platform::host::LayerKind::Feature || !layer.Valid() ||
        layer.Source().dataset.empty())
        return {};
    try {
        auto workspace = gdb::Workspace::Open(layer.Source().workspace);
        auto featureClass = workspace->OpenFeatureClass(layer.Source().dataset);
        return {workspace, featureClass};
    } catch (const std::exception&) {
        return {};
    }
}

// The key of the workspace a layer's class lies in: its path name; for a workspace without
// one, its connection and the version its classes are read in.
std::string WorkspaceKey(const gdb::Workspace& workspace)
{
    // Trim serves only the test; the path is returned as it stands. Without a path, a connection
    // described as "abc" and a version "v1" give "abc:v1", and with no connection either the key
    // is ":v1". Layers are grouped by comparing this text, so it must come out the same for each
    // layer of one workspace.
    if (!framework::modUtils::Trim(workspace.PathName()).empty())
        return workspace.PathName();
    const auto* connection = workspace.Connection();
    return (connection ? connection->Describe() : std::string()) + ":" + workspace.VersionName();
}

// Ends the editing a step of the run started, keeping (save) or discarding what it wrote.
void EndEditing(gdb::Workspace& workspace, bool save)
{
    // Makes the call harmless when no session is open, which the error handlers of AssignUniqueIds
    // rely on: they can be reached before the first StartEditing or between two layers.
    if (!workspace.IsBeingEdited())
        return;
    // The operation is closed before the session that contains it, and both go the same way: kept
    // together or discarded together.
    if (workspace.IsInEditOperation()) {
        if (save)
            workspace.StopEditOperation();
        else
            workspace.AbortEditOperation();
    }
    workspace.StopEditing(save);
}

} // namespace

// Settings for the form in which the user types the field name. With enableManagerAtUnload set,
// closing the form switches the identifier manager on whatever its state was before, instead of
// restoring that state.
AssignFormVariant AssignFormVariant::AssignUniqueID()
{
    AssignFormVariant variant;
    variant.title = "Assign UniqueID";
    variant.endTitle = "Assign UniqueID";
    variant.idName = "UniqueID";
    variant.overwriteCaption = "Overwrite Existing UniqueIDs";
    variant.fieldNameTyped = true;
    variant.helpButton = false;
    variant.enableManagerAtUnload = true;
    variant.nullWord = "null";
    variant.reportBreak = "\r\nlayers.";
    return variant;
}

// Lays out the controls from the variant and attaches the handlers last. Nothing here touches the
// map or the identifier manager; that waits for Form_Load.
frmAssignNerinID::frmAssignNerinID(AssignFormVariant variant)
    : Form("frmAssignNerinID"), m_variant(std::move(variant))
{
    SetCaption(m_variant.title);
    // The typed variant is 480 units taller, room for the extra row with the field name.
    SetSize(5250, m_variant.fieldNameTyped ? 5835 : 5355);
    lblNerinID.SetCaption("UniqueID");
    txtNerinID.SetText("NerinID");
    lblNerinID.SetVisible(m_variant.fieldNameTyped);
    txtNerinID.SetVisible(m_variant.fieldNameTyped);
    if (m_variant.fieldNameTyped) {
        // The field's box takes the row the buttons had; they move below it.
        for (ui::CommandButton* button : {&cmdOK, &cmdHelp, &cmdCancel})
            button->SetTop(4920);
    }
    cmdHelp.SetVisible(m_variant.helpButton);
    lblMap.SetCaption("Map");
    lblWorkspace.SetCaption("Workspace");
    cboMap.SetStyle(ui::ComboBox::kDropDownList);
    cboWorkspace.SetStyle(ui::ComboBox::kDropDownList);
    fraLayers.SetCaption("Layers");
    lboLayers.SetContainer("fraLayers");
    lboLayers.SetMultiSelect(ui::kMultiSelectExtended);
    cmdSelAll.SetContainer("fraLayers");
    cmdSelAll.SetCaption("Select All");
    fraOverwrite.SetCaption(m_variant.overwriteCaption);
    optOverwriteYes.SetContainer("fraOverwrite");
    optOverwriteYes.SetCaption("Yes");
    optOverwriteNo.SetContainer("fraOverwrite");
    optOverwriteNo.SetCaption("No");
    fraApplyTo.SetCaption("Apply to");
    // Mind the names: optQuellithScheme stands for all features and optUTScheme for the selected
    // ones. AssignUniqueIds tests only optUTScheme to tell the two apart.
    optQuellithScheme.SetContainer("fraApplyTo");
    optQuellithScheme.SetCaption("All features");
    optUTScheme.SetContainer("fraApplyTo");
    optUTScheme.SetCaption("Selected features");
    cmdOK.SetCaption("OK");
    cmdHelp.SetCaption("Help");
    cmdCancel.SetCaption("Cancel");
    for (ui::CommandButton* button : {&cmdOK, &cmdHelp, &cmdCancel})
        button->SetFont(platform::ui::kDialogFontName, 8.25, true);
    cmdOK.SetDefault(true);
    cmdCancel.SetCancel(true);
    // -1 means chosen; elsewhere the options are tested against 0. The defaults are set before the
    // Click handlers are attached, because optQuellithScheme_Click would otherwise find
    // m_idManager still null and could show its message while the form is being built.
    optOverwriteNo.SetValue(-1);
    optQuellithScheme.SetValue(-1);

    OnLoad = [this] { Form_Load(); };
    OnUnload = [this](int&) { Form_Unload(); };
    cboMap.Click = [this] { cboMap_Click(); };
    cboWorkspace.Click = [this] { cboWorkspace_Click(); };
    optQuellithScheme.Click = [this] { optQuellithScheme_Click(); };
    cmdSelAll.Click = [this] { cmdSelAll_Click(); };
    cmdHelp.Click = [this] { cmdHelp_Click(); };
    cmdOK.Click = [this] { cmdOK_Click(); };
    // The user's Cancel ends the command, and its run, as cancelled.
    cmdCancel.Click = [this] {
        platform::host::Application::ReportCancel("");
        Unload();
    };
}

frmAssignNerinID::~frmAssignNerinID()
{
    // A form destroyed while loaded still gives the manager its switch back.
    Form_Unload();
}

// Creates the helper at first use and keeps it for later calls.
framework::QvUtilsGen& frmAssignNerinID::Utils()
{
    if (!m_utils)
        m_utils = std::make_shared<framework::QvUtilsGen>();
    return *m_utils;
}

// Gets the identifier manager first, then fills the map list and selects the map in focus. An
// error is shown in a box and leaves the form with whatever was set up so far.
void frmAssignNerinID::Form_Load()
{
    try {
        const auto classId =
            platform::com::ClassId::FromProgId(platform::outside::UniqueIdMgr::kProgId);
        // An editor that already runs the manager as an extension is preferred over a new
        // instance. Without an editor, or when the extension is absent or of another type, the
        // pointer is null and the branch below creates one.
        m_idManager = pEditor ? std::dynamic_pointer_cast<platform::outside::UniqueIdMgr>(
                                    pEditor->FindExtension(classId))
                              : nullptr;
        if (m_idManager) {
            // The earlier state is remembered before the manager is disabled, as Form_Unload may
            // have to put it back. For a manager created here the value stays empty, which tells
            // Form_Unload that there is nothing to restore.
            m_managerWasDisabled = m_idManager->Disabled();
            m_idManager->SetDisabled(true);
        } else {
            m_idManager = std::dynamic_pointer_cast<platform::outside::UniqueIdMgr>(
                platform::com::ComponentRegistry::Instance().Create(
                    platform::outside::UniqueIdMgr::kProgId));
            if (!m_idManager)
                throw platform::Error(platform::errors::kNotFound, "frmAssignNerinID",
                                      std::string("Cannot create ") +
                                          platform::outside::UniqueIdMgr::kProgId + ".");
        }
        // While the flag is set, cboMap_Click and cboWorkspace_Click return at once, so adding
        // items cannot start a reload. It is cleared before the focus map is selected, so that a
        // click raised by that selection does fill the other lists.
        bLoading = true;
        const auto& document = pProgWorkMgr->pQmDoc();
        for (const auto& map : document->Maps())
            cboMap.AddItem(map->Name());
        bLoading = false;
        framework::modUtils::cboSetText(cboMap, document->FocusMap()->Name());
    } catch (const std::exception& e) {
        // An exception can leave the flag set; without this reset both combo boxes would ignore
        // later clicks.
        bLoading = false;
        ui::MsgBox(e.what());
    }
}

// Hands the manager back, either enabled outright or in its remembered state, depending on the
// variant. Both members are reset at the end, so the second call, from the destructor after a
// normal unload, does nothing.
void frmAssignNerinID::Form_Unload()
{
    if (m_idManager && m_variant.enableManagerAtUnload)
        m_idManager->SetDisabled(false);
    else if (m_idManager && m_managerWasDisabled)
        m_idManager->SetDisabled(*m_managerWasDisabled);
    m_managerWasDisabled.reset();
    m_idManager.reset();
}

std::shared_ptr<platform::host::Map> frmAssignNerinID::ChosenMap() const
{
    // The map is looked up by its name at each call, so no pointer to it is kept between events.
    // Callers must expect null.
    return pProgWorkMgr->pQmDoc()->FindMap(cboMap.Text());
}

// Rebuilds everything that depends on the map. The two combo boxes' lists and the vectors behind
// them are emptied together, so no layer of the previous map can remain selectable.
void frmAssignNerinID::cboMap_Click()
{
    if (bLoading)
        return;
    try {
        const auto map = ChosenMap();
        cboWorkspace.Clear();
        lboLayers.Clear();
        m_mapLayers.clear();
        m_listed.clear();
        const bool hasLayers = map && map->LayerCount() > 0;
        // With no map or no layers the options are greyed out and the lists stay empty; choosing a
        // map with layers enables them again.
        for (ui::OptionButton* option :
             {&optOverwriteYes, &optOverwriteNo, &optQuellithScheme, &optUTScheme})
            option->SetEnabled(hasLayers);
        if (!hasLayers)
            return;
        framework::common::dCollection keys;
        for (const auto& layer : map->AllLayers()) {
            // A null layer is treated like one that cannot be opened: both yield an empty
            // LayerData and are skipped.
            const LayerData data = layer ? DataOf(*layer) : LayerData{};
            if (!data.featureClass)
                continue;
            const std::string key = WorkspaceKey(*data.workspace);
            // m_mapLayers gets an entry for each usable layer, several of which may share a key,
            // while the collected keys supply the entries of the workspace list.
            m_mapLayers.push_back({key, layer});
            keys.Add(Variant(key), key);
        }
        bLoading = true;
        for (const auto& key : keys.ReturnKeys())
            cboWorkspace.AddItem(key);
        bLoading = false;
        // Selected only after the flag is down, so that a click raised by the selection can reach
        // ListLayers. A map whose layers are all unusable leaves the workspace list empty and
        // nothing is selected.
        if (cboWorkspace.ListCount() > 0)
            cboWorkspace.SetListIndex(0);
        cboMap.SetToolTipText(cboMap.Text());
        cboWorkspace.SetToolTipText(cboWorkspace.Text());
        SizeCombo(*this, cboWorkspace);
    } catch (const std::exception& e) {
        bLoading = false;
        ui::MsgBox(e.what());
    }
}

// Keeps the list box and m_listed in step: row i of the box is m_listed[i]. AssignUniqueIds turns
// selected rows into layers by that index, so the two must be cleared and filled together and in
// the same order.
void frmAssignNerinID::ListLayers()
{
    lboLayers.Clear();
    m_listed.clear();
    for (const auto& [key, layer] : m_mapLayers) {
        if (key != cboWorkspace.Text())
            continue;
        lboLayers.AddItem(layer->Name());
        m_listed.push_back(layer);
    }
}

void frmAssignNerinID::cboWorkspace_Click()
{
    if (bLoading)
        return;
    try {
        ListLayers();
        cboMap.SetToolTipText(cboMap.Text());
        cboWorkspace.SetToolTipText(cboWorkspace.Text());
    } catch (const std::exception& e) {
        ui::MsgBox(e.what());
    }
}

void frmAssignNerinID::optQuellithScheme_Click()
{
    // Falls back to the selected features when Form_Load could not obtain a manager.
    if (optQuellithScheme.Value() != 0 && !m_idManager) {
        ui::MsgBox("Quellith's UniqueID Generator is not loaded.", ui::kOkOnly, m_variant.title);
        optUTScheme.SetValue(-1);
    }
}

void frmAssignNerinID::cmdSelAll_Click()
{
    for (int i = 0; i < lboLayers.ListCount(); ++i)
        lboLayers.SetSelected(i, true);
}

void frmAssignNerinID::cmdHelp_Click()
{
    try {
        if (sHelpFileName.empty())
            ui::MsgBox(sHelpTopic);
        else // only documents are opened, never anything that would run
            platform::sys::OpenHelpFile(sHelpFileName, sHelpTopic);
    } catch (const std::exception& e) {
        ui::MsgBox(e.what());
    }
}

// Checks the input while the form is still open, so a missing layer or field name lets the user
// correct it. After that the form is hidden, not unloaded, because AssignUniqueIds still reads its
// controls; unloading is left to that method.
void frmAssignNerinID::cmdOK_Click()
{
    try {
        bool any = false;
        for (int i = 0; i < lboLayers.ListCount() && !any; ++i)
            any = lboLayers.Selected(i);
        if (!any) {
            ui::MsgBox("No layer selected to assign " + m_variant.idName + "!", ui::kOkOnly,
                       m_variant.title);
            return;
        }
        if (m_variant.fieldNameTyped && txtNerinID.Text().empty()) {
            ui::MsgBox("No identifier entered by user.", ui::kOkOnly + ui::kInformation,
                       m_variant.title);
            return;
        }
        Hide();
        AssignUniqueIds();
    } catch (...) {
        namespace handling = framework::common::ErrorHandling;
        // AssignUniqueIds handles the errors of its own run, so this catches those of the checks
        // above and any that escape its handlers. A recorded framework error takes precedence over
        // the trapped one, both in what is reported and in the text shown.
        const auto error = handling::TrappedError(std::current_exception());
        const auto* last = pLastFrameworkError ? pLastFrameworkError->get() : nullptr;
        if (!last)
            handling::EndRun(error, std::to_string(error.Number()) + ", " + error.Description(),
                             m_variant.title);
        else
            handling::EndRun(*last, last->toString(), m_variant.title);
        Unload();
    }
}

bool frmAssignNerinID::AddNerinIDField(const std::shared_ptr<gdb::Table>& featureClass,
                                       const std::string& fieldName)
{
    // The field must be an editable integer, or AssignUniqueIds would pass the layer over. Being
    // nullable lets existing rows start without a value, and null is what the filter for
    // unnumbered rows looks for.
    std::optional<gdb::Field> field = gdb::Field::Make(fieldName, gdb::FieldType::Integer, 8, 0);
    field->nullable = true;
    field->editable = true;
    return Utils().AddField2ITable(featureClass, &field);
}

// Carries out the whole run: collect the layers, settle the field name, secure the identifier
// tables, then number layer after layer. Expected ends are thrown as EndWithMessage and other
// errors fall to the last handler; both discard the open session, restore the cursor and progress
// bar, report and unload.
void frmAssignNerinID::AssignUniqueIds()
{
    auto& progressor = pApp->GetStatusBar().Progressor();
    // Declared outside the try block so that the handlers can end the editing on the same object
    // that started it.
    std::shared_ptr<gdb::Workspace> workspace;
    try {
        const auto map = ChosenMap();
        if (!map || map->LayerCount() == 0)
            throw EndWithMessage{"No layer exists in the selected map!"};
        // Emptied first, as layers left from an earlier run would otherwise be numbered again.
        pCollection.clear();
        for (int i = 0; i < lboLayers.ListCount(); ++i)
            if (lboLayers.Selected(i) && i < static_cast<int>(m_listed.size()))
                pCollection.push_back(m_listed[static_cast<std::size_t>(i)]);
        if (pCollection.empty())
            throw EndWithMessage{"No layer selected to assign " + m_variant.idName + "!"};
        // One workspace object edits every chosen layer: they all lie in the chosen workspace.
        workspace = DataOf(*pCollection.back()).workspace;
        if (!workspace)
            throw EndWithMessage{"Layer " + pCollection.back()->Name() + " has no workspace."};
        // Asked before anything is changed; a refusal closes the form without a further message
        // from here.
        if (!pProgWorkMgr->pUtils()->ChkEditState(pApp.get())) {
            Unload();
            return;
        }

        const bool overwrite = optOverwriteYes.Value() != 0;
        // The name comes from the text box or from the configuration, depending on the variant.
        // cmdOK_Click has already turned away an empty box, so the fallback below serves a
        // parameter that is not configured.
        std::string fieldName =
            m_variant.fieldNameTyped
                ? txtNerinID.Text()
                : pProgWorkMgr->GetFunctionParam(sConfigName, "AssignNerinID", "UniqueID", "");
        if (fieldName.empty())
            fieldName = "NerinID";
        pApp->GetMouseCursor().SetCursor(platform::host::kCursorBusy);

        bool tablesThere = false;
        try {
            // Both tables are required. If either is missing, the creation call is made with both
            // names, and an exception from the check or the creation counts as tables not there,
            // so the user gets the advice below instead of a raw error.
            tablesThere = workspace->Exists("NERINIDTABLE", gdb::DatasetType::Table) &&
                          workspace->Exists("LAYERKEYTABLE", gdb::DatasetType::Table);
            std::string idTable = "NERINIDTABLE", keyTable = "LAYERKEYTABLE";
            if (!tablesThere)
                tablesThere = pProgWorkMgr->pUtils()->CreateUniqueIdTables(
                    workspace, idTable, keyTable, "LAYERKEY", "NERINID", "LAYERNAME");
        } catch (const std::exception&) {
            tablesThere = false;
        }
        if (!tablesThere) {
            const std::string text = "Could not create NERINIDTABLE and LAYERKEYTABLE, create "
                                     "these tables by hand and try again";
            ui::MsgBox(text, ui::kOkOnly, m_variant.title);
            platform::host::Application::ReportFailure(text);
            pApp->GetMouseCursor().SetCursor(platform::host::kCursorDefault);
            Unload();
            return;
        }

        auto& cancel = pApp->GetCancelTracker();
        cancel.Reset();
        // Range for the closing message. lowest is the first number of the first layer that had
        // rows to number, highest the last number of the latest such layer. If both stay empty, no
        // layer had any, and the other message is shown.
        std::optional<double> lowest, highest;
        const auto generator = m_idManager->UniqueIdServer();
        for (const auto& layer : pCollection) {
            // Opened through the shared workspace object, the one whose edit session is started
            // below.
            auto featureClass = workspace->OpenFeatureClass(layer->Source().dataset);
            int fieldIndex = featureClass->FindField(fieldName);
            if (fieldIndex < 0) {
                if (!AddNerinIDField(featureClass, fieldName))
                    throw EndWithMessage{fieldName + " field not found in " +
                                         featureClass->AliasName() + " layer." + kLineBreak +
                                         "Failed to add " + fieldName + " field."};
                // Opened anew after the field was added, so that the lookup sees the changed field
                // list.
                featureClass = workspace->OpenFeatureClass(layer->Source().dataset);
                fieldIndex = featureClass->FindField(fieldName);
            }
            // Each layer's own dataset, where its workspace wants that.
            pProgWorkMgr->pUtils()->Try2RegisterAsVersioned(featureClass.get(), true);
            // Each layer gets its own session, started after the field has been added and ended at
            // the bottom of the loop. A failure in the third layer therefore leaves the first two
            // as saved.
            workspace->StartEditing(false);
            workspace->StartEditOperation();

            // The index is tested first because the later conditions use it to reach into the
            // field list. A layer without rows, or whose field is not an editable integer, is
            // passed over without a message.
            const bool numbered =
                fieldIndex >= 0 && featureClass->RowCount() > 0 &&
                featureClass->GetFields()[fieldIndex].type == gdb::FieldType::Integer &&
                featureClass->GetFields()[fieldIndex].editable;
            if (numbered) {
                // The rows to number are read first: they size the block, and no cursor has to
                // outlive the saves every 5000 rows.
                const auto nullOnly = gdb::QueryFilter::Where(gdb::Where::IsNull(fieldName));
                std::vector<std::int64_t> oids;
                // Picks the rows: all or the selected ones, and of those only the ones with a null
                // field unless overwriting is on. With 10 rows of which 4 are null, overwriting
                // takes 10 and the other choice takes 4. An empty selection ends the whole run,
                // not just this layer.
                if (optUTScheme.Value() != 0) {
                    if (layer->Selection().empty())
                        throw EndWithMessage{"You must select features if you want to assign " +
                                             std::string(kLineBreak) + fieldName +
                                             "s to selected features only."};
                    gdb::SelectionSet selected(featureClass);
                    selected.AddList(layer->Selection());
                    oids = selected.Select(overwrite ? nullptr : &nullOnly).Oids();
                } else {
                    oids = featureClass->SelectOids(overwrite ? nullptr : &nullOnly);
                }
                const auto count = static_cast<std::int32_t>(oids.size());
                std::vector<double> ids;
                // A layer with nothing to number asks for no block, and ids stays empty, so
                // front() must not be reached.
                if (count > 0) {
                    generator->GetUniqueIds(featureClass->AliasName(), featureClass, count, ids);
                    if (!lowest)
                        lowest = ids.front();
                    highest = ids[static_cast<std::size_t>(count) - 1];
                    progressor.SetMinRange(0);
                    progressor.SetMaxRange(count);
                    progressor.SetStepValue(1);
                    progressor.SetPosition(0);
                    progressor.SetMessage("Assigning " + fieldName);
                    progressor.Show();
                }
                std::size_t done = 0;
                while (done < oids.size()) {
                    // The last step may be shorter. 12000 rows give the steps 0 to 5000, 5000 to
                    // 10000 and 10000 to 12000.
                    const std::size_t end = std::min(oids.size(), done + kRowsPerSave);
                    gdb::SelectionSet step(featureClass);
                    step.AddList(
                        {oids.begin() + std::ptrdiff_t(done), oids.begin() + std::ptrdiff_t(end)});
                    auto rows = step.Search();
                    // The rows in the order they were read; a row deleted meanwhile keeps its
                    // identifier unused.
                    while (const auto row = rows->NextRow()) {
                        pApp->GetMouseCursor().SetCursor(platform::host::kCursorBusy);
                        // Asked before each row is written. Cancelling at row 7200 of a layer
                        // discards what was written after row 5000 and keeps the first 5000.
                        if (!cancel.Continue())
                            throw EndWithMessage{"Operation cancelled by the user", true};
                        // The row's position in oids selects its number, so it does not depend on
                        // how many rows the cursor returned. With oids 4, 7, 9, row 7 gets ids[1];
                        // were it gone, row 9 would still get ids[2]. The binary search needs oids
                        // in ascending order.
                        const auto at = std::size_t(
                            std::lower_bound(oids.begin(), oids.end(), row->OID()) - oids.begin());
                        row->SetValue(fieldIndex, Variant(static_cast<std::int32_t>(ids[at])));
                        row->Store();
                        progressor.Step();
                        progressor.SetMessage("Assigning " + fieldName + " in " + layer->Name() +
                                              " " + std::to_string(at + 1) +
                                              "... Hit Esc to Cancel");
                    }
                    // The cursor is released before the session it reads in may be closed below.
                    rows.reset();
                    done = end;
                    // Saves between steps only. With 12000 rows this happens after 5000 and 10000,
                    // with exactly 10000 only after 5000; the remainder is saved by EndEditing
                    // after the loop.
                    if (done % kRowsPerSave == 0 && done < oids.size()) {
                        workspace->StopEditOperation();
                        workspace->StopEditing(true);
                        workspace->StartEditing(false);
                        workspace->StartEditOperation();
                    }
                }
            }
            // Also reached by layers that were passed over, whose session was opened all the same.
            EndEditing(*workspace, true);
        }

        // Everything is saved for good: the closing box takes nothing back, however answered.
        if (lowest)
            platform::host::MsgBoxWhenInPlace(
                fieldName + "s were successfully assigned to the selected" + m_variant.reportBreak +
                    " The " + fieldName + "s ranged from " + Variant(*lowest).ToString() + " to " +
                    Variant(*highest).ToString() + ".",
                ui::kOkOnly, m_variant.title);
        else
            platform::host::MsgBoxWhenInPlace("There were no features with " + m_variant.nullWord +
                                                  " " + fieldName + ", " + fieldName +
                                                  "s were not assigned to the selected layers.",
                                              ui::kOkOnly, m_variant.title);
        pApp->GetMouseCursor().SetCursor(platform::host::kCursorDefault);
        progressor.Hide();
        Unload();
    } catch (const EndWithMessage& end) {
        // What the step in hand wrote since its last save goes; earlier saves stay.
        if (workspace) {
            // Has its own try block so that a failure while discarding cannot replace the message
            // the user is about to see.
            try {
                EndEditing(*workspace, false);
            } catch (const std::exception&) {
                // the store keeps what was saved
            }
        }
        pApp->GetMouseCursor().SetCursor(platform::host::kCursorDefault);
        progressor.Hide();
        ui::MsgBox(end.text, ui::kOkOnly, m_variant.endTitle);
        // The run ends as it ended for the user (what was saved on the way stays).
        if (end.cancelled)
            platform::host::Application::ReportCancel(end.text);
        else
            platform::host::Application::ReportFailure(end.text);
        Unload();
    } catch (...) {
        // Captured before the clean-up, so that the message and the report describe the original
        // error even if discarding the edits fails too.
        const auto error = framework::common::ErrorHandling::TrappedError(std::current_exception());
        if (workspace) {
            try {
                EndEditing(*workspace, false);
            } catch (const std::exception&) {
                // the store keeps what was saved
            }
        }
        pApp->GetMouseCursor().SetCursor(platform::host::kCursorDefault);
        ui::MsgBox("Error " + std::to_string(error.Number()) + ": " + error.Description() +
                       kLineBreak,
                   ui::kOkOnly, m_variant.title);
        platform::host::Application::ReportFailure(error.Description());
        progressor.Hide();
        Unload();
    }
}

// Widens the drop-down part to fit its longest entry, measured in the combo box's own font.
// Entries of width 80 and 140 give 165; an entry counts as at least 10, and an empty list gives
// 25.
void frmAssignNerinID::SizeCombo(platform::ui::Form&, platform::ui::Control& combo)
{
    int widest = 0;
    for (int i = 0; i < combo.ListCount(); ++i)
        widest = std::max(
            widest, std::max(10, ui::ActiveDriver().TextWidth(combo.FontName(), combo.FontSize(),
                                                              combo.FontBold(), combo.List(i))));
    combo.SetDropDownWidth(widest + 25);
}

} // namespace tools::attributes
