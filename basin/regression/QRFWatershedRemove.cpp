/*
 * Settles every choice with the user first and starts deleting only after the last confirmation.
 * RemoveWatersheds resolves the source layer in one dialog and the related layers in a second,
 * takes the selection or all features, and then deletes through one WatershedRemovalEdits object
 * that is committed once at the end. Declined carries any stop before the edits begin; other
 * exceptions drop the edits and are shown with the last step number. Run redraws the map when the
 * result is true.
 */
#include "basin/regression/QRFWatershedRemove.h"

#include "basin/common/ErrorParts.h"
#include "basin/params/Basinkit9Context.h"
#include "basin/params/SupportingData.h"
#include "basin/params/modConst.h"
#include "basin/regression/WatershedRemovalEdits.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/QvUtilsGen.h"
#include "framework/common/dCollection.h"
#include "platform/com/Error.h"
#include "platform/com/Variant.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/QueryFilter.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/WhereClause.h"
#include "platform/host/Application.h"
#include "platform/host/Editor.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/ui/MsgBox.h"

#include <optional>

namespace basin::regression
{

namespace
{

namespace gdb = platform::gdb;
namespace host = platform::host;
using framework::QvLayer;
using framework::QvLayers;
using platform::com::Variant;

// The tag is also spelled out in the XPath and messages of RemoveWatersheds, so a change here has
// to be made there too.
constexpr const char* kSourceTag = "FORUSERREMOVE";
// Resource numbers of parameter names, not of the texts shown: GetResString turns them into the
// keys under which the dialog's title and help topic are stored.
constexpr std::int32_t kKeyTitle = 101, kKeyHelpTopic = 102;

/// A run that ends before any deletion, its message (if any) already shown: the user's cancel
/// when the user turned a question or a dialog down, else a refusal with what the user was told.
struct Declined {
};

// A key of a related definition's additional parameters, or its default.
std::string KeyOf(QvLayer& definition, const char* key, const char* fallback)
{
    // The parameters are pairs split at ";" and "=": from "FROMKEY=OWNER;TOKEY=DRAINID" the key
    // FROMKEY gives OWNER. A key with an empty value counts as missing and gets the default.
    const std::string value =
        definition.GetAdditionalParams(nullptr, ";", "=")->GetValueString(key);
    return value.empty() ? fallback : value;
}

// The source feature's key as the related field compares it: a text for a text field, the
// value itself for any other. The where-clause builder writes it as a literal of its own.
Variant KeyValue(const Variant& value, const gdb::Field& relatedField)
{
    // Called while deletions are under way, so this throw ends the run and undoes what earlier
    // features already lost.
    if (value.IsNull() || value.IsEmpty())
        throw platform::Error(platform::errors::kInvalidUseOfNull, "RemoveWatersheds",
                              "Invalid use of Null: a source feature has no key value.");
    // With a text field, 102 becomes "102" and does not match a stored "0102".
    if (relatedField.type == gdb::FieldType::String)
        return Variant(value.ToString());
    return value;
}

} // namespace

void QRFWatershedRemove::Run()
{
    // The removal stands first so that it runs even without a map; only the redraw depends on one.
    if (RemoveWatersheds() && m_map)
        m_map->Refresh();
}

bool QRFWatershedRemove::RemoveWatersheds()
{
    framework::QvProgWorkMgr& manager = *m_manager;
    framework::QvUtilsGen& utils =
        manager.pUtils() ? *manager.pUtils() : params::Basinkit9Context::Instance().Utils();
    std::string config = ConfigName();
    // Reported as "lnumber" in the error text, and the tests compare it, so renumbering a step
    // changes visible messages.
    int step = 0;
    // Declared outside the try so that the handler can drop the edits; empty until the user has
    // confirmed.
    std::optional<WatershedRemovalEdits> edits;
    try {
        const auto node = manager.GetFunctionParamNode(
            config, params::modConst::kRegressionFunction, "QvLayer[@TagName='FORUSERREMOVE']");
        if (!node) {
            const std::string text =
                "Configuration layer node QvLayer[@TagName='FORUSERREMOVE'] is not found under " +
                ConfigName();
            platform::ui::MsgBox(text, platform::ui::kOkOnly, "Remove user defined watershed");
            platform::host::Application::ReportFailure(text);
            throw Declined{};
        }
        const auto source = manager.GetQvLayer(node, "TagName");
        if (!source)
            throw platform::Error(platform::errors::kNotFound, "RemoveWatersheds",
                                  "The layer definition FORUSERREMOVE cannot be read.");
        if (manager.iProgDebug() == 1)
            manager.ShowMsgBox(source->toString(""), "", 1);
        source->SetForInput(true);
        // A source without related layers gets an empty collection: the loops below do nothing and
        // the source features are deleted alone.
        const auto related = source->QvLayers() ? source->QvLayers() : std::make_shared<QvLayers>();
        for (const auto& definition : *related)
            definition->SetForInput(true);
        // The first dialog is given the source definition only; the related ones follow once the
        // source is known to be usable.
        QvLayers request;
        request.Add(source, source->TagName());

        step = 5;
        const auto parameters = LayerRequestParameters(
            "Choose the source layer:",
            "Choose the source layer whose selected features will be deleted.", 0, false);
        step = 10;
        const auto first = framework::QvProgWorkMgr::ResolvedLayers(
            manager.GetQvLayersByCollection(request, *parameters));
        if (!first)
            throw Declined{};
        step = 12;
        const auto resolved = first->GetQvLayerByTagName(kSourceTag);
        if (!resolved) {
            platform::ui::MsgBox("Source layer (Watershed) is not found. lnumber12");
            throw Declined{};
        }
        step = 13;
        const auto layer = resolved->pLayer();
        if (!layer || layer->Kind() != host::LayerKind::Feature) {
            platform::ui::MsgBox("Source layer (Watershed) is not found. lnumber13");
            throw Declined{};
        }
        step = 14;
        if (!layer->Valid()) {
            platform::ui::MsgBox("Source layer (Watershed) is not valid. lnumber14");
            throw Declined{};
        }
        const std::string sourceName = source->Name();
        // Null is allowed so that a related layer absent from the map does not block the run; it
        // is skipped when the targets are collected.
        for (const auto& definition : *related) {
            definition->SetForInput(true);
            definition->SetAllowNull(true);
        }
        // The parameter object of the first dialog is used again with new texts. SetValue takes
        // the value first and the key second.
        parameters->SetValue(Variant("Choose the layers whose features related to \r\nthe "
                                     "selected features in " +
                                     sourceName + " layer\r\nwill be deleted."),
                             manager.GetResString(kKeyHelpTopic));
        parameters->SetValue(Variant(std::string("Choose the related layers:")),
                             manager.GetResString(kKeyTitle));
        const auto second = framework::QvProgWorkMgr::ResolvedLayers(
            manager.GetQvLayersByCollection(*related, *parameters));
        if (!second)
            throw Declined{};
        step = 16;
        // Copies the chosen layers back to the configured definitions, since the target loop below
        // reads them from there.
        for (const auto& definition : *related)
            if (const auto bound = second->GetQvLayerByTagName(definition->TagName()))
                definition->SetpLayer(bound->pLayer());
        if (manager.iProgDebug() == 1)
            manager.ShowMsgBox(source->toString(""), "", 1);

        step = 18;
        const auto editor = host::FindEditor(*m_app);
        if (!editor)
            throw platform::Error(platform::errors::kNotFound, "RemoveWatersheds",
                                  "The editor korvaneEditor.Editor is not loaded.");
        if (!utils.ChkEditState(m_app.get()))
            throw Declined{};

        step = 20;
        auto sourceClass = params::FeatureClassOfLayer(*layer);
        if (!sourceClass)
            throw platform::Error(platform::errors::kNotFound, "RemoveWatersheds",
                                  "The dataset of the layer " + layer->Name() +
                                      " cannot be opened.");
        // A fixed list of ids taken before any deletion, so the loop does not depend on the
        // selection while rows disappear.
        std::vector<std::int64_t> chosen = layer->Selection();
        std::int64_t count = std::int64_t(chosen.size());
        // No selection means the whole layer, but only after a separate question; the ids are
        // fetched once the user has agreed.
        if (count == 0) {
            count = sourceClass->FeatureCount();
            if (count == 0) {
                platform::ui::MsgBox("No feature to remove in layer: " + sourceName);
                throw Declined{};
            }
            if (platform::ui::MsgBox("No features are selected on layer " + sourceName +
                                         "\r\nOK       = to delete all features on layer " +
                                         sourceName + "\r\nCancel = to exit.",
                                     platform::ui::kOkCancel) != platform::ui::kOk)
                throw Declined{};
            chosen = sourceClass->SelectOids();
        }
        std::string list;
        int position = 0;
        // Lists the configured definitions whether or not a layer was found for them, for example
        // "1. Outlet points as [OUTLETS]".
        for (const auto& definition : *related) {
            if (position++ > 0)
                list += "\r\n";
            list += std::to_string(position) + ". " + definition->Name() + " as [" +
                    definition->TagName() + "]";
        }
        if (platform::ui::MsgBox("Please confirm to delete " + std::to_string(count) +
                                     " feature(s) on " + sourceName +
                                     " layer\r\nand their related features in the following "
                                     "layers:\r\n" +
                                     list,
                                 platform::ui::kYesNo) != platform::ui::kYes)
            throw Declined{};

        // One run of edits over every workspace involved.
        edits.emplace(editor, sourceClass->GetWorkspace());
        // From here on sourceClass is the class handed out by the edits, so the reads and
        // deletions below belong to the run that Commit saves.
        sourceClass = edits->Writable(*layer);
        // One related class to clear. fromKey is a field of the related class and toKey a field of
        // the source class, whose value is looked up.
        struct Target {
            std::shared_ptr<gdb::FeatureClass> features;
            std::string layerName, fromKey, toKey;
        };
        std::vector<Target> targets;
        for (const auto& definition : *related) {
            const auto& relatedLayer = definition->pLayer();
            if (!relatedLayer || relatedLayer->Kind() != host::LayerKind::Feature ||
                !relatedLayer->Valid())
                continue;
            targets.push_back({edits->Writable(*relatedLayer), relatedLayer->Name(),
                               KeyOf(*definition, "FROMKEY", "DRAINID"),
                               KeyOf(*definition, "TOKEY", "NERINID")});
        }
        const std::string alias = sourceClass->AliasName();
        // i counts source features for the status text; j adds up the related rows deleted so far
        // over all targets.
        std::int64_t i = 0, j = 0;
        for (const auto oid : chosen) {
            const auto feature = sourceClass->GetFeature(oid);
            ++i;
            // Composed before this feature's related rows go, so the number shown is what the
            // earlier features took along.
            std::string status = std::to_string(i) + " of " + std::to_string(count) +
                                 " delete from " + alias + ". " + std::to_string(j) +
                                 " related features ";
            for (const auto& target : targets) {
                status += " [" + target.layerName + "]";
                // A target lacking either key field is passed over, though its name is already in
                // the status text.
                const int from = target.features->FindField(target.fromKey);
                const int to = sourceClass->FindField(target.toKey);
                if (from < 0 || to < 0)
                    continue;
                const auto filter = gdb::QueryFilter::Where(gdb::Where::Equals(
                    target.fromKey,
                    KeyValue(feature->Value(target.toKey), target.features->GetFields()[from])));
                j += target.features->DeleteRows(&filter);
                manager.SetMsg(status);
            }
            // Goes after the related rows, because its key values are needed to find them.
            feature->Delete();
        }
        edits->Commit();
        return true;
    } catch (const Declined&) {
        // Declined is thrown only before the edits are created, so there is nothing to undo here.
        host::Application::ReportCancel("");
        return false;
    } catch (const std::exception& e) {
        const std::string text =
            "QRFWatershedRemove.RemoveWatersheds: " + std::to_string(params::ErrorNumberOf(e)) +
            ", " + params::ErrorDescriptionOf(e) + " lnumber=" + std::to_string(step);
        // Done before the message box, so the edits are not held open while the box waits for the
        // user.
        edits.reset(); // nothing of the run is kept
        platform::ui::MsgBox(text);
        host::Application::ReportFailure(text);
        return false;
    }
}

} // namespace basin::regression
