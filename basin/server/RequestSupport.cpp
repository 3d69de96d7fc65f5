/*
 * Carries a delineation request from its settings to its reply: field names are resolved by tag,
 * an edit session stores the records, and the reply text names them. A field the class lacks
 * travels as an empty name, which SetIfPresent and ValueIfPresent skip. Trouble with the
 * projection setting ends the request by throwing RequestEnd, while a missing editor, mismatched
 * workspaces or a failed environment throw platform::Error. The scope classes set something up in
 * the constructor and undo it in the destructor, where std::exception is swallowed because a throw
 * from there would end the program.
 */
#include "basin/server/RequestSupport.h"

#include "basin/params/modConst.h"
#include "basin/server/ServerState.h"
#include "basin/server/frmSocket.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/QvUtilsGen.h"
#include "framework/common/dCollection.h"
#include "framework/modUtils.h"
#include "platform/analysis/AnalysisEnvironment.h"
#include "platform/com/Error.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/QueryFilter.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Workspace.h"
#include "platform/geometry/RingCleanUp.h"
#include "platform/geometry/SpatialReference.h"
#include "platform/host/Application.h"
#include "platform/host/Editor.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/raster/RasterDataset.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Path.h"
#include "platform/sys/SystemFolders.h"
#include "platform/sys/TemporaryFiles.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace basin::server
{

namespace
{

namespace gdb = platform::gdb;
namespace geo = platform::geometry;
using platform::com::Variant;

/// The class's field of the definition's tag (by its name, else its alias when asked); the tag
/// itself for a definition that does not list it.
std::string FieldOf(const ServerState& state, const char* layerTag, const char* tag,
                    const gdb::FeatureClass& featureClass, bool orAlias = false)
{
    // Stays null when the layers were not bound, the layer tag is unknown, the layer has no field
    // list or the list lacks the tag; all of these lead to the lookup by the tag itself.
    std::shared_ptr<framework::QvField> definition;
    if (state.layers)
        if (const auto layer = state.layers->GetQvLayerByTagName(layerTag);
            layer && layer->Fields())
            definition = layer->Fields()->GetQvFieldByTagName(tag);
    // FindField gives a negative index for a missing field. The name is read back from the class,
    // so the caller gets the spelling the class uses, not that of the tag.
    if (!definition)
        return featureClass.FindField(tag) >= 0
                   ? featureClass.GetFields()[featureClass.FindField(tag)].name
                   : std::string();
    // Once a definition exists, its name decides and the tag is not tried. With tag NAME defined
    // as "WshName", a class that has just a field NAME gives an empty result.
    if (featureClass.FindField(definition->Name()) >= 0)
        return definition->Name();
    if (orAlias && featureClass.FindField(definition->Alias()) >= 0)
        return definition->Alias();
    return {};
}

} // namespace

std::string NameStamp()
{
    // The clock is read once, so that the date and the seconds belong to the same moment.
    const auto parts = platform::sys::NowParts();
    // 0:01:40 gives 0 + 60 + 40 = 100. Where the seconds carry a fraction, 100.5 becomes 100 and
    // 101.5 becomes 102, and the last half second of a day gives 86400 under that day's date.
    const double seconds = parts.hour * 3600.0 + parts.minute * 60.0 + parts.second;
    return "T" + std::to_string(parts.year) + std::to_string(parts.month) +
           std::to_string(parts.day) + "_" +
           std::to_string(static_cast<long>(platform::com::RoundHalfEven(seconds)));
}

OutputFields ResolveOutputFields(const ServerState& state, const gdb::FeatureClass& watersheds,
                                 const gdb::FeatureClass& points)
{
    OutputFields fields;
    fields.nerinId = FieldOf(state, "GlobalWatershed", "NERINID", watersheds);
    fields.drainId = FieldOf(state, "GlobalWatershed", "DRAINID", watersheds);
    fields.name = FieldOf(state, "GlobalWatershed", "NAME", watersheds);
    fields.description = FieldOf(state, "GlobalWatershed", "DESCRIPTION", watersheds, true);
    fields.relatedOids = FieldOf(state, "GlobalWatershed", "RELATEDOIDS", watersheds);
    fields.globalWshd = FieldOf(state, "GlobalWatershed", "GLOBALWSHD", watersheds);
    // The point class is searched under its own layer tag, because its definitions may give
    // DRAINID, NAME and DESCRIPTION other field names than the watershed's do.
    fields.pointDrainId = FieldOf(state, "GlobalWatershedPoint", "DRAINID", points);
    fields.pointName = FieldOf(state, "GlobalWatershedPoint", "NAME", points);
    fields.pointDescription = FieldOf(state, "GlobalWatershedPoint", "DESCRIPTION", points);
    return fields;
}

std::string RecordsReply(std::int64_t oid, std::int64_t moid, const std::string& layerName,
                         const std::string& workspace, const std::string& location,
                         const Variant& drainId, const std::string& warning)
{
    // Every key is written even when its value is empty, so the parts keep their places: without
    // an identifier the text ends in "|DRAINID=|WARNING=" plus the warning.
    return "OID=" + std::to_string(oid) + "|MOID=" + std::to_string(moid) +
           "|LAYERNAME=" + layerName + "|WORKSPACE=" + workspace + "|DATALOCATION=" + location +
           "|DRAINID=" +
           (drainId.IsNull() || drainId.IsEmpty() ? std::string() : drainId.ToString()) +
           "|WARNING=" + warning;
}

void SetIfPresent(gdb::Row& row, const std::string& field, const Variant& value)
{
    if (!field.empty())
        row.SetValue(field, value);
}

Variant ValueIfPresent(const gdb::Row& row, const std::string& field)
{
    // RecordsReply writes this Null as an empty text, so the result can be handed on unchecked.
    return field.empty() ? Variant::Null() : row.Value(field);
}

std::shared_ptr<const geo::SpatialReference>
WebMapReference(ServerState& state, const std::function<void(const std::string&)>& log)
{
    // Trimmed first, so a setting of blanks alone counts as missing.
    const std::string name = framework::modUtils::Trim(state.progMgr->GetFunctionParam(
        std::string_view(state.configName), "WshParams", "NimbrelProjectionFileName"));
    if (name.empty()) {
        log("Nimbrel projection file not defined in XML.");
        // RequestEnd does not derive from std::exception, so a handler for that type lets it pass;
        // the caller must catch it by its own type.
        throw RequestEnd{};
    }
    // Composed before the name is checked because the log lines quote it; the disk is touched
    // after the check.
    const std::string path = frmSocket::GetAppFolder() + name;
    // The setting may only name a file of the program folder.
    if (!platform::sys::IsPlainPathComponent(name)) {
        log("Projection file " + path + " is not a file of the program folder.");
        throw RequestEnd{};
    }
    // With an error code, is_regular_file returns false instead of throwing, so a path that cannot
    // be examined is reported as not existing. A folder of that name fails here too.
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(path, ignored)) {
        log("Projection file " + path + " does not exist.");
        throw RequestEnd{};
    }
    try {
        return std::make_shared<const geo::SpatialReference>(geo::SpatialReference::FromFile(path));
    } catch (const std::exception&) {
        log("Projection file " + path + " is invalid.");
        throw RequestEnd{kFailedReply};
    }
}

