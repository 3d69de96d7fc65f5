/*
 * Works out the 10-85 slope of one watershed by finding its longest flow path from two candidates,
 * one traced on the flow directions and one put together from stored preprocessing features.
 * Evaluate drives the work: it resolves the nested input layers, walks by identifiers and one
 * spatial query from the watershed to its point, catchment, drainage line and adjoint path, then
 * keeps the longer candidate. The draped line goes into the supporting data under LONGESTFLOWPATH,
 * which is emptied at the start of a call, and on to StoreSlope. Failures travel as exceptions to
 * the end of Evaluate, where they become message text, and a running step number tells how far the
 * call had got.
 */
#include "basin/params/operations/LFPathPreproOp.h"

#include "basin/common/ErrorParts.h"
#include "basin/common/LongestFlowPathTrace.h"
#include "basin/common/PathCandidates.h"
#include "basin/params/Basinkit9Context.h"
#include "basin/params/SupportingData.h"
#include "basin/params/operations/LFPathOp.h"
#include "basin/params/operations/Operations.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/QvUtilsGen.h"
#include "framework/common/dCollection.h"
#include "platform/com/Error.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/QueryFilter.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/WhereClause.h"
#include "platform/host/Application.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "platform/sys/SystemFolders.h"
#include "platform/sys/TemporaryFiles.h"

#include <filesystem>

namespace basin::params
{

using common::TraceGrid;
using common::TraceGrids;
using common::TraceLongestFlowPath;
using common::TraceOutcome;

namespace
{

using platform::com::Variant;
namespace gdb = platform::gdb;
namespace geometry = platform::geometry;

// A stop with a detail text of the local form.
struct Detail {
    std::string text;
};

// The one-cell and the no-inlet stop: its own line, then the error line without a detail.
struct TooSmall {
};

// Text made only of spaces counts as blank, the same as null or empty, so a padded identifier
// field is treated as not filled in.
bool Blank(const Variant& value)
{
    return value.IsNull() || value.IsEmpty() || Trim(value.ToString()).empty();
}

// A feature layer of the parameter's nested layers, its field indexes resolved.
struct FeatureInput {
    // Both pointers are set in any input that Input returns, so the methods here use them without
    // a check.
    std::shared_ptr<framework::QvLayer> definition;
    std::shared_ptr<gdb::FeatureClass> features;

