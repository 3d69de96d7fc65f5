/*
 * Computes the parameters a user picks for watershed polygons and writes them to the rows of the
 * watershed layer. Run asks for the parameters, GlobalParameterWp turns them into a layer request,
 * and GlobalParameterWk does the work if that request gave a layer set. The three share the chosen
 * definitions, the data path and the resolved layers through members, so they must run in that
 * order. The worker walks the watersheds, pairs local with global ones, extracts values from the
 * folder of the unit around each local one, and commits all rows in one edit at the end.
 */
#include "tools/attributes/clsGlobalParameter.h"

#include "basin/params/IExtractParams.h"
#include "basin/params/WshParam.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/QvUtilsGen.h"
#include "framework/common/QvError.h"
#include "framework/common/dCollection.h"
#include "framework/modUtils.h"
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
#include "platform/ui/Form.h"
#include "platform/ui/MsgBox.h"
#include "tools/attributes/LayerClass.h"
#include "tools/shell/Quellith9Context.h"
#include "tools/shell/RequestCommand.h"
#include "tools/shell/WorkspaceEditScope.h"
#include "tools/shell/frmSelection.h"
#include "tools/shell/modConst.h"
#include "tools/shell/modQuellithFunctions.h"
#include "tools/shell/modWorker.h"

#include <charconv>
#include <filesystem>
#include <optional>
#include <set>

namespace tools::attributes
{

namespace
{

namespace gdb = platform::gdb;
namespace fns = shell::modQuellithFunctions;
namespace modConst = shell::modConst;
namespace modWorker = shell::modWorker;
using framework::common::dCollection;
using platform::com::Variant;
using shell::Quellith9Context;

constexpr const char* kRequestTitle = "Global Parameters Computation";
constexpr const char* kSource = "GlobalParameterWk";
constexpr const char* kNoLayers = "Problem with the input layers,Operation cancelled!";
// Given to CheckLayers beside the text above, and also to both LayerClass objects, so a layer
// rejected there is reported in the same words.
constexpr const char* kBadLayers = "Problem with input layers,Operation cancelled!";
constexpr const char* kLineBreak = "\r\n";

// Must not return: callers go on to dereference what they have just tested, as with the unit row
// after its null check.
[[noreturn]] void Fail(std::int32_t number, const std::string& text)
{
    modWorker::Raise(number, kSource, text);
}

// One object identifier, as a global watershed names its local one; nothing for any other text.
std::optional<std::int64_t> SingleOid(const std::string& text)
{
    // from_chars does not skip leading blanks, so the text is trimmed before it is parsed.
    const std::string trimmed = framework::modUtils::Trim(text);
    std::int64_t oid = 0;
    const auto [end, error] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), oid);
    // The number must fill the whole text. "12" gives 12, while "3 OR 1=1" parses as 3 but stops
    // at the blank and gives nothing; a number too large for 64 bits is refused through the error
    // code.
    if (trimmed.empty() || error != std::errc() || end != trimmed.data() + trimmed.size())
        return std::nullopt;
    return oid;
}

// The folder of a unit: the unit's name must be one folder name, so that its data stay under
// the data path whatever the polygon's attribute holds.
bool IsOneFolderName(const std::string& name)
{
    // Both separators are looked for by hand because a backslash is an ordinary character to
    // std::filesystem on POSIX systems.
    if (name.empty() || name == "." || name == ".." ||
        name.find_first_of("/\\") != std::string::npos || name.find('\0') != std::string::npos)
        return false;
    // Catches what the character test lets through, such as "C:x" on Windows, whose parent path is
    // "C:".
    const std::filesystem::path folder = std::filesystem::path(name).lexically_normal();
    return folder.has_filename() && !folder.has_parent_path() && !folder.is_absolute();
}