std::shared_ptr<const geo::SpatialReference> MapReference(const ServerState& state)
{
    // A map whose reference text is empty counts as having none. The reference is parsed anew on
    // each call.
    if (state.focusMap && !state.focusMap->SpatialReferenceWkt().empty())
        return std::make_shared<const geo::SpatialReference>(
            geo::SpatialReference::FromWkt(state.focusMap->SpatialReferenceWkt()));
    // May be null, either because no watershed class is bound or because the class gives no
    // reference.
    return state.watershedClass ? state.watershedClass->GetSpatialReference() : nullptr;
}

std::shared_ptr<gdb::Row> FirstIntersecting(gdb::FeatureClass& featureClass,
                                            const geo::Geometry& shape)
{
    // The filter sets no order, so among several intersecting features the result is whichever the
    // cursor yields first.
    auto filter = gdb::QueryFilter::Spatial(shape, gdb::SpatialRelation::Intersects);
    filter.geometryField = featureClass.ShapeFieldName();
    auto cursor = featureClass.Search(&filter, false);
    return cursor->NextRow();
}

// All refusals come before StartEditing, so a throw from one of them leaves the host as it was.
// Both output classes must be bound already, since they are used here without a null check.
RequestEdit::RequestEdit(const ServerState& state, const std::string& source)
{
    if (!state.app || !(m_editor = platform::host::FindEditor(*state.app)))
        throw platform::Error(platform::errors::kNotFound, source,
                              "The host has no editor to store the records with.");
    const auto workspace = state.watershedClass->GetWorkspace();
    if (!platform::host::IsSameWorkspace(*workspace, *state.pointClass->GetWorkspace()))
        throw platform::Error(platform::errors::kInvalidArgument, source,
                              "The watershed and point classes lie in two workspaces (" +
                                  workspace->PathName() + " and " +
                                  state.pointClass->GetWorkspace()->PathName() +
                                  "): a request stores into one.");
    if (m_editor->GetEditState() == platform::host::EditState::Editing)
        throw platform::Error(platform::errors::kInvalidArgument, source,
                              "The host is editing " + m_editor->EditWorkspace()->PathName() +
                                  ": the request stores nothing while it does.");
    // The store the server keeps open between requests writes in this request's run.
    workspace->TakePartInRun();
    m_editor->StartEditing(workspace);
    m_open = true;
    m_editor->StartOperation();
    // The classes are opened again by name from the editor's workspace, so that the request's
    // records are written through the session and not through the handles kept in the state.
    const auto edited = m_editor->EditWorkspace();
    watersheds = edited->OpenFeatureClass(state.watershedClass->Name());
    points = edited->OpenFeatureClass(state.pointClass->Name());
}

