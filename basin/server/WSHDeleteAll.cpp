/*
 * Empties the two watershed output classes of the map on a button click, once the user has agreed
 * to the layers and then to the removal. OnCreate keeps the application, OnClick makes sure there
 * is one and finds the framework, and DeleteAll does the work. DeleteAll uses m_app without
 * testing it, so it must be reached through OnClick. Everything before the edit sessions may end
 * the command early with no record removed; from there on, the deletions count only once the
 * sessions are saved.
 */
#include "basin/server/WSHDeleteAll.h"

#include "basin/params/Basinkit9Context.h"
#include "basin/params/SupportingData.h"
#include "basin/params/modConst.h"
#include "basin/server/ServerState.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/QvUtilsGen.h"
#include "framework/common/dCollection.h"
#include "platform/com/Error.h"
#include "platform/com/Variant.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Workspace.h"
#include "platform/host/Application.h"
#include "platform/host/Editor.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "platform/ui/MsgBox.h"

#include <optional>

namespace basin::server
{

namespace
{

namespace gdb = platform::gdb;
using framework::QvLayers;
using params::Basinkit9Context;
using platform::com::Variant;
namespace modConst = params::modConst;

constexpr std::int32_t kPolygon = 4, kPoint = 1, kSimple = 1;

} // namespace

void WSHDeleteAll::OnCreate(const platform::com::ObjectPtr& hook)
{
    try {
        // A hook that is null or of another type leaves m_app null without an error; OnClick then
        // falls back on the running application.
        m_app = std::dynamic_pointer_cast<platform::host::Application>(hook);
    } catch (const std::exception& e) {
        modConst::ShowErrorMessage("WSHPDeleteAll", "", false, &e);
    }
}

void WSHDeleteAll::OnClick()
{
    try {
        if (!m_app)
            m_app = platform::host::Application::Running();
        if (!m_app)
            return;
        bool bindingFailed = false;
        const auto manager = ServerFramework(*m_app, bindingFailed);
        if (!manager) {
            // A binding that failed has said why and failed the run itself.
            if (!bindingFailed) {
                platform::ui::MsgBox("Corelane is not loaded.");
                platform::host::Application::ReportFailure("Corelane is not loaded.");
            }
            return;
        }
        DeleteAll(*manager);
    } catch (const std::exception&) {
        // A request that fails or is cancelled ends the command quietly.
    }
}

void WSHDeleteAll::DeleteAll(framework::QvProgWorkMgr& manager)
{
    const auto& context = Basinkit9Context::Instance();
    QvLayers request;
    // The tag serves both as the layer's name and as its key in the request; classOf looks the
    // resolved layers up by the same tags.
    for (const auto& [tag, shape] :
         {std::pair<const char*, std::int32_t>{"GlobalWatershed", kPolygon},
          {"GlobalWatershedPoint", kPoint}})
        request.Add(QvLayers::Create(tag, true, 0, 0, nullptr, shape, kSimple, false), tag);
    std::string helpTopic = manager.GetFunctionParam(std::string_view(kServerConfigName),
                                                     "WSHOstrel", manager.GetResString(102));
    // The dialog's help topic is never empty: without a configured one it is the caption, "Delete
    // All".
    if (helpTopic.empty())
        helpTopic = Caption();
    // The keys are resource texts fetched by number, so each value has to stay with its number; a
    // value under another number would be taken for a different setting.
    framework::common::dCollection params;
    params.Add(Variant(Caption()), manager.GetResString(101));
    params.Add(Variant(context.sHelpFile), manager.GetResString(136));
    params.Add(Variant(helpTopic), manager.GetResString(102));
    params.Add(Variant(std::int16_t(1)), manager.GetResString(105));
    params.Add(Variant(manager.GetElementName(manager.pMap().get())), manager.GetResString(103));
    params.Add(Variant(std::string(kServerConfigName)), manager.GetResString(132));
    const auto result = manager.GetQvLayersByCollection(request, params);
    // The resolved layers lie under the key "0". No result, an entry that is not an object and an
    // object of another class all end as null layers, and the command stops before the cursor
    // changes or a class is opened.
    const Variant resolved = result ? result->GetValue("0") : Variant();
    const auto layers = resolved.Type() == platform::com::VariantType::Object
                            ? std::dynamic_pointer_cast<QvLayers>(resolved.ToObject())
                            : nullptr;
    if (!layers)
        return;
    m_app->GetMouseCursor().SetCursor(platform::host::kCursorBusy);
    // Null when the tag was not resolved or its definition has no layer. Both classes are required
    // below, so one missing class ends the command with the other untouched.
    const auto classOf = [&](const char* tag) -> std::shared_ptr<gdb::FeatureClass> {
        const auto definition = layers->GetQvLayerByTagName(tag);
        return definition && definition->pLayer()
                   ? params::FeatureClassOfLayer(*definition->pLayer())
                   : nullptr;
    };
    auto watersheds = classOf("GlobalWatershed");
    auto points = classOf("GlobalWatershedPoint");
    const auto refresh = [&] {
        if (m_app->Document() && m_app->Document()->FocusMap())
            m_app->Document()->FocusMap()->Refresh();
    };
    if (!watersheds || !points)
        return;
    // A false answer ends the command before the question is put, with only the map redrawn.
    if (!manager.pUtils()->Try2RegisterAsVersioned(watersheds.get(), true)) {
        refresh();
        return;
    }
    // Read once, ahead of the possible reopening of points, so that the question and the closing
    // message name the classes alike.
    const std::string watershedAlias = watersheds->AliasName();
    const std::string pointAlias = points->AliasName();
    // Nothing is removed unless the user says so: the question's default button is No, also
    // for a command line that accepts every default (the layers it proposes may be others).
    if (platform::ui::MsgBox(
            "Remove All Records in " + watershedAlias + " and " + pointAlias + " ?",
            platform::ui::kYesNoCancel | platform::ui::kDefaultButton2) != platform::ui::kYes) {
        // No or Cancel: the user's cancel, and the run takes back what the layer request wrote
        // to the classes (the fields it added).
        refresh();
        platform::host::Application::ReportCancel("");
        return;
    }

    // One edit of each workspace; a class in the watershed class's database is written through
    // that workspace object, so that both deletions belong to the one session.
    const auto first = watersheds->GetWorkspace();
    if (platform::host::IsSameWorkspace(*first, *points->GetWorkspace()))
        points = first->OpenFeatureClass(points->Name());
    // Declared sessions first, operations second: destruction runs in reverse, so an operation is
    // gone before the session it belongs to. The second pair stays empty when one workspace holds
    // both classes.
    std::optional<gdb::EditSession> firstSession, secondSession;
    std::optional<gdb::EditOperation> firstOperation, secondOperation;
    try {
        firstSession.emplace(first, true);
        firstOperation.emplace(first);
        // Compares the objects, not the databases: points opened through first above shares its
        // session, and only a class from elsewhere gets a second one.
        if (points->GetWorkspace() != first) {
            secondSession.emplace(points->GetWorkspace(), true);
            secondOperation.emplace(points->GetWorkspace());
        }
        // Each count is taken just before its deletion, since afterwards there would be nothing
        // left to count.
        const std::int64_t watershedCount = watersheds->FeatureCount();
        watersheds->DeleteRows();
        const std::int64_t pointCount = points->FeatureCount();
        points->DeleteRows();
        // Both operations are closed before either session is saved, so an error in a deletion or
        // in closing leaves both workspaces unsaved.
        firstOperation->Stop("Delete All");
        if (secondOperation)
            secondOperation->Stop("Delete All");
        firstSession->Save();
        if (secondSession)
            secondSession->Save();
        // Comes after the saves, so the numbers are only shown for records really gone. With 12
        // and 3 records the first line starts "12 recs removed from", the second "3 recs removed
        // from".
        platform::ui::MsgBox(std::to_string(watershedCount) + " recs removed from " +
                             watershedAlias + "\r\n" + std::to_string(pointCount) +
                             " recs removed from " + pointAlias);
    } catch (const platform::Error& e) {
        // Nothing was removed: the sessions are discarded as they go.
        const std::string text = std::to_string(e.Number()) + ", " + e.Description();
        platform::ui::MsgBox(text);
        platform::host::Application::ReportFailure(text);
    }
    // Reached after a success and after a reported error alike, so the map shows what the classes
    // hold in either case.
    refresh();
}

} // namespace basin::server
