/*
 * Computes single watershed parameters: area, length of lines inside, centroid, a raster value at
 * the watershed's point, and the polygon and raster values used by the regression program. An
 * operation takes its settings and nested layers from the parameter and the watershed feature from
 * the supporting data, and writes its result into the parameter as text. Failures are caught
 * inside the operation, which returns 1 and leaves its explanation in MSG; 0 means that it ended
 * without an error, which in some operations includes having nothing to compute. MSG is shared
 * between evaluations, so the operations read it first and extend it. RegisterOperations makes the
 * classes available by name under the library.
 */
#include "basin/params/operations/Operations.h"

#include "basin/params/Basinkit9Context.h"
#include "basin/common/ErrorParts.h"
#include "basin/params/ExtractParams.h"
#include "basin/params/SupportingData.h"
#include "basin/params/UnitConvertor.h"
#include "basin/params/modConst.h"
#include "basin/params/operations/LFPathOp.h"
#include "basin/params/operations/LFPathPreproOp.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/common/QvError.h"
#include "framework/common/dCollection.h"
#include "platform/com/ComponentRegistry.h"
#include "platform/com/Error.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/QueryFilter.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/WhereClause.h"
#include "platform/geometry/SpatialReference.h"
#include "platform/host/Map.h"

#include <cmath>
#include <filesystem>