RequestEdit::~RequestEdit()
{
    // After a successful Commit there is nothing left to undo.
    if (!m_open)
        return;
    try {
        // The open operation is aborted before the session is closed; false discards the edits.
        if (m_editor->IsInOperation())
            m_editor->AbortOperation();
        if (m_editor->GetEditState() == platform::host::EditState::Editing)
            m_editor->StopEditing(false);
    } catch (const std::exception&) {
        // Nothing was saved.
    }
}

void RequestEdit::Commit()
{
    // The operation is closed before the session is saved. The open flag falls last, so if either
    // call throws, the destructor still discards the session.
    m_editor->StopOperation("editor stopped");
    m_editor->StopEditing(true);
    m_open = false;
}

std::int64_t StoreGlobalWatershed(RequestEdit& edit, const OutputFields& fields, gdb::Row& local,
                                  gdb::Row& outlet, const std::vector<geo::Geometry>& parts,
                                  const std::string& stamp, const std::string& location,
                                  Variant& drainId)
{
    // The local watershed must have its object ID by now, because the global record refers to it
    // in RELATEDOIDS.
    auto global = edit.watersheds->CreateFeature();
    global->SetShape(geo::JoinedPolygon(parts, edit.watersheds->GetSpatialReference().get()));
    SetIfPresent(*global, fields.relatedOids, Variant(std::to_string(local.OID())));
    SetIfPresent(*global, fields.name, Variant(stamp));
    SetIfPresent(*global, fields.description, Variant(location + "GW"));
    SetIfPresent(local, fields.description, Variant(location + "LW"));
    SetIfPresent(*global, fields.globalWshd, Variant(std::int32_t{1}));
    SetIfPresent(local, fields.globalWshd, Variant(std::int32_t{0}));
    // The first store is what gets the global record its identifier, so NERINID cannot be read any
    // earlier.
    global->Store();
    local.Store();
    // When either field is missing, drainId keeps the caller's value and the outlet is not stored
    // here.
    if (!fields.nerinId.empty() && !fields.drainId.empty()) {
        // With NERINID 57, DRAINID becomes 57 in the global, local and outlet records. The global
        // record is stored a second time because the value became known through its first store.
        drainId = global->Value(fields.nerinId);
        global->SetValue(fields.drainId, drainId);
        global->Store();
        local.SetValue(fields.drainId, drainId);
        local.Store();
        // The point class may lack DRAINID even when the watershed class has it; the outlet is
        // then stored without it.
        SetIfPresent(outlet, fields.pointDrainId, drainId);
        outlet.Store();
    }
    return global->OID();
}

