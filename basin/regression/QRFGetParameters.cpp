/*
 * Computes the configured regression parameters of the selected watersheds, or of all of them, and
 * stores them in their features together with the share of each region and the region of the
 * outlet. Settings, layers and the regions each watershed meets are read first, the user then
 * picks the parameters, and only after that does one edit session write to the features. The
 * region rows and areas collected while reading are used again in the edit pass, so the steps of
 * GetQRFParams cannot be reordered freely. Every early end and every error passes through one
 * closing path that drops the edits and restores cursor and selection.
 */
#include "basin/regression/QRFGetParameters.h"

#include "basin/common/ErrorParts.h"
#include "basin/params/Basinkit9Context.h"
#include "basin/params/ExtractParams.h"
#include "basin/params/IWshParamOp.h"
#include "basin/params/ParameterLayerRequest.h"
#include "basin/params/SupportingData.h"
#include "basin/params/WshParam.h"
#include "basin/params/frmSelection.h"
#include "basin/params/modConst.h"
#include "basin/regression/ReadTransactions.h"
#include "basin/regression/RegressionParametersRegions.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/QvUtilsGen.h"
#include "framework/common/dCollection.h"
#include "platform/com/ComponentRegistry.h"
#include "platform/com/Error.h"
#include "platform/com/Variant.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/QueryFilter.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/WhereClause.h"
#include "platform/gdb/Workspace.h"
#include "platform/host/Application.h"
#include "platform/host/CancelTracker.h"
#include "platform/host/Editor.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/MouseCursor.h"
#include "platform/host/StandaloneTable.h"
#include "platform/ui/MsgBox.h"
#include "platform/xml/XmlAttributes.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <set>

