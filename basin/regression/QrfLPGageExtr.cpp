/*
 * Carries the R values of stream gages over to watersheds, scaled by the difference in area, and
 * writes them with the resulting flows into the R and Q fields ending in "_mod".
 * DoGageExtrapolation first resolves three layers and checks their fields, and only then opens an
 * edit session. For each watershed it picks a control area, follows its key to a gage and stores
 * the row. One edit operation spans the whole loop, so a failure keeps none of the rows. It works
 * on the m_app, m_manager and m_map that the click has set, so it must run after those steps.
 */
#include "basin/regression/QrfLPGageExtr.h"

#include "basin/common/ErrorParts.h"
#include "basin/params/Basinkit9Context.h"
#include "basin/params/SupportingData.h"
#include "basin/params/modConst.h"
#include "basin/regression/GageKeyIndex.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/QvUtilsGen.h"
#include "framework/common/dCollection.h"
#include "platform/com/Error.h"
#include "platform/com/Variant.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/QueryFilter.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Workspace.h"
#include "platform/host/Application.h"
#include "platform/host/Editor.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/ui/MsgBox.h"

#include <array>
#include <cmath>

namespace basin::regression
{

namespace
{

namespace gdb = platform::gdb;
namespace host = platform::host;
namespace modConst = params::modConst;
using framework::QvFields;
using framework::QvLayer;
using framework::QvLayers;
using platform::com::Variant;

constexpr const char* kSource = "QrfLPGageExtr";
// Each suffix builds a family of field names: "2" gives R2 on the gages, and Q2, R2_mod, Q2_mod
// and the optional C_Q2 on the watersheds. A new suffix therefore requires new fields in both
// layers.
constexpr std::array<const char*, 6> kSuffixes = {"2", "5", "10", "25", "50", "100"};
// Larger than any control area the run compares: the first qualifying one always wins over it.
constexpr double kNoArea = 1345783609625000.0;
constexpr const char* kNoMatch =
    "No matching gage is found within 50% of drainage area residing in the waterway.";

/// A run that ends before any edit, its message (if any) shown.
struct EarlyEnd {
    bool cancelled = false; ///< the user's choice, not a failure
};

std::shared_ptr<QvLayers> LayersOf(const std::shared_ptr<framework::common::dCollection>& result)
{
    // A missing result, or an entry "0" that holds no object, becomes null, and the caller treats
    // null like an empty collection: as a cancelled layer request.
    if (!result)
        return nullptr;
    const Variant value = result->GetValue("0");
    if (value.Type() != platform::com::VariantType::Object)
        return nullptr;
    return std::dynamic_pointer_cast<QvLayers>(value.ToObject());
}

bool IsNumber(const std::string& text) { return platform::com::IsNumericText(text); }

std::string Upper(std::string text)
{
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char can hold for non-ASCII letters.
    for (char& c : text)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

/// The settings of LPGAGEEXTR_PARAMS; a value that breaks its rule leaves the default.
struct Settings {
    // Half-width of the accepted area window, as a share of the watershed's area: 0.5 accepts
    // control areas from half to one and a half times its size.
    float fraction = 0.5F;
    // Field of the control area that holds the key of its gage.
    std::string keyFrom = "WSHID";
    // Field of the gage layer in which that key is looked up. Unlike keyFrom, it is checked before
    // the run edits anything.
    std::string keyTo = "STA_NUM";
};

// Works pair by pair, so one bad value does not discard the others: "AREAFRACTION=abc;KEYFROM=ID"
// keeps the fraction at 0.5 and the key field STA_NUM, but reads the control area's key from ID.
Settings ReadSettings(const std::string& text)
{
    Settings settings;
    if (params::Trim(text).empty())
        return settings;
    const auto pairs = framework::ParseAdditionalParams(text, ";", "=");
    if (const std::string value = pairs->GetValueString("AREAFRACTION"); IsNumber(value)) {
        const double number = Variant(value).ToDouble();
        // Both limits are exclusive: 0.25 is taken, while 0 and 10 leave the default.
        if (number > 0 && number < 10)
            settings.fraction = float(number);
    }
    if (const std::string value = pairs->GetValueString("KEYFROM"); !params::Trim(value).empty())
        settings.keyFrom = value;
    if (const std::string value = pairs->GetValueString("KEYTO"); !params::Trim(value).empty())
        settings.keyTo = value;
    return settings;
}

/// The three definitions the run builds when the configuration has none.
std::shared_ptr<QvLayers> BuiltLayers()
{
    // The tags are the ones DoGageExtrapolation sorts the resolved layers by, so a tag renamed
    // here has to be renamed there too.
    auto layers = std::make_shared<QvLayers>();
    for (const auto& [tag, shape] :
         {std::pair{"WATERSHED", 4}, std::pair{"GSPOLY", 4}, std::pair{"STREAMGAGES", 1}})
        layers->Add(QvLayers::Create(tag, true, framework::FeatureLayer,
                                     framework::E_CanCreateOrAppend, nullptr, shape),
                    tag);
    return layers;
}

/// The fields the run writes into the watersheds, which the layer request checks for and can
/// add.
void AddOutputFields(QvLayer& watershed)
{
    // Fields already in a configured definition are kept and the twelve output fields, R2_mod to
    // Q100_mod, are added to them. The layer request reads this list, so the call has to come
    // before it.
    auto fields = watershed.Fields() ? watershed.Fields() : std::make_shared<QvFields>();
    for (const char* suffix : kSuffixes)
        for (const auto& name :
             {std::string("R") + suffix + "_mod", std::string("Q") + suffix + "_mod"})
            fields->Add(QvFields::Create(name, framework::E_CheckOrCreate,
                                         std::int32_t(gdb::FieldType::Double), name, name, 14, 4,
                                         "", 1),
                        name);
    watershed.SetFields(fields);
}

} // namespace

// Every path returns 0. The outcome reaches the host through ReportCancel or ReportFailure, and
// neither is called when the run completes.
std::int16_t QrfLPGageExtr::DoGageExtrapolation()
{
    framework::QvProgWorkMgr& manager = *m_manager;
    framework::QvUtilsGen& utils =
        manager.pUtils() ? *manager.pUtils() : params::Basinkit9Context::Instance().Utils();
    // Marks the stage reached. The error box prints it as lNumber, so 12 there means that the run
    // failed after the field checks and before the gages were indexed.
    int step = 0;
    std::shared_ptr<host::Editor> editor;
    // True only while a session opened by this run is unfinished; discardEdits does nothing
    // otherwise and so leaves alone a session it did not start.
    bool startedEditing = false;
    std::shared_ptr<host::Layer> watershedLayer, gageLayer;
    std::vector<std::int64_t> keptWatersheds, keptGages;

    // Gives back the selections kept at the start, the view refreshed once.
    const auto restoreSelections = [&] {
        try {
            // The refresh is left to the gage call below when there are gages to reselect, hence
            // keptGages.empty() as the last argument.
            if (watershedLayer && !keptWatersheds.empty())
                utils.ReApplySelection(watershedLayer.get(), keptWatersheds, m_map.get(),
                                       keptGages.empty());
            if (gageLayer && !keptGages.empty())
                utils.ReApplySelection(gageLayer.get(), keptGages, m_map.get(), true);
        } catch (const std::exception&) {
            // the selections are the user's view only; the edits are settled already
        }
    };
    // An edit session this run started and did not finish: nothing of it is kept.
    const auto discardEdits = [&] {
        if (!startedEditing || !editor)
            return;
        // Cleared before the calls that may throw, so a second call cannot try to close the same
        // session again.
        startedEditing = false;
        try {
            if (editor->GetEditState() == host::EditState::NotEditing)
                return;
            // The open operation is aborted first; the session is then stopped with false, which
            // drops its edits.
            if (editor->IsInOperation())
                editor->AbortOperation();
            editor->StopEditing(false);
        } catch (const std::exception&) {
            // the session is gone already, and its edits with it
        }
    };

    try {
        // The settings and the layer definitions.
        const Settings settings = ReadSettings(manager.GetFunctionParam(
            std::string_view(ConfigName()), modConst::kRegressionFunction, "LPGAGEEXTR_PARAMS"));
        auto layers = modConst::GetGageExtrapolationLayers(manager);
        if (!layers)
            layers = BuiltLayers();
        for (const auto& layer : *layers)
            layer->SetForInput(true);
        const auto watershedDefinition = layers->GetQvLayerByTagName("WATERSHED");
        if (!watershedDefinition)
            throw platform::Error(platform::errors::kNotFound, kSource,
                                  "The layer definition WATERSHED is not found under "
                                  "LPGAGEEXTR_PARAMS.");
        AddOutputFields(*watershedDefinition);

        step = 5;
        const auto parameters = LayerRequestParameters(
            "Choose layers to perform LP gage extrapolation",
            "Select: \r\n1. Watershed = Polygon Layer hosting waterhed polygons.\r\n2. GSPoly = "
            "Polygon layer hosting the control area polygons of stream gaging stations\r\n3. "
            "StreamGages = Point layer hosting the stream gage point/attribute values.",
            0, false);

        step = 10;
        const auto resolved = LayersOf(manager.GetQvLayersByCollection(*layers, *parameters));
        // Nothing resolved counts as the user having closed the layer request, so the run ends as
        // cancelled and not as failed.
        if (!resolved || resolved->Count() == 0)
            throw EarlyEnd{true};
        std::shared_ptr<gdb::FeatureClass> watersheds, controlAreas, gages;
        for (const auto& definition : *resolved) {
            const auto& layer = definition->pLayer();
            // This check comes before the tag is looked at, so an invalid layer ends the run even
            // if its tag is none of the three.
            if (!layer || layer->Kind() != host::LayerKind::Feature || !layer->Valid()) {
                platform::ui::MsgBox(definition->Name() + " layer is not valid.",
                                     platform::ui::kOkOnly, "LP gage extrapolation");
                throw EarlyEnd{};
            }
            const std::string tag = Upper(definition->TagName());
            if (tag != "WATERSHED" && tag != "GSPOLY" && tag != "STREAMGAGES")
                continue;
            auto features = params::FeatureClassOfLayer(*layer);
            if (!features)
                throw platform::Error(platform::errors::kNotFound, kSource,
                                      "The dataset of the layer " + layer->Name() +
                                          " cannot be opened.");
            if (definition->Fields())
                definition->Fields()->UpdateFieldsIndex2(features.get());
            if (tag == "WATERSHED") {
                watershedLayer = layer;
                watersheds = features;
            } else if (tag == "GSPOLY") {
                controlAreas = features;
            } else {
                gageLayer = layer;
                gages = features;
                // Kept as soon as the layer is known, so that an early end in a later check can
                // already restore it.
                keptGages = layer->Selection();
            }
        }
        // Afterwards all three classes are non-null, which the field checks and the edit loop rely
        // on.
        for (const auto& [features, tag] :
             {std::pair{watersheds, "WATERSHED"}, std::pair{controlAreas, "GSPOLY"},
              std::pair{gages, "STREAMGAGES"}})
            if (!features)
                throw platform::Error(platform::errors::kNotFound, kSource,
                                      std::string("The layer ") + tag + " is not resolved.");

        // Every field the run reads or writes by name, the gage key among them.
        const auto missing = [](const gdb::FeatureClass& features, const std::string& name) {
            if (features.FindField(name) >= 0)
                return false;
            platform::ui::MsgBox(name + " Field does not exist in " + features.AliasName());
            return true;
        };
        // The checks stop at the first missing field, so the user sees one box and not a list.
        // They run before StartEditing, so there is nothing to undo.
        for (const std::string suffix : kSuffixes)
            if (missing(*gages, "R" + suffix) || missing(*watersheds, "Q" + suffix) ||
                missing(*watersheds, "R" + suffix + "_mod") ||
                missing(*watersheds, "Q" + suffix + "_mod"))
                throw EarlyEnd{};
        if (missing(*gages, settings.keyTo))
            throw EarlyEnd{};

        // The watersheds: the selection, else all of them once the user agrees.
        step = 12;
        const std::string alias = watersheds->AliasName();
        // Read before the session starts. The list serves twice: as the watersheds to process and
        // as the selection to restore at the end.
        keptWatersheds = watershedLayer->Selection();
        std::vector<std::int64_t> chosen;
        std::int64_t total = 0;
        if (!keptWatersheds.empty()) {
            chosen = keptWatersheds;
            total = std::int64_t(chosen.size());
        } else {
            // An empty layer is a failure with its own message, while declining the question that
            // follows is a cancellation.
            total = watersheds->FeatureCount();
            if (total == 0) {
                platform::ui::MsgBox("No exist on layer: " + alias);
                throw EarlyEnd{};
            }
            if (platform::ui::MsgBox("No features are selected on layer " + alias +
                                         "\r\nOK       = to apply the operaion to all features "
                                         "on layer " +
                                         alias + "\r\nCancel = to exit.",
                                     platform::ui::kOkCancel) != platform::ui::kOk)
                throw EarlyEnd{true};
        }

        step = 20;
        // The gages by key, read once rather than queried for every watershed.
        const GageKeyIndex gagesByKey(*gages, settings.keyTo);
        editor = host::FindEditor(*m_app);
        if (!editor)
            throw platform::Error(platform::errors::kNotFound, kSource,
                                  "The editor korvaneEditor.Editor is not loaded.");
        // Asked before this run opens its own session; a false answer ends the run as cancelled.
        if (!utils.ChkEditState(m_app.get()))
            throw EarlyEnd{true};
        // Compared while both classes still come from their layers, because the watershed class is
        // replaced below.
        const bool controlsBeside =
            controlAreas->GetWorkspace()->PathName() == watersheds->GetWorkspace()->PathName();
        editor->StartEditing(watersheds->GetWorkspace());
        // Set only after StartEditing has returned; if that call throws, there is no session of
        // this run to discard.
        startedEditing = true;
        editor->StartOperation();
        // Written through the session's workspace object, so that the writes are the session's;
        // control areas in the same database are read through it too, inside its transaction
        // rather than locking the file for every query.
        watersheds = editor->EditWorkspace()->OpenFeatureClass(watersheds->Name());
        if (controlsBeside)
            controlAreas = editor->EditWorkspace()->OpenFeatureClass(controlAreas->Name());
        // Without a selection the ids are taken from the class opened through the session, which
        // is also the one the rows are fetched from.
        if (keptWatersheds.empty())
            chosen = watersheds->SelectOids();

        const double f = settings.fraction;
        const std::string oidField = watersheds->OIDFieldName();
        const std::string gageAlias = gages->AliasName();
        const bool drawMatches = manager.iProgDebug() == 1 && m_map;
        std::string report, status;
        std::int64_t n = 0;
        for (const auto oid : chosen) {
            // Counts watersheds with an empty shape too, although they get no report line: if the
            // second is empty, the report goes from 1 to 3.
            ++n;
            const auto feature = watersheds->GetFeature(oid);
            status = "Processing " + std::to_string(n) + " of " + std::to_string(total) +
                     " [oid=" + std::to_string(oid) + "] Layer=" + alias;
            const auto& shape = feature->Shape();
            if (shape.IsEmpty()) {
                manager.SetMsg(status);
                continue;
            }
            // The smallest intersecting control area within the window around the watershed's
            // area; of equal ones the first found.
            const double aw = shape.Area();
            const double lower = (1 - f) * aw, upper = (1 + f) * aw;
            // Starting from this value lets the loop use one comparison for the first candidate
            // and all later ones.
            double best = kNoArea;
            std::shared_ptr<gdb::Row> match;
            auto filter = gdb::QueryFilter::Spatial(shape, gdb::SpatialRelation::Intersects);
            filter.geometryField = controlAreas->ShapeFieldName();
            auto cursor = controlAreas->Search(&filter, false);
            while (auto control = cursor->NextRow()) {
                if (control->Shape().IsEmpty())
                    continue;
                const double ag = control->Shape().Area();
                // The smallest area wins, not the closest one. With a fraction of 0.5 and a
                // watershed of 100 the window is 50 to 150; of control areas 90, 60 and 140 the
                // first is taken, 60 replaces it, and 140 is passed over.
                if (lower <= ag && ag <= upper && best > ag) {
                    best = ag;
                    match = std::move(control);
                }
            }
            // The query is finished before the watershed row is written; best and match hold all
            // that is needed from it.
            cursor.reset();

            // Stays in place in two cases: no control area fits the window, or one fits but its
            // key leads to no gage. The watershed is not stored in either case.
            std::string result = kNoMatch;
            if (match) {
                if (drawMatches)
                    utils.AddGraphicPolygon(&match->Shape(), *m_map);
                std::string key = utils.GetValue(match.get(), settings.keyFrom);
                // PNTID is the second source of the key, used only when the configured field
                // yields an empty text.
                if (key.empty())
                    key = utils.GetValue(match.get(), "PNTID");
                if (const auto gage = gagesByKey.Find(key)) {
                    const double ag = best;
                    for (const std::string suffix : kSuffixes) {
                        const std::string gageValue = utils.GetValue(gage.get(), "R" + suffix);
                        // Skips this suffix alone; its two output fields keep their old values
                        // while the other suffixes are still computed.
                        if (!IsNumber(gageValue))
                            continue;
                        const double r = Variant(gageValue).ToDouble();
                        // The value moves from r towards 1 as the areas differ. With r = 1.5, a
                        // watershed of 100 and a control area of 80, the factor is 20 * 2 / 80 =
                        // 0.5 and the result 1.5 - 0.5 * 0.5 = 1.25. Equal areas give r unchanged.
                        const double rMod = r - (std::fabs(aw - ag) * 2 / ag) * (r - 1);
                        // The watershed's own flow: C_Q<T> where the class has it and it holds
                        // a number, else Q<T>.
                        std::string flow;
                        // The field index is tested first because C_Q fields are optional: the
                        // checks before the session do not ask for them.
                        if (watersheds->FindField("C_Q" + suffix) >= 0)
                            flow = utils.GetValue(feature.get(), "C_Q" + suffix);
                        if (!IsNumber(flow) && watersheds->FindField("Q" + suffix) >= 0)
                            flow = utils.GetValue(feature.get(), "Q" + suffix);
                        feature->SetValue("R" + suffix + "_mod", Variant(rMod));
                        // R is written even without a usable flow; Q then keeps its old value.
                        // With a flow of 200 and a factor of 1.25 it becomes 250.
                        if (IsNumber(flow))
                            feature->SetValue("Q" + suffix + "_mod",
                                              Variant(Variant(flow).ToDouble() * rMod));
                    }
                    // One write for all suffixes, still inside the operation, so it can be undone
                    // until the session is saved.
                    feature->Store();
                    const std::string name = utils.GetValue(gage.get(), "STA_NAME");
                    result = !name.empty()
                                 ? "Gage point's STA_NAME=" + name + " LayerName=" + gageAlias + "."
                                 : "Gage point's " + gages->OIDFieldName() + "=" +
                                       std::to_string(gage->OID()) + ". LayerName=" + gageAlias +
                                       ".";
                }
            }
            // The line break goes in front of every line but the first, so the report neither
            // starts nor ends with an empty line.
            report += (report.empty() ? "" : "\r\n") + std::to_string(n) + ". " + alias + " " +
                      oidField + "=" + std::to_string(oid) + ". " + result;
            manager.SetMsg(status);
        }

        // The edits are saved before the run says it completed, so that a save that fails is
        // reported as the failure it is.
        editor->StopOperation("Operation stopped.");
        editor->StopEditing(true);
        // Cleared only after the save has returned: if StopEditing throws, the handler still
        // discards the session, and an error in the report dialog no longer touches saved edits.
        startedEditing = false;
        restoreSelections();
        manager.SetMsg(status);
        const std::string completed = "Operation: " + Caption() + " is completed.";
        if (platform::ui::MsgBox(completed + "\r\n\r\nWould you like to see the report ? ",
                                 platform::ui::kOkCancel) == platform::ui::kOk)
            manager.ShowMsgBox(report, completed, 1);
        return 0;
    } catch (const EarlyEnd& end) {
        // EarlyEnd is not a std::exception and so needs this handler of its own. Its message box
        // has already been shown where one was due, which leaves only the result to report.
        discardEdits();
        restoreSelections();
        if (end.cancelled)
            host::Application::ReportCancel("Cancelled.");
        else
            host::Application::ReportFailure(Caption() + " stopped.");
        return 0;
    } catch (const std::exception& e) {
        // The session is closed before the error box waits for the user, so no edit operation
        // stays open behind it.
        discardEdits();
        const std::string number = std::to_string(params::ErrorNumberOf(e));
        const std::string description = params::ErrorDescriptionOf(e);
        modConst::ShowErrorMessage(std::string(kSource) + number + "," + description +
                                       " lNumber = " + std::to_string(step),
                                   "", false, &e);
        // Comes after the error box, and swallows its own exceptions, so the failure below is
        // reported even if reselecting fails.
        restoreSelections();
        host::Application::ReportFailure(number + ", " + description);
        return 0;
    }
}

} // namespace basin::regression
