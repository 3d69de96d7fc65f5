/*
 * Computes flow statistics for a set of watershed features and writes them into their Q fields
 * within one edit session. RunBatchRegression settles layers, parameter table and database first,
 * then takes the watersheds one by one: it overlays the regions, folds small ones into the
 * largest, composes a project XML, runs it and stores the flows. RegionLookups carries what the
 * tables answered from one watershed to the next. An early end is a thrown RunEnded or another
 * exception, so that a single closing path discards the edits of the whole run.
 */
#include "basin/regression/BatchRegression.h"

#include "basin/common/ErrorParts.h"
#include "basin/params/Basinkit9Context.h"
#include "basin/params/SupportingData.h"
#include "basin/params/modConst.h"
#include "basin/server/ParamTexts.h"
#include "basin/server/RegressionDatabase.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/QvUtilsGen.h"
#include "framework/common/dCollection.h"
#include "platform/com/ComponentRegistry.h"
#include "platform/com/Error.h"
#include "platform/com/NumberFormat.h"
#include "platform/com/Variant.h"
#include "platform/db/Connection.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/QueryFilter.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/WhereClause.h"
#include "platform/gdb/Workspace.h"
#include "platform/geometry/Geometry.h"
#include "platform/host/Application.h"
#include "platform/host/Editor.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "platform/host/MouseCursor.h"
#include "platform/host/StandaloneTable.h"
#include "platform/outside/QrfProject.h"
#include "platform/ui/MsgBox.h"

#include <algorithm>
#include <map>
#include <optional>

