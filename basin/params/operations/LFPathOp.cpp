/*
 * Computes the 10-85 slope of a watershed's longest flow path, in a local form
 * (LFPathOp::Evaluate) and a global form (lfpath::GlobalSlope). The local form traces the path on
 * the flow direction grid, drapes it on the elevation grid and leaves it under LONGESTFLOWPATH,
 * which the global form needs, so it must run first for the same watershed. The global form
 * extends the longest upstream path through the geometric network and keeps the longer of the two.
 * Both end in StoreSlope. A Stop adds its plain text to MSG; other errors also name the step
 * reached.
 */
#include "basin/params/operations/LFPathOp.h"

#include "basin/common/ErrorParts.h"
#include "basin/common/LongestFlowPathTrace.h"
#include "basin/common/PathCandidates.h"
#include "basin/params/ExtractParams.h"
#include "basin/params/SupportingData.h"
#include "basin/params/modUtilsGeneral.h"
#include "basin/params/operations/Operations.h"
#include "basin/params/operations/modQuellithFunctions_Curve3D.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/common/dCollection.h"
#include "platform/com/ClassId.h"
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
#include "platform/network/GeometricNetwork.h"
#include "platform/network/NetworkWorkspace.h"
#include "platform/network/TraceFlowSolver.h"
#include "platform/network/UtilityNetworkAnalysisExt.h"

#include <cmath>
#include <limits>