namespace basin::params
{

namespace
{

using platform::com::Variant;
namespace gdb = platform::gdb;
namespace geometry = platform::geometry;

// A stop of an operation with its own text: no further error line.
struct Stop {
    // Added to MSG after a line break as it stands, so MSG starts with a line break when it was
    // empty before.
    std::string text;
};

// A failure whose description is already in MSG (the error line follows, empty).
struct Quiet {
};

// The length factor from a coordinate system's unit to the requested unit: nothing for a unit
// not listed (the caller reports it); -1 when the system's unit is no length (none, unknown or
// geographic: an angle turns into no distance by a constant).
std::optional<double> LengthFactor(const geometry::SpatialReference* reference,
                                   const std::string& unit, bool area)
{
    const UnitConvertor convertor;
    const std::string code = Upper(Trim(unit));
    std::optional<double> multiplier;
    // The flag chooses between the names of area and length units, but the multiplier is linear in
    // both cases and AreaOp applies it twice. HECTARE has 0.01 because 0.01 x 0.01 = 0.0001
    // hectares per square metre, and ACRE takes the square root of the acres per square metre for
    // the same reason. Both names exist for areas only, so a length in ACRE counts as not listed.
    if (code == (area ? "KM2" : "KM"))
        multiplier = convertor.Meter2OtherUnit(KM);
    else if (code == (area ? "M2" : "M"))
        multiplier = 1.0;
    else if (code == (area ? "MI2" : "MI"))
        multiplier = convertor.Meter2OtherUnit(Mile);
    else if (code == (area ? "FT2" : "FT"))
        multiplier = convertor.Meter2OtherUnit(Foot);
    else if (area && code == "HECTARE")
        multiplier = 0.01;
    else if (area && code == "ACRE")
        multiplier = std::sqrt(0.0002471);
    // An unlisted unit is reported as such even when the coordinate system is unusable too. The -1
    // is assigned exactly and cannot be a real factor, so callers may compare it with ==.
    if (!reference || !reference->IsProjected())
        return multiplier ? std::optional<double>(-1.0) : std::nullopt;
    if (!multiplier)
        return std::nullopt;
    // Goes through metres: coordinate unit to metres first, then metres to the requested unit.
    return reference->MetresPerUnit() * *multiplier;
}

// Both callers throw Quiet right after adding this text, so the parameter keeps its earlier value.
std::string NotHandled(const std::string& unit, framework::QvField& field)
{
    return "Conversion to unit \"" + unit +
           "\" is not handled by the program.  No unit conversion was performed for the "
           "parameter " +
           field.TagName() + ".";
}

std::shared_ptr<gdb::FeatureClass> FeatureClassOf(const std::shared_ptr<framework::QvLayer>& layer)
{
    // Accepts a null layer, so the result of LayerByTag can be passed on without a check.
    if (!layer || !layer->pLayer())
        return nullptr;
    return FeatureClassOfLayer(*layer->pLayer());
}

// A where clause "field = value" with the value written as a literal of its own: a number
// when the text is one, else quoted text.
std::string EqualsClause(const std::string& field, const std::string& value)
{
    // The form of the literal depends on the text and not on the column's type: 500 gives a
    // comparison with the number 500, while A12 is compared as quoted text.
    if (const auto number = NumberOf(value))
        return gdb::Where::Equals(field, Variant(*number));
    return gdb::Where::Equals(field, Variant(value));
}

std::shared_ptr<framework::QvProgWorkMgr> ManagerOf(const framework::common::dCollection& data)
{
    return ObjectOf<framework::QvProgWorkMgr>(data, "PROGMGR");
}

} // namespace

// Text already in MSG selects the form with a leading line break and without the words about the
// local watershed. The step is the counter that the caller advances as it works, not a position in
// the source. After a Quiet failure the description is empty and only the parameter and the step
// are named.
void AppendLocalError(std::string& msg, const std::string& tag, const std::string& description,
                      int step)
{
    if (!msg.empty())
        msg += "\r\nError when computing parameter " + tag + ": " + description +
               " line= " + std::to_string(step) + ".";
    else
        msg = "Error when computing parameter " + tag + " for the local watershed: " + description +
              " line= " + std::to_string(step) + ".";
}

// The parameter's own nested layer wins over one passed in the supporting data under the same tag.
// A nested definition that has no map layer behind it does not block the second lookup. A non-null
// result has a non-null pLayer, which QRFSnowOp relies on when it dereferences it.
std::shared_ptr<framework::QvLayer> LayerByTag(framework::QvField& field,
                                               const framework::common::dCollection& data,
                                               const std::string& tag)
{
    if (const auto& nested = field.QvLayers()) {
        auto layer = nested->GetQvLayerByTagName(tag);
        if (layer && layer->pLayer())
            return layer;
    }
    auto fallback = ObjectOf<framework::QvLayer>(data, tag);
    if (fallback && fallback->pLayer())
        return fallback;
    return nullptr;
}

// ---- AreaOp ----------------------------------------------------------------------------------

std::int16_t AreaOp::Evaluate(framework::QvField& pQvField, const platform::raster::RasterDataset*,
                              const platform::raster::RasterDataset*, geometry::Geometry& pPolygon,
                              framework::common::dCollection& dSupportingData)
{
    // Read before anything can fail, so messages of earlier parameters are kept on both ways out.
    std::string msg = dSupportingData.GetValueString("MSG");
    // Stays empty when the reason has already been added to MSG by the code that throws Quiet.
    std::string description;
    try {
        const std::string unit = pQvField.GetAdditionalParams()->GetValueString("UNITS");
        if (pPolygon.IsEmpty() || pPolygon.Type() != geometry::GeometryType::Polygon)
            throw platform::Error(platform::errors::kInvalidArgument, "AreaOp",
                                  "The watershed polygon is missing.");
        // Without UNITS the area is written in square coordinate units, and the coordinate system
        // is not looked at.
        double f = 1.0;
        if (!unit.empty()) {
            const auto factor = LengthFactor(pPolygon.GetSpatialReference().get(), unit, true);
            if (!factor) {
                AppendLine(msg, NotHandled(unit, pQvField));
                throw Quiet{};
            }
            if (*factor == -1.0) {
                AppendLine(msg, "XY coordinate unit for the polygon is not set.");
                throw Quiet{};
            }
            f = *factor;
        }
        // The linear factor is applied once per dimension. For HECTARE in a metric system an area
        // of 25,000 gives 0.01 x (25,000 x 0.01) = 2.5.
        pQvField.SetValue(NumberText(f * (pPolygon.Area() * f)));
        dSupportingData.SetValue(Variant(msg), "MSG");
        return 0;
    } catch (const Quiet&) {
    } catch (const std::exception& e) {
        description = ErrorDescriptionOf(e);
    }
    // Reached by both kinds of failure. After Quiet the line names the parameter and ends in a
    // bare colon and full stop, below the explanation added earlier.
    AppendLine(msg,
               "Error when computing parameter " + pQvField.TagName() + ": " + description + ".");
    dSupportingData.SetValue(Variant(msg), "MSG");
    return 1;
}

// ---- LineLengthOp ----------------------------------------------------------------------------

std::int16_t LineLengthOp::Evaluate(framework::QvField& pQvField,
                                    const platform::raster::RasterDataset*,
                                    const platform::raster::RasterDataset*, geometry::Geometry&,
                                    framework::common::dCollection& dSupportingData)
{
    std::string msg = dSupportingData.GetValueString("MSG");
    // Advanced ahead of each stage so that the error line can tell how far the evaluation came.
    int step = 0;
    std::string description;
    try {
        const auto nested = pQvField.QvLayers();
        // Fetched here but checked only at step 5, so problems with the layer definition are
        // reported ahead of an absent watershed.
        const auto watershed = FeatureOf(dSupportingData, "LOCALFEATURE");
        step = 1;
        if (!nested || nested->Count() == 0)
            throw Stop{"Length cannot be computed. Inputs Line Layer not defined in the XML."};
        step = 2;
        m_progMgr = ManagerOf(dSupportingData);
        step = 3;
        // The operation does not choose between layers, which is why a second nested layer is an
        // error and is not ignored. The only entry is then Item(1).
        if (nested->Count() != 1)
            throw Stop{"One and only one input LineLayer needs to be defined in the XML."};
        const auto definition = nested->GetQvLayerByTagName(nested->Item(1)->TagName());
        if (!definition)
            throw Stop{"Line length cannot be computed. Input LineLayer is not defined in the "
                       "XML."};
        // The definition may exist without a map layer behind it. That ends in the general error
        // line with its step, not in a Stop.
        const auto lines = FeatureClassOf(definition);
        if (!lines)
            throw platform::Error(platform::errors::kNotFound, "LineLengthOp",
                                  "The line layer " + definition->TagName() +
                                      " is not resolved to a feature layer.");
        // Field positions can differ from one database to the next, so the definition is matched
        // with the class that was actually opened.
        if (definition->Fields())
            definition->Fields()->UpdateFieldsIndex(lines.get());
        step = 4;
        const std::string unit = pQvField.GetAdditionalParams()->GetValueString("UNITS");
        step = 5;
        if (!watershed)
            throw platform::Error(platform::errors::kNotFound, "LineLengthOp",
                                  "The local watershed feature is missing.");
        const geometry::Geometry shape = watershed->Shape();
        gdb::QueryFilter filter =
            gdb::QueryFilter::Spatial(shape, gdb::SpatialRelation::Intersects);
        filter.geometryField = "SHAPE";
        step = 7;
        auto cursor = lines->Update(&filter, false);
        double sum = 0.0;
        step = 8;
        // The filter returns whole lines that meet the watershed, so each one is cut to the
        // polygon before it is measured. A line of 300 m with 100 m inside adds 100, and one that
        // merely touches the edge at a point adds nothing.
        while (auto feature = cursor->NextRow())
            sum += feature->Shape().Intersection(shape, geometry::Dimension::Lines).Length();
        step = 9;
        double f = 1.0;
        if (!unit.empty()) {
            // The unit comes from the coordinate system of the line layer, not from that of the
            // watershed.
            const auto factor = LengthFactor(lines->GetSpatialReference().get(), unit, false);
            if (!factor) {
                AppendLine(msg, NotHandled(unit, pQvField));
                throw Quiet{};
            }
            if (*factor == -1.0) {
                AppendLine(msg, "XY coordinate unit for the line layer is not set.");
                throw Quiet{};
            }
            f = *factor;
        }
        // With no line in the watershed the sum is still 0 and is written as the length, which is
        // a valid result and no error.
        pQvField.SetValue(NumberText(sum * f));
        dSupportingData.SetValue(Variant(msg), "MSG");
        return 0;
    } catch (const Stop& stop) {
        // A Stop explains itself, so this way out skips the error line that the other failures get
        // below.
        msg += "\r\n" + stop.text;
        dSupportingData.SetValue(Variant(msg), "MSG");
        return 1;
    } catch (const Quiet&) {
    } catch (const std::exception& e) {
        description = ErrorDescriptionOf(e);
    }
    AppendLocalError(msg, pQvField.TagName(), description, step);
    dSupportingData.SetValue(Variant(msg), "MSG");
    return 1;
}

// ---- CentroidYOp -----------------------------------------------------------------------------

std::int16_t CentroidYOp::Evaluate(framework::QvField& pQvField,
                                   const platform::raster::RasterDataset*,
                                   const platform::raster::RasterDataset*, geometry::Geometry&,
                                   framework::common::dCollection& dSupportingData)
{
    // The local and the global parameter share one computation and differ in which watershed
    // feature is read and in the wording of an error.
    return Compute(pQvField, dSupportingData, false);
}

std::int16_t CentroidYOp::GetGlobalParameter(framework::QvField& pQvField,
                                             const platform::raster::RasterDataset*,
                                             const platform::raster::RasterDataset*,
                                             const geometry::Geometry*,
                                             framework::common::dCollection& dSupportingData)
{
    return Compute(pQvField, dSupportingData, true);
}

// Works in two stages. The Y coordinate is computed and written to the parameter first; then, if a
// Centroid layer is configured, the watershed's point in it is replaced. A failure in the second
// stage therefore returns 1 with the new value already in the parameter.
std::int16_t CentroidYOp::Compute(framework::QvField& pQvField,
                                  framework::common::dCollection& data, bool global)
{
    std::string msg = data.GetValueString("MSG");
    std::string description;
    try {
        const auto map = ObjectOf<platform::host::Map>(data, "MAP");
        m_progMgr = ManagerOf(data);
        const std::string projectionFile =
            pQvField.GetAdditionalParams()->GetValueString("PROJECTIONFILENAME");
        // Stays null when no projection file is configured, and the coordinates are then written
        // without being projected.
        std::shared_ptr<const geometry::SpatialReference> target;
        if (!projectionFile.empty()) {
            // Only a plain file name of the library's own folder: a configuration never points
            // the operation at another path.
            const std::filesystem::path name(projectionFile);
            // On systems where the backslash is an ordinary character, has_parent_path does not
            // see it as a separator, so it is looked for by hand. Two dots in a row are refused
            // anywhere in the name, which also rules out a name such as a..prj.
            if (name.has_parent_path() || projectionFile.find("..") != std::string::npos ||
                projectionFile.find('\\') != std::string::npos)
                throw platform::Error(platform::errors::kInvalidArgument, "CentroidYOp",
                                      "The projection file " + projectionFile +
                                          " must be a file name of the library's folder");
            // The folder and the name are joined without a separator, so sDllPath has to end in
            // one.
            const std::string path = Basinkit9Context::Instance().sDllPath + projectionFile;
            if (!std::filesystem::is_regular_file(path))
                throw platform::Error(platform::errors::kNotFound, "CentroidYOp",
                                      "The projection file " + path + " does not exist");
            target = std::make_shared<const geometry::SpatialReference>(
                geometry::SpatialReference::FromFile(path));
        }
        const auto watershed = FeatureOf(data, global ? "MFEATURE" : "LOCALFEATURE");
        // No watershed is not an error here: the parameter and MSG stay as they were.
        if (!watershed)
            return 0;
        const geometry::Geometry polygon = watershed->Shape().Simplify();
        geometry::Point centroid = polygon.Centroid();
        // The centroid of a bent or U-shaped polygon can lie outside it. It is then moved to the
        // nearest position on the polygon, so the point always belongs to the watershed.
        if (polygon.Disjoint(geometry::Geometry::MakePoint(centroid)))
            centroid = polygon.NearestPosition(centroid).point;
        geometry::Geometry point = geometry::Geometry::MakePoint(centroid);
        // The map's coordinate system is preferred as the one the point starts from, and the
        // watershed's own is used when there is no map or the map has none. The choice matters for
        // the projection that follows.
        if (map && !map->SpatialReferenceWkt().empty())
            point.SetSpatialReference(std::make_shared<const geometry::SpatialReference>(
                geometry::SpatialReference::FromWkt(map->SpatialReferenceWkt())));
        else
            point.SetSpatialReference(watershed->Shape().GetSpatialReference());
        if (target)
            point = point.Projected(target);
        const double x = point.AsPoint().x;
        const double y = point.AsPoint().y;
        // Only Y becomes the parameter's value. X is used solely for the centroid feature below.
        pQvField.SetValue(NumberText(y));

        const auto& nested = pQvField.QvLayers();
        if (!nested)
            return 0;
        // The Centroid layer is optional. Without it the operation ends successfully with just the
        // value.
        const auto definition = nested->GetQvLayerByTagName("Centroid");
        if (!definition || !definition->pLayer())
            return 0;
        // Inside the user's edit session when the editor edits that database: another
        // connection would wait for the session's lock.
        auto centroids = FeatureClassOfLayer(*definition->pLayer(),
                                             m_progMgr ? m_progMgr->pApp().get() : nullptr);
        if (!centroids)
            return 0;
        const auto fields = definition->Fields();
        if (fields)
            fields->UpdateFieldsIndex(centroids.get());
        // A definition may map the tag DRAINID to a column with another name. Without such a
        // definition the tag itself is used as the column name.
        const auto drainDefinition = fields ? fields->GetQvFieldByTagName("DRAINID") : nullptr;
        const std::string drainName = drainDefinition ? drainDefinition->Name() : "DRAINID";
        const int drainIndex = centroids->FindField(drainName);
        const int nerinIndex = watershed->GetFields().FindField("NERINID");
        const Variant nerinId = nerinIndex >= 0 ? watershed->Value(nerinIndex) : Variant::Null();
        // Removes the centroids that earlier runs stored for this watershed, so repeating the
        // computation leaves one point and not several. Without an identifier the old points
        // cannot be told apart, so nothing is deleted and the new point is added to them.
        if (drainIndex >= 0 && !nerinId.IsNull() && !nerinId.IsEmpty()) {
            gdb::QueryFilter filter =
                gdb::QueryFilter::Where(gdb::Where::Equals(drainName, nerinId));
            auto cursor = centroids->Update(&filter, false);
            while (cursor->NextRow())
                cursor->DeleteRow();
        }
        auto feature = centroids->CreateFeature();
        // Tags that are not defined, or whose column was not found in the class, are skipped
        // without an error, so a layer may lack the coordinate columns. The index is the one
        // refreshed by UpdateFieldsIndex above, which has to run first.
        const auto setByTag = [&](const char* tag, const Variant& value) {
            const auto definitionOfTag = fields ? fields->GetQvFieldByTagName(tag) : nullptr;
            if (definitionOfTag && definitionOfTag->index() >= 0)
                feature->SetValue(definitionOfTag->index(), value);
        };
        setByTag("CENTROIDX", Variant(x));
        setByTag("CENTROIDY", Variant(y));
        // The watershed's NERINID goes into the centroid's DRAINID, the same pairing that the
        // deletion above searches for on the next run.
        if (drainIndex >= 0 && !nerinId.IsNull() && !nerinId.IsEmpty())
            feature->SetValue(drainIndex, nerinId);
        // The shape is built from the centroid as computed on the watershed, while CENTROIDX and
        // CENTROIDY hold the coordinates after the projection. With a projection file the two
        // differ.
        geometry::Geometry stored = geometry::Geometry::MakePoint(centroid);
        stored.SetSpatialReference(centroids->GetSpatialReference());
        // Marks the failing stage in the description and passes the exception on. The outer
        // handler keeps a description that is already set, so the prefix survives.
        try {
            feature->SetShape(stored);
        } catch (const std::exception& e) {
            description = "Set Shape: " + ErrorDescriptionOf(e);
            throw;
        }
        std::shared_ptr<gdb::Table> table = centroids;
        std::string idField = "NERINID";
        const auto app = m_progMgr ? m_progMgr->pApp() : nullptr;
        // The feature is stored here only when no positive identifier comes back. Whoever changes
        // AssignUniqueId has to keep its return value and its storing in step with this test.
        if (modConst::AssignUniqueId(*feature, table, app.get(), idField, true) <= 0)
            feature->Store();
        if (map)
            map->Refresh();
        // MSG is not written back on success because nothing has been added to it.
        return 0;
    } catch (const std::exception& e) {
        if (description.empty())
            description = ErrorDescriptionOf(e);
    }
    if (!msg.empty())
        msg +=
            "\r\nError when computing parameter " + pQvField.TagName() + ": " + description + ".";
    else
        msg = "Error when computing parameter " + pQvField.TagName() + " for the " +
              (global ? "global" : "local") + " watershed: " + description + ".";
    data.SetValue(Variant(msg), "MSG");
    return 1;
}

// ---- PointExtractOp --------------------------------------------------------------------------

std::int16_t PointExtractOp::Evaluate(framework::QvField& pQvField,
                                      const platform::raster::RasterDataset*,
                                      const platform::raster::RasterDataset*,
                                      geometry::Geometry& pPolygon,
                                      framework::common::dCollection& dSupportingData)
{
    std::string msg = dSupportingData.GetValueString("MSG");
    std::string unitMessage;
    int step = 0;
    // Counts as failed until the last step has been passed, so no handler has to set the result.
    std::int16_t result = 1;
    try {
        const auto nested = pQvField.QvLayers();
        const auto local = FeatureOf(dSupportingData, "LOCALFEATURE");
        const auto master = FeatureOf(dSupportingData, "MFEATURE");
        step = 1;
        // The polygon is the caller's object, so after this call the caller holds the shape of the
        // local watershed too.
        if (local)
            pPolygon = local->Shape();
        step = 2;
        m_progMgr = ManagerOf(dSupportingData);
        step = 3;
        // The two layers are recognised by type and may come in either order. A layer without a
        // tag is passed over because the lookups below go by tag. Two feature layers leave the
        // raster unset and so end in the Stop, as does any number of layers other than two.
        std::shared_ptr<framework::QvLayer> pointDefinition, rasterDefinition;
        if (nested && nested->Count() == 2)
            for (const auto& layer : *nested) {
                if (layer->TagName().empty())
                    continue;
                if (layer->LayerType() == framework::FeatureLayer)
                    pointDefinition = layer;
                else if (layer->LayerType() == framework::RasterLayer)
                    rasterDefinition = layer;
            }
        if (!pointDefinition || !rasterDefinition)
            throw Stop{"2 input layers are needed to extract the raster value at a point."};
        pointDefinition = nested->GetQvLayerByTagName(pointDefinition->TagName());
        if (!pointDefinition)
            throw Stop{"Point extraction cannot be performed. Input Point Layer is not defined "
                       "in the XML."};
        const auto points = FeatureClassOf(pointDefinition);
        if (!points)
            throw platform::Error(platform::errors::kNotFound, "PointExtractOp",
                                  "The point layer " + pointDefinition->TagName() +
                                      " is not resolved to a feature layer.");
        if (pointDefinition->Fields())
            pointDefinition->Fields()->UpdateFieldsIndex(points.get());
        rasterDefinition = nested->GetQvLayerByTagName(rasterDefinition->TagName());
        if (!rasterDefinition)
            throw Stop{"Point extraction cannot be performed. Raster to extract is not defined "
                       "in the XML."};
        const auto raster =
            rasterDefinition->pLayer() ? RasterOfLayer(*rasterDefinition->pLayer()) : std::nullopt;
        if (!raster)
            throw platform::Error(platform::errors::kNotFound, "PointExtractOp",
                                  "The raster " + rasterDefinition->TagName() +
                                      " is not resolved to a raster layer.");
        step = 5;
        // The identifier comes from MFEATURE, while the polygon above was taken from LOCALFEATURE.
        // The local feature may be absent, this one may not.
        if (!master)
            throw platform::Error(platform::errors::kNotFound, "PointExtractOp",
                                  "The watershed feature is missing.");
        // DRAINID is preferred, and NERINID steps in when DRAINID does not exist or holds only
        // blanks.
        std::string identifier;
        if (const int drain = master->GetFields().FindField("DRAINID"); drain >= 0)
            identifier = master->ValueText(drain);
        if (Trim(identifier).empty())
            if (const int nerin = master->GetFields().FindField("NERINID"); nerin >= 0)
                identifier = master->ValueText(nerin);
        if (Trim(identifier).empty())
            throw Stop{"DrainID and NerinID fieldS are not populated for watershed with OID " +
                       std::to_string(master->OID()) + "."};
        step = 6;
        // The column name is fixed here and not taken from the layer definition, so the point
        // layer needs a field DrainID.
        gdb::QueryFilter filter = gdb::QueryFilter::Where(EqualsClause("DrainID", identifier));
        auto cursor = points->Search(&filter, false);
        // Only the first match is used, even when several points share the identifier.
        const auto point = cursor->NextRow();
        if (!point)
            throw Stop{"No corresponding watershed point found for watershed " + identifier + "."};
        step = 7;
        const auto params = pQvField.GetAdditionalParams();
        const geometry::Point location = point->Shape().AsPoint();
        // Two outcomes are kept apart: an empty result means that there is no raster at the point,
        // and the text NoData means that the raster is there but its cell holds no value. They
        // stop with different messages.
        const auto value = IdentifyRaster(*raster, location.x, location.y);
        if (!value)
            throw Stop{"No raster found under watershed point " + identifier + "."};
        if (*value == "NoData")
            throw Stop{"Nodata under watershed point " + identifier + "."};
        step = 9;
        // Both factors stay 1 without UNITS, so the raster value passes through unconverted.
        double linear = 1.0, zFactor = 1.0;
        const std::string unit = params->GetValueString("UNITS");
        if (!value->empty() && !unit.empty())
            ExtractParams::GetDatasetLinearUnitConv(*raster, unit, linear, &zFactor, &unitMessage);
        step = 12;
        // The offset in EXPRESSION is added after the conversion and so counts in the requested
        // unit. With a raster value of 100, factors of 2 and 1 and an EXPRESSION of 5 the result
        // is 100 x 2 x 1 + 5 = 205. It applies without UNITS as well, and text that is not a
        // number is ignored.
        if (const auto number = NumberOf(*value)) {
            double computed = *number * linear * zFactor;
            if (const auto offset = NumberOf(params->GetValueString("EXPRESSION")))
                computed = *offset + computed;
            pQvField.SetValue(NumberText(computed));
        } else {
            // A value that is not a number is written as it was read, without conversion or
            // offset.
            pQvField.SetValue(*value);
        }
        step = 13;
        result = 0;
    } catch (const Stop& stop) {
        msg += "\r\n" + stop.text;
    } catch (const std::exception& e) {
        AppendLocalError(msg, pQvField.TagName(), ErrorDescriptionOf(e), step);
    }
    // Added after success as well as after failure, so MSG can hold a remark about units although
    // the result is 0.
    if (!unitMessage.empty())
        msg += "\r\n" + unitMessage;
    dSupportingData.SetValue(Variant(msg), "MSG");
    return result;
}

// ---- The regression program's polygon and raster layers ---------------------------------------

namespace
{

// A setting made up of blanks counts as not given and yields the fallback.
std::string SettingOr(framework::QvField& field, const char* key, const char* fallback)
{
    const std::string value = Trim(field.GetAdditionalParams()->GetValueString(key));
    return value.empty() ? fallback : value;
}

// The outlet point of the watershed: the first point of the "WatershedPoint" layer whose TOKEY
// holds the watershed's FROMKEY value; nothing without layer or point.
std::optional<geometry::Geometry> OutletPoint(framework::QvField& field,
                                              const framework::common::dCollection& data,
                                              const gdb::Row& watershed, const std::string& fromKey,
                                              const std::string& toKey, bool& layerFound)
{
    const auto points = FeatureClassOf(LayerByTag(field, data, "WatershedPoint"));
    // Tells the caller why nothing came back: no usable layer, which QRFPrep25YrOP treats as an
    // error, or a layer without a matching point, which it does not.
    layerFound = points != nullptr;
    if (!points)
        return std::nullopt;
    // The field must exist in the watershed. Both callers check this with FindField beforehand,
    // because no check is made here. With the default keys a watershed with NERINID 31 is matched
    // with the point whose DRAINID is 31.
    const std::string identifier = watershed.ValueText(watershed.GetFields().FindField(fromKey));
    gdb::QueryFilter filter = gdb::QueryFilter::Where(EqualsClause(toKey, identifier));
    auto cursor = points->Search(&filter, false);
    if (const auto point = cursor->NextRow())
        return point->Shape();
    return std::nullopt;
}

std::string ErrorLine(const std::string& msg, const std::string& tag,
                      const std::string& description, int marker)
{
    // Returns the complete new message, earlier text included, so callers assign the result and do
    // not append it. The marker is written with blanks around the equals sign only when there was
    // no earlier text.
    if (!msg.empty())
        return msg + "\r\nError when computing parameter " + tag + ": " + description +
               ". lnumber=" + std::to_string(marker);
    return "Error when computing parameter " + tag + ": " + description +
           ". lnumber = " + std::to_string(marker);
}

} // namespace

std::int16_t QRFPermeABOP::Evaluate(framework::QvField& pQvField,
                                    const platform::raster::RasterDataset*,
                                    const platform::raster::RasterDataset*, geometry::Geometry&,
                                    framework::common::dCollection& dSupportingData)
{
    std::string msg = dSupportingData.GetValueString("MSG");
    // Starts as success: without a local watershed the parameter is left alone and 0 is returned.
    std::int16_t result = 0;
    try {
        const std::string field = SettingOr(pQvField, "FIELD", "MED_VALUE");
        const auto watershed = FeatureOf(dSupportingData, "LOCALFEATURE");
        if (watershed) {
            const auto polygons = FeatureClassOf(LayerByTag(pQvField, dSupportingData, "PERMEAB"));
            if (!polygons) {
                msg += "\r\nFrom PermeABOp.evaluate: SoilPermeability Layer not found. lnumber=12";
                result = 1;
            } else if (polygons->FindField(field) < 0) {
                msg += "\r\nFrom PermeABOp.evaluate: " + field + " does not exist in " +
                       polygons->AliasName();
                // The explanation has just been added, so this line only names the parameter and
                // carries an empty description.
                AppendLine(msg, "Error when computing parameter " + pQvField.TagName() + ": .");
                result = 1;
            } else {
                const geometry::Geometry shape = watershed->Shape();
                gdb::QueryFilter filter =
                    gdb::QueryFilter::Spatial(shape, gdb::SpatialRelation::Intersects);
                auto cursor = polygons->Search(&filter, false);
                const int index = polygons->FindField(field);
                // Collects an area-weighted mean. A polygon covering 30 units of the watershed
                // with value 2 and one covering 10 units with value 6 give (60 + 60) / 40 = 3.
                double sum = 0, total = 0, last = 0;
                while (auto feature = cursor->NextRow()) {
                    const std::string text = feature->ValueText(index);
                    // A polygon without a value adds to neither sum, so it does not pull the mean
                    // towards zero. The same holds for parts of the watershed that no polygon
                    // covers.
                    if (text.empty())
                        continue;
                    const double v = platform::com::Variant(text).ToDouble();
                    const double a =
                        shape.Intersection(feature->Shape(), geometry::Dimension::Areas).Area();
                    sum += a * v;
                    total += a;
                    last = v;
                }
                // When no polygon with a value covers any area, the sum is 0 as well, and dividing
                // by the watershed's area writes 0 as the value. The last value read is used only
                // if the watershed itself has no area.
                if (total == 0)
                    total = shape.Area();
                pQvField.SetValue(NumberText(total != 0 ? sum / total : last));
            }
        }
    } catch (const std::exception& e) {
        AppendLine(msg, "Error when computing parameter " + pQvField.TagName() + ": " +
                            ErrorDescriptionOf(e) + ".");
        result = 1;
    }
    dSupportingData.SetValue(Variant(msg), "MSG");
    return result;
}

std::int16_t QRFPrep25YrOP::Evaluate(framework::QvField& pQvField,
                                     const platform::raster::RasterDataset*,
                                     const platform::raster::RasterDataset*, geometry::Geometry&,
                                     framework::common::dCollection& dSupportingData)
{
    std::string msg = dSupportingData.GetValueString("MSG");
    std::int16_t result = 0;
    // Written into the error line to show the stage reached. It is raised before a stage begins,
    // so an exception carries the number of the stage that threw it.
    int marker = 0;
    try {
        const std::string field = SettingOr(pQvField, "FIELD", "P_25YR");
        const std::string fromKey = SettingOr(pQvField, "FROMKEY", "NERINID");
        const std::string toKey = SettingOr(pQvField, "TOKEY", "DRAINID");
        const auto watershed = FeatureOf(dSupportingData, "LOCALFEATURE");
        marker = 4;
        if (watershed) {
            if (watershed->GetFields().FindField(fromKey) < 0 ||
                watershed->GetFields().FindField(toKey) < 0) {
                msg += "\r\nFrom Prep25YrOp.evaluate: " + fromKey + " or " + toKey +
                       " does not exist in Watershed Layer.";
                // Thrown with an empty description because the reason is already in MSG. It leads
                // to the handler below, which adds the line naming the parameter and sets the
                // result to 1.
                throw platform::Error(0, "QRFPrep25YrOP", "");
            }
            marker = 12;
            bool layerFound = false;
            const auto outlet =
                OutletPoint(pQvField, dSupportingData, *watershed, fromKey, toKey, layerFound);
            // Number 12 in the text stands for the layer of outlet points and number 16 further
            // down for the precipitation polygons, which tells apart two messages that otherwise
            // read the same. An outlet layer without a point for this watershed takes neither
            // branch: the result stays 0 and the parameter is unchanged.
            if (!layerFound) {
                msg += "\r\nFrom Prep25YrOp.evaluate: Precipitation Layer not found. lnumber=12";
                result = 1;
            } else if (outlet) {
                marker = 16;
                const auto polygons =
                    FeatureClassOf(LayerByTag(pQvField, dSupportingData, "PRECIPITATION"));
                if (!polygons) {
                    msg += "\r\nFrom Prep25YrOp.evaluate: Precipitation Layer not found. "
                           "lnumber=16";
                    result = 1;
                } else {
                    if (polygons->FindField(field) < 0) {
                        msg += "\r\nFrom Prep25YrOp.evaluate: " + field + " does not exist in " +
                               polygons->AliasName();
                        throw platform::Error(0, "QRFPrep25YrOP", "");
                    }
                    marker = 20;
                    // The value is read at the outlet alone and is not averaged over the watershed
                    // as in QRFPermeABOP.
                    gdb::QueryFilter filter =
                        gdb::QueryFilter::Spatial(*outlet, gdb::SpatialRelation::Intersects);
                    auto cursor = polygons->Search(&filter, false);
                    // The first polygon returned decides. An outlet on the shared edge of two
                    // polygons gets the value of whichever comes first.
                    const auto polygon = cursor->NextRow();
                    if (!polygon)
                        throw platform::Error(platform::errors::kNotFound, "QRFPrep25YrOP",
                                              "No precipitation polygon lies under the outlet");
                    // Copied as text without any unit conversion, so an empty attribute empties
                    // the parameter.
                    pQvField.SetValue(polygon->ValueText(polygons->FindField(field)));
                }
            }
        }
    } catch (const std::exception& e) {
        msg = ErrorLine(msg, pQvField.TagName(), ErrorDescriptionOf(e), marker);
        result = 1;
    }
    dSupportingData.SetValue(Variant(msg), "MSG");
    return result;
}

std::int16_t QRFSnowOp::Evaluate(framework::QvField& pQvField,
                                 const platform::raster::RasterDataset*,
                                 const platform::raster::RasterDataset*, geometry::Geometry&,
                                 framework::common::dCollection& dSupportingData)
{
    std::string msg = dSupportingData.GetValueString("MSG");
    std::int16_t result = 0;
    int marker = 4;
    try {
        const std::string fromKey = SettingOr(pQvField, "FROMKEY", "NERINID");
        const std::string toKey = SettingOr(pQvField, "TOKEY", "DRAINID");
        const auto watershed = FeatureOf(dSupportingData, "LOCALFEATURE");
        if (watershed) {
            if (watershed->GetFields().FindField(fromKey) < 0 ||
                watershed->GetFields().FindField(toKey) < 0) {
                msg += "\r\nFrom QRFSnowOp.evaluate: " + fromKey + " or " + toKey +
                       " does not exist in Watershed Layer.";
                throw platform::Error(0, "QRFSnowOp", "");
            }
            marker = 12;
            bool layerFound = false;
            const auto outlet =
                OutletPoint(pQvField, dSupportingData, *watershed, fromKey, toKey, layerFound);
            marker = 16;
            const auto layer = LayerByTag(pQvField, dSupportingData, "SNOWFALL");
            // The pointer behind the layer needs no check of its own, since LayerByTag returns
            // only layers that have one.
            const auto raster = layer ? RasterOfLayer(*layer->pLayer()) : std::nullopt;
            // An absent point layer, point or raster is not reported here, unlike in
            // QRFPrep25YrOP: the result stays 0 and the parameter keeps its earlier value.
            if (outlet && raster) {
                const geometry::Point at = outlet->AsPoint();
                const auto value = IdentifyRaster(*raster, at.x, at.y);
                // A position off the raster gives no value, and a NoData cell gives a text that is
                // not a number. Neither overwrites the parameter. A valid number is written
                // exactly as it was read.
                if (value && NumberOf(*value))
                    pQvField.SetValue(*value);
            }
        }
    } catch (const std::exception& e) {
        msg = ErrorLine(msg, pQvField.TagName(), ErrorDescriptionOf(e), marker);
        result = 1;
    }
    dSupportingData.SetValue(Variant(msg), "MSG");
    return result;
}

void RegisterOperations(platform::com::ComponentRegistry& registry)
{
    // The quoted names are what the classes are registered under, independently of their C++
    // names, so renaming a class leaves its registered name unchanged until the string is edited
    // as well. A new operation has to be added here before it can be found by name.
    const auto library = modConst::kLibraryName;
    registry.Add<AreaOp>(library, "AreaOp");
    registry.Add<CentroidYOp>(library, "CentroidYOp");
    registry.Add<LineLengthOp>(library, "LineLengthOp");
    registry.Add<LFPathOp>(library, "LFPathOp");
    registry.Add<LFPathPreproOp>(library, "LFPathPreproOp");
    registry.Add<PointExtractOp>(library, "PointExtractOp");
    registry.Add<QRFPermeABOP>(library, "QRFPermeABOP");
    registry.Add<QRFPrep25YrOP>(library, "QRFPrep25YrOP");
    registry.Add<QRFSnowOp>(library, "QRFSnowOp");
}

} // namespace basin::params