    // The name of the field of a tag (the tag itself without a definition).
    std::string FieldName(const char* tag) const
    {
        if (definition->Fields())
            if (const auto field = definition->Fields()->GetQvFieldByTagName(tag))
                return field->Name();
        return tag;
    }
    // The first feature whose field equals the value. An empty value is an error: as a query it
    // would match the features whose field is empty, which belong to no particular catchment.
    std::shared_ptr<gdb::Row> First(const std::string& field, const Variant& value) const
    {
        if (Blank(value))
            throw platform::Error(platform::errors::kInvalidArgument, "LFPathPreproOp",
                                  "The value to look up in " + field + " of " +
                                      definition->TagName() + " is empty");
        const gdb::QueryFilter filter = gdb::QueryFilter::Where(gdb::Where::Equals(field, value));
        // The result is null when no feature matches, and each caller decides what that means. If
        // several match, the first one the search yields is taken.
        return features->Search(&filter, false)->NextRow();
    }
};

// Resolves a nested layer by its tag or throws, with one message for a tag absent from the
// definition and another for a layer that gives no feature class. Callers can therefore go
// straight to searching.
FeatureInput Input(const framework::QvLayers& nested, const char* tag)
{
    FeatureInput input{nested.GetQvLayerByTagName(tag), nullptr};
    if (!input.definition)
        throw platform::Error(platform::errors::kNotFound, "LFPathPreproOp",
                              std::string("Input ") + tag + " is not defined in the XML");
    if (input.definition->pLayer())
        input.features = FeatureClassOfLayer(*input.definition->pLayer());
    if (!input.features)
        throw platform::Error(platform::errors::kNotFound, "LFPathPreproOp",
                              std::string("The layer ") + tag +
                                  " is not resolved to a feature layer");
    if (input.definition->Fields())
        input.definition->Fields()->UpdateFieldsIndex(input.features.get());
    return input;
}

// A field the feature does not have reads as null, just like an unfilled one. Callers can then use
// a single Blank test for both, and First rejects either as a lookup value.
Variant ValueOf(const gdb::Row& feature, const std::string& field)
{
    const int index = feature.GetFields().FindField(field);
    return index >= 0 ? feature.Value(index) : Variant::Null();
}

// An identifier as a query value: a number when its text is one.
Variant QueryValue(const std::string& text)
{
    if (const auto number = NumberOf(text))
        return Variant(*number);
    return Variant(text);
}

// One intermediate grid of the trace on the map under the layer name: written as a raster of the
// temporary folder, which stays there with the layer (the run's clean-up leaves it alone once the
// map shows it). A debugging aid: a grid that cannot be written is not shown and the computation
// goes on.
void ShowGrid(const framework::QvUtilsGen& utils, const platform::host::Application& app,
              const platform::raster::AnyGrid& grid, const std::string& wkt,
              const std::string& layerName)
try {
    const std::filesystem::path folder(platform::sys::TempPath());
    std::filesystem::path path;
    // Takes the first number whose file does not exist yet: with FlowDir1.tif and FlowDir2.tif in
    // the folder, the third pass settles on FlowDir3.tif. Grids from earlier runs that are still
    // on a map are thus not overwritten.
    for (int number = 1;; ++number) {
        path = folder / (layerName + std::to_string(number) + ".tif");
        if (!std::filesystem::exists(path))
            break;
    }
    // Recorded before the file is created, so that a failure halfway through writing still leaves
    // the path on the list of temporaries.
    platform::sys::RegisterTemporary(path.string());
    const auto dataset = platform::raster::RasterDataset::Create(path, grid, wkt);
    utils.AddRasterLayer(app, dataset, layerName, true, true);
    const auto map = app.Document() ? app.Document()->FocusMap() : nullptr;
    if (!map)
        return;
    // Looks for the new layer on the focus map by dataset name and folder, and takes the file off
    // the list of temporaries only when it is found there. If the layer did not arrive, the file
    // stays recorded.
    for (const auto& layer : map->AllLayers())
        if (layer && layer->Kind() == platform::host::LayerKind::Raster &&
            layer->Source().dataset == dataset.Name() &&
            layer->Source().workspace == folder.string()) {
            platform::sys::ForgetTemporary(path.string());
            return;
        }
} catch (const std::exception&) {
    // what was written stays recorded as a temporary of the run
}

// At a debug level above 0 the grids of the trace inside the local area go on the map.
void ShowTraceGrids(framework::QvProgWorkMgr* manager, const TraceGrids& grids,
                    const std::string& wkt)
{
    // Does nothing without a manager, a positive debug level or an application to show the grids
    // in, so Evaluate can call it unconditionally.
    if (!manager || manager->iProgDebug() <= 0 || !manager->pApp())
        return;
    const framework::QvUtilsGen& utils =
        manager->pUtils() ? *manager->pUtils() : Basinkit9Context::Instance().Utils();
    // Pairs each layer name with a pointer to an optional grid, which avoids copying the grids.
    // Those the trace did not fill are skipped in the loop below.
    const std::pair<const char*, const std::optional<platform::raster::AnyGrid>*> shown[] = {
        {"FlowDir", &grids.clippedDirections},
        {"FlowLength", &grids.flowLength},
        {"MaxFlowLength", &grids.maximumFlowLength},
        {"Inlet", &grids.inlet}};
    for (const auto& [name, grid] : shown)
        if (*grid)
            ShowGrid(utils, *manager->pApp(), **grid, wkt, name);
}

} // namespace

// Returns 0 on success and 1 after any stop or error that is caught below. The two raster
// arguments are unnamed because the grids come from the parameter's nested layers instead.
std::int16_t LFPathPreproOp::Evaluate(framework::QvField& pQvField,
                                      const platform::raster::RasterDataset*,
                                      const platform::raster::RasterDataset*,
                                      geometry::Geometry& pPolygon,
                                      framework::common::dCollection& dSupportingData)
{
    // Starts from the text already under MSG, so messages of this call are added after earlier
    // ones.
    std::string msg = dSupportingData.GetValueString("MSG");
    std::string unitMessage, curveMessage;
    int step = 0;
    std::int16_t result = 1;
    // Puts a line break in front only when there is text already, so a first message does not
    // begin with an empty line.
    const auto detailLine = [&](const std::string& detail) {
        if (!msg.empty())
            msg += "\r\n";
        msg += "Error when computing parameter " + pQvField.TagName() +
               " for the local watershed. \r\n" + detail;
    };
    // A call that ends without a path leaves none: the global form must not take the path of
    // the watershed computed before.
    dSupportingData.SetValue(Variant(), "LONGESTFLOWPATH");
    try {
        const auto nested = pQvField.QvLayers();
        m_progMgr = ObjectOf<framework::QvProgWorkMgr>(dSupportingData, "PROGMGR");
        // The watershed feature may be null here. It is checked at step 25, on the route that
        // needs its identifier, so a one-cell watershed gets through without it.
        const auto master = FeatureOf(dSupportingData, "MFEATURE");
        const auto local = FeatureOf(dSupportingData, "LOCALFEATURE");
        if (!nested)
            throw platform::Error(platform::errors::kNotFound, "LFPathPreproOp",
                                  "Inputs FlowDirGrid and RawDEM are not defined in the XML");
        step = 1;
        const auto flowDefinition = nested->GetQvLayerByTagName("FlowDirGrid");
        if (!flowDefinition)
            throw platform::Error(platform::errors::kNotFound, "LFPathPreproOp",
                                  "Input FlowDirGrid is not defined in the XML");
        const auto flowDirections = lfpath::RasterOfDefinition(*flowDefinition);
        step = 3;
        // Must come before the one-cell test and the local area, both of which work on this
        // polygon.
        if (pPolygon.IsEmpty() || pPolygon.Type() != geometry::GeometryType::Polygon)
            throw platform::Error(platform::errors::kInvalidArgument, "LFPathPreproOp",
                                  "The watershed polygon is missing");
        // These three are declared outside the branch because StoreSlope takes them on both
        // routes. For a one-cell watershed they stay empty.
        std::optional<geometry::Geometry> path;
        std::optional<platform::raster::RasterDataset> dem;
        Variant identifierOfMaster;
        step = 5;
        if (lfpath::IsOneCell(pPolygon, flowDirections)) {
            step = 6;
        } else {
            step = 10;
            const auto demDefinition = nested->GetQvLayerByTagName("RawDEM");
            if (!demDefinition)
                throw platform::Error(platform::errors::kNotFound, "LFPathPreproOp",
                                      "Input RawDEM is not defined in the XML");
            dem = lfpath::RasterOfDefinition(*demDefinition);
            step = 15;
            // All feature inputs are resolved before any lookup, so a missing layer is reported
            // even when this watershed would not have used it, such as LongestFlowPathAdjCat for a
            // headwater catchment.
            const FeatureInput catchments = Input(*nested, "Catchment");
            const FeatureInput adjoints = Input(*nested, "AdjointCatchment");
            step = 20;
            const FeatureInput drainageLines = Input(*nested, "DrainageLine");
            const FeatureInput points = Input(*nested, "WatershedPoint");
            step = 24;
            const FeatureInput adjointPaths = Input(*nested, "LongestFlowPathAdjCat");

            step = 25;
            if (!master)
                throw platform::Error(platform::errors::kNotFound, "LFPathPreproOp",
                                      "The watershed feature MFEATURE is missing");
            // DRAINID comes first and NERINID is the fallback. With DRAINID holding only spaces
            // and NERINID holding 17, the identifier becomes "17", and the watershed point is then
            // looked up with DrainID equal to the number 17.
            identifierOfMaster = ValueOf(*master, "DRAINID");
            if (Blank(identifierOfMaster))
                identifierOfMaster = ValueOf(*master, "NERINID");
            if (Blank(identifierOfMaster))
                throw Detail{"DrainID and NerinID fieldS are not populated for watershed with "
                             "OID " +
                             std::to_string(master->OID()) + "."};
            const std::string identifier = Trim(identifierOfMaster.ToString());

            step = 26;
            const auto point = points.First("DrainID", QueryValue(identifier));
            step = 27;
            if (!point)
                throw Detail{"No corresponding watershed point found for watershed " + identifier +
                             "."};

            step = 30;
            // The link from point to catchment is spatial, not by identifier. If the search yields
            // several catchments, the first is used.
            gdb::QueryFilter within =
                gdb::QueryFilter::Spatial(point->Shape(), gdb::SpatialRelation::Within);
            within.geometryField = "SHAPE";
            const auto catchment = catchments.features->Search(&within, false)->NextRow();
            if (!catchment)
                throw Detail{"No corresponding catchment found for watershed!"};
            const geometry::Geometry localArea = common::LocalArea(pPolygon, catchment->Shape());

            step = 35;
            // The catchment's NERINID is matched against the line's DRAINID. A blank NERINID makes
            // First throw, which is reported as a general error and not as the missing line below.
            const auto drainageLine =
                drainageLines.First(drainageLines.FieldName("DRAINID"),
                                    ValueOf(*catchment, catchments.FieldName("NERINID")));
            if (!drainageLine)
                throw Detail{"No corresponding drainage line found for watershed!"};

            step = 40;
            // Empty when the drainage line gives no piece in the local area. There is then no
            // preprocessed candidate, the adjoint lookups are skipped and the trace alone has to
            // supply the path.
            const std::optional<geometry::Geometry> clipped =
                common::DrainageLinePiece(localArea, drainageLine->Shape());
            std::optional<geometry::Geometry> preprocessed;
            step = 43;
            if (clipped) {
                step = 443;
                const auto adjoint =
                    adjoints.First(adjoints.FieldName("GRIDID"),
                                   ValueOf(*catchment, catchments.FieldName("GRIDID")));
                step = 44;
                if (!adjoint) {
                    // A headwater catchment: nothing upstream to join.
                    preprocessed = *clipped;
                } else {
                    step = 45;
                    const auto adjointPath =
                        adjointPaths.First(adjointPaths.FieldName("DRAINID"),
                                           ValueOf(*adjoint, adjoints.FieldName("NERINID")));
                    // Unlike a missing adjoint catchment, this stops the call: an adjoint exists,
                    // so the drainage line piece alone would leave out the part upstream.
                    if (!adjointPath)
                        throw Detail{"No corresponding adjoint flow path found for watershed!"};
                    preprocessed = common::JoinedPath(adjointPath->Shape(), *clipped);
                }
            }

            // The trace inside the local area, on the directions clipped to it: it is not cut
            // again, and the extent of the call goes with it.
            step = 50;
            // The intermediate grids are requested only at a debug level above 0; otherwise the
            // trace gets a null pointer and TraceGrids stays empty.
            const bool debugging = m_progMgr && m_progMgr->iProgDebug() > 0;
            TraceGrids grids;
            const auto trace =
                TraceLongestFlowPath(flowDirections, localArea, m_progMgr.get(), TraceGrid::Clipped,
                                     false, nullptr, debugging ? &grids : nullptr);
            // Comes before the outcome is examined, so the grids can also be seen for a trace that
            // ends in one of the stops below.
            ShowTraceGrids(m_progMgr.get(), grids, flowDirections.GetSpatialReference().wkt);
            // A local area of at most one cell, or one whose inlet leads nowhere, gives a trace
            // of no length: the preprocessed path, when there is one, is the longer.
            switch (trace.outcome) {
            case TraceOutcome::Traced:
                break;
            case TraceOutcome::OneCell:
                if (preprocessed)
                    break;
                [[fallthrough]];
            // Stops even when a preprocessed path exists, whereas a one-cell local area gets here
            // only without one.
            case TraceOutcome::NoInlet:
                step = 55;
                throw TooSmall{};
            case TraceOutcome::NoPath:
                step = 60;
                if (preprocessed)
                    break;
                throw platform::Error(platform::errors::kNotFound, "LFPathPreproOp",
                                      "No flow path was traced from the inlet");
            case TraceOutcome::Failed:
                // Passes on the error number and description that the trace reported, so its cause
                // reaches the message.
                throw platform::Error(trace.errorNumber, "LFPathPreproOp", trace.errorDescription);
            }
            step = 60;
            // An untraced outcome gets this far only with a preprocessed path, so the choice below
            // does not fall on the path of a trace that has none. The lengths are compared only
            // when both candidates exist.
            const bool traced = trace.outcome == TraceOutcome::Traced;
            const geometry::Geometry& chosen =
                preprocessed && (!traced || common::JoinedIsLonger(preprocessed, trace.path))
                    ? *preprocessed
                    : trace.path;
            const geometry::Geometry line3D =
                lfpath::SmoothedIfAsked(pQvField, lfpath::Draped(chosen, *demDefinition->pLayer(),
                                                                 curveMessage, "LFPathPreproOp"));
            // Set only once the line has been draped and smoothed; a stop before this point leaves
            // the empty value written at the start.
            dSupportingData.SetValue(AsVariant(line3D), "LONGESTFLOWPATH");
            path = line3D;
        }

        step = 65;
        // For a one-cell watershed this receives no path, a null elevation raster and an empty
        // identifier.
        lfpath::StoreSlope(pQvField, path, dem ? &*dem : nullptr, local.get(), identifierOfMaster,
                           m_progMgr.get(), unitMessage, step, 65, 80);
        step = 83;
        // The last statement of the block, so an exception anywhere above leaves the result at 1.
        result = 0;
    } catch (const Detail& stop) {
        // Detail and TooSmall do not derive from std::exception, so they need handlers of their
        // own; the general one below would let them through.
        detailLine(stop.text);
    } catch (const TooSmall&) {
        msg += "\r\nThe polygon is too small: slope 10-85 cannot be computed.";
        detailLine("");
    } catch (const std::exception& e) {
        // The step number goes into the error handling here, so keep the assignments above in line
        // with the work that follows them.
        AppendLocalError(msg, pQvField.TagName(), ErrorDescriptionOf(e), step);
    }
    // Reached after success and after each handled stop alike, so the collected messages are
    // handed over in either case.
    lfpath::EndLocalCall(dSupportingData, msg, unitMessage, curveMessage);
    return result;
}

} // namespace basin::params