AnalysisDefault::AnalysisDefault(const ServerState& state,
                                 const platform::raster::RasterDataset& grid,
                                 const geo::Envelope& extent)
{
    // The object holds nothing itself: the default lives in the shared AnalysisContext. If this
    // throws, the destructor does not run, so no earlier default is taken back by mistake.
    if (!state.progMgr->pUtils()->SetAnalysisEnvironment(&grid, &extent))
        throw platform::Error(platform::errors::kInvalidArgument, "AnalysisDefault",
                              "No analysis environment could be set from " + grid.Name() + ".");
}

AnalysisDefault::~AnalysisDefault()
{
    try {
        // Takes back the latest default, so nested scopes must end in the reverse order of their
        // start.
        platform::analysis::AnalysisContext::Instance().RestorePreviousDefault();
    } catch (const std::exception&) {
        // The previous default is gone already.
    }
}

SelectableLayers::SelectableLayers(platform::host::Map* map)
    : m_map(map), m_states(std::make_shared<framework::common::dCollection>())
{
    // The flags are kept under the layers' names, by which the destructor looks them up. A null
    // map makes the whole scope do nothing.
    if (m_map)
        params::modConst::SaveLayerSelectability(*m_map, *m_states);
}

SelectableLayers::~SelectableLayers()
{
    if (!m_map)
        return;
    const auto restore = [&](platform::host::Layer& layer) {
        // A layer for which the collection holds no Boolean, such as one added during the request,
        // is left alone.
        const Variant state = m_states->GetValue(layer.Name());
        if (state.Type() == platform::com::VariantType::Boolean)
            layer.SetSelectable(state.ToBoolean());
    };
    try {
        for (const auto& layer : m_map->Layers()) {
            // For a group the flags of its direct members are restored, not one of the group
            // itself.
            if (layer->Kind() == platform::host::LayerKind::Group) {
                for (const auto& member : layer->Members())
                    restore(*member);
            } else {
                restore(*layer);
            }
        }
    } catch (const std::exception&) {
        // A map that changed meanwhile keeps what it has.
    }
}

ScratchFolder::ScratchFolder()
{
    // mkdtemp replaces the six X in place, so the text must be writable and names the real folder
    // only after the call.
    std::string pattern = platform::sys::TempPath() + "server-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        throw platform::Error(platform::errors::kIo, "ScratchFolder",
                              "A temporary folder cannot be made in " + platform::sys::TempPath() +
                                  ".");
    m_path = pattern;
    platform::sys::RegisterTemporary(m_path);
}

ScratchFolder::~ScratchFolder()
{
    // The error code keeps a file that cannot be deleted from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
    try {
        // Forgotten only after the removal, so the folder stays registered as temporary for as
        // long as it is being emptied.
        platform::sys::ForgetTemporary(m_path);
    } catch (const std::exception&) {
    }
}

} // namespace basin::server
