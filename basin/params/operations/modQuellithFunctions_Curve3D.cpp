/*
 * Turns a watershed's longest flow path into an elevation profile, derives its slopes and stores
 * the results. Create3DCurve drapes the line, SmoothZCurve takes out the rises, and
 * Compute1085Slope reads two points, the end elevations and the slopes from such a profile.
 * StoreLFPathFeature then writes the path and hands out the watershed's identifier, which
 * Store1085Points needs as its key, so the path is stored first. Both stores delete the
 * watershed's old features and add the new ones inside one Replacement. The functions that return
 * a flag turn a std::exception into false; AddWrittenFields lets it pass to its caller.
 */
#include "basin/params/operations/modQuellithFunctions_Curve3D.h"

#include "basin/common/Curve3D.h"
#include "basin/common/ErrorParts.h"
#include "basin/common/RasterCells.h"
#include "basin/params/ExtractParams.h"
#include "basin/params/SupportingData.h"
#include "basin/params/modConst.h"
#include "basin/params/operations/Operations.h"
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/QvLayer.h"
#include "platform/com/Error.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/QueryFilter.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/WhereClause.h"
#include "platform/gdb/Workspace.h"
#include "platform/host/Layer.h"

#include <cmath>
#include <optional>
#include <span>
#include <utility>
#include <variant>
#include <vector>

namespace basin::params::modQuellithFunctions
{

namespace
{

namespace gdb = platform::gdb;
namespace geometry = platform::geometry;
using platform::com::Variant;

// The three notes Create3DCurve chooses between for a bridged vertex. They accompany a successful
// result, so a non-empty message alone does not mean failure.
constexpr const char* kFromDownstream = "Null elevation value found for the FromPoint. Elevation "
                                        "from the next downstream point was used.";
constexpr const char* kToUpstream =
    "Null elevation value found for ToPoint. Elevation from the next upstream point was used.";
constexpr const char* kAlongLine = "Null elevation value found along the line. Elevation from "
                                   "the nearest valid point along the line was used.";

// The field definition of a tag of the layer definition: its field name in the class (the tag
// itself without a definition) and its index there (-1 when the class lacks it).
struct TaggedField {
    std::string name;
    int index = -1;
};
// Looks the tag up in the layer definition first and the resulting name in the class second. A
// definition that maps DRAINID to a field WSHID gives the name WSHID and its index; without a
// definition the class is searched for DRAINID itself. A missing field is no error here: KeyField
// throws on the index -1, SetIfPresent skips it.
TaggedField FieldByTag(const framework::QvLayer& layer, const gdb::FeatureClass& features,
                       const char* tag)
{
    TaggedField field{tag, -1};
    if (const auto& fields = layer.Fields())
        if (const auto definition = fields->GetQvFieldByTagName(tag))
            field.name = definition->Name();
    field.index = features.FindField(field.name);
    return field;
}

// The replacement of a watershed's features as one unit: in an edit session of its own, or in an
// edit operation of the session already open on the workspace, so that a failure undoes this
// replacement alone. Undone unless kept.
class Replacement
{
  public:
    explicit Replacement(const std::shared_ptr<gdb::Workspace>& workspace)
    {
        // Exactly one of the two members is engaged from here on, and that choice tells Keep how
        // to finish. An edit session that was already open is therefore left open, and its other
        // edits stay out of this unit.
        if (workspace->IsBeingEdited())
            m_operation.emplace(workspace);
        else
            m_session.emplace(workspace);
    }
    // Has to be the last step of a successful replacement: a return or an exception before it
    // leaves the deletion of the old features undone along with the rest. The name is used for an
    // operation only; a session is saved without one.
    void Keep(const std::string& name)
    {
        if (m_operation)
            m_operation->Stop(name);
        if (m_session)
            m_session->Save();
    }

