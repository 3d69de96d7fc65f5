// The identifier steps' preparation and the cross-reference: the pairs (new identifier, source
// identifier) of the rows copied since the last run, in the table <UID>XREF of the workspace.
#include "exchange/IdentifierRows.h"
#include "exchange/IdentifierRun.h"
#include "exchange/LayerData.h"
#include "exchange/Shuttleway.h"
#include "exchange/Shuttleway9Context.h"
#include "exchange/modConst.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/QvUtilsGen.h"
#include "platform/com/Error.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/QueryFilter.h"
#include "platform/gdb/SqlText.h"
#include "platform/gdb/Workspace.h"
#include "platform/host/Application.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/StandaloneTable.h"
#include "platform/ui/MsgBox.h"

#include <limits>
#include <set>

namespace exchange
{

namespace gdb = platform::gdb;
namespace host = platform::host;
using platform::com::Variant;

namespace
{

Shuttleway9Context& Context() { return Shuttleway9Context::Instance(); }

std::shared_ptr<framework::QvField> IdentifierField(const std::string& name)
{
    return framework::QvFields::Create(name, 2, 1, name, name, 9, 0, name, 1);
}

} // namespace

// Common first step of DoUniqueIDXRef and DoUniqueIDUpdate. It stores the configured names in the
// shared context, which both read after the call, and fills the reference parameters. Failures are
// shown to the user here and answered with false; some parameters may be set by then, so a caller
// must not go on with them. iRemoveRecs keeps the caller's value unless a numeric setting is
// found.
bool Shuttleway::DataPreperation(const ManagerPtr& pQvProgMgr, WorkspacePtr& pWorkspace,
                                 std::shared_ptr<framework::QvLayers>& pQvLayers,
                                 std::shared_ptr<framework::QvLayer>& pQvLayerUIDXRef,
                                 std::shared_ptr<framework::QvFields>& pQvFieldsUpdate,
                                 std::int16_t& iRemoveRecs)
{
    auto& context = Context();
    try {
        m_iStep = 0;
        auto manager = pQvProgMgr ? pQvProgMgr : pProgMgr();
        if (!manager)
            throw platform::Error(91, "Shuttleway9", std::string(modConst::kMsgNotLoaded));
        const auto function = modConst::FunctionNode("UniqueIDXRef");
        std::string uid = modConst::FunctionParam("UniqueIDXRef", "UniqueIDField");
        if (uid.empty())
            uid = "NERINID";
        // The cross-reference table and its fields are made under these names.
        if (!gdb::IsPlainIdentifier(uid + "XREF"))
            throw platform::Error(5, "Shuttleway9",
                                  "The UniqueIDField \"" + uid + "\" is not a valid name.");
        // With the default these become NERINID, NERINIDORG and NERINIDXREF. They are set after
        // the name check, so a refused name does not replace those the context holds.
        context.m_sUniqueIDField = uid;
        context.m_sUniqueIDFieldOrg = uid + "ORG";
        context.m_sXRefTableName = uid + "XREF";
        m_iStep = 2;
        const std::string removeRecs = modConst::FunctionParam("UniqueIDXRef", "RemoveRecs");
        if (modConst::IsNumeric(removeRecs)) {
            const auto value = modConst::RoundedNumber(removeRecs);
            // The range is tested before the cast below. Without the test a setting of -65535
            // would wrap to 1, the mode that empties the table.
            if (value < std::numeric_limits<std::int16_t>::min() ||
                value > std::numeric_limits<std::int16_t>::max())
                throw platform::Error(6, "Shuttleway9", "Overflow");
            // Settings above 3 fall back to 0. DoUniqueIDXRef treats two modes specially: 1
            // rebuilds the table and 2 adds just the pairs it lacks. With other values pairs are
            // added without a check.
            iRemoveRecs = static_cast<std::int16_t>(value > 3 ? 0 : value);
        }
        m_iStep = 4;
        std::string path = modConst::FunctionParam("UniqueIDXRef", "Workspace");
        if (path.empty())
            path = manager->GetVectorLocation(context.m_sConfigName);
        m_iStep = 8;
        const auto layersNode = modConst::ChildNamed(function, "QvLayers");
        if (!layersNode) {
            modConst::Message(
                "QvLayersNode for Feature Layers does not exist under Function Node: " +
                std::string(modConst::kCrLf) + context.m_sConfigName +
                ", FunctionName=" + "UniqueIDXRef");
            return false;
        }
        pQvLayers = manager->GetQvLayers(layersNode, "TagName");
        m_iStep = 10;
        const auto app = manager->pApp();
        std::string location = path;
        pWorkspace = pUtils()->OpenVectorWorkSpace(location, app ? app->hWnd() : 0);
        if (!pWorkspace) {
            modConst::Message("Workspace: " + path + " is not found.");
            return false;
        }
        pQvLayerUIDXRef = std::make_shared<framework::QvLayer>();
        auto& xref = *pQvLayerUIDXRef;
        for (auto set : {&framework::QvLayer::SetName, &framework::QvLayer::SetTagName,
                         &framework::QvLayer::SetAlias, &framework::QvLayer::SetDesc})
            (xref.*set)(context.m_sXRefTableName);
        xref.SetLayerType(10);
        xref.SetShapeType(7);
        xref.SetForInput(false);
        xref.SetTargetLocation(pWorkspace->PathName());
        xref.SetpWorkSpace(pWorkspace);
        auto fields = std::make_shared<framework::QvFields>();
        for (const auto& name : {context.m_sUniqueIDField, context.m_sUniqueIDFieldOrg})
            fields->Add(framework::QvFields::Create(name, 3, 1, name, name, 10, 0, {}, 1), name);
        xref.SetFields(fields);
        // Comes after the setters because the table is made from this definition, which must
        // already have its name, types, workspace and two fields.
        pUtils()->CreateFeatureLayerFromQvLayer(pQvLayerUIDXRef.get(), pWorkspace, "OBJECTID",
                                                "SHAPE");
        if (const auto fieldsNode = modConst::ChildNamed(function, "QvFields")) {
            // A configured list replaces the default fields as a whole. It is not checked here;
            // DoUniqueIDUpdate tests it for null before use.
            pQvFieldsUpdate = manager->GetQvFields(fieldsNode);
        } else {
            pQvFieldsUpdate = std::make_shared<framework::QvFields>();
            for (const char* name : {"DRAINID", "NEXTDOWNID", "JUNCTIONID", "FEATUREID"})
                pQvFieldsUpdate->Add(IdentifierField(name), name);
        }
        return true;
    } catch (...) {
        modConst::Message(
            "From Shuttleway.DataPreperation: " + modConst::ErrorText(std::current_exception()) +
            " lnumber= " + std::to_string(m_iStep));
        return false;
    }
}

// Reads the rows in the chosen states, writes their identifier pairs to the cross-reference table
// and moves the rows to state 4, which DoUniqueIDUpdate then looks for. Pairs, marks and the
// emptying of the table belong to one session, concluded by run.Finish; early exits go through
// run.NotDone. Returns 0 at the end.
std::int16_t Shuttleway::DoUniqueIDXRef(const ManagerPtr& pQvProgMgr)
{
    auto& context = Context();
    m_cancelled = false;
    auto manager = pQvProgMgr ? pQvProgMgr : pProgMgr();
    IdentifierRun run(*this, manager);
    try {
        m_iStep = 0;
        WorkspacePtr workspace;
        std::shared_ptr<framework::QvLayers> layers;
        std::shared_ptr<framework::QvLayer> xrefLayer;
        std::shared_ptr<framework::QvFields> updateFields;
        std::int16_t mode = 0;
        if (!DataPreperation(manager, workspace, layers, xrefLayer, updateFields, mode))
            return run.NotDone(-1);
        const auto xref = run.CrossReferenceTable(*xrefLayer, workspace);
        const std::string& uid = context.m_sUniqueIDField;
        const std::string& uidOrg = context.m_sUniqueIDFieldOrg;
        // Rows in states 1 and 16 are the ones still to be recorded; once their layer has been
        // read they are set to 4.
        std::vector<int> states = {1, 16};
        m_iStep = 5;
        int newIndex = -1, oldIndex = -1;
        if (!run.CrossReferenceFields(xref.get(), newIndex, oldIndex))
            return run.NotDone(-1);
        m_iStep = 8;
        const auto datasets = run.ResolveLayers(*layers, workspace, true);
        run.StartEditing(workspace);
        // Rebuilding empties the table inside the run's session: a run that ends early keeps
        // the pairs it had.
        std::set<std::pair<std::int64_t, std::int64_t>> known;
        // An emptied table has lost the pairs of rows handled earlier, so rows in states 4 and 8
        // are read again too; with 1 and 16 alone their pairs would be missing after the rebuild.
        if (mode == 1) {
            xref->DeleteRows();
            states.insert(states.end(), {4, 8});
        } else if (mode == 2) {
            // Mode 2 keeps the table and loads its pairs in the order (new, old), the same order
            // in which the row visit below looks them up.
            VisitIdentifierRows(*xref, {}, {newIndex, oldIndex},
                                [&](std::int64_t, const std::vector<Variant>& pair) {
                                    if (pair[0].IsNumeric() && pair[1].IsNumeric())
                                        known.insert({pair[0].ToLong(), pair[1].ToLong()});
                                    return true;
                                });
        }
        std::int64_t added = 0;
        // One writer serves all the layers and is made after the table was emptied. Its Flush
        // comes once, after the loop.
        PairWriter inserter(xref, newIndex, oldIndex);
        for (const auto& dataset : datasets) {
            if (!dataset.table)
                continue;
            const int uidIndex = dataset.table->FindField(uid);
            const int orgIndex = dataset.table->FindField(uidOrg);
            const int doneIndex = dataset.table->FindField("ISDONE");
            // All three columns are needed: two give the pair, and ISDONE selects and marks the
            // rows. A negative index in the message shows which one is missing.
            if (uidIndex < 0 || orgIndex < 0 || doneIndex < 0) {
                const int answer = modConst::Message(
                    "Required Fields do not exist for Layer: " + dataset.table->AliasName() +
                        modConst::kCrLf + uid + " index=" + std::to_string(uidIndex) +
                        modConst::kCrLf + uidOrg + " index=" + std::to_string(orgIndex) +
                        modConst::kCrLf + "ISDONE index=" + std::to_string(doneIndex) +
                        modConst::kCrLf + "Would you like to skip the layer." + modConst::kCrLf +
                        "Yes to skip, No to exit.",
                    platform::ui::kYesNo);
                if (answer == platform::ui::kYes)
                    continue;
                // Giving up here also gives up the marks and pairs of earlier layers and, in mode
                // 1, the emptying of the table.
                return run.NotDone(-1);
            }
            m_iStep = 12;
            const IdentifierSelection selection{{uidIndex, orgIndex}, doneIndex, states};
            const auto filter = gdb::QueryFilter::Where(selection.WhereClause(*dataset.table));
            const auto count = dataset.table->RowCount(&filter);
            // Only the row state changes: it alone is written.
            auto marks = dataset.table->BulkUpdate({doneIndex});
            const std::vector<Variant> marked{Variant(std::int16_t(4))};
            const std::string name = dataset.table->AliasName();
            m_iStep = 15;
            std::int64_t number = 0;
            const bool visited = VisitIdentifierRows(
                *dataset.table, selection, {uidIndex, orgIndex},
                [&](std::int64_t, const std::vector<Variant>& values) {
                    ++number;
                    if (!run.Progress(number, [&] {
                            return std::to_string(added) + " recs added. " +
                                   std::to_string(number) + " of " + std::to_string(count) + " " +
                                   name + "->" + context.m_sXRefTableName;
                        }))
                        return false;
                    m_iStep = 16;
                    const Variant &newId = values[0], &oldId = values[1];
                    // The identifier field gives the new number and the ORG field the source
                    // number. A row lacking either adds no pair, but the visit goes on.
                    const bool pair = newId.IsNumeric() && oldId.IsNumeric() &&
                                      newId.Type() != platform::com::VariantType::Null &&
                                      oldId.Type() != platform::com::VariantType::Null;
                    if (pair) {
                        const std::pair<std::int64_t, std::int64_t> ids{newId.ToLong(),
                                                                        oldId.ToLong()};
                        // insert reports false for a pair already known, which also catches
                        // repeats within this run. With (500, 7) known, a row holding 500 and 7
                        // adds nothing, while 501 and 8 are added and remembered. Outside mode 2
                        // the set is not consulted and repeats are written.
                        if (mode != 2 || known.insert(ids).second) {
                            ++added;
                            inserter.Add(static_cast<std::int32_t>(ids.first),
                                         static_cast<std::int32_t>(ids.second));
                        }
                    }
                    m_iStep = 17;
                    return true;
                });
            // Tested before the marking, so a stopped visit marks none of this layer's rows.
            if (!visited)
                return run.NotDone(-1, true);
            // Every row read is marked unless it is marked already (8: its identifiers were
            // updated): one statement for the layer, in the run's session.
            IdentifierSelection unmarked = selection;
            // In mode 1 the states {1, 16, 4, 8} shrink to {1, 16}. Setting a row from 8 back to 4
            // would make the update select it again and look up its new identifiers as if they
            // were source ones.
            std::erase_if(unmarked.states, [](int state) { return state == 4 || state == 8; });
            // Marking waits until the visit is over because it changes the very state by which the
            // visit selects its rows.
            if (!unmarked.states.empty())
                marks->UpdateWhere(gdb::QueryFilter::Where(unmarked.WhereClause(*dataset.table)),
                                   marked);
        }
        // Pairs still waiting in the writer must reach the table before run.Finish concludes the
        // session.
        inserter.Flush();
        m_iStep = 18;
        run.Finish();
        m_iStep = 20;
        return 0;
    } catch (...) {
        // m_iStep tells how far the run got: 12 means a layer's columns were found, 16 that a
        // row's pair was being handled, 18 that the pairs had been flushed.
        modConst::Message(
            "From Shuttleway.DoUniqueIDXRef: " + modConst::ErrorText(std::current_exception()) +
            " lnumber= " + std::to_string(m_iStep));
        return run.NotDone(-1);
    }
}

} // namespace exchange