namespace basin::regression
{

namespace
{

namespace gdb = platform::gdb;
namespace host = platform::host;
namespace modConst = params::modConst;
using framework::QvField;
using framework::QvFields;
using framework::QvLayer;
using framework::QvLayers;
using params::ExtractParams;
using platform::com::Variant;

constexpr const char* kSource = "GetQRFParams";
constexpr const char* kParameterTable = "GISParameters";
constexpr std::int32_t kTableDataType = 10;

/// A run that ends early with a message already shown (or none): the closing path follows
/// without an error report.
struct EarlyEnd {
    bool cancelled = false; ///< the user's choice, not a failure
};

std::string KeyText(QvField& field, const char* key)
{
    return field.GetAdditionalParams()->GetValueString(key);
}

// Callers test a text with this before they pass it to NumberOfText, so a setting that is empty or
// not numeric falls back to its default and does not raise a conversion error.
bool IsNumber(const std::string& text) { return platform::com::IsNumericText(text); }

double NumberOfText(const std::string& text) { return Variant(text).ToDouble(); }

// A stored value as the 32-bit integer a region number is made of; throws beyond the range.
std::int32_t WholeNumber(double value, const char* what)
{
    // The range is tested after rounding, because rounding can carry a value over the limit:
    // 2147483647.4 becomes 2147483647 and passes, 2147483647.5 becomes 2147483648 and is refused.
    // Halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. The test must come before
    // the cast, which is undefined for a double outside the integer range.
    const double rounded = platform::com::RoundHalfEven(value);
    if (!std::isfinite(rounded) || rounded < std::numeric_limits<std::int32_t>::min() ||
        rounded > std::numeric_limits<std::int32_t>::max())
        throw platform::Error(platform::errors::kOverflow, kSource,
                              std::string("Overflow: ") + what +
                                  " is beyond the range of an "
                                  "integer.");
    return std::int32_t(rounded);
}

// The map layer of a resolved definition as a feature layer; an error naming the tag
// otherwise.
std::shared_ptr<host::Layer> FeatureLayerOf(const QvLayer& definition)
{
    // A definition can come back from the layer request without a layer, so the null test is
    // needed as well as the test of the kind.
    const auto& layer = definition.pLayer();
    if (!layer || layer->Kind() != host::LayerKind::Feature)
        throw platform::Error(platform::errors::kTypeMismatch, kSource,
                              "The layer " + definition.TagName() + " is not a feature layer.");
    return layer;
}

std::shared_ptr<gdb::FeatureClass> ClassOf(const host::Layer& layer,
                                           const host::Application* app = nullptr)
{
    auto features = params::FeatureClassOfLayer(layer, app);
    if (!features)
        throw platform::Error(platform::errors::kNotFound, kSource,
                              "The dataset of the layer " + layer.Name() + " cannot be opened.");
    return features;
}

// A definition's table (a map's stand-alone table or a table object) opened for reading.
std::shared_ptr<gdb::Table> TableOf(const platform::com::ObjectPtr& object)
{
    // An open table is returned as it is. A stand-alone table is opened through its source, under
    // its own name when the source gives no dataset. Anything else, a null object included, gives
    // null, and the caller then tries the next place to look.
    if (auto table = std::dynamic_pointer_cast<gdb::Table>(object))
        return table;
    if (const auto standalone = std::dynamic_pointer_cast<host::StandaloneTable>(object))
        return gdb::Workspace::Open(standalone->Source().workspace)
            ->OpenTable(standalone->Source().dataset.empty() ? standalone->Name()
                                                             : standalone->Source().dataset);
    return nullptr;
}

// The stored region values as the where clause's list: numbers as numbers, any other text as
// a text literal, so that no stored value becomes part of the query.
std::string StoredValuesClause(const std::string& field, const std::vector<std::string>& values)
{
    // Called only with at least one value; step 6 takes its other branch when no region value was
    // found.
    std::vector<Variant> literals;
    for (const auto& value : values)
        literals.push_back(IsNumber(value) ? Variant(NumberOfText(value)) : Variant(value));
    return gdb::Where::In(field, literals);
}

} // namespace

void QRFGetParameters::Run()
{
    // The returned code is not needed here, because GetQRFParams reports a cancel or a failure to
    // the host itself. It also catches its early ends and errors, so the temporary rasters are
    // removed after those as well as after a success.
    GetQRFParams();
    if (m_manager->pUtils())
        m_manager->pUtils()->try2RemoveTempRasters(nullptr, "");
}

std::int16_t QRFGetParameters::GetQRFParams()
{
    framework::QvProgWorkMgr& manager = *m_manager;
    framework::QvUtilsGen& utils =
        manager.pUtils() ? *manager.pUtils() : params::Basinkit9Context::Instance().Utils();
    const std::string config = ConfigName();
    // Number of the last step reached. It does not steer anything and is only shown as lNumber in
    // messages, so that an error can be located; it does not rise strictly, since 20 is set again
    // after 21.
    int step = 0;
    // True once this run has set the busy cursor, which it does only with iProgDebug at 0. The
    // cursor is restored only in that case.
    bool pointer = false;
    std::shared_ptr<host::Editor> editor;
    // True only while this run has an edit session open. It is set after StartEditing has returned
    // and cleared after the save, so the closing path never stops a session that this run did not
    // start, nor one already saved.
    bool startedEditing = false;
    std::shared_ptr<host::Layer> watershedLayer;
    // Stays empty until the edit pass takes its copy of the selection. A run that ends before that
    // point therefore leaves the layer's selection untouched.
    std::vector<std::int64_t> keptSelection;

    const auto setting = [&](std::string_view name) {
        return manager.GetFunctionParam(std::string_view(config), modConst::kRegressionFunction,
                                        name);
    };
    // Shared by the two catch blocks below. An open operation is stopped before its session, and
    // the session is closed without saving, which drops the values of all watersheds stored so
    // far. Errors from the editor are swallowed here, since they would otherwise leave the method
    // and hide the reason the run ended.
    const auto closing = [&] {
        if (pointer)
            modConst::SetMouseCursor(host::kCursorArrow);
        try {
            if (startedEditing && editor && editor->GetEditState() != host::EditState::NotEditing) {
                if (editor->IsInOperation())
                    editor->StopOperation("Editing aborted.");
                editor->StopEditing(false);
            }
        } catch (const std::exception&) {
            // the session is gone already, and its edits with it
        }
        if (watershedLayer && !keptSelection.empty())
            utils.ReApplySelection(watershedLayer.get(), keptSelection, m_map.get(), true);
        return std::int16_t(1);
    };

    try {
        // 1. Settings and definitions.
        framework::common::dCollection dSupportingData;
        // Base handed to GetRegressionRegionID in both places where a region value is turned into
        // a region number. A numeric REGIONIDBASE replaces it; any other text leaves it.
        std::int32_t base = 486;
        if (manager.iProgDebug() == 0) {
            modConst::SetMouseCursor(host::kCursorBusy);
            pointer = true;
        }
        step = 1;
        step = 5;
        const auto extract = std::make_shared<ExtractParams>();
        const std::string thresholdText = setting("RegionThresholdPct");
        // Only a number below 0.5 is accepted. A setting of 0.05 is used as it stands, whereas 5,
        // an empty text or a word leaves the threshold at 0 without a message.
        double threshold = 0;
        if (IsNumber(thresholdText) && NumberOfText(thresholdText) < 0.5)
            threshold = NumberOfText(thresholdText);
        const std::string ignoreText = setting(ExtractParams::GetConst(params::IGNORENODATA));
        // Only the text 0, with or without blanks around it, switches this off. A missing setting
        // counts as on.
        extract->bIgnoreNoData = params::Trim(ignoreText) != "0";
        if (manager.iProgDebug() == 1)
            manager.ShowMsgBox(
                "pExtractParams.bIgnoreNoData=" + framework::FlagText(extract->bIgnoreNoData) +
                    ", s=" + ignoreText,
                "QRFGetParams");
        std::string regionField = setting("REGIONIDFIELD");
        if (regionField.empty())
            regionField = "REGIONID";
        if (const std::string baseText = setting("REGIONIDBASE"); IsNumber(baseText)) {
            // Rounded first and tested afterwards, as in WholeNumber: 486.5 gives 486, and 32767.5
            // becomes 32768 and is refused. The condition is written as a negated range so that a
            // value that is not a number fails it too.
            const double value = platform::com::RoundHalfEven(NumberOfText(baseText));
            if (!(value >= std::numeric_limits<std::int16_t>::min() &&
                  value <= std::numeric_limits<std::int16_t>::max()))
                throw platform::Error(platform::errors::kOverflow, kSource,
                                      "Overflow: REGIONIDBASE " + baseText +
                                          " is beyond the range of a 16-bit integer.");
            base = std::int32_t(value);
        }
        const std::string processAllText = setting("PROCESSALLFIELDS");
        // Any number other than 0 switches this on, so 1 and -1 do; a word such as true is not a
        // number and leaves it off.
        const bool processAll = IsNumber(processAllText) && NumberOfText(processAllText) != 0;

        step = 10;
        std::string configName = config;
        const auto fieldsNode = manager.GetFunctionParamNode(
            configName, modConst::kRegressionFunction, "QvFields[@TagName='QRFFIELDS']");
        // A missing QRFFIELDS node ends the run with a message. A node that yields no collection
        // is replaced by an empty one, so the loops further down need no null test.
        if (!fieldsNode) {
            platform::ui::MsgBox("Parameters not defined in the XML.");
            throw EarlyEnd{};
        }
        auto cQvFields = manager.GetQvFields(fieldsNode);
        if (!cQvFields)
            cQvFields = std::make_shared<QvFields>();
        const auto layersNode = manager.GetFunctionParamNode(
            configName, modConst::kRegressionFunction, "QvLayers[@TagName='CONTROLLAYERS']");
        const auto controlLayers =
            layersNode ? manager.GetQvLayers(layersNode, "TagName") : nullptr;
        if (!controlLayers)
            throw platform::Error(platform::errors::kNotFound, kSource,
                                  "The node QvLayers[@TagName='CONTROLLAYERS'] is not found "
                                  "under " +
                                      std::string(modConst::kRegressionFunction) + ".");
        for (const auto& layer : *controlLayers) {
            // The control layers may come back unbound because null is allowed for them. That is
            // why each tag is looked up and tested after the request, and why FeatureLayerOf tests
            // for a missing layer.
            layer->SetForInput(true);
            layer->SetAllowNull(true);
        }

        // 2. The control layers.
        step = 15;
        const std::string helpTopic = ReadHelpTopic();
        if (manager.iProgDebug() == 1)
            manager.ShowMsgBox("ConfigNodeName=" + config + "\r\n" + controlLayers->toString("") +
                                   "\r\nlNumber=" + std::to_string(step),
                               config);
        step = 20;
        const auto resolved =
            framework::QvProgWorkMgr::ResolvedLayers(manager.GetQvLayersByCollection(
                *controlLayers, *LayerRequestParameters(Caption(), helpTopic, 0)));
        // No result from the request counts as the user's cancel and not as a failure, and so does
        // a result in which one of the three required tags is absent.
        if (!resolved)
            throw EarlyEnd{true};
        const auto watershedDefinition = resolved->GetQvLayerByTagName("WATERSHED");
        const auto regionDefinition = resolved->GetQvLayerByTagName("QRFIDRegions");
        if (!watershedDefinition || !regionDefinition)
            throw EarlyEnd{true};
        watershedLayer = FeatureLayerOf(*watershedDefinition);
        const auto regionLayer = FeatureLayerOf(*regionDefinition);
        step = 21;
        const auto pointDefinition = resolved->GetQvLayerByTagName("WATERSHEDPOINT");
        if (!pointDefinition)
            throw EarlyEnd{true};
        const auto pointLayer = FeatureLayerOf(*pointDefinition);
        for (const auto& [definition, layer] : {std::pair{pointDefinition, pointLayer},
                                                std::pair{watershedDefinition, watershedLayer},
                                                std::pair{regionDefinition, regionLayer}})
            if (!layer->Valid()) {
                platform::ui::MsgBox(definition->Name() + " is not valid.");
                throw EarlyEnd{};
            }
        const auto points = ClassOf(*pointLayer);
        step = 20;
        const auto regions = ClassOf(*regionLayer);
        // The field is checked before any region is read, because step 5 drops the error of a
        // single region without a message. A wrong field name would otherwise look like a run that
        // met no regions.
        if (regions->FindField(regionField) < 0) {
            platform::ui::MsgBox("RegionID Field [" + regionField +
                                 "] is not found in Region Layer: " + regionLayer->Name());
            throw EarlyEnd{};
        }

        // 3. The watersheds to process.
        auto watersheds = ClassOf(*watershedLayer);
        const std::string alias = watersheds->AliasName();
        std::vector<std::int64_t> chosen;
        // The test looks at the selection itself and not at what is left of it. If every selected
        // feature has been deleted, the list ends up empty; it does not widen to the whole layer.
        if (!watershedLayer->Selection().empty()) {
            // The selection as it stands now: features deleted since are no longer in it.
            const auto existing = watersheds->SelectOids();
            const std::set<std::int64_t> present(existing.begin(), existing.end());
            for (const auto oid : watershedLayer->Selection())
                if (present.contains(oid))
                    chosen.push_back(oid);
        } else {
            chosen = watersheds->SelectOids();
            if (chosen.empty()) {
                platform::ui::MsgBox("No feature exist in layer " + alias);
                throw EarlyEnd{};
            }
            // A layer with a single feature is processed without a question. The user is asked
            // only when nothing is selected and there are several features, since all of them
            // would then be overwritten.
            if (chosen.size() > 1 &&
                platform::ui::MsgBox("No feature is selected in layer " + alias +
                                         "\r\nThe selected parameter(s) will be calculated for "
                                         "all features in " +
                                         alias,
                                     platform::ui::kOkCancel) != platform::ui::kOk)
                throw EarlyEnd{true};
        }
        const auto regionWorkspace = regions->GetWorkspace();
        utils.Try2RegisterAsVersioned(watersheds.get(), true);
        const auto watershedWorkspace = watersheds->GetWorkspace();

        // 4. The parameter table.
        std::shared_ptr<gdb::Table> parameterTable;
        // The table is looked for in three places in turn: the resolved definition, the map's
        // stand-alone tables, and the watershed workspace. One opened from the workspace is also
        // added to the map. Finding none is not yet an error, because step 6 needs the table only
        // if a region value was found.
        if (const auto definition = resolved->GetQvLayerByTagName(kParameterTable);
            definition && definition->pTable())
            parameterTable = TableOf(definition->pTable());
        if (!parameterTable && m_map)
            if (const auto standalone = utils.GetpTable(*m_map, kParameterTable, kTableDataType,
                                                        regionWorkspace->PathName()))
                parameterTable = TableOf(standalone);
        if (!parameterTable) {
            parameterTable = utils.OpenTable(watershedWorkspace, kParameterTable);
            if (parameterTable && m_map)
                m_map->AddTable(std::make_shared<host::StandaloneTable>(
                    kParameterTable,
                    host::DataSource{watershedWorkspace->PathName(), kParameterTable, ""}));
        }

        // 5. The regions each watershed overlaps. A region feature that cannot be read or
        // intersected adds nothing; the pass goes on. The regions met are kept (in the order
        // the search returned them), so that the edit pass finds the region of an outlet
        // inside its watershed among them.
        std::map<std::int64_t, RegionAreas> regionAreas;
        std::map<std::int64_t, std::vector<std::int64_t>> regionsMet;
        std::map<std::int64_t, std::shared_ptr<gdb::Row>> regionRows;
        std::vector<std::string> storedValues;
        // Spans the reading of all watersheds and is ended explicitly below, before the dialog
        // waits for the user and before the edit session starts.
        ReadTransactions reading({watersheds->GetWorkspace(), regionWorkspace});
        for (const auto oid : chosen) {
            RegionAreas areas;
            try {
                const auto watershed = watersheds->GetFeature(oid);
                const auto& shape = watershed->Shape();
                // A watershed of another geometry type gets no entry in regionsMet. The edit pass
                // then falls back to a spatial search for its outlet's region.
                if (shape.Type() == platform::geometry::GeometryType::Polygon) {
                    auto filter =
                        gdb::QueryFilter::Spatial(shape, gdb::SpatialRelation::Intersects);
                    filter.geometryField = regions->ShapeFieldName();
                    auto cursor = regions->Search(&filter, false);
                    std::vector<std::int64_t> met;
                    while (auto region = cursor->NextRow()) {
                        // The region is recorded before its value is read, so one with an empty or
                        // unusable value can still be found as the region of an outlet. A region
                        // shared by several watersheds is kept once in regionRows, with the row
                        // read first.
                        met.push_back(region->OID());
                        regionRows.try_emplace(region->OID(), region);
                        try {
                            const Variant stored = region->Value(regionField);
                            const std::string text =
                                stored.IsNull() || stored.IsEmpty() ? "" : stored.ToString();
                            if (text.empty())
                                continue;
                            // The search also returns regions that only touch the boundary. Asking
                            // for areas alone makes such a contact an empty result, which adds no
                            // area.
                            const auto common = shape.Intersection(
                                region->Shape(), platform::geometry::Dimension::Areas);
                            if (!common.IsEmpty()) {
                                const double area = common.Area();
                                const std::int32_t number = modConst::GetRegressionRegionID(
                                    nullptr, WholeNumber(stored.ToDouble(), "a region value"),
                                    base);
                                const std::string key = std::to_string(number);
                                if (std::none_of(
                                        areas.begin(), areas.end(),
                                        [&](const auto& entry) { return entry.first == key; }))
                                    areas.emplace_back(key, area);
                            }
                            // Reached also by a region that merely touches the watershed, so its
                            // equations still count in step 6. A region whose value failed to
                            // convert above has left the block by then and is not listed. Each
                            // text is kept once.
                            if (std::find(storedValues.begin(), storedValues.end(), text) ==
                                storedValues.end())
                                storedValues.push_back(text);
                        } catch (const std::exception&) {
                            // this region adds nothing
                        }
                    }
                    // Only a complete list stands for a search.
                    regionsMet[oid] = std::move(met);
                }
            } catch (const std::exception&) {
                // this watershed's regions stay as far as they were found
            }
            regionAreas[oid] = std::move(areas);
        }
        reading.End();

        // 6. The parameters the met regions' equations use are offered first.
        step = 25;
        // Without any region value there are no equations to look up. No parameter is offered
        // first, and the parameter table may be missing.
        if (storedValues.empty()) {
            for (const auto& field : *cQvFields)
                field->SetRequired(false);
        } else {
            if (!parameterTable)
                throw platform::Error(platform::errors::kNotFound, kSource,
                                      "The table " + std::string(kParameterTable) +
                                          " is not found.");
            const auto filter =
                gdb::QueryFilter::Where(StoredValuesClause(regionField, storedValues));
            auto cursor = parameterTable->Search(&filter, false);
            // The preset marks are cleared only if the table has the GISParameter column to set
            // new ones from; otherwise the marks from the configuration stand. Tags in the table
            // that are not among the configured fields are ignored.
            if (parameterTable->FindField("GISParameter") >= 0) {
                for (const auto& field : *cQvFields)
                    field->SetRequired(false);
                while (auto row = cursor->NextRow()) {
                    const Variant value = row->Value("GISParameter");
                    const std::string tag =
                        value.IsNull() || value.IsEmpty() ? "" : value.ToString();
                    if (!tag.empty())
                        if (const auto field = cQvFields->GetQvFieldByTagName(tag))
                            field->SetRequired(true);
                }
            }
        }
        {
            params::frmSelection selection;
            selection.init(cQvFields, 0, processAll ? 1 : 0);
            selection.Show(platform::ui::kModal);
            step = 26;
            // Both the cancel flag and the edited list are read from the form before Unload, and
            // the exception is thrown after it, so the form is unloaded on a cancel too.
            const bool cancelled = selection.bCancelled;
            if (!cancelled)
                cQvFields = selection.cQvFields;
            selection.Unload();
            if (cancelled)
                throw EarlyEnd{true};
        }
        if (pointer)
            modConst::SetMouseCursor(host::kCursorBusy);

        // 7. The layers of the chosen parameters.
        std::vector<std::shared_ptr<QvField>> chosenFields;
        // Required now holds the user's choice from the dialog. The list shares its field objects
        // with cQvFields, so a mark cleared in step 8 is also seen by the extraction, which is
        // given cQvFields.
        for (const auto& field : *cQvFields)
            if (field->Required())
                chosenFields.push_back(field);
        for (const auto& field : chosenFields)
            if (const auto& nested = field->QvLayers())
                for (const auto& layer : *nested) {
                    std::string ignored;
                    manager.FindpLayer4QvLayer(layer.get(), ignored, "");
                    // The lookup by name in the map is a second attempt, used only if the manager
                    // has bound no layer.
                    if (!layer->pLayer() && m_map)
                        layer->SetpLayer(utils.GetpLayerByName(*m_map, layer->Name(), false));
                }
        QvLayers request;
        for (const auto& field : chosenFields)
            params::AddParameterLayers(*field, request);
        // Starts as an empty collection so that the lookups by tag in steps 7 and 8 work without a
        // null test when the chosen parameters ask for no layers.
        auto requestLayers = std::make_shared<QvLayers>();
        std::optional<platform::raster::RasterDataset> zoneRaster;
        if (request.Count() > 0) {
            requestLayers =
                framework::QvProgWorkMgr::ResolvedLayers(manager.GetQvLayersByCollection(
                    request, *LayerRequestParameters(Caption(), helpTopic, 0)));
            if (!requestLayers)
                throw EarlyEnd{true};
            for (const auto& layer : *requestLayers) {
                if (layer->LayerType() != framework::RasterLayer || !layer->pLayer())
                    continue;
                auto raster = params::RasterOfLayer(*layer->pLayer());
                // The raster with the smallest cells becomes the zone raster for all parameters.
                // With cell sizes of 30, 10 and 10 the second is taken, as an equal size does not
                // replace it. Without any raster the extraction is passed null.
                if (raster && (!zoneRaster || raster->CellSizeX() < zoneRaster->CellSizeX()))
                    zoneRaster = std::move(raster);
            }
        }
        // Copies the layers the user settled on in the request back to the fields by tag. A layer
        // whose tag is not in the result keeps the binding found above.
        for (const auto& field : chosenFields)
            if (const auto& nested = field->QvLayers())
                for (const auto& layer : *nested)
                    if (const auto bound = requestLayers->GetQvLayerByTagName(layer->TagName()))
                        layer->SetpLayer(bound->pLayer());

        // 8. The parameters to compute.
        framework::common::dCollection dWshParams;
        bool mapAdded = false;
        for (const auto& field : chosenFields) {
            const std::string method = KeyText(*field, "COMPMETHOD");
            const std::string layerTag = params::Trim(KeyText(*field, "QVLAYER"));
            auto parameter = std::make_shared<params::WshParam>();
            parameter->init(field->Name(), method);
            if (params::Upper(params::Trim(method)) != "CUSTTYPE") {
                std::shared_ptr<host::Layer> layer;
                // A QVLAYER tag takes precedence, and if it is not found there is no fallback to
                // the nested layers. Only without a tag is the first nested layer used, counted
                // from 1, and dropped if it is not valid.
                if (!layerTag.empty()) {
                    if (const auto bound = requestLayers->GetQvLayerByTagName(layerTag))
                        layer = bound->pLayer();
                } else if (const auto& nested = field->QvLayers(); nested && nested->Count() > 0) {
                    layer = nested->Item(1)->pLayer();
                    if (layer && !layer->Valid())
                        layer.reset();
                }
                // A parameter whose layer is missing or is not a raster gets no entry in
                // dWshParams, and no message is shown for it here.
                if (layer && layer->Kind() == host::LayerKind::Raster)
                    if (auto raster = params::RasterOfLayer(*layer)) {
                        parameter->SetpRaster(std::move(raster));
                        dWshParams.Add(Variant(parameter), parameter->sKeys);
                    }
                continue;
            }
            const std::string opName = KeyText(*field, "CUSTOPNAME");
            if (params::Trim(opName).empty()) {
                // Taking back the mark keeps the run going for the other parameters, while the
                // message tells the user which one is left out.
                field->SetRequired(false);
                platform::ui::MsgBox("Custom operation CUSTOPNAME not defined in the XML for the "
                                     "parameter " +
                                     field->TagName() + ". This parameter will not be computed.");
                continue;
            }
            // Only the classes registered with the host are made: a configuration never names
            // a library to load.
            std::shared_ptr<params::IWshParamOp> op;
            try {
                op = std::dynamic_pointer_cast<params::IWshParamOp>(
                    platform::com::ComponentRegistry::Instance().Create(opName));
            } catch (const std::exception&) {
            }
            // A failed creation and an object that is not an IWshParamOp both leave op null, so
            // one test and one message cover them.
            if (!op) {
                field->SetRequired(false);
                platform::ui::MsgBox("Custom operation " + opName + " used to compute parameter " +
                                     field->TagName() +
                                     " not found. This parameter will not be computed.");
                continue;
            }
            parameter->SetpOperator(op);
            // The map and the manager are added under fixed keys, so the flag lets only the first
            // custom parameter add them. Without a custom parameter they are not added at all.
            if (!mapAdded) {
                mapAdded = true;
                dSupportingData.Add(Variant(m_map), "MAP");
                dSupportingData.Add(Variant(m_manager), "PROGMGR");
            }
            dWshParams.Add(Variant(parameter), parameter->sKeys);
        }
        if (manager.iProgDebug() != 0)
            manager.ShowMsgBox(cQvFields->toString(),
                               "dwshparams.Count=" + std::to_string(dWshParams.Count()));

        // 9. The edit pass: one session for all watersheds, kept only at the end.
        watersheds = params::FeatureClassOfLayer(*watershedLayer);
        if (!watersheds) {
            platform::ui::MsgBox(watershedLayer->Name() + " has not dataset.");
            throw EarlyEnd{};
        }
        // Tested before the editor is fetched, so an empty layer never opens an edit session.
        if (watersheds->FeatureCount() == 0) {
            platform::ui::MsgBox(watershedLayer->Name() + " has 0 records.");
            throw EarlyEnd{};
        }
        if (manager.iProgDebug() == 1) {
            std::string dump;
            for (const auto& layer : *resolved)
                dump += (dump.empty() ? "" : "\r\n") + layer->toString();
            manager.ShowMsgBox(dump, "");
        }
        editor = host::FindEditor(*m_app);
        if (!editor)
            throw platform::Error(platform::errors::kNotFound, kSource,
                                  "The editor korvaneEditor.Editor is not loaded.");
        editor->StartEditing(watersheds->GetWorkspace());
        startedEditing = true;
        editor->StartOperation();
        // Written through the session's workspace object, so that the writes are the session's.
        watersheds = editor->EditWorkspace()->OpenFeatureClass(watersheds->Name());
        // The list is built again from the current selection instead of reusing the one from step
        // 3, because dialogs have been open since. A watershed that was not in the earlier list
        // has no entry in regionAreas; its region shares stay 0 and its outlet's region is
        // searched for.
        keptSelection = watershedLayer->Selection();
        std::vector<std::int64_t> pass;
        if (!keptSelection.empty()) {
            const auto existing = watersheds->SelectOids();
            const std::set<std::int64_t> present(existing.begin(), existing.end());
            for (const auto oid : keptSelection)
                if (present.contains(oid))
                    pass.push_back(oid);
        } else {
            pass = watersheds->SelectOids();
        }
        bool success = true;
        auto& cancel = m_app->GetCancelTracker();
        // Clears a cancel left over from before, which would otherwise end the loop at its first
        // watershed.
        cancel.Reset();
        const bool hasHydArea = watersheds->FindField("HYD_AREA") >= 0;
        // The outlet of each watershed, read in one pass rather than one query per watershed:
        // the first point (in storage order) whose DRAINID equals the watershed's NERINID. A
        // text DRAINID equals it only when written as that number ("0101" is not 101).
        std::map<std::int32_t, platform::geometry::Geometry> outletOf;
        {
            auto cursor = points->Search(nullptr, false);
            while (const auto point = cursor->NextRow()) {
                const Variant drainId = point->Value("DRAINID");
                if (drainId.IsNull() || drainId.IsEmpty() || !IsNumber(drainId.ToString()))
                    continue;
                const double id = drainId.ToDouble();
                // Only whole numbers within the integer range may be cast: 101.5 is skipped, and
                // so are infinite values and those that are not numbers. The range test has to
                // precede the cast.
                if (id != std::floor(id) || id < std::numeric_limits<std::int32_t>::min() ||
                    id > std::numeric_limits<std::int32_t>::max())
                    continue;
                if (drainId.Type() == platform::com::VariantType::String &&
                    drainId.ToString() != std::to_string(std::int32_t(id)))
                    continue;
                outletOf.emplace(std::int32_t(id), point->Shape());
            }
        }
        for (const auto oid : pass) {
            if (pointer)
                modConst::SetMouseCursor(host::kCursorBusy);
            // Asked before each watershed, so a cancel never leaves one half written. The
            // watersheds already stored in this session are dropped as well, because the closing
            // path does not save.
            if (!cancel.Continue()) {
                platform::ui::MsgBox("Operation cancelled by the user!");
                throw EarlyEnd{true};
            }
            auto feature = watersheds->GetFeature(oid);
            dSupportingData.SetValue(params::AsVariant(feature), "MFEATURE");
            dSupportingData.SetValue(params::AsVariant(feature), "LOCALFEATURE");
            dSupportingData.SetValue(Variant(extract), "EXTRACTPARAMS");
            std::string message;
            // A failure marks the whole run as completed with errors but does not stop it. This
            // watershed still gets its region values and is stored, and the next one follows.
            if (!extract->ExtParametersByFeatureG(m_manager.get(), *feature,
                                                  zoneRaster ? &*zoneRaster : nullptr, *cQvFields,
                                                  message, &dWshParams, &dSupportingData))
                success = false;
            // The fields A1 to A5 that exist are set to 0 first, so that a share from an earlier
            // run does not remain for a region the watershed no longer meets.
            for (int region = 1; region <= 5; ++region)
                if (const std::string name = "A" + std::to_string(region);
                    watersheds->FindField(name) >= 0)
                    feature->SetValue(name, Variant(0.0));
            // The share is a percentage of the watershed's own area: 250 of 1000 is stored as 25.
            // The test for an area above 0 keeps the division valid; without it the zeros set
            // above remain.
            const double watershedArea = feature->Shape().Area();
            if (const auto found = regionAreas.find(oid);
                found != regionAreas.end() && !found->second.empty() && watershedArea > 0)
                for (const auto& [region, area] :
                     FoldSmallRegions(found->second, watershedArea, threshold))
                    if (const std::string name = "A" + region; watersheds->FindField(name) >= 0)
                        feature->SetValue(name, Variant(area / watershedArea * 100.0));

            // The hydrologic region of the outlet point: the first point draining it.
            const std::int32_t nerinId = utils.GetNerinID(feature.get(), "NERINID");
            // A watershed with no matching outlet point keeps the HYD_AREA it had.
            if (const auto point = outletOf.find(nerinId); point != outletOf.end()) {
                // An outlet inside its watershed lies in no region the watershed does not
                // meet: the first of those that holds it is the one a search would return.
                std::shared_ptr<gdb::Row> region;
                if (const auto met = regionsMet.find(oid);
                    met != regionsMet.end() && feature->Shape().Intersects(point->second)) {
                    // The row lookup cannot fail, since step 5 put every region into regionRows
                    // when it added it to the list. If none of the regions holds the outlet,
                    // region stays null and HYD_AREA is not changed.
                    for (const auto regionOid : met->second)
                        if (const auto& row = regionRows.at(regionOid);
                            row->Shape().Intersects(point->second)) {
                            region = row;
                            break;
                        }
                } else {
                    // Taken when the outlet lies outside its watershed, or when step 5 has no
                    // complete list for it. In both cases the recorded regions cannot answer the
                    // question.
                    auto regionFilter =
                        gdb::QueryFilter::Spatial(point->second, gdb::SpatialRelation::Intersects);
                    regionFilter.geometryField = regions->ShapeFieldName();
                    region = regions->Search(&regionFilter, false)->NextRow();
                }
                if (region) {
                    // The region's own HYD_AREA is used as it stands if it is numeric. Otherwise
                    // the region field is converted with the same base as the areas in step 5, so
                    // both give the same number for a region. If neither is numeric, the
                    // watershed's field is left alone.
                    std::string code = utils.GetValue(region.get(), "HYD_AREA");
                    if (!IsNumber(code)) {
                        code = utils.GetValue(region.get(), regionField);
                        if (IsNumber(code))
                            code = std::to_string(modConst::GetRegressionRegionID(
                                nullptr, WholeNumber(NumberOfText(code), "a region value"), base));
                    }
                    if (IsNumber(code) && hasHydArea)
                        feature->SetValue("HYD_AREA", Variant(code));
                }
            }
            // One store per watershed, after the extraction, the shares and the region code have
            // all been set.
            feature->Store();
        }
        // The operation is closed before the session that contains it, and StopEditing(true) saves
        // the work of all watersheds at once. The flag is cleared only after that call has
        // returned, so if the save throws, the closing path still ends the session.
        editor->StopOperation("Editor stopped.");
        editor->StopEditing(true);
        startedEditing = false;
        if (!keptSelection.empty())
            utils.ReApplySelection(watershedLayer.get(), keptSelection, m_map.get(), true);
        if (pointer)
            modConst::SetMouseCursor(host::kCursorArrow);
        // MSG is a text that may have been left in the supporting data during the run. It is shown
        // before the final message, and nothing is shown when it is empty.
        if (const std::string msg = dSupportingData.GetValueString("MSG"); !msg.empty())
            platform::ui::MsgBox(msg);
        platform::ui::MsgBox(success ? "Parameters extraction successfully completed."
                                     : "Parameters extraction completed with errors.");
        return 0;
    } catch (const EarlyEnd& end) {
        // The edits are dropped and the selection restored before the outcome is reported to the
        // host. EarlyEnd does not derive from std::exception, so the handlers for std::exception
        // further up cannot swallow it.
        closing();
        if (end.cancelled)
            host::Application::ReportCancel("Cancelled.");
        else
            host::Application::ReportFailure(Caption() + " stopped.");
        return 1;
    } catch (const std::exception& e) {
        // The arrow is restored before the error is shown, so the user does not face the message
        // with a busy cursor. Clearing the flag afterwards keeps the closing path from setting it
        // a second time.
        if (pointer)
            modConst::SetMouseCursor(host::kCursorArrow);
        // Number and description are taken once and used for both the message and the report to
        // the host. The closing path comes between the two, so the edits are already dropped when
        // the failure is reported.
        const std::string number = std::to_string(params::ErrorNumberOf(e));
        const std::string description = params::ErrorDescriptionOf(e);
        modConst::ShowErrorMessage(kSource + number + "," + description +
                                       " lNumber = " + std::to_string(step),
                                   "", false, &e);
        pointer = false;
        closing();
        host::Application::ReportFailure(number + ", " + description);
        return 1;
    }
}

} // namespace basin::regression