  private:
    std::optional<gdb::EditSession> m_session;
    std::optional<gdb::EditOperation> m_operation;
};

// Throws instead of returning null, so the store functions can use the class unchecked and report
// the text through their own catch blocks. The field definitions are brought in line with the
// class before any tag is looked up.
std::shared_ptr<gdb::FeatureClass> ClassOfDefinition(framework::QvLayer& layer,
                                                     const platform::host::Application* pApp)
{
    if (!layer.pLayer())
        throw platform::Error(platform::errors::kNotFound, "modQuellithFunctions",
                              "The layer " + layer.TagName() + " is not resolved to a map layer");
    auto features = FeatureClassOfLayer(*layer.pLayer(), pApp);
    if (!features)
        throw platform::Error(platform::errors::kNotFound, "modQuellithFunctions",
                              "The layer " + layer.TagName() +
                                  " is not resolved to a feature layer");
    if (layer.Fields())
        layer.Fields()->UpdateFieldsIndex(features.get());
    return features;
}

// The field that keys the outputs by watershed: without it old features could never be
// replaced, so every run would add another.
TaggedField KeyField(const framework::QvLayer& layer, const gdb::FeatureClass& features,
                     const char* tag)
{
    TaggedField field = FieldByTag(layer, features, tag);
    if (field.index < 0)
        throw platform::Error(platform::errors::kNotFound, "modQuellithFunctions",
                              "The class " + features.AliasName() + " has no field " + field.name +
                                  " for the watershed identifier.");
    return field;
}

void DeleteByIdentifier(gdb::FeatureClass& features, const TaggedField& field,
                        const Variant& identifier)
{
    // Without an identifier nothing is deleted, so features stored earlier with a null key stay in
    // the class and a new run adds to them.
    if (identifier.IsNull() || identifier.IsEmpty())
        return;
    const gdb::QueryFilter filter =
        gdb::QueryFilter::Where(gdb::Where::Equals(field.name, identifier));
    features.DeleteRows(&filter);
}

// A new feature that receives its own unique identifier and is stored.
void StoreWithNewId(gdb::Row& feature, std::shared_ptr<gdb::FeatureClass>& features,
                    const platform::host::Application* pApp)
{
    // The identifier is assigned before Store so that the row is written with it. NERINID is the
    // feature's own number here; the watershed's NERINID goes into the DRAINID field of the
    // output.
    std::shared_ptr<gdb::Table> table = features;
    std::string idField = "NERINID";
    modConst::AssignUniqueId(feature, table, pApp, idField, true);
    feature.Store();
}

// For fields the output can do without: a class that lacks one still gets its feature, with that
// value left out. The key field does not come through here, since KeyField has already insisted on
// it.
void SetIfPresent(gdb::Row& feature, const TaggedField& field, const Variant& value)
{
    if (field.index >= 0)
        feature.SetValue(field.index, value);
}

} // namespace

void AddWrittenFields(framework::QvLayer& definition)
{
    struct Written {
        const char* tag;
        std::int32_t type; // 1 long integer, 3 double, 4 text
        std::int16_t width, decimals;
    };
    // These lists have to stay in step with the tags the two store functions look up. A value
    // whose field is missing from the class is dropped silently by SetIfPresent, and a missing key
    // field makes the whole store fail.
    static const Written kPathFields[] = {
        {"DRAINID", 1, 8, 0}, {"NERINID", 1, 8, 0}, {"Slp1085", 3, 0, 0}, {"Slp", 3, 0, 0},
        {"ElevUP", 3, 0, 0},  {"ElevDS", 3, 0, 0},  {"Elev10", 3, 0, 0},  {"Elev85", 3, 0, 0}};
    static const Written kPointFields[] = {
        {"NerinID", 1, 8, 0}, {"DrainID", 1, 8, 0}, {"Name", 4, 25, 0}, {"Elev", 3, 12, 2}};
    // Trimmed and in upper case, so the names compared below must be written in capitals or they
    // would never match.
    const auto tag = Upper(Trim(definition.TagName()));
    std::span<const Written> written;
    if (tag == "LONGESTFLOWPATH3D")
        written = kPathFields;
    else if (tag == "SLP1085POINT")
        written = kPointFields;
    else
        return;
    auto fields = definition.Fields();
    if (!fields) {
        fields = std::make_shared<framework::QvFields>();
        definition.SetFields(fields);
    }
    // A tag that is already defined keeps its own field name and type, and calling this twice adds
    // nothing the second time.
    for (const Written& field : written)
        if (!fields->GetQvFieldByTagName(field.tag))
            fields->Add(framework::QvFields::Create(field.tag, framework::E_CheckOrCreate,
                                                    field.type, {}, {}, field.width,
                                                    field.decimals),
                        field.tag);
}

bool Create3DCurve(const geometry::Geometry& pLine, const platform::host::Layer& pDEMLayer,
                   geometry::Geometry& pLine3D, std::string& sMsg)
{
    sMsg.clear();
    try {
        const auto dem = RasterOfLayer(pDEMLayer);
        if (!dem)
            throw platform::Error(platform::errors::kNotFound, "Create3DCurve",
                                  "The elevation model " + pDEMLayer.Name() +
                                      " is not a raster layer.");
        double zFactor = 1.0;
        // May leave a note about the Z unit in sMsg, which is why the message is cleared before
        // this call and not after it. The factor stays 1 unless the call changes it.
        ExtractParams::GetDatasetZFactor(&*dem, zFactor, &sMsg);
        basin::common::RasterCellReader cells(*dem);
        auto curve = basin::common::Create3DCurve(pLine, cells, zFactor);
        if (!curve) {
            sMsg = "Create3DCurve error No valid elevation was found along the line.";
            return false;
        }
        // The note of the last bridged vertex (the Z-unit note when none was bridged).
        using Role = basin::common::BridgedPoint::Role;
        // Each pass overwrites the message, so only the last entry counts: a bridged from-point
        // followed by an outlet bridged from upstream reports just the outlet. A from-point or
        // outlet bridged from the other direction gets the general note.
        for (const auto& bridged : curve->bridged) {
            if (bridged.role == Role::From && bridged.downstream)
                sMsg = kFromDownstream;
            else if (bridged.role == Role::Outlet && !bridged.downstream)
                sMsg = kToUpstream;
            else
                sMsg = kAlongLine;
        }
        pLine3D = std::move(curve->line);
        return true;
    } catch (const std::exception& e) {
        sMsg = "Create3DCurve error " + ErrorDescriptionOf(e);
        return false;
    }
}

bool SmoothZCurve(const geometry::Geometry& pLine3D, geometry::Geometry& pOut, std::string& sMsg)
{
    sMsg.clear();
    try {
        const std::vector<geometry::Point> p = pLine3D.Points();
        const std::size_t n = p.size();
        geometry::Path out;
        std::size_t e = 0;
        while (e < n) {
            out.push_back(p[e]);
            // Vertex e is already written and is the height to hold. A level or falling step needs
            // no change, so only a higher next vertex starts a search.
            if (e + 1 < n && p[e + 1].z > p[e].z) {
                std::size_t h = e + 2;
                // Only a strictly lower vertex ends the rise; coming back to the same height does
                // not. For the heights 10, 12, 10, 9 the search from 10 passes the second 10 and
                // stops at 9.
                while (h < n && !(p[h].z < p[e].z))
                    ++h;
                const geometry::Point& s = h < n ? p[h] : p[n - 1];
                // Can hold only when the search ran off the end, because a vertex that was found
                // is lower than the start. The heights 10, 12, 11 become 10, 10, 10. A last vertex
                // exactly at the start's height takes the other branch, where the difference of 0
                // levels the rise as well.
                if (s.z > p[e].z) {
                    for (std::size_t t = e + 1; t < h; ++t) {
                        geometry::Point level = p[t];
                        level.z = p[e].z;
                        out.push_back(level);
                    }
                } else {
                    std::vector<double> along(h, 0.0);
                    for (std::size_t t = e + 1; t < h; ++t)
                        along[t] = along[t - 1] + p[t - 1].DistanceTo(p[t]);
                    // Measured up to vertex h - 1, so that vertex already takes the height of s.
                    // With the heights 10, 12, 11, 8 spaced 5 apart, total is 10 and the result is
                    // 10, 9, 8, 8. If total is 0, every vertex of the rise lies on its start and
                    // is skipped below, so the division is not reached.
                    const double total = along[h - 1];
                    for (std::size_t t = e + 1; t < h; ++t) {
                        if (along[t] == 0.0)
                            continue; // a vertex on top of the rise's start adds nothing
                        geometry::Point descent = p[t];
                        descent.z = p[e].z - along[t] * (p[e].z - s.z) / total;
                        out.push_back(descent);
                    }
                }
                // The vertices in between are written, but vertex h is not: the next pass writes
                // it and uses it as the new start, from which another rise may begin. When h
                // equals n the loop ends.
                e = h;
            } else {
                ++e;
            }
        }
        // The output is assigned only once the new line is complete, so on failure pOut keeps its
        // former content.
        geometry::Geometry smoothed = geometry::Geometry::MakePolyline({out});
        smoothed.SetZAware(true);
        smoothed.SetSpatialReference(pLine3D.GetSpatialReference());
        pOut = std::move(smoothed);
        return true;
    } catch (const std::exception& e) {
        sMsg += " \r\nSmoothZCurve error " + ErrorDescriptionOf(e);
        return false;
    }
}

bool Compute1085Slope(const geometry::Geometry& pLine3D, double& Elev10, double& Elev85,
                      double& ElevDS, double& ElevUP, double& Slp, double& Slp1085,
                      geometry::Point& Pnt10, geometry::Point& Pnt85)
{
    try {
        // An empty line leaves all outputs as they were, unlike a line of length 0, which is
        // rejected only after the points and elevations are set.
        if (pLine3D.IsEmpty())
            return false;
        const double length = pLine3D.Length();
        // The fractions count from the upstream end, so the line must run downstream; a reversed
        // one would swap the roles of the points and of the end elevations.
        Pnt10 = pLine3D.PointAlong(0.9, true);
        Pnt85 = pLine3D.PointAlong(0.15, true);
        Elev10 = Pnt10.z;
        Elev85 = Pnt85.z;
        ElevUP = pLine3D.FirstPoint().z;
        ElevDS = pLine3D.LastPoint().z;
        if (!(length > 0))
            return false;
        // The two points lie 0.9 - 0.15 = 0.75 of the length apart, hence the second divisor. With
        // a length of 1000, Elev85 = 130 and Elev10 = 100, Slp is 0.03 and Slp1085 is 0.04.
        Slp = (Elev85 - Elev10) / length;
        Slp1085 = Slp / 0.75;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool SetFeatureShape(gdb::Row& pFeature, const geometry::Geometry& pGeometry, std::string& sMsg)
{
    // Catches here so that the prefix tells a rejected shape from other failures;
    // StoreLFPathFeature passes this message on unchanged.
    try {
        pFeature.SetShape(pGeometry);
        return true;
    } catch (const std::exception& e) {
        sMsg = "Set Shape: " + ErrorDescriptionOf(e);
        return false;
    }
}

bool StoreLFPathFeature(const geometry::Geometry* pLine3D, framework::QvLayer& pLayer,
                        const gdb::Row& pWshFeature, double Elev10, double Elev85, double ElevDS,
                        double ElevUP, double Slp, double Slp1085, Variant& vDrainID,
                        std::string& sMsg, const platform::host::Application* pApp)
{
    try {
        auto features = ClassOfDefinition(pLayer, pApp);
        // The identifier reaches the caller (and the slope points) even when this store fails.
        const int nerin = pWshFeature.GetFields().FindField("NERINID");
        vDrainID = nerin >= 0 ? pWshFeature.Value(nerin) : Variant::Null();
        if (nerin < 0)
            throw platform::Error(platform::errors::kNotFound, "StoreLFPathFeature",
                                  "The watershed has no field NERINID.");
        // Checked before the replacement starts, so a class without the key field fails before
        // anything is deleted.
        const TaggedField drainId = KeyField(pLayer, *features, "DRAINID");

        Replacement replacement(features->GetWorkspace());
        DeleteByIdentifier(*features, drainId, vDrainID);
        auto feature = features->CreateFeature();
        if (pLine3D) {
            // Works on a copy because the caller's path is const and keeps its own spatial
            // reference.
            geometry::Geometry shape = *pLine3D;
            shape.SetSpatialReference(features->GetSpatialReference());
            // Returning here destroys the replacement without Keep, so the old path of the
            // watershed comes back.
            if (!SetFeatureShape(*feature, shape, sMsg))
                return false;
        }
        feature->SetValue(drainId.index, vDrainID);
        // Without a path the feature is still stored, with its identifiers only; the slopes and
        // elevations passed in are ignored.
        if (pLine3D) {
            SetIfPresent(*feature, FieldByTag(pLayer, *features, "Slp"), Variant(Slp));
            SetIfPresent(*feature, FieldByTag(pLayer, *features, "Slp1085"), Variant(Slp1085));
            SetIfPresent(*feature, FieldByTag(pLayer, *features, "ElevDS"), Variant(ElevDS));
            SetIfPresent(*feature, FieldByTag(pLayer, *features, "ElevUP"), Variant(ElevUP));
            SetIfPresent(*feature, FieldByTag(pLayer, *features, "Elev10"), Variant(Elev10));
            SetIfPresent(*feature, FieldByTag(pLayer, *features, "Elev85"), Variant(Elev85));
        }
        StoreWithNewId(*feature, features, pApp);
        replacement.Keep("Longest flow path");
        return true;
    } catch (const std::exception& e) {
        sMsg = ErrorDescriptionOf(e);
        return false;
    }
}

bool Store1085Points(framework::QvLayer& pLayer, const Variant& vDrainID, double Elev10,
                     double Elev85, const geometry::Point& Pnt10, const geometry::Point& Pnt85,
                     const platform::host::Application* pApp, std::string* why)
{
    try {
        auto features = ClassOfDefinition(pLayer, pApp);
        const TaggedField name = FieldByTag(pLayer, *features, "Name");
        const TaggedField drainId = KeyField(pLayer, *features, "DrainID");
        const TaggedField elevation = FieldByTag(pLayer, *features, "Elev");

        Replacement replacement(features->GetWorkspace());
        DeleteByIdentifier(*features, drainId, vDrainID);
        // The removal has to be kept explicitly, or the old points would reappear for a watershed
        // that no longer has a path. One point without an x coordinate is enough to store neither.
        if (std::isnan(Pnt10.x) || std::isnan(Pnt85.x)) {
            replacement.Keep("10-85 slope points");
            return true;
        }
        for (const auto& [at, z, label] :
             {std::tuple{Pnt10, Elev10, k10PointName}, std::tuple{Pnt85, Elev85, k85PointName}}) {
            geometry::Point located = at;
            // The elevation passed in wins over the Z the point carries, so the shape and the Elev
            // field agree.
            located.z = z;
            geometry::Geometry shape = geometry::Geometry::MakePoint(located);
            shape.SetZAware(true);
            shape.SetSpatialReference(features->GetSpatialReference());
            auto feature = features->CreateFeature();
            feature->SetShape(shape);
            if (!vDrainID.IsNull() && !vDrainID.IsEmpty())
                feature->SetValue(drainId.index, vDrainID);
            SetIfPresent(*feature, name, Variant(std::string(label)));
            SetIfPresent(*feature, elevation, Variant(z));
            StoreWithNewId(*feature, features, pApp);
        }
        // Reached only after both points are stored; a failure at the second one also undoes the
        // first and the deletion.
        replacement.Keep("10-85 slope points");
        return true;
    } catch (const std::exception& e) {
        if (why)
            *why = ErrorDescriptionOf(e);
        return false;
    }
}

} // namespace basin::params::modQuellithFunctions