namespace basin::regression
{

namespace
{

namespace gdb = platform::gdb;
namespace texts = server::ParamTexts;
using framework::QvFields;
using framework::QvLayers;
using params::NumberOf;
using params::Trim;
using params::Upper;
using platform::com::Variant;

// A run that ends early after saying why (or, for a layer request that resolves nothing,
// silently): the closing path discards its edits.
struct RunEnded {
    // A plain throw of RunEnded{} means Stopped; a cancelled run names its outcome. The type does
    // not derive from std::exception, so the general handlers cannot take it for an error.
    BatchOutcome outcome = BatchOutcome::Stopped;
};

// The resolved layers are expected under the key "0". A null collection, a value that is no object
// and an object of another class all come back as null, which the caller treats as a cancelled
// request.
std::shared_ptr<QvLayers> LayersOf(const framework::common::dCollection* result)
{
    const Variant value = result ? result->GetValue("0") : Variant();
    if (value.Type() != platform::com::VariantType::Object)
        return nullptr;
    return std::dynamic_pointer_cast<QvLayers>(value.ToObject());
}

// Adds the step number to a message: a text "X" at step 21 becomes "X lnumber =21".
std::string Marked(const std::string& text, int mark)
{
    return text + " lnumber =" + std::to_string(mark);
}

// A definition's table (a map's stand-alone table or a table object) opened for reading.
std::shared_ptr<gdb::Table> TableOf(const platform::com::ObjectPtr& object)
{
    if (auto table = std::dynamic_pointer_cast<gdb::Table>(object))
        return table;
    // A stand-alone table only describes its source, so the workspace is opened from that
    // description. Its own name serves when the source names no dataset.
    if (const auto standalone = std::dynamic_pointer_cast<platform::host::StandaloneTable>(object))
        return gdb::Workspace::Open(standalone->Source().workspace)
            ->OpenTable(standalone->Source().dataset.empty() ? standalone->Name()
                                                             : standalone->Source().dataset);
    // Any other object gives null, and the caller goes on to its next source for the table.
    return nullptr;
}

// The regions of one watershed and the values of its parameters (the feature's fields through
// the definitions), with the area factor: square miles per square map unit when the watershed
// carries its area in square miles under Area2MI, else 1. The watershed's shape is simplified
// as a copy; the stored feature keeps its own.
// A row of the parameter table: the definition's tag, the regression code, the library's
// identifier.
struct ParameterRow {
    // The tag finds the definition whose value is read from the watershed; the code becomes the
    // attribute name in the project XML.
    std::string tag, code, id;
};

// What the tables give for a region identifier, read once per run: they do not change while
// it lasts, and every watershed of a region asks the same.
struct RegionLookups {
    // Keyed by the region's identifier as text. An empty list is a remembered answer too.
    std::map<std::string, std::vector<ParameterRow>> parameterRows;
    // A missing optional means that the query gave no row, an empty string that the row held Null.
    // Both are remembered, so a region without a row is not asked for again.
    std::map<std::string, std::optional<std::string>> names, states;
};

// The parameter table's rows of a region; none when the identifier is no number.
const std::vector<ParameterRow>& ParameterRowsOf(const std::string& id, gdb::Table* parameterTable,
                                                 const std::string& regionIdField,
                                                 RegionLookups& lookups)
{
    // The returned reference points into the map. It stays valid while other regions are added,
    // because inserting into a std::map does not move its entries.
    const auto known = lookups.parameterRows.find(id);
    if (known != lookups.parameterRows.end())
        return known->second;
    std::vector<ParameterRow> rows;
    const auto number = NumberOf(id);
    // The filter compares the field with a number, not with the identifier's text. Without a table
    // or a number the list stays empty, and the region simply has no parameters.
    if (parameterTable && number) {
        const auto filter =
            gdb::QueryFilter::Where(gdb::Where::Equals(regionIdField, Variant(*number)));
        auto cursor = parameterTable->Search(&filter);
        while (const auto row = cursor->NextRow())
            rows.push_back({row->Value("GISParameter").ToString(),
                            row->Value("Parameter").ToString(), row->Value("ID").ToString()});
    }
    return lookups.parameterRows.emplace(id, std::move(rows)).first->second;
}

// Appends to regions and sets lastRegionId, so the caller passes both in empty for each watershed.
// An empty shape leaves them untouched.
void GetAreaAndParams(const gdb::Row& watershed, QvFields& definitions,
                      gdb::FeatureClass& regionsClass, gdb::Table* parameterTable,
                      const std::string& regionIdField, RegionLookups& lookups,
                      std::vector<BatchRegion>& regions, std::string& lastRegionId)
{
    try {
        // The definitions are shared by all watersheds of the run, so this must come before
        // Area2MI and the parameters are read below; otherwise they would still show the previous
        // watershed.
        definitions.GetValues(&watershed);
        const auto& shape = watershed.Shape();
        if (shape.IsEmpty())
            return;
        // The copy is valid: its area is the watershed's, also for a ring that crosses itself.
        const auto polygon = shape.Simplify();
        // The value -1 stands for "no factor yet". With Area2MI = 2 and a polygon of 5,000,000
        // square map units the factor is 0.0000004, so an overlap of 1,250,000 units counts as 0.5
        // square miles.
        double factor = -1;
        if (const auto area = definitions.GetQvFieldByTagName("Area2MI"))
            if (const auto miles = NumberOf(area->Value()); miles && polygon.Area() > 0)
                factor = *miles / polygon.Area();
        // A missing, non-numeric or negative Area2MI and a polygon without area end here, and the
        // regions are then measured in square map units.
        if (factor < 0)
            factor = 1;
        if (regionsClass.FindField(regionIdField) < 0)
            return;
        const auto filter = gdb::QueryFilter::Spatial(polygon, gdb::SpatialRelation::Intersects);
        auto cursor = regionsClass.Search(&filter);
        while (const auto region = cursor->NextRow()) {
            const std::string id = region->Value(regionIdField).ToString();
            // Set for every row, also for a further piece of a known region and however small the
            // overlap. It ends as the last region the cursor delivers, and the caller takes the
            // state from that one.
            lastRegionId = id;
            const double area =
                polygon.Intersection(region->Shape(), platform::geometry::Dimension::Areas).Area() *
                factor;
            // A region met in several pieces counts with all of them.
            const auto known = std::find_if(regions.begin(), regions.end(),
                                            [&](const BatchRegion& r) { return r.id == id; });
            if (known != regions.end()) {
                // Pieces of 3 and 2 make one entry of 5. The parameters are not read again, since
                // they depend only on the watershed and the region's identifier.
                known->area += area;
                continue;
            }
            BatchRegion entry{id, area, {}, {}};
            for (const auto& row : ParameterRowsOf(id, parameterTable, regionIdField, lookups)) {
                const auto definition =
                    row.tag.empty() ? nullptr : definitions.GetQvFieldByTagName(row.tag);
                // A row without a tag or without a matching definition is passed over, and of
                // several rows with the same tag the first wins, so no tag is written twice for a
                // region.
                if (!definition ||
                    std::any_of(entry.parameters.begin(), entry.parameters.end(),
                                [&](const BatchParameter& p) { return p.tag == row.tag; }))
                    continue;
                entry.parameters.push_back({row.tag, row.code, row.id, definition->Value()});
            }
            regions.push_back(std::move(entry));
        }
    } catch (const std::exception& e) {
        // The error is shown but not passed on. The caller goes on with the regions completed
        // before it, and the run does not end here.
        platform::ui::MsgBox(
            "From GetAreaAndParams: " + std::to_string(basin::common::ErrorNumberOf(e)) + ", " +
            basin::common::ErrorDescriptionOf(e) + ", lNumber=0");
    }
}

// The area entries of AREA2MI take the region's own area.
bool IsAreaTag(const std::string& tag) { return Upper(tag) == "AREA2MI"; }

} // namespace

// The threshold is a fraction of the total. Areas of 60, 3 and 37 with a total of 100 and a
// threshold of 0.05 become 37 and 63: the 3 goes to the largest region, which moves to the end.
// The sum of the areas does not change, so the caller's total stays right.
void FoldSmallRegions(std::vector<BatchRegion>& regions, double total, double threshold)
{
    // A single region has nothing to fold into. The negated comparison also turns away a total
    // that is not a number, and keeps the division below from a zero.
    if (regions.size() < 2 || !(total > 0))
        return;
    std::size_t largest = 0;
    // The strict comparison keeps the first of several equally large regions.
    for (std::size_t i = 1; i < regions.size(); ++i)
        if (regions[i].area > regions[largest].area)
            largest = i;
    std::vector<bool> small(regions.size(), false);
    bool folded = false;
    for (std::size_t i = 0; i < regions.size(); ++i) {
        // The largest region is never folded, whatever its share. A region exactly at the
        // threshold stays, and a threshold of 0 folds nothing. Only the largest area grows in this
        // loop, so the order of the regions does not affect which ones count as small.
        if (i == largest || !(regions[i].area / total < threshold))
            continue;
        small[i] = true;
        regions[largest].area += regions[i].area;
        folded = true;
    }
    // Without a fold the regions keep their order; the largest is moved to the end only when
    // something was folded.
    if (!folded)
        return;
    std::vector<BatchRegion> kept;
    for (std::size_t i = 0; i < regions.size(); ++i)
        if (!small[i] && i != largest)
            kept.push_back(std::move(regions[i]));
    kept.push_back(std::move(regions[largest]));
    // The new order is also the order in which names are looked up and regions are written.
    regions = std::move(kept);
}

// Expects the total of all regions and the regions already folded and named. Names and values pass
// through texts::Xml. The parameter codes become attribute names, so each must be a valid XML name
// and occur once in a region.
std::string ComposeProjectXml(const std::vector<BatchRegion>& regions, double totalArea,
                              const std::string& stateCode, const std::string& pattern)
{
    const std::string format = pattern.empty() ? "0.000" : pattern;
    const auto number = [&](const std::string& value) {
        return texts::Xml(texts::Formatted(value, format));
    };
    std::string xml = "<QRFproject state=\"" + texts::Xml(stateCode) +
                      "\">\r\n<QRFScenario area=\"" + number(params::NumberText(totalArea)) +
                      "\">\r\n";
    for (const auto& region : regions) {
        xml += "<QRFRegion name=\"" + texts::Xml(region.name) + "\"";
        // The watershed's Area2MI value covers all its regions, so the region's own share is
        // written under that entry's code instead. With the code DA and a share of 2.5, DA is
        // written from 2.5 even if the field holds 10.
        const auto area = std::find_if(region.parameters.begin(), region.parameters.end(),
                                       [](const BatchParameter& p) { return IsAreaTag(p.tag); });
        if (area != region.parameters.end())
            xml += " " + texts::Xml(area->code) + "=\"" + number(params::NumberText(region.area)) +
                   "\"";
        else
            xml += " Drainage_Area=\"" + texts::Xml(texts::Total(region.area)) + "\"";
        // Area entries are passed over here, because the area is already written above and a
        // second attribute of the same name would make the XML invalid.
        for (const auto& parameter : region.parameters)
            if (!IsAreaTag(parameter.tag))
                xml += " " + texts::Xml(parameter.code) + "=\"" + number(parameter.value) + "\"";
        xml += "/>\r\n";
    }
    return xml + "</QRFScenario>\r\n</QRFproject>";
}

// Saves all watersheds or none: they share one session, so an exception at the fifth also discards
// the flows stored for the first four. A watershed whose regression merely fails does not end the
// run. RunEnded and standard exceptions from the main block come back as a BatchResult.
BatchResult RunBatchRegression(framework::QvProgWorkMgr& manager, platform::host::Application& app,
                               framework::common::dCollection& requestParameters)
{
    namespace host = platform::host;
    // The step reached, reported with an error. It stays at 32 through the whole loop over the
    // watersheds, so an error with 32 can come from any of them.
    int mark = 0;
    const bool busy = manager.iProgDebug() == 0;
    if (busy)
        app.GetMouseCursor().SetCursor(host::kCursorBusy);
    // Declared outside the try block because the closing path needs them. Until they are set,
    // their empty values tell it that there is nothing to undo or restore.
    std::shared_ptr<host::Layer> watershedLayer;
    std::shared_ptr<host::Map> map;
    std::vector<std::int64_t> selection;
    std::shared_ptr<host::Editor> editor;
    bool startedEditing = false;
    const auto& utils = *manager.pUtils();
    BatchResult result;
    try {
        mark = 5;
        const auto document = app.Document();
        // The map may be missing; the table lookup and the adding of a table below are then left
        // out.
        map = document ? document->FocusMap() : nullptr;
        std::string config = params::Basinkit9Context::Instance().sConfigName;
        const auto setting = [&](const char* key) {
            return manager.GetFunctionParam(config, params::modConst::kRegressionFunction, key);
        };
        // The setting is used as a fraction: 0.05 folds regions below 5 percent of the total. Text
        // that is no number gives 0, and 0.5 or more, such as 5, is set to 0, so in both cases
        // nothing is folded.
        double threshold = NumberOf(setting("RegionThresholdPct")).value_or(0);
        if (threshold >= 0.5)
            threshold = 0;
        // The regression database holds no password unless one is configured: there is no
        // built-in one.
        const std::string password = Trim(setting("VKFPWD"));
        const std::string ignoreNoData = setting("IGNORENODATA");
        std::string regionIdField = setting("REGIONIDFIELD");
        // A blank setting falls back to REGIONID. The same field name is used for the regions
        // layer and for the parameter table, so both must carry it.
        if (Trim(regionIdField).empty())
            regionIdField = "REGIONID";
        if (manager.iProgDebug() == 1)
            manager.ShowMsgBox(Marked(std::string("pExtractParams.bIgnoreNoData=") +
                                          (Trim(ignoreNoData) == "0" ? "False" : "True") +
                                          ", s=" + ignoreNoData,
                                      5),
                               "QRFBatch", 1);

        mark = 10;
        const auto fieldsNode = manager.GetFunctionParamNode(
            config, params::modConst::kRegressionFunction, "QvFields[@TagName='QRFFIELDS']");
        if (!fieldsNode) {
            platform::ui::MsgBox(Marked("Parameters not defined in the XML.", 10));
            throw RunEnded{};
        }
        auto definitions = manager.GetQvFields(fieldsNode);
        // An empty set lets the run go on: no parameters are found, and the areas stay in map
        // units.
        if (!definitions)
            definitions = std::make_shared<QvFields>();

        const auto layersNode = manager.GetFunctionParamNode(
            config, params::modConst::kRegressionFunction, "QvLayers[@TagName='CONTROLLAYERS']");
        const auto configured = layersNode ? manager.GetQvLayers(layersNode, "TagName") : nullptr;
        QvLayers request;
        const struct {
            const char* tag;
            std::int32_t layerType, shape;
        } controls[] = {{"WATERSHED", 0, 4}, {"QRFIDRegions", 0, 4}, {"GISParameters", 10, 1}};
        // The configured definition of a tag is preferred; otherwise one is built from the values
        // in this table.
        for (const auto& c : controls) {
            auto definition = configured ? configured->GetQvLayerByTagName(c.tag) : nullptr;
            if (!definition)
                definition =
                    QvLayers::Create(c.tag, true, c.layerType, 0, nullptr, c.shape, 1, false);
            definition->SetForInput(true);
            // What is required is decided further down: the run ends without watersheds or
            // regions, but goes on without a parameter table.
            definition->SetAllowNull(true);
            request.Add(definition, c.tag);
        }
        mark = 15;
        if (manager.iProgDebug() == 1)
            manager.ShowMsgBox(
                Marked("ConfigNodeName=" + config + "\r\n" + request.toString(""), 15), config, 1);
        const auto layers =
            LayersOf(manager.GetQvLayersByCollection(request, requestParameters).get());
        mark = 20;
        const auto watershedDefinition =
            layers ? layers->GetQvLayerByTagName("WATERSHED") : nullptr;
        const auto regionsDefinition =
            layers ? layers->GetQvLayerByTagName("QRFIDRegions") : nullptr;
        // Ends without a message of its own.
        if (!watershedDefinition || !regionsDefinition)
            throw RunEnded{BatchOutcome::Cancelled};
        mark = 21;
        for (const auto& definition : {watershedDefinition, regionsDefinition})
            if (!definition->pLayer() || !definition->pLayer()->Valid()) {
                platform::ui::MsgBox(Marked(definition->Name() + " is not valid.", 21));
                throw RunEnded{};
            }
        watershedLayer = watershedDefinition->pLayer();
        const auto regionsLayer = regionsDefinition->pLayer();
        auto watersheds = params::FeatureClassOfLayer(*watershedLayer);
        const auto regionsClass = params::FeatureClassOfLayer(*regionsLayer);
        if (!watersheds || !regionsClass)
            throw platform::Error(platform::errors::kNotFound, "DoQrfBatch",
                                  "The dataset of the layer " +
                                      (watersheds ? regionsLayer : watershedLayer)->Name() +
                                      " cannot be opened.");
        mark = 22;
        // Checked before any edit, because GetAreaAndParams returns silently without this field
        // and every watershed would be computed without regions.
        if (regionsClass->FindField(regionIdField) < 0) {
            platform::ui::MsgBox(
                Marked("RegionID Field [" + regionIdField +
                           "] is not found in Region Layer: " + regionsLayer->Name(),
                       22));
            throw RunEnded{};
        }

        // The selection is kept apart from the features to compute, since only a selection that
        // existed before the run is put back at the end.
        selection = watershedLayer->Selection();
        std::vector<std::int64_t> chosen = selection;
        if (!chosen.empty()) {
            mark = 24;
        } else {
            const std::int64_t count = watersheds->FeatureCount();
            if (count == 0) {
                platform::ui::MsgBox("No feature exist in layer " + watersheds->AliasName());
                throw RunEnded{};
            }
            // A single unselected feature is computed without asking.
            if (count > 1 &&
                platform::ui::MsgBox("No feature is selected in layer " + watersheds->AliasName() +
                                         "\r\nThe selected parameter(s) will be calculated for "
                                         "each feature.",
                                     platform::ui::kOkCancel) != platform::ui::kOk)
                throw RunEnded{BatchOutcome::Cancelled};
            chosen = watersheds->SelectOids();
        }

        // The parameter table: the request's, else the map's table of that name in the regions'
        // workspace, else the regions' workspace's own, which then joins the map.
        std::shared_ptr<gdb::Table> parameterTable;
        const auto regionWorkspace = regionsClass->GetWorkspace();
        const auto parameterDefinition = layers->GetQvLayerByTagName("GISParameters");
        if (parameterDefinition && parameterDefinition->pTable())
            parameterTable = TableOf(parameterDefinition->pTable());
        if (!parameterTable && map)
            if (const auto standalone =
                    utils.GetpTable(*map,
                                    parameterDefinition && !parameterDefinition->Name().empty()
                                        ? parameterDefinition->Name()
                                        : std::string("GISParameters"),
                                    10, regionWorkspace->PathName()))
                parameterTable = TableOf(standalone);
        // The table may still be null after this; the regions then carry their area and no other
        // parameter.
        if (!parameterTable) {
            mark = 26;
            parameterTable = utils.OpenTable(regionWorkspace, "GISParameters");
            if (parameterTable && map)
                map->AddTable(std::make_shared<host::StandaloneTable>(
                    "GISParameters",
                    host::DataSource{regionWorkspace->PathName(), "GISParameters", ""}));
        }

        mark = 28;
        std::string databasePath = setting("VKFDATABASEPATH");
        std::string folder = params::Basinkit9Context::Instance().sDllPath;
        // The separator is added only when there is one to add, and an empty folder stays empty,
        // which leaves the bare file name as the path.
        if (!folder.empty() && folder.back() != '/' && folder.back() != '\\')
            folder += '/';
        if (Trim(databasePath).empty())
            databasePath = folder + "QuiverelDb.mdb";

        mark = 30;
        // The run's own regression project, opened on the database before the first watershed.
        std::shared_ptr<platform::outside::QrfProject> project;
        try {
            project = std::dynamic_pointer_cast<platform::outside::QrfProject>(
                platform::com::ComponentRegistry::Instance().Create(
                    platform::outside::QrfProject::kProgId));
        } catch (const std::exception&) {
            // Without the library every regression below fails, and says so.
        }
        if (project) {
            // The fixed fallback: the database of the program folder under its other spelling,
            // a different file where names are case-sensitive.
            const std::string fallback = folder + "QuiverelDB.mdb";
            if (!params::modConst::OpenRegressionDatabase(*project, databasePath)) {
                // The path is replaced as well, because the connection opened below uses it and
                // must read the same file as the project. If neither opens, the run only says so
                // here; it ends at the connection if that fails too.
                if (params::modConst::OpenRegressionDatabase(*project, fallback))
                    databasePath = fallback;
                else
                    manager.ShowMsgBox("QRF Database not found or read-only in:\r\n" +
                                           databasePath + "\r\n and " + fallback,
                                       "doQrfBatch", 1);
            }
            project->SetOption("SuppressMessages", 0, "QRF");
        }
        utils.Try2RegisterAsVersioned(watersheds.get(), true);
        const auto watershedWorkspace = watersheds->GetWorkspace();

        mark = 32;
        // The password goes into the connection only: every text shown ends after ";pwd=".
        const std::string shownConnection = server::AccessConnectionText(databasePath) + ";pwd=";
        if (manager.iProgDebug() == 1)
            manager.ShowMsgBox(
                "sconn=" + shownConnection + "\r\nVKFDatabasePath=" + databasePath + "\r\n", "", 1);
        const auto connection = server::OpenAdoConnection(shownConnection + password);
        if (!connection) {
            platform::ui::MsgBox("AdoConnectionFailed: " + shownConnection + ", lNumber");
            throw RunEnded{};
        }

        editor = host::FindEditor(app);
        if (!editor)
            throw platform::Error(platform::errors::kNotFound, "DoQrfBatch",
                                  "The editor korvaneEditor.Editor is not loaded.");
        editor->StartEditing(watershedWorkspace);
        // Set as soon as the session is open, so that a failure in any later step closes it. If
        // StartEditing itself throws, the closing path leaves the editor alone.
        startedEditing = true;
        // One operation spans all the watersheds.
        editor->StartOperation();
        // Written through the session's workspace object, so that the writes are the session's.
        watersheds = editor->EditWorkspace()->OpenFeatureClass(watersheds->Name());

        const std::string stateQuery =
            "SELECT States.statecode, States.state, Regions.name, Regions.id FROM States "
            "INNER JOIN Regions ON States.statecode = Regions.statecode WHERE Regions.id = ?";
        // The first column of the query's first row for a region (Null read as empty), asked
        // once per region and run; nothing when there is no row.
        RegionLookups lookups;
        // Gives three answers: nothing without a row, an empty string for Null, else the text. A
        // query that throws leaves no entry, so the next watershed with that region asks again.
        const auto lookUp = [&](std::map<std::string, std::optional<std::string>>& known,
                                const std::string& sql, const std::string& id) {
            const auto found = known.find(id);
            if (found != known.end())
                return found->second;
            // A numeric identifier is passed to the query as a number, any other as its text.
            const auto number = NumberOf(id);
            auto rows = connection->Query(sql, {number ? Variant(*number) : Variant(id)});
            std::optional<std::string> value;
            if (!rows->IsEOF()) {
                const Variant first = rows->Value(0);
                value = first.IsNull() ? std::string() : first.ToString();
            }
            return known.emplace(id, value).first->second;
        };
        std::string summary;
        for (const std::int64_t oid : chosen) {
            const auto watershed = watersheds->GetFeature(oid);
            std::vector<BatchRegion> regions;
            std::string lastRegionId;
            GetAreaAndParams(*watershed, *definitions, *regionsClass, parameterTable.get(),
                             regionIdField, lookups, regions, lastRegionId);

            // Every watershed's own state, from the last region it overlaps: a run over
            // watersheds of several states gives each its own.
            std::string stateCode;
            // A watershed that meets no region skips the lookup and gets the default state below;
            // its project then holds no regions.
            if (!lastRegionId.empty()) {
                const auto code = lookUp(lookups.states, stateQuery, lastRegionId);
                // A region without a state row ends the whole run, including the watersheds
                // already stored.
                if (!code) {
                    platform::ui::MsgBox("SQL=" + stateQuery + "\r\nReturns no recs on " +
                                         shownConnection);
                    throw RunEnded{};
                }
                stateCode = *code;
            }

            // Summed before folding, which leaves the sum as it is.
            double total = 0;
            for (const auto& region : regions)
                total += region.area;
            FoldSmallRegions(regions, total, threshold);
            // The names: the first region without one (no row, no table) leaves the rest
            // without theirs.
            for (auto& region : regions) {
                std::optional<std::string> name;
                // Unlike the state, a name is not essential: an error here is dropped, and the
                // names stop at this region.
                try {
                    name =
                        lookUp(lookups.names, "SELECT NAME FROM REGIONS WHERE ID = ?", region.id);
                } catch (const std::exception&) {
                    // a table that cannot be read gives no name either
                }
                if (!name)
                    break;
                region.name = *name;
            }
            // Reached without a region and also when the state code is Null in the database.
            if (stateCode.empty())
                stateCode = "55";
            const std::string text = ComposeProjectXml(regions, total, stateCode, "0.000");

            std::vector<float> periods;
            std::vector<double> flows, errors, years;
            std::string featureText = text;
            // A missing project counts as a failed regression, and the call is not made.
            const bool ran = project && params::modConst::RunRegressionProject(
                                            text, *project, periods, flows, errors, years);
            // Every statistic the regression gives is written and listed; the watershed is
            // stored when any of its flow fields took a flow.
            bool anyWritten = false;
            // A failure concerns this watershed only: it is noted in the summary, no field is set,
            // and the next one follows.
            if (!ran || flows.empty()) {
                featureText += "\r\nQRF Failled.  Check the input parameters.";
            } else {
                for (std::size_t i = 0; i < flows.size(); ++i) {
                    // A period of 100 gives the field Q100. A class without that field loses
                    // nothing from the summary, where the flow is listed all the same.
                    const std::string period =
                        Trim(platform::com::FormatNumber(double(periods.at(i)), "0"));
                    const std::string field = "Q" + period;
                    if (watershed->GetFields().FindField(field) >= 0) {
                        watershed->SetValue(field, Variant(flows[i]));
                        anyWritten = true;
                    }
                    const std::string n = std::to_string(i + 1);
                    // Periods, flows and errors belong together by index. If periods or errors
                    // hold fewer entries than flows, at() throws, and the run ends with its edits
                    // discarded.
                    featureText += "\r\nReturnYears(" + n + ")=" + period + "\t Flow(" + n +
                                   ")=" + platform::com::FormatNumber(flows[i], "0.000") +
                                   "\t Errs(" + n +
                                   ")=" + platform::com::FormatNumber(errors.at(i), "0.000");
                }
            }
            if (!summary.empty())
                summary += "\r\n";
            summary += "Feature: id=" + std::to_string(oid) + "\r\n" + featureText;
            // Stored once after all fields are set; a feature that took no flow is not written.
            if (anyWritten)
                watershed->Store();
        }
        mark = 40;
        manager.ShowMsgBox(summary, "QRF Computation Results:", 1);
        if (editor->GetEditState() != host::EditState::NotEditing) {
            // The operation is closed before the session is saved.
            if (editor->IsInOperation())
                editor->StopOperation("Editing saved.");
            editor->StopEditing(true);
        }
        // Cleared only after the save. If saving throws, the closing path still discards the
        // session; if restoring the selection throws, it no longer touches the editor.
        startedEditing = false;
        if (!selection.empty())
            utils.ReApplySelection(watershedLayer.get(), selection, map.get(), true);
        return result;
    } catch (const RunEnded& ended) {
        // The messages were shown where the run ended, so only the result is filled in here.
        result = {ended.outcome, ended.outcome == BatchOutcome::Cancelled
                                     ? "Cancelled."
                                     : "Batch Regression Computation stopped."};
    } catch (const std::exception& e) {
        // The same text is shown and returned, with the error number, the description and the last
        // step reached.
        const std::string text =
            Marked("DoQrfBatch" + std::to_string(basin::common::ErrorNumberOf(e)) + ", " +
                       basin::common::ErrorDescriptionOf(e),
                   mark);
        params::modConst::ShowErrorMessage(text, "", false, &e);
        result = {BatchOutcome::Failed, text};
    }
    // The closing path: the run's edits are discarded.
    if (busy)
        params::modConst::SetMouseCursor(host::kCursorArrow);
    try {
        // The flag is set only after the editor was found, so the pointer is valid here. The
        // session's state is asked for because it may have ended in the meantime.
        if (startedEditing && editor->GetEditState() != host::EditState::NotEditing) {
            if (editor->IsInOperation())
                editor->StopOperation("Editing aborted.");
            // Passing false drops the changes of every watershed of the run, also those for which
            // Store was already called.
            editor->StopEditing(false);
        }
    } catch (const std::exception&) {
        // the session is gone already, and its edits with it
    }
    // The layer is null when the run ended before it was resolved, and the selection is empty when
    // there was none to restore.
    if (watershedLayer && !selection.empty())
        utils.ReApplySelection(watershedLayer.get(), selection, map.get(), true);
    return result;
}

} // namespace basin::regression