namespace basin::params
{

using common::RoundedAreas;
using common::TraceGrid;
using common::TraceLongestFlowPath;
using common::TraceOutcome;

namespace
{

using platform::com::Variant;
namespace gdb = platform::gdb;
namespace geometry = platform::geometry;
namespace mq = modQuellithFunctions;
namespace net = platform::network;
using lfpath::Stop;

std::shared_ptr<framework::QvProgWorkMgr> ManagerOf(const framework::common::dCollection& data)
{
    return ObjectOf<framework::QvProgWorkMgr>(data, "PROGMGR");
}

// Accepts a null manager, so callers can pass what they have without testing it first.
const platform::host::Application* AppOf(const framework::QvProgWorkMgr* manager)
{
    return manager ? manager->pApp().get() : nullptr;
}

void RefreshView(const framework::QvProgWorkMgr* manager)
{
    // The refresh is a courtesy to the display: without a manager, document or focus map it does
    // nothing.
    if (!manager || !manager->pQmDoc())
        return;
    if (const auto map = manager->pQmDoc()->FocusMap())
        map->Refresh();
}

platform::Error NotResolved(const std::string& tag, const char* kind)
{
    return platform::Error(platform::errors::kNotFound, "LFPathOp",
                           "The layer " + tag + " is not resolved to a " + kind + " layer");
}

// An output the run could not write: the class would stay without what the run says it
// computed. The run fails with it (its other outputs go with it), and so does the computation
// of the watershed.
platform::Error NotStored(const std::string& what, const framework::QvLayer& layer,
                          const std::string& why)
{
    const std::string text = what + " could not be stored in " + layer.TagName() +
                             (why.empty() ? std::string(".") : ": " + why);
    // The failure is reported here and the error is returned, not thrown; the caller has to throw
    // it.
    platform::host::Application::ReportFailure(text);
    return platform::Error(platform::errors::kGeneric, "LFPathOp", text);
}

// The error step of the local form for the stage a trace ended at.
int LocalStepOf(std::int32_t traceStep)
{
    // The ranges join without gaps, so their order matters: trace step 7 fails the first test and
    // gives 35, 17 gives 46, and 19 or more gives 48.
    if (traceStep <= 6)
        return 20;
    if (traceStep <= 10)
        return 35;
    if (traceStep <= 16)
        return 40;
    return traceStep <= 18 ? 46 : 48;
}

std::string NerinText(const gdb::Row& feature)
{
    const int index = feature.GetFields().FindField("NERINID");
    return index >= 0 ? feature.ValueText(index) : std::string();
}

} // namespace

namespace lfpath
{

platform::raster::RasterDataset RasterOfDefinition(const framework::QvLayer& definition)
{
    // A definition without a layer and a layer without a raster end in the same error, so a caller
    // that gets past this knows that pLayer is set. Evaluate relies on that when it drapes the
    // path.
    const auto raster = definition.pLayer() ? RasterOfLayer(*definition.pLayer()) : std::nullopt;
    if (!raster)
        throw NotResolved(definition.TagName(), "raster");
    return *raster;
}

bool IsOneCell(const geometry::Geometry& polygon, const platform::raster::RasterDataset& grid)
{
    // Both areas are rounded together before the comparison, as a polygon made from a cell need
    // not match the product of the cell sizes to the last digit. With 10 by 10 cells, a polygon of
    // area 100 is one cell.
    const auto [area, cell] = RoundedAreas(polygon.Area(), grid.CellSizeX() * grid.CellSizeY());
    return area == cell;
}

bool SmoothingAsked(framework::QvField& field)
{
    // Smoothing is on unless it is switched off: a missing or blank SMOOTH differs from "0" and
    // counts as yes.
    return Trim(field.GetAdditionalParams()->GetValueString("SMOOTH")) != "0";
}

geometry::Geometry SmoothedIfAsked(framework::QvField& field, geometry::Geometry line3D)
{
    if (SmoothingAsked(field)) {
        geometry::Geometry smoothed;
        std::string smoothMessage;
        // Smoothing is optional polish: if it fails, its message is dropped and the line is
        // returned as it came.
        if (mq::SmoothZCurve(line3D, smoothed, smoothMessage))
            return smoothed;
    }
    return line3D;
}

geometry::Geometry Draped(const geometry::Geometry& path, const platform::host::Layer& demLayer,
                          std::string& curveMessage, const char* source)
{
    geometry::Geometry line3D;
    if (!mq::Create3DCurve(path, demLayer, line3D, curveMessage)) {
        const std::string description = curveMessage;
        // The text moves into the exception and the message is emptied, because EndLocalCall
        // appends what is left in it and the same text would appear twice.
        curveMessage.clear();
        throw platform::Error(platform::errors::kGeneric, source, description);
    }
    return line3D;
}

// Closes the local call whether it succeeded or not: notes on units and on draping follow the
// message, and MSG is written back even when nothing was added.
void EndLocalCall(framework::common::dCollection& data, std::string& msg,
                  const std::string& unitMessage, const std::string& curveMessage)
{
    if (!unitMessage.empty())
        msg += "\r\n" + unitMessage;
    if (!curveMessage.empty())
        msg += "\r\n" + curveMessage;
    data.SetValue(Variant(msg), "MSG");
}

double SlopeFactor(framework::QvField& field, const platform::raster::RasterDataset& dem,
                   std::string& unitMessage)
{
    const std::string unit = field.GetAdditionalParams()->GetValueString("UNITS");
    if (unit.empty())
        return 1.0;
    double factor = 1.0;
    // A unit that cannot be resolved leaves the plain ratio, and unitMessage carries the reason to
    // the caller.
    const bool known =
        ExtractParams::GetDatasetLinearUnitConv(dem, unit, factor, nullptr, &unitMessage);
    if (!known)
        return 1.0;
    // The profile's elevations are in map units already (the Z factor), so a slope is a plain
    // ratio: its slope units are the ratio's multiples whatever the map unit is.
    const std::string code = Upper(Trim(unit));
    // These two units skip the factor of the dataset: a ratio of 0.01 is 52.8 feet per mile or 10
    // metres per kilometre in any map unit.
    if (code == "FT/MI")
        return 5280.0;
    if (code == "M/KM")
        return 1000.0;
    return factor;
}

// Shared last stage of both forms: computes the slope, sets the field, then writes the path and
// the two slope points to their layers if these are defined. The step is the caller's own
// variable, so an exception thrown in here is reported with the stage numbers of the calling form.
void StoreSlope(framework::QvField& field, const std::optional<geometry::Geometry>& path,
                const platform::raster::RasterDataset* dem, const gdb::Row* watershed,
                const Variant& vFallbackId, framework::QvProgWorkMgr* manager,
                std::string& unitMessage, int& step, int computeStep, int storeStep)
{
    double e10 = 0, e85 = 0, ds = 0, up = 0, slp = 0, slp1085 = 0;
    // NaN marks points that were not computed, so they cannot be taken for a real place at 0, 0.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    geometry::Point p10{nan, nan}, p85{nan, nan};
    if (path) {
        step = computeStep;
        // When the slope cannot be computed the field is not set, but the storing below still runs
        // with the values as they stand.
        if (mq::Compute1085Slope(*path, e10, e85, ds, up, slp, slp1085, p10, p85)) {
            const double factor = dem ? SlopeFactor(field, *dem, unitMessage) : 1.0;
            field.SetValue(NumberText(factor * slp1085));
        }
    }
    step = storeStep;
    const auto nested = field.QvLayers();
    if (!nested)
        return;
    // Starts as the caller's fallback and is passed to the path store first; the point store and
    // the error texts then use it as it stands, so the two blocks must keep their order.
    Variant identifier = vFallbackId;
    const auto pathLayer = nested->GetQvLayerByTagName("LongestFlowPath3D");
    // The path feature needs a watershed to belong to, so without one this block is skipped, while
    // the points below are still stored. A missing path is passed on as null.
    if (pathLayer && pathLayer->pLayer() && watershed) {
        std::string storeMsg;
        if (!mq::StoreLFPathFeature(path ? &*path : nullptr, *pathLayer, *watershed, e10, e85, ds,
                                    up, slp, slp1085, identifier, storeMsg, AppOf(manager)))
            throw NotStored("The longest flow path of watershed " + identifier.ToString(),
                            *pathLayer, storeMsg);
        RefreshView(manager);
    }
    const auto pointLayer = nested->GetQvLayerByTagName("Slp1085Point");
    if (pointLayer && pointLayer->pLayer()) {
        std::string why;
        if (!mq::Store1085Points(*pointLayer, identifier, e10, e85, p10, p85, AppOf(manager), &why))
            throw NotStored("The 10-85 slope points of watershed " + identifier.ToString(),
                            *pointLayer, why);
        RefreshView(manager);
    }
}

// Runs a flow trace from a point and leaves the result as selections of the network's layers,
// which is how GlobalSlope picks it up. Returns 0 on success, 20003 without the analysis
// extension, else an error number.
std::int32_t TraceNetworkFromPoint(platform::host::Application& pApp,
                                   const std::shared_ptr<net::GeometricNetwork>& pNetwork,
                                   const geometry::Point& pPoint, std::int32_t lFlowMethod,
                                   std::int32_t lFlowElements, double dTolerance)
{
    auto extension =
        std::dynamic_pointer_cast<net::UtilityNetworkAnalysisExt>(pApp.FindExtensionByCLSID(
            platform::com::ClassId::FromProgId(net::UtilityNetworkAnalysisExt::kProgId)));
    if (!extension)
        return 20003;
    auto& analysis = extension->Analysis();
    // The current network is a setting of the application shared with the user, so it is
    // remembered here and put back on success and on failure alike.
    const auto previous = analysis.CurrentNetwork();
    const auto restore = [&] {
        if (previous && analysis.CurrentNetwork() != previous)
            analysis.SetCurrentNetwork(previous);
    };
    try {
        bool known = false;
        // Looks for the network first, so that a second call does not add it to the analysis
        // again.
        for (std::int32_t i = 0; i < analysis.NetworkCount(); ++i)
            known = known || analysis.Network(i) == pNetwork;
        if (!known) {
            // The map's layers of the network's classes become its layers, so the trace's
            // result shows as their selections.
            analysis.AddNetwork(pNetwork);
            extension->SyncLayers();
        }
        analysis.SetCurrentNetwork(pNetwork);
        net::TraceFlowSolver solver(pNetwork->Logical());
        const net::Point at{pPoint.x, pPoint.y};
        // A junction within the tolerance wins over an edge; the edge is tried when no junction is
        // near. With neither, the solver runs without an origin.
        if (const auto junction = pNetwork->NearestJunction(at, dTolerance)) {
            const auto owner = pNetwork->Logical().Owner(net::ElementType::Junction, junction->eid);
            solver.PutJunctionOrigins(
                {net::JunctionFlag{owner.classId, owner.objectId, owner.subId, "Junction"}});
        } else if (const auto edge = pNetwork->NearestEdge(at, dTolerance)) {
            // The solver takes class, object and sub ids, so the element found on the network is
            // translated to its owner first. An edge also needs the position along it.
            const auto owner = pNetwork->Logical().Owner(net::ElementType::Edge, edge->eid);
            solver.PutEdgeOrigins({net::EdgeFlag{owner.classId, owner.objectId, owner.subId,
                                                 edge->percentAlong, "Edge"}});
        }
        const auto result = solver.FindFlowElements(static_cast<net::FlowMethod>(lFlowMethod),
                                                    static_cast<net::FlowElements>(lFlowElements));
        extension->ShowResults(result);
        restore();
        return 0;
    } catch (const platform::Error& e) {
        restore();
        // 0 means success to the caller, so an error that carries the number 0 is returned as
        // kGeneric.
        return e.Number() != 0 ? e.Number() : platform::errors::kGeneric;
    } catch (const std::exception&) {
        restore();
        return platform::errors::kGeneric;
    }
}

// Works in stages: resolve the inputs, find the upstream unit whose path has the greatest length,
// trace down from that path's end, join and compare with the local path, then store. The
// preprocessed flag adds default field names and finer step numbers.
std::int16_t GlobalSlope(framework::QvField& pQvField, framework::common::dCollection& data,
                         std::shared_ptr<framework::QvProgWorkMgr>& manager, bool preprocessed)
{
    std::string msg = data.GetValueString("MSG");
    // The step does not steer the code; it goes into the error text, so it has to be set before
    // the work it names.
    int step = 0;
    // Failure is assumed until the last line of the try block sets 0, so both handlers can simply
    // add their message.
    std::int16_t result = 1;
    try {
        const auto master = FeatureOf(data, "MFEATURE");
        const auto localPath = GeometryOf(data.GetValue("LONGESTFLOWPATH"));
        const auto related = ObjectOf<framework::common::dCollection>(data, "RELATEDHUCSDCOL");
        step = 1;
        // Assigned through the reference, so the calling operation keeps the manager after this
        // call returns.
        manager = ManagerOf(data);
        const auto nested = pQvField.QvLayers();
        const auto demDefinition = nested ? nested->GetQvLayerByTagName("RawDEM") : nullptr;
        if (!demDefinition)
            throw platform::Error(platform::errors::kNotFound, "LFPathOp",
                                  "Input RawDEM is not defined in the XML");
        const auto dem = RasterOfDefinition(*demDefinition);
        const auto pathsDefinition = nested->GetQvLayerByTagName("CULongestFLowPath");
        if (!pathsDefinition)
            throw Stop{"Slope 10-85 cannot be computed for global watersheds. Input "
                       "CULongestFLowPath is not defined in the XML."};
        const auto paths =
            pathsDefinition->pLayer() ? FeatureClassOfLayer(*pathsDefinition->pLayer()) : nullptr;
        if (!paths)
            throw NotResolved(pathsDefinition->TagName(), "feature");
        // The field definitions are matched to this class before their names are used in the
        // filter and the length lookup below.
        if (pathsDefinition->Fields())
            pathsDefinition->Fields()->UpdateFieldsIndex(paths.get());
        const auto edgeDefinition = nested->GetQvLayerByTagName("CUEDGE");
        if (!edgeDefinition)
            throw Stop{"Slope 10-85 cannot be computed for global watersheds. Input CUEdge is "
                       "not defined in the XML."};
        const auto edgeLayer = edgeDefinition->pLayer();
        const auto edges = edgeLayer ? FeatureClassOfLayer(*edgeLayer) : nullptr;
        if (!edges)
            throw NotResolved(edgeDefinition->TagName(), "feature");
        // The trace needs edges of a geometric network, so an ordinary line class is refused
        // before the network is looked up.
        if (edges->GetFeatureType() != gdb::FeatureType::SimpleEdge &&
            edges->GetFeatureType() != gdb::FeatureType::ComplexEdge)
            throw Stop{edgeLayer->Name() + " is not an edge feature class."};
        std::unique_ptr<gdb::Cursor> cursor;
        std::int32_t count = 0;
        bool selectedOnly = false;
        modUtilsGeneral::GetRowCursor(*edgeLayer, cursor, count, selectedOnly);
        // A null cursor covers a layer that GetRowCursor leaves alone. The row read here is used
        // up, which is harmless because this cursor just answers whether there are edges.
        if (!cursor || !cursor->NextRow())
            throw Stop{"No features found in " + edgeLayer->Name() + "."};
        net::NetworkWorkspace networks(edges->GetWorkspace());
        const auto network = networks.Catalog().NetworkOfClass(edges->Name());
        if (!network)
            throw platform::Error(platform::errors::kNotFound, "LFPathOp",
                                  "The class " + edges->Name() +
                                      " takes part in no geometric network");

        step = 5;
        const auto units = ObjectOf<framework::QvLayer>(data, "HUCPOLYLAYER");
        // Gives an empty name for a missing layer, field list or field, so that the single test
        // below can report all of these cases.
        const auto fieldName = [](const std::shared_ptr<framework::QvLayer>& layer,
                                  const char* tag) -> std::string {
            if (!layer || !layer->Fields())
                return {};
            const auto definition = layer->Fields()->GetQvFieldByTagName(tag);
            return definition ? definition->Name() : std::string();
        };
        std::string nerinName = fieldName(units, "NERINID");
        std::string drainName = fieldName(pathsDefinition, "DRAINID");
        const std::string lengthName = fieldName(pathsDefinition, "LENGTHDOWN");
        // Preprocessed data may leave out these two definitions and get the default names;
        // LENGTHDOWN has no default and must be defined.
        if (preprocessed && nerinName.empty())
            nerinName = "NerinID";
        if (preprocessed && drainName.empty())
            drainName = "DrainID";

        step = 10;
        if (!units || nerinName.empty() || drainName.empty() || lengthName.empty())
            throw platform::Error(platform::errors::kNotFound, "LFPathOp",
                                  "The unit layer HUCPOLYLAYER or the fields NERINID, DRAINID "
                                  "and LENGTHDOWN are not defined");
        if (!related)
            throw platform::Error(platform::errors::kNotFound, "LFPathOp",
                                  "The upstream units RELATEDHUCSDCOL are missing");
        double largest = 0;
        std::optional<geometry::Geometry> kept;
        // Units without a feature, an identifier, a path or a length are passed over, so one
        // incomplete unit does not spoil the search.
        for (const auto& key : related->ReturnKeys()) {
            // With preprocessed data the number tells the sub-step, from 101 to 115; otherwise it
            // stays 10 for the whole loop.
            step = preprocessed ? 101 : 10;
            const auto unit = FeatureOf(related->GetValue(key));
            if (!unit)
                continue;
            step = preprocessed ? 105 : 10;
            const int nerinIndex = unit->GetFields().FindField(nerinName);
            const Variant identifier = nerinIndex >= 0 ? unit->Value(nerinIndex) : Variant::Null();
            step = preprocessed ? 106 : 10;
            if (identifier.IsNull() || identifier.IsEmpty())
                continue;
            step = preprocessed ? 107 : 10;
            const gdb::QueryFilter filter =
                gdb::QueryFilter::Where(gdb::Where::Equals(drainName, identifier));
            auto found = paths->Search(&filter, false);
            step = preprocessed ? 110 : 10;
            // Takes the first path found for the unit; further rows with the same DRAINID are not
            // looked at.
            const auto path = found->NextRow();
            if (!path)
                continue;
            step = preprocessed ? 112 : 10;
            const Variant length = path->Value(lengthName);
            // The comparison is strict and starts from 0, so a length of 0 or less is not kept and
            // the first of equal lengths wins: 4, 9, 9 keeps the second unit.
            if (length.IsNull() || length.IsEmpty() || !(length.ToDouble() > largest))
                continue;
            step = preprocessed ? 115 : 10;
            largest = length.ToDouble();
            kept = path->Shape();
        }

        step = 15;
        if (!kept || kept->IsEmpty())
            throw Stop{"Flowpath with largest LengthDown field could not be located!"};
        // Checked before the pointers are used: the trace needs the application, and the clipping
        // and storing need the global watershed.
        if (!manager || !manager->pApp() || !master)
            throw platform::Error(platform::errors::kNotFound, "LFPathOp",
                                  "The framework or the global watershed is missing");
        const double tolerance = manager->pQmDoc() ? manager->pQmDoc()->SearchTolerance() : 0.0;
        // The trace starts at the last point of the kept path, so paths are expected to be drawn
        // in the direction of flow, with the outlet at the end.
        if (TraceNetworkFromPoint(*manager->pApp(), network, kept->LastPoint(), 1, 1, tolerance) !=
            0)
            throw Stop{"Error occured during tracing downstream."};

        step = 20;
        std::vector<geometry::Geometry> traced;
        // The trace returns no geometry; its result is the selection it left on the edge layer, so
        // this must follow the trace directly. Ids without a row are skipped.
        for (const std::int64_t oid : edgeLayer->Selection())
            if (const auto edge = edges->GetRow(oid))
                traced.push_back(edge->Shape());
        step = 25;
        const geometry::Geometry downstreamEdges = geometry::Geometry::UnionAll(traced);
        step = 26;
        geometry::Geometry downstream;
        // Cut to the global watershed, since the trace can run on beyond its outlet.
        if (!downstreamEdges.IsEmpty())
            downstream = downstreamEdges.Intersection(master->Shape(), geometry::Dimension::Lines);
        // The cut line may run either way. It is turned when it does not begin where the kept path
        // ends, so that the two can be joined head to tail.
        if (!downstream.IsEmpty() && !downstream.FirstPoint().SameXY(kept->LastPoint()))
            downstream = downstream.Reversed();

        step = 30;
        geometry::Geometry joined = common::JoinLines(*kept, downstream);
        if (!localPath)
            throw platform::Error(platform::errors::kNotFound, "LFPathOp",
                                  "The local longest flow path LONGESTFLOWPATH is missing");
        // The longer path wins and a tie goes to the local one: with 12 joined and 15 local, the
        // local path is used.
        if (!(joined.Length() > localPath->Length()))
            joined = *localPath;
        joined = SmoothedIfAsked(pQvField, std::move(joined));

        step = 45;
        std::string unitMessage; // not reported in the global form
        // Steps 45 and 55 belong to the global form. No fallback identifier is given, as the
        // global watershed itself is passed.
        StoreSlope(pQvField, joined, &dem, master.get(), Variant::Null(), manager.get(),
                   unitMessage, step, 45, 55);
        step = 80;
        result = 0;
    } catch (const Stop& stop) {
        msg += "\r\n" + stop.text;
    } catch (const std::exception& e) {
        AppendLine(msg, "Error when computing parameter " + pQvField.TagName() +
                            " for the global watershed: " + ErrorDescriptionOf(e) +
                            " line= " + std::to_string(step) + ".");
    }
    // Outside the try block, so the messages reach the caller on failure as well; text that was in
    // MSG at the start is kept in front.
    data.SetValue(Variant(msg), "MSG");
    return result;
}

// Hands the call on to GlobalSlope and ignores the two rasters and the polygon, since the global
// form finds its inputs through the field's own layers and the supporting data.
std::int16_t TracedSlopeOperation::GetGlobalParameter(framework::QvField& pQvField,
                                                      const platform::raster::RasterDataset*,
                                                      const platform::raster::RasterDataset*,
                                                      const geometry::Geometry*,
                                                      framework::common::dCollection& data)
{
    return GlobalSlope(pQvField, data, m_progMgr, m_preprocessed);
}

} // namespace lfpath

// Checks the inputs, traces and drapes the path unless the watershed is a single cell, publishes
// it for the global form, then smooths it and stores the slope. Returns 0 on success and 1
// otherwise, with the reason in MSG.
std::int16_t LFPathOp::Evaluate(framework::QvField& pQvField,
                                const platform::raster::RasterDataset*,
                                const platform::raster::RasterDataset*,
                                geometry::Geometry& pPolygon,
                                framework::common::dCollection& dSupportingData)
{
    std::string msg = dSupportingData.GetValueString("MSG");
    std::string unitMessage, curveMessage;
    int step = 0;
    std::int16_t result = 1;
    // A call that ends without a path leaves none: the global form must not take the path of
    // the watershed computed before.
    dSupportingData.SetValue(Variant(), "LONGESTFLOWPATH");
    try {
        const auto nested = pQvField.QvLayers();
        step = 1;
        const auto local = FeatureOf(dSupportingData, "LOCALFEATURE");
        // The two counts come first because they give a clearer message than the tag checks below,
        // which name one missing input at a time.
        if (!nested || nested->Count() == 0)
            throw Stop{"Slope 10-85 cannot be computed. Inputs FlowDirGrid and RawDEM are not "
                       "defined in the XML."};
        if (nested->Count() < 2)
            throw Stop{"Slope 10-85 cannot be computed. Inputs FlowDirGrid and/or RawDEM are "
                       "not defined in the XML."};
        step = 2;
        m_progMgr = ManagerOf(dSupportingData);
        step = 3;
        const auto flowDefinition = nested->GetQvLayerByTagName("FlowDirGrid");
        if (!flowDefinition)
            throw Stop{"Slope 10-85 cannot be computed. Input FlowDirGrid is not defined in the "
                       "XML."};
        step = 4;
        const auto flowDirections = lfpath::RasterOfDefinition(*flowDefinition);
        step = 10;
        const auto demDefinition = nested->GetQvLayerByTagName("RawDEM");
        if (!demDefinition)
            throw Stop{"Slope 10-85 cannot be computed. Input RawDEM is not defined in the XML."};
        const auto dem = lfpath::RasterOfDefinition(*demDefinition);
        // Tested before the area and the trace use the polygon.
        if (pPolygon.IsEmpty() || pPolygon.Type() != geometry::GeometryType::Polygon)
            throw platform::Error(platform::errors::kInvalidArgument, "LFPathOp",
                                  "The watershed polygon is missing");

        // Stays empty for a watershed of one cell. That is no error: StoreSlope then sets no slope
        // value and the call still returns 0.
        std::optional<geometry::Geometry> path;
        if (!lfpath::IsOneCell(pPolygon, flowDirections)) {
            // The trace keeps its analysis extent to itself, so a watershed never inherits the
            // extent of the one computed before it.
            step = 20;
            const auto trace = TraceLongestFlowPath(flowDirections, pPolygon, m_progMgr.get(),
                                                    TraceGrid::Whole, true);
            switch (trace.outcome) {
            case TraceOutcome::Traced:
                break;
            // Found by the trace, these cases stop with a message and result 1, unlike the
            // one-cell case caught above, which passes without a path.
            case TraceOutcome::OneCell:
            case TraceOutcome::NoInlet:
                step = 45;
                throw Stop{"The polygon is too small: slope 10-85 cannot be computed."};
            case TraceOutcome::NoPath:
                step = 48;
                throw platform::Error(platform::errors::kNotFound, "LFPathOp",
                                      "No flow path was traced from the inlet");
            case TraceOutcome::Failed:
                // The trace counts its own stages, so its number is mapped to this form's steps
                // before the error is raised.
                step = LocalStepOf(trace.step);
                throw platform::Error(trace.errorNumber, "LFPathOp", trace.errorDescription);
            }
            step = 50;
            const geometry::Geometry line3D =
                lfpath::Draped(trace.path, *demDefinition->pLayer(), curveMessage, "LFPathOp");
            // Published before smoothing: the global form smooths whichever path it keeps, so a
            // smoothed line here would be smoothed twice.
            dSupportingData.SetValue(AsVariant(line3D), "LONGESTFLOWPATH");
            path = line3D;
        }
        step = 60;
        if (path)
            path = lfpath::SmoothedIfAsked(pQvField, std::move(*path));
        step = 65;
        // The identifier goes along as text for the stores; it is empty text when the feature has
        // no NERINID field, and null when there is no local feature.
        const Variant fallback = local ? Variant(NerinText(*local)) : Variant::Null();
        lfpath::StoreSlope(pQvField, path, &dem, local.get(), fallback, m_progMgr.get(),
                           unitMessage, step, 65, 80);
        step = 83;
        result = 0;
    } catch (const Stop& stop) {
        msg += "\r\n" + stop.text;
    } catch (const std::exception& e) {
        AppendLocalError(msg, pQvField.TagName(), ErrorDescriptionOf(e), step);
    }
    // After the handlers on purpose, so that notes on units and draping are added to MSG on
    // success and on failure.
    lfpath::EndLocalCall(dSupportingData, msg, unitMessage, curveMessage);
    return result;
}

} // namespace basin::params