// Makes "units" into "units/" and leaves "units/" as it is. An empty path stays empty, since
// adding a separator would turn it into the root folder.
std::string WithSeparator(std::string path)
{
    if (!path.empty() && path.back() != '/' && path.back() != '\\')
        path += '/';
    return path;
}

// A negative index, meaning the field was not found, reads as an empty text, so callers treat a
// missing field like an empty one.
std::string ValueText(const gdb::Row& row, int index)
{
    return index >= 0 ? row.ValueText(index) : std::string();
}

// The field a definition names in a feature: by name, else by alias; -1 when neither exists.
int FieldOf(const gdb::Row& row, framework::QvField& definition)
{
    const int byName = row.GetFields().FindField(definition.Name());
    return byName >= 0 ? byName : row.GetFields().FindFieldByAliasName(definition.Alias());
}

// "OID: <object id>" and a line break before the first text of a watershed.
void AppendWarning(std::string& warnings, bool& opened, std::int64_t oid, const std::string& text)
{
    // Returning before the heading is written keeps a watershed without messages out of the report
    // altogether.
    if (text.empty())
        return;
    // The caller holds the flag for one watershed, so several texts about it share a single OID
    // heading.
    if (!opened)
        warnings += kLineBreak + std::string("OID: ") + std::to_string(oid);
    opened = true;
    warnings += kLineBreak + text;
}

// What a run changed in the map and must put back however it ends.
class MapState
{
  public:
    // Either argument may be null; that part is then neither saved nor restored. The selection is
    // read here, so the object must be made before the run changes it.
    MapState(std::shared_ptr<platform::host::Map> map,
             std::shared_ptr<platform::host::Layer> watershedLayer)
        : m_map(std::move(map)), m_layer(std::move(watershedLayer))
    {
        if (m_layer)
            m_selection = m_layer->Selection();
        if (m_map) {
            fns::SaveLayerSelectability(*m_map, m_selectable);
            m_saved = true;
        }
    }
    // Not copyable, because each copy would restore the map once more when it is destroyed.
    MapState(const MapState&) = delete;
    MapState& operator=(const MapState&) = delete;
    // Puts back selectability first and the selection second, then tells the map and redraws it,
    // so that the redraw shows the restored state. An exception in one step skips the steps after
    // it.
    ~MapState()
    {
        try {
            if (m_saved)
                fns::RestoreLayerSelectability(*m_map, m_selectable);
            if (m_layer)
                m_layer->SetSelection(m_selection);
            if (m_map) {
                m_map->SelectionChanged();
                m_map->Refresh();
            }
        } catch (const std::exception&) {
            // a destructor never throws; the map keeps what could not be put back
        }
    }

  private:
    std::shared_ptr<platform::host::Map> m_map;
    std::shared_ptr<platform::host::Layer> m_layer;
    std::vector<std::int64_t> m_selection;
    dCollection m_selectable;
    // True only when a map was given and its selectability was read, which is what lets the
    // destructor dereference m_map.
    bool m_saved = false;
};

} // namespace

// Without an application the editor stays unset. The layer set is marked unresolved so that the
// worker cannot start before a request has succeeded.
void clsGlobalParameter::OnCreate(const platform::com::ObjectPtr& hook)
{
    AttributeCommand::OnCreate(hook);
    if (const auto app = Application())
        m_editor = platform::host::FindEditor(*app);
    m_layersResolved = false;
}

void clsGlobalParameter::ReportClickError(const framework::common::QvError& error)
{
    shell::ShowMessage("CommandClick:" + error.Description());
}

// Leaves quietly when the selection form is cancelled, before any layer is asked for. The data
// path is read from the configuration on each run, because the worker may have stored a new one.
void clsGlobalParameter::Run()
{
    auto& context = Quellith9Context::Instance();
    const auto& manager = context.pProgWorkMgr;
    std::string config = context.sConfigName;
    m_dataPath = manager->GetFunctionParam(config, "GlobalPointDelineation", "DataPath", "");
    // A new collection for each run, so that the choice of an earlier run does not carry over.
    m_chosen = std::make_shared<framework::QvFields>();
    std::shared_ptr<framework::QvFields> definitions;
    if (const auto node = manager->GetFunctionParamNode(config, "WshParams", "QvFields", ""))
        definitions = manager->GetQvFields(node);
    // A configuration without definitions still opens the form, with an empty list.
    if (!definitions)
        definitions = std::make_shared<framework::QvFields>();

    shell::frmSelection selection;
    selection.Load();
    selection.Init(definitions, 1);
    selection.Show(platform::ui::kModal);
    if (selection.bCancelled) {
        selection.Unload();
        return;
    }
    // Taken before Unload, while the form still holds its result.
    const auto chosen = selection.cQvFields;
    selection.Unload();
    // Keeps the definitions flagged Required when the form closes. They are shared objects, so
    // later changes to that flag are seen through m_chosen as well.
    if (chosen)
        for (const auto& definition : *chosen)
            if (definition && definition->Required())
                m_chosen->Add(definition, definition->TagName());

    // Needs m_chosen filled, since it requests one watershed field for each definition in it. Its
    // outcome comes back through m_layersResolved and m_layers, not through a return value.
    GlobalParameterWp();
    if (m_layersResolved)
        GlobalParameterWk(*manager, m_layers, "Compute Global Parameters");
}

// Exceptions end here as a message, and m_layersResolved then stays false, which stops Run from
// calling the worker.
void clsGlobalParameter::GlobalParameterWp()
{
    shell::DriverTexts texts;
    texts.title = kRequestTitle;
    texts.errorSource = "GlobalParameterWp";
    try {
        // Cleared first so that an early return or an exception cannot leave the true value of an
        // earlier run beside an old layer set.
        m_layersResolved = false;
        if (!Quellith9Context::Instance().pProgWorkMgr) {
            shell::ShowMessage(modConst::kMsgFrameworkNotLoaded);
            return;
        }
        shell::LayerRequest request;
        // The comma lists below run parallel to these tags, one entry for each tag in the same
        // order. A further layer needs an entry in each of them.
        request.tags = "CUPolygon,GlobalWatershed";
        request.inputs = "1,1";
        request.creation = "0,0";
        request.layerTypes = "0,0";
        request.shapeTypes = "4,4";
        request.names = request.descriptions = request.aliases = "CUPolygon,GlobalWatershed";
        // Each line has the order built in the loop below: layer tag, field tag, must-exist, type,
        // width, decimals, allow-null, name, alias, description. The first line thus demands a
        // NAME field of width 25 on CUPolygon, while the GlobalWatershed fields have must-exist 0.
        request.fieldDefinitions = {
            "CUPolygon, NAME, 1, 4, 25, 0, 1, Name, Name, Name",
            "GlobalWatershed, NERINID, 0, 1, 8, 0, 1, NerinID, NerinID, NerinID",
            "GlobalWatershed, DRAINID, 0, 1, 8, 0, 1, DrainID, DrainID, DrainID",
            "GlobalWatershed, NAME, 0, 4, 25, 0, 1, Name, Name, Name",
            "GlobalWatershed, DESCRIPTION, 0, 4, 25, 4, 1, Descript, Descript, Description",
            "GlobalWatershed, GLOBALWSHD, 0, 1, 8, 0, 1, GlobalWshd, GlobalWshd, GlobalWshd",
            "GlobalWatershed, RELATEDOIDS, 0, 4, 250, 0, 1, RELATEDOIDS,RELATEDOIDS, RELATEDOIDS"};
        // Adds a line for each chosen parameter in the same order of parts, so that its output
        // field is requested on the watershed layer too.
        for (const auto& definition : *m_chosen) {
            std::string line = "GlobalWatershed";
            for (const std::string& part :
                 {definition->TagName(), std::to_string(definition->MustExist()),
                  std::to_string(definition->FieldType()), std::to_string(definition->FieldWidth()),
                  std::to_string(definition->Decimals()), std::to_string(definition->AllowNull()),
                  definition->Name(), definition->Alias(), definition->Desc()})
                line += ", " + part;
            request.fieldDefinitions.push_back(line);
        }
        m_layers = shell::RequestLayers(*this, request, texts, "0");
        m_layersResolved = m_layers != nullptr;
    } catch (...) {
        shell::ReportDriverError(std::current_exception(), kRequestTitle);
    }
}

// Returns 0 on success, else the status from the error report; no exception leaves the body of the
// try. Rows are stored one by one but kept only by the commit after the loop, so a failure at any
// watershed discards the results of those before it.
std::int32_t
clsGlobalParameter::GlobalParameterWk(framework::QvProgWorkMgr& manager,
                                      const std::shared_ptr<framework::QvLayers>& layers,
                                      const std::string& title)
{
    auto& context = Quellith9Context::Instance();
    const auto app = Application();
    // Filled once the map and the layer are known. Until then cleanUp finds it empty and restores
    // nothing.
    std::optional<MapState> mapState;
    std::shared_ptr<dCollection> supporting, params;
    // Called on both the success and the failure path. It captures by reference, so it releases
    // whatever the run had reached by then.
    const auto cleanUp = [&] {
        mapState.reset();
        manager.pUtils()->try2RemoveTempRasters();
        supporting.reset();
        params.reset();
    };
    try {
        if (!context.pProgWorkMgr)
            Fail(modConst::kErrGeneralFailure, std::string(modConst::kMsgFrameworkNotLoaded));
        // Comes before the debug listing, which dereferences layers.
        modWorker::CheckLayers(layers, kSource, kNoLayers, kBadLayers);
        modWorker::ShowDebugListing(manager, *layers, title);
        std::string runMessages, warnings;

        // The data path: the configured one when it opens, else the one the user picks.
        bool opened = !m_dataPath.empty() && context.Utils().OpenRasterWorkspace(m_dataPath);
        // The browse gets m_dataPath itself and leaves the picked folder there. Without a
        // workspace, a nonzero result means the folder was no good and is reported as an error,
        // while zero means the user cancelled.
        if (!opened) {
            std::shared_ptr<gdb::Workspace> picked;
            std::string location = m_dataPath;
            const std::int32_t browsed = fns::BrowseForDataPath(
                app->hWnd(), location, m_dataPath,
                "Select the data path to the preprocessed cataloging units", picked);
            if (!picked)
                Fail(browsed != 0 ? modConst::kErrGeneralFailure : modConst::kErrCancelled,
                     browsed != 0 ? "Invalid DataPath"
                                  : std::string(modConst::kMsgCancelledByUser));
        }
        m_dataPath = WithSeparator(m_dataPath);
        // Stored before anything is computed, so a run that fails later still leaves the new path
        // in the configuration. A path that could not be opened never gets this far.
        manager.SetFunctionParam(context.sConfigName, "GlobalPointDelineation", "DataPath",
                                 m_dataPath, "");

        const LayerClass units(app.get(), *layers, std::string(modConst::kTagCUPolygon),
                               platform::geometry::GeometryType::Polygon, kSource, kBadLayers);
        const LayerClass watersheds(app.get(), *layers, std::string(modConst::kTagGlobalWatershed),
                                    platform::geometry::GeometryType::Polygon, kSource, kBadLayers);
        const int nameIndex =
            units.FieldIndex(std::string(modConst::kFldNAME), FieldUse::Text, false);
        // The search for a global watershed needs the field's name from its definition, which may
        // be spelled differently from its tag.
        const auto nerinDefinition = watersheds.FieldDefinition(std::string(modConst::kFldNERINID));
        // Checked here, read by the search for a local watershed's global one.
        watersheds.FieldIndex(std::string(modConst::kFldNERINID), FieldUse::WholeNumbers, false);
        const auto globalDefinition =
            watersheds.FieldDefinition(std::string(modConst::kFldGLOBALWSHD));
        const int drainIndex = watersheds.FieldIndex(std::string(modConst::kFldDRAINID),
                                                     FieldUse::WholeNumbers, false);
        const int globalIndex = watersheds.FieldIndex(std::string(modConst::kFldGLOBALWSHD),
                                                      FieldUse::WholeNumbers, false);
        const int relatedIndex =
            watersheds.FieldIndex(std::string(modConst::kFldRELATEDOIDS), FieldUse::Text, false);
        auto& watershedClass = *watersheds.Class();
        const auto& watershedLayer = watersheds.Definition()->pLayer();

        manager.pUtils()->Try2RegisterAsVersioned(&watershedClass, true);
        // One edit spans the whole run. It lives inside the try block, so on a failure it is
        // destroyed uncommitted before the handler below reports the error.
        shell::WorkspaceEditScope edit(watershedClass.GetWorkspace());
        const auto map = app->Document() ? app->Document()->FocusMap() : nullptr;
        mapState.emplace(map, watershedLayer);

        // The watersheds: the selected ones, else, when the user agrees, every one.
        std::optional<gdb::SelectionSet> selected;
        // Three outcomes: a selection limits the run to its rows; without one, OK leaves selected
        // empty and the whole class is searched; Cancel ends the run.
        if (watershedLayer && !watershedLayer->Selection().empty()) {
            selected.emplace(watersheds.Class());
            selected->AddList(watershedLayer->Selection());
        } else if (platform::ui::MsgBox("No feature is selected in layer " +
                                            watershedClass.AliasName() + kLineBreak +
                                            "The selected parameter(s) will be calculated for "
                                            "each feature.",
                                        platform::ui::kOkCancel) == platform::ui::kCancel) {
            Fail(modConst::kErrCancelled, std::string(modConst::kMsgCancelledByUser));
        }
        auto cursor = selected ? selected->Search() : watershedClass.Search();

        // What the user chose, which every watershed starts from again.
        std::vector<std::shared_ptr<framework::QvField>> choice;
        // Holds the same definition objects as m_chosen, so setting a flag through this list
        // changes what m_chosen shows.
        for (const auto& definition : *m_chosen)
            choice.push_back(definition);
        // Object ids already dealt with, alone or as the partner in a pair. If global 2 names
        // local 3, both are done at row 2 and row 3 is skipped when the cursor reaches it.
        std::set<std::int64_t> processed;
        // Created once for all watersheds. A failure to create it is reported at the point of use,
        // so a run that computes nothing does not need it.
        const auto extract = std::dynamic_pointer_cast<basin::params::IExtractParams>(
            fns::CreateObjectByProgID("Basinkit9.ExtractParams"));
        while (const auto feature = cursor->NextRow()) {
            if (!processed.insert(feature->OID()).second)
                continue;
            std::string note, upstream, setupMessages;
            // By default the row is its own local watershed with no global one. The links read
            // below can change either.
            std::shared_ptr<gdb::Row> global, local = feature;
            const std::string related =
                framework::modUtils::Trim(ValueText(*feature, relatedIndex));
            if (!related.empty()) {
                // In a global watershed RELATEDOIDS names its local one; in a local watershed it
                // lists the upstream units. The flag field decides which reading applies.
                if (feature->Value(globalIndex).ToDouble() == 1.0) {
                    global = feature;
                    std::shared_ptr<gdb::Row> found;
                    if (const auto oid = SingleOid(related)) {
                        try {
                            // Reads from the whole class, so a selected global watershed brings in
                            // its local one even when that is not selected.
                            found = watershedClass.GetRow(*oid);
                        } catch (const std::exception&) {
                            // A row that cannot be read counts as missing, which becomes a warning
                            // below instead of ending the run.
                            found.reset();
                        }
                    }
                    if (!found) {
                        note = "There is no local watershed with OID=" + related +
                               " for GlobalWatershed OID=" + std::to_string(feature->OID()) + ".";
                        // Without a local watershed there is nothing to extract, so the block
                        // below is skipped and the loop goes on.
                        local.reset();
                    } else {
                        local = found;
                        processed.insert(local->OID());
                        upstream = ValueText(*local, relatedIndex);
                    }
                } else if (const Variant drainId = feature->Value(drainIndex); !drainId.IsNull()) {
                    // The global watershed is the row flagged 1 whose NERINID equals this row's
                    // DRAINID: a local one with DRAINID 7001 looks for NERINID 7001.
                    const auto filter = gdb::QueryFilter::Where(gdb::Where::And(
                        gdb::Where::Equals(nerinDefinition->Name(), drainId),
                        gdb::Where::Equals(globalDefinition->Name(), Variant(std::int32_t(1)))));
                    // With a selection the search stays inside it. If the global watershed is not
                    // selected, the local one is computed alone and no warning is given.
                    auto globals =
                        selected ? selected->Search(&filter) : watershedClass.Search(&filter);
                    if (auto found = globals->NextRow()) {
                        global = found;
                        processed.insert(global->OID());
                        upstream = related;
                    }
                }
            }

            // Tells whether supporting belongs to this watershed; the pointer outlives the pass
            // and may still hold the collection of an earlier one.
            bool setUp = false;
            if (local) {
                // The unit that holds the local watershed's centroid.
                const auto unitFilter = gdb::QueryFilter::Spatial(
                    platform::geometry::Geometry::MakePoint(local->Shape().Centroid()),
                    gdb::SpatialRelation::Intersects);
                // The first unit found is taken. A watershed from (120, 20) to (180, 80) has its
                // centroid at (150, 50) and so gets the unit that covers x 100 to 200. Finding
                // none stops the whole run, unlike a missing local watershed.
                auto unitCursor = units.Class()->Search(&unitFilter);
                const auto unit = unitCursor->NextRow();
                if (!unit)
                    Fail(modConst::kErrGeneralFailure,
                         AtFeature("Could not find the corresponding Cataloging Unit Polygon!",
                                   watersheds.LayerName(), local->OID()));
                m_unitName = framework::modUtils::Trim(ValueText(*unit, nameIndex));
                // Tested after trimming, so a name of blanks is refused like a null one.
                if (m_unitName.empty())
                    Fail(modConst::kErrGeneralFailure,
                         "Null value found for " + units.FieldDefinition("NAME")->Name() + " in " +
                             units.Definition()->Name() + ", object id " +
                             std::to_string(unit->OID()) + ".");
                if (!IsOneFolderName(m_unitName))
                    Fail(modConst::kErrGeneralFailure,
                         AtFeature("The cataloging unit name \"" + m_unitName +
                                       "\" is not one folder name of the data path.",
                                   units.LayerName(), unit->OID()));

                // With no parameter chosen, the unit is still looked up and its name checked, but
                // nothing is extracted or stored.
                if (m_chosen->Count() > 0) {
                    // Extraction may clear the flag of a parameter it cannot compute for one unit.
                    // Setting it again gives the next watershed the full choice.
                    for (const auto& definition : choice)
                        definition->SetRequired(true);
                    fns::SetupWshParameters(app.get(), *m_chosen, map, global ? global : feature,
                                            local, *watersheds.Definition(), *units.Definition(),
                                            setupMessages, supporting, params, m_dataPath,
                                            m_unitName);
                    setUp = true;
                    // Added after the set-up call, which supplies the collection. Extraction and
                    // aggregation both receive these entries through it.
                    supporting->Add(Variant(context.pProgWorkMgr), "PROGMGR");
                    supporting->Add(Variant(units.Definition()), "HUCPOLYLAYER");

                    // The finest raster of the chosen parameters gives the zones.
                    std::optional<platform::raster::RasterDataset> zones;
                    for (const auto& key : params->ReturnKeys()) {
                        const auto parameter = std::dynamic_pointer_cast<basin::params::WshParam>(
                            params->GetValue(key).ToObject());
                        // Entries without a raster are passed over. The strict comparison keeps
                        // the first of equal cell sizes, so rasters of 30, 10 and 10 give the
                        // first one of 10; with no raster at all, a null pointer is passed on.
                        if (parameter && parameter->pRaster() &&
                            (!zones || parameter->pRaster()->CellSizeX() < zones->CellSizeX()))
                            zones = parameter->pRaster();
                    }
                    if (!extract)
                        Fail(modConst::kErrGeneralFailure,
                             "Basinkit9.ExtractParams could not be created.");
                    extract->ExtParametersByFeatureG(context.pProgWorkMgr.get(), *local,
                                                     zones ? &*zones : nullptr, *m_chosen,
                                                     runMessages, params.get(), supporting.get());
                    for (const auto& definition : *m_chosen) {
                        // Definitions no longer flagged after extraction are left out, so their
                        // fields keep what the row already held.
                        if (!definition->Required())
                            continue;
                        const int index = FieldOf(*local, *definition);
                        if (index < 0)
                            continue;
                        // An empty result is written as null, not as an empty text.
                        const std::string value = framework::modUtils::Trim(definition->Value());
                        local->SetValue(index, value.empty() ? Variant::Null() : Variant(value));
                    }
                    // Stored before aggregation, which takes this row as its input.
                    local->Store();
                    app->GetMouseCursor().SetCursor(platform::host::kCursorBusy);
                    // A list of upstream units that cannot be used comes back as text in
                    // setupMessages, so the local values are still kept.
                    if (global)
                        fns::AggregateGlobalParameters(*m_chosen, global, local, upstream,
                                                       *units.Class(), *watersheds.Definition(),
                                                       *units.Definition(), setupMessages,
                                                       *supporting);
                }
            }

            // A new flag for each watershed, apart from the one for the data path above, so that
            // each gets its own OID heading.
            bool opened = false;
            if (setUp && supporting) {
                const std::string operationMessages = supporting->GetValueString("MSG");
                AppendWarning(warnings, opened, feature->OID(), operationMessages);
                // Emptied once read, so that the same text is not reported twice if the collection
                // is used again.
                if (!operationMessages.empty())
                    supporting->SetValue(Variant(std::string()), "MSG");
            }
            // All texts appear under the id of the row the cursor stands on, even when they
            // concern its global partner.
            AppendWarning(warnings, opened, feature->OID(), note);
            AppendWarning(warnings, opened, feature->OID(), setupMessages);
            app->GetMouseCursor().SetCursor(platform::host::kCursorBusy);
        }
        // Lets go of the reading cursor before the edit is committed.
        cursor.reset();
        edit.Commit("PourWsh");

        // Shown in addition to the warnings or the success message, one of which always follows.
        if (!runMessages.empty())
            platform::ui::MsgBox(runMessages + kLineBreak +
                                     "Some parameters may not have been "
                                     "computed!",
                                 platform::ui::kOkOnly, title);
        if (!warnings.empty())
            manager.ShowMsgBox("WARNING" + std::string(kLineBreak) + warnings, title,
                               platform::ui::kModal);
        else
            platform::ui::MsgBox("Compute Global Parameters operation successfully completed.",
                                 platform::ui::kOkOnly, title);
        cleanUp();
        return 0;
    } catch (...) {
        // A cancelled run passes through here as well. The map is put back after the report, in
        // the call below.
        const std::int32_t status =
            modWorker::ReportWorkerError(std::current_exception(), title, 0);
        cleanUp();
        return status;
    }
}

} // namespace tools::attributes
