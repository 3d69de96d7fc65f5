// Delineation of a watershed from a point for the watershed server: snapping to the stream
// grid, the local watershed on the flow-direction grid and its join with the catchments upstream.
#include "basin/common/PathCandidates.h"
#include "basin/params/Basinkit9Context.h"
#include "basin/params/SupportingData.h"
#include "basin/params/modConst.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvUtilsGen.h"
#include "framework/common/ErrorHandling.h"
#include "framework/common/dCollection.h"
#include "platform/analysis/AnalysisEnvironment.h"
#include "platform/analysis/Conversion.h"
#include "platform/analysis/Watershed.h"
#include "platform/com/Error.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/QueryFilter.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/WhereClause.h"
#include "platform/gdb/Workspace.h"
#include "platform/geometry/SpatialReference.h"
#include "platform/host/Application.h"
#include "platform/raster/RasterDataset.h"
#include "platform/sys/SystemFolders.h"
#include "platform/sys/TemporaryFiles.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <vector>

namespace basin::params::modConst
{

namespace
{

namespace analysis = platform::analysis;
namespace gdb = platform::gdb;
namespace geo = platform::geometry;
namespace raster = platform::raster;
using platform::com::Variant;

// These names open the messages that the catch blocks append to sMsg. The tests compare those
// messages character by character, so changing a name here changes the reply text.
constexpr const char* kDelineateSource = "WshDelineateFromPointAndAggWsh";
constexpr const char* kMergeSource = "MergePolyFeature";
constexpr const char* kSnapSource = "SnapToGrid";

const char* Flag(bool value) { return value ? "True" : "False"; }

/// "<number><separator><description>" of the error in flight.
std::string ErrorText(std::string_view separator)
{
    // current_exception() is non-null only while an exception is being handled, so this must run
    // inside a catch block, as the three catch (...) handlers below do. With the separator ", " a
    // missing point reads "3, There is no point to snap.".
    const auto trapped = framework::common::ErrorHandling::TrappedError(std::current_exception());
    return std::to_string(trapped.Number()) + std::string(separator) + trapped.Description();
}

framework::QvUtilsGen& UtilsOf(const framework::QvProgWorkMgr& manager)
{
    // A manager that carries no utilities of its own falls back to those of the process-wide
    // context, so callers get a usable reference either way.
    return manager.pUtils() ? *manager.pUtils() : Basinkit9Context::Instance().Utils();
}

std::intptr_t WindowOf(const framework::QvProgWorkMgr& manager)
{
    // Without an application there is no window to own dialogs, and the handle 0 is passed on
    // instead.
    return manager.pApp() ? manager.pApp()->hWnd() : 0;
}

std::shared_ptr<const geo::SpatialReference> ReferenceOf(const raster::RasterDataset& dataset)
{
    // An empty WKT becomes the Unknown reference rather than a null pointer, so the temporary
    // classes can be created for a grid without a coordinate system too.
    const std::string& wkt = dataset.GetSpatialReference().wkt;
    return std::make_shared<const geo::SpatialReference>(
        wkt.empty() ? geo::SpatialReference::Unknown() : geo::SpatialReference::FromWkt(wkt));
}

/// A folder of this call's own inside the private temporary folder: two delineations running at
/// once (the server and a desktop session of the same user) never meet on a temporary class.
/// It goes, with whatever stayed in it, when the call ends.
class CallFolder
{
  public:
    CallFolder()
    {
        // mkdtemp creates the folder and overwrites the six X characters in place, which is why
        // the pattern is a mutable string. After the call it holds the real name, and that is what
        // m_path keeps.
        std::string pattern = platform::sys::TempPath() + "delineate-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            throw platform::Error(platform::errors::kIo, kDelineateSource,
                                  "A temporary folder cannot be made in " +
                                      platform::sys::TempPath() + ".");
        m_path = pattern;
        // Registered only after the folder exists. A constructor that throws above has registered
        // nothing, and its destructor does not run.
        platform::sys::RegisterTemporary(m_path);
    }
    ~CallFolder()
    {
        // The error_code overloads report a file system failure instead of throwing it, since an
        // exception leaving a destructor would end the process. The registration is dropped only
        // after the check for the folder, so one that is still there stays registered.
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
        try {
            if (!std::filesystem::exists(m_path, ignored))
                platform::sys::ForgetTemporary(m_path);
        } catch (const std::exception&) {
        }
    }
    // A copy would remove the folder while the first owner still works in it.
    CallFolder(const CallFolder&) = delete;
    CallFolder& operator=(const CallFolder&) = delete;
    /// With a trailing separator, as the temporary folder is given.
    std::string Location() const { return m_path + "/"; }

  private:
    std::string m_path;
};

/// A temporary feature class of a prefix: a leftover of that name is deleted when it can be,
/// otherwise the class takes the lowest free numbered name. It is removed when it goes.
class TemporaryClass
{
  public:
    // Construction touches nothing in the workspace. Prepare settles the name and Create makes the
    // class, so Prepare has to come first or a leftover of the same name would still be in the
    // way.
    TemporaryClass(const framework::QvProgWorkMgr& manager,
                   std::shared_ptr<gdb::Workspace> workspace, std::string prefix)
        : m_utils(UtilsOf(manager)), m_window(WindowOf(manager)), m_workspace(std::move(workspace)),
          m_name(std::move(prefix))
    {
    }
    ~TemporaryClass() { Remove(); }
    TemporaryClass(const TemporaryClass&) = delete;
    TemporaryClass& operator=(const TemporaryClass&) = delete;

    /// Chooses the name; true when a leftover of the prefix was found.
    bool Prepare()
    {
        // A shapefile folder holds no feature datasets, and the look-up takes "*" there for a
        // subfolder of that name.
        const bool shapefiles = m_workspace->Kind() == gdb::WorkspaceKind::ShapefileFolder;
        // The look-up gets its own copy of the pointer. Whatever it does with that argument,
        // m_workspace still names the workspace where Create and Remove work.
        std::shared_ptr<gdb::Workspace> lookIn = m_workspace;
        // A null result and a dataset that is not a table both come out of the cast as null and
        // count as no leftover.
        const auto leftover = std::dynamic_pointer_cast<gdb::Table>(m_utils.GetDatasetByName(
            m_window, m_workspace->PathName(), shapefiles ? "" : "*", m_name, 5, lookIn));
        if (!leftover)
            return false;
        // The deletion is tried only when the leftover says it can go. If either step gives false,
        // the leftover stays and this object moves to a free name, so the return value tells that
        // something was found, not that it was deleted.
        if (!(leftover->CanDelete() && m_utils.DeleteDataset(leftover))) {
            std::string free = m_utils.GetUniqueFeatureClassName(m_workspace, m_name);
            // The name is kept bare, like the prefix: "StrPt1.shp" has 10 characters and is cut to
            // the 6 of "StrPt1". The length test keeps a name that is nothing but the extension
            // from becoming empty.
            if (free.size() > 4 && free.ends_with(".shp"))
                free.resize(free.size() - 4);
            m_name = free;
        }
        return true;
    }

    std::shared_ptr<gdb::FeatureClass>
    Create(geo::GeometryType type, const std::shared_ptr<const geo::SpatialReference>& sr,
           const std::string& valueField, gdb::FieldType valueType)
    {
        auto created = m_workspace->CreateFeatureClass(
            m_name,
            gdb::Fields({gdb::Field::MakeOid(), gdb::Field::MakeShape(type, false, false, sr),
                         gdb::Field::Make(valueField, valueType)}));
        // Set only once the creation has succeeded, so Remove cannot delete a class that this
        // object did not make, such as a leftover that Prepare had to leave alone.
        m_created = true;
        return created;
    }

    const std::string& Name() const noexcept { return m_name; }

    void Remove() noexcept
    {
        // Makes a second call harmless: SnapToGrid removes its class explicitly and the destructor
        // then calls this again.
        if (!m_created)
            return;
        try {
            if (m_workspace->Exists(m_name, gdb::DatasetType::FeatureClass))
                m_workspace->DeleteDataset(m_name);
            // Cleared after the deletion. If that throws, the flag stays set and a later call, at
            // the latest the destructor's, tries once more.
            m_created = false;
        } catch (const std::exception&) {
            // A class that cannot go stays; the next call takes another name.
        }
    }

  private:
    framework::QvUtilsGen& m_utils;
    std::intptr_t m_window;
    std::shared_ptr<gdb::Workspace> m_workspace;
    std::string m_name;
    bool m_created = false;
};

geo::Geometry PointShape(const analysis::Point2& point,
                         const std::shared_ptr<const geo::SpatialReference>& sr)
{
    geo::Geometry shape = geo::Geometry::MakePoint({point.x, point.y});
    shape.SetSpatialReference(sr);
    return shape;
}

void WritePoints(gdb::FeatureClass& featureClass, const std::vector<analysis::VectorPoint>& points,
                 const std::string& valueField)
{
    // The reference comes from the class and not from the raster, so each shape matches the class
    // it is written to. The field index is looked up once, before the loop.
    const auto sr = featureClass.GetSpatialReference();
    const int valueIndex = featureClass.FindField(valueField);
    auto insert = featureClass.Insert(true);
    for (const auto& point : points) {
        auto feature = insert->CreateRowBuffer();
        feature->SetShape(PointShape(point.point, sr));
        feature->SetValue(valueIndex, Variant(point.value));
        insert->InsertRow(*feature);
    }
    // The rows must have reached the class before the callers search it, so the cursor is flushed
    // here explicitly.
    insert->Flush();
}

void WritePolygons(gdb::FeatureClass& featureClass,
                   const std::vector<analysis::VectorPolygon>& polygons,
                   const std::string& valueField)
{
    const auto sr = featureClass.GetSpatialReference();
    const int valueIndex = featureClass.FindField(valueField);
    auto insert = featureClass.Insert(true);
    for (const auto& polygon : polygons) {
        // All rings of one polygon go into one shape. Written one by one, the ring of a hole would
        // become a polygon of its own and the hole would be filled by the union later on.
        std::vector<geo::Path> rings;
        for (const auto& ring : polygon.rings) {
            geo::Path path;
            for (const auto& p : ring.points)
                path.push_back({p.x, p.y});
            rings.push_back(std::move(path));
        }
        geo::Geometry shape = geo::Geometry::MakePolygon(std::move(rings));
        shape.SetSpatialReference(sr);
        auto feature = insert->CreateRowBuffer();
        feature->SetShape(std::move(shape));
        feature->SetValue(valueIndex, Variant(polygon.value));
        insert->InsertRow(*feature);
    }
    insert->Flush();
}

/// The polygon on its reference's XY grid coarsened 250 times and made simple there, as the tool
/// library's delineation makes it: the joined shapes of two sources then meet without slivers.
geo::Geometry SimplifiedAtCoarsePrecision(const geo::Geometry& polygon)
{
    return basin::common::SimplifyAtCoarseResolution(polygon);
}

std::string AliasOf(const std::shared_ptr<gdb::FeatureClass>& featureClass, const char* role)
{
    if (!featureClass)
        throw platform::Error(platform::errors::kInvalidArgument, kDelineateSource,
                              std::string("The ") + role + " class is missing.");
    return featureClass->AliasName();
}

bool HasData(const raster::AnyGrid& grid)
{
    return std::visit(
        [](const auto& g) {
            // Stops at the first cell that holds data, so only a grid without any is scanned to
            // its end. A grid of zero cells gives false.
            for (std::int64_t i = 0; i < g.CellCount(); ++i)
                if (!g.IsNoDataValue(g[i]))
                    return true;
            return false;
        },
        grid);
}

} // namespace

// Turns the stream cells into temporary points, searches those around the given point and keeps
// the nearest. With none near enough it returns the given point and sets iSnapped to 0. On an
// error it returns nullopt, appends the reason to sMsg and leaves iSnapped as it was.
std::optional<geo::Geometry> SnapToGrid(framework::QvProgWorkMgr& pProgMgr,
                                        const geo::Geometry& pPoint,
                                        const raster::RasterDataset& pStreamRaster,
                                        double dSnapDistance,
                                        const std::shared_ptr<gdb::Workspace>& pWorkspace,
                                        std::int16_t& iSnapped, std::string& sMsg)
{
    // Declared outside the try block and filled only after the arguments are checked. When
    // something throws, the feature class and cursor inside are already unwound by the time this
    // destructor deletes the class.
    std::optional<TemporaryClass> streamPoints;
    try {
        if (!pWorkspace)
            throw platform::Error(platform::errors::kInvalidArgument, kSnapSource,
                                  "No workspace is given for the stream points.");
        if (pPoint.Type() != geo::GeometryType::Point || pPoint.IsEmpty())
            throw platform::Error(platform::errors::kInvalidArgument, kSnapSource,
                                  "There is no point to snap.");
        streamPoints.emplace(pProgMgr, pWorkspace, "StrPt");
        streamPoints->Prepare();
        std::optional<geo::Geometry> nearest;
        {
            auto featureClass =
                streamPoints->Create(geo::GeometryType::Point, ReferenceOf(pStreamRaster),
                                     "GRID_CODE", gdb::FieldType::Double);
            const raster::AnyGrid streams = pStreamRaster.Read();
            WritePoints(*featureClass,
                        analysis::RasterToPoint(analysis::GridRef(streams, pStreamRaster.Name())),
                        "GRID_CODE");
            // The buffer is a polygon inside its circle; a little more reach keeps the points
            // just inside the snap distance among the candidates, the distance decides.
            auto filter = gdb::QueryFilter::Spatial(pPoint.Buffer(dSnapDistance * 1.001),
                                                    gdb::SpatialRelation::Intersects);
            filter.geometryField = featureClass->ShapeFieldName();
            auto cursor = featureClass->Search(&filter, false);
            const geo::Point& from = pPoint.AsPoint();
            // Starting from the limit with a strict comparison settles two edge cases. A cell at
            // exactly the snap distance is not taken (10 < 10 fails), and of two cells at 10
            // within 30 the first one found stays, because the second is no longer below best.
            double best = dSnapDistance;
            while (const auto feature = cursor->NextRow()) {
                const geo::Geometry& shape = feature->Shape();
                if (shape.IsEmpty())
                    continue;
                const geo::Point& to = shape.AsPoint();
                const double d = std::hypot(to.x - from.x, to.y - from.y);
                if (d < best) {
                    best = d;
                    // This is a copy, as the row that the shape was read from goes with the next
                    // step of the loop.
                    nearest = shape;
                }
            }
        }
        // Comes after the inner block on purpose: the cursor and the class handle are released
        // there, and the class is deleted with neither of them still open.
        streamPoints->Remove();
        iSnapped = nearest ? 1 : 0;
        return nearest ? *nearest : pPoint;
    } catch (...) {
        AppendWithBreak(sMsg, std::string(kSnapSource) + ": " + ErrorText(", "));
        return std::nullopt;
    }
}

// Returns a collection with the pour point under "PourPnt" and the watershed under "PourWSh", or
// null with the reason in sMsg. The unnamed parameters are ignored. iOnStream goes both ways: with
// a snap distance SnapToGrid overwrites it, with a distance of 0 the caller's value stands, and 1
// asks for the join with the catchments upstream.
std::shared_ptr<framework::common::dCollection> WshDelineateFromPointAndAggWsh(
    framework::QvProgWorkMgr& pProgMgr, const platform::com::ObjectPtr&, std::string_view,
    const raster::RasterDataset& pFlowDirRaster, const raster::RasterDataset& pStreamRaster,
    const geo::Geometry& pPoint, const platform::com::ObjectPtr&,
    const std::shared_ptr<gdb::FeatureClass>& pCatchmentClass,
    const std::shared_ptr<gdb::FeatureClass>& pAdjointClass, std::string_view sCatchmentGridIdField,
    std::string_view sAdjointGridIdField, double dSnapDistance, std::int16_t& iOnStream,
    std::string& sMsg)
{
    // Writes at level 4 exactly, not from 4 upwards. The level is tested inside, so the text and
    // everything called to build it are evaluated at the other levels as well.
    const auto trace = [&](const std::string& text) {
        if (pProgMgr.iProgDebug() == 4)
            AppendWithBreak(sMsg, text);
    };
    // Declared in this order so that the classes go before their workspace and the folder last.
    std::optional<CallFolder> folder;
    std::shared_ptr<gdb::Workspace> workspace;
    std::optional<TemporaryClass> watershedPolygons, pourPoints;
    try {
        auto& utils = UtilsOf(pProgMgr);
        folder.emplace();
        std::string location = folder->Location();
        workspace = utils.OpenVectorWorkSpace(location, WindowOf(pProgMgr));
        if (!workspace)
            trace(location + " is not a workspace.");
        // The flag answers whether the workspace is missing, so a normal run shows "False" after
        // the folder.
        trace(location + ", " + Flag(!workspace));
        if (!workspace)
            throw platform::Error(platform::errors::kIo, kDelineateSource,
                                  location + " is not a workspace.");

        geo::Geometry point = pPoint;
        if (dSnapDistance != 0) {
            const auto snapped = SnapToGrid(pProgMgr, pPoint, pStreamRaster, dSnapDistance,
                                            workspace, iOnStream, sMsg);
            // A failed snap has already put its reason into sMsg. The empty geometry makes the
            // check below fail too, so the reply then carries both messages, SnapToGrid's first.
            point = snapped ? *snapped : geo::Geometry();
        }
        const bool noPoint = point.Type() != geo::GeometryType::Point || point.IsEmpty();
        trace(std::string("pPoint is nothing=") + Flag(noPoint));
        if (noPoint)
            throw platform::Error(platform::errors::kInvalidArgument, kDelineateSource,
                                  "There is no point to delineate from.");

        // Every step works on the lattice of the caller's analysis environment (the server
        // limits its extent to the catchment of the point).
        const auto environment = analysis::DefaultEnvironment();
        const raster::AnyGrid directions = pFlowDirRaster.Read();
        const analysis::GridRef directionsRef(directions, pFlowDirRaster.Name());
        // The source grid keeps just the cell under the point, with that cell's flow direction as
        // its value. The value travels on as the code of both the watershed polygons and the pour
        // point, which is how the two are matched further down. It is no identifier of a
        // catchment.
        const analysis::Point2 at{point.AsPoint().x, point.AsPoint().y};
        const raster::AnyGrid source =
            analysis::ExtractByPoints(directionsRef, std::span(&at, 1), environment);
        trace(std::string("pSrcGDS is nothing=") + Flag(!HasData(source)));
        trace("TmpWorkSpace=" + workspace->PathName());

        const auto sr = ReferenceOf(pFlowDirRaster);
        watershedPolygons.emplace(pProgMgr, workspace, "TMPPLY");
        const bool leftover = watershedPolygons->Prepare();
        trace(std::string("TMPPLY") + " is nothing=" + Flag(!leftover));
        trace("TmpName=" + watershedPolygons->Name());
        const analysis::GridRef sourceRef(source, "the pour point of " + pFlowDirRaster.Name());
        auto polygonClass = watershedPolygons->Create(geo::GeometryType::Polygon, sr, "GRIDCODE",
                                                      gdb::FieldType::Integer);
        {
            // The directions are brought onto the same lattice and extent as the source grid
            // before the two are combined. Both intermediate grids are released at the end of this
            // block.
            const auto cells = raster::ConvertGrid<std::uint8_t>(
                analysis::AlignToEnvironment(directionsRef, environment));
            const auto watershed = analysis::Watershed(cells, sourceRef);
            WritePolygons(
                *polygonClass,
                analysis::RasterToPolygon(
                    analysis::GridRef(watershed, "the watershed of the point"), environment),
                "GRIDCODE");
        }

        pourPoints.emplace(pProgMgr, workspace, "TmpPnt");
        pourPoints->Prepare();
        auto pointClass =
            pourPoints->Create(geo::GeometryType::Point, sr, "GRID_CODE", gdb::FieldType::Integer);
        WritePoints(*pointClass, analysis::RasterToPoint(sourceRef, environment), "GRID_CODE");

        // Cells that touch only at a corner come out of the conversion as separate polygons. The
        // loop joins them all into one shape, carried by the last row read.
        std::shared_ptr<gdb::Row> watershedFeature;
        {
            geo::Geometry united;
            auto cursor = polygonClass->Search(nullptr, false);
            while (auto feature = cursor->NextRow()) {
                geo::Geometry shape = feature->Shape();
                // watershedFeature is still null on the first pass, so the first shape is taken as
                // it is and each later one is united with the sum so far.
                united = watershedFeature ? united.Union(shape) : std::move(shape);
                if (!united.GetSpatialReference())
                    united.SetSpatialReference(polygonClass->GetSpatialReference());
                // The union is set on the row in memory and not stored, so the class itself keeps
                // its separate polygons. The row's GRIDCODE serves for the whole, as a single
                // source cell gave all of them their value.
                feature->SetShape(united);
                watershedFeature = std::move(feature);
            }
        }
        // Reached, for instance, by a point beside the grid: no source cell, hence no watershed
        // cell and no polygon.
        if (!watershedFeature)
            throw platform::Error(platform::errors::kNotFound, kDelineateSource,
                                  "The watershed of the point holds no cell of " +
                                      pFlowDirRaster.Name() + " with a flow direction.");

        auto result = std::make_shared<framework::common::dCollection>();
        // The level is tested here as well because AliasOf throws for a missing class. At level 4
        // such a class fails the whole call, while at other levels MergePolyFeature reports it and
        // the pour point is still returned.
        if (pProgMgr.iProgDebug() == 4)
            trace(AliasOf(pCatchmentClass, "catchment") + ", " +
                  AliasOf(pAdjointClass, "adjoint catchment"));
        const std::int32_t gridCode = watershedFeature->Value("GRIDCODE").ToLong();
        const auto byCode =
            gdb::QueryFilter::Where(gdb::Where::Equals("GRID_CODE", Variant(gridCode)));
        std::shared_ptr<gdb::Row> pourPoint;
        {
            auto cursor = pointClass->Search(&byCode, false);
            pourPoint = cursor->NextRow();
        }
        if (pourPoint) {
            const std::optional<geo::Geometry> polygon =
                iOnStream == 1
                    ? MergePolyFeature(pCatchmentClass, pAdjointClass, *watershedFeature,
                                       *pourPoint, sCatchmentGridIdField, sAdjointGridIdField, sMsg)
                    : std::optional<geo::Geometry>(watershedFeature->Shape());
            // A join that gave nothing leaves "PourWSh" out of the collection, and the caller must
            // check for that. The call itself still succeeds.
            if (polygon)
                result->SetValue(AsVariant(SimplifiedAtCoarsePrecision(*polygon)), "PourWSh");
        }
        {
            auto cursor = pointClass->Search(nullptr, false);
            if (const auto first = cursor->NextRow())
                result->SetValue(AsVariant(first->Shape()), "PourPnt");
        }

        if (const auto& app = pProgMgr.pApp())
            app->DoEvents();
        // The class handles are let go before the temporary classes are deleted, and both before
        // the workspace and the folder go at the end of the call.
        polygonClass.reset();
        pointClass.reset();
        watershedPolygons.reset();
        pourPoints.reset();
        return result;
    } catch (...) {
        AppendWithBreak(sMsg, std::string("From") + kDelineateSource + ":" + ErrorText(","));
        return nullptr;
    }
}

// Finds the catchment around the pour point, then the adjoint catchment with its id, and unites
// that with the local watershed. Nullopt has two meanings: without a message the point lies in no
// catchment, with one in sMsg the step failed.
std::optional<geo::Geometry>
MergePolyFeature(const std::shared_ptr<gdb::FeatureClass>& pCatchmentClass,
                 const std::shared_ptr<gdb::FeatureClass>& pAdjointClass,
                 const gdb::Row& pWatershedFeature, const gdb::Row& pPointFeature,
                 std::string_view sCatchmentGridIdField, std::string_view sAdjointGridIdField,
                 std::string& sMsg)
{
    try {
        if (!pCatchmentClass || !pAdjointClass)
            throw platform::Error(platform::errors::kInvalidArgument, kMergeSource,
                                  pCatchmentClass ? "The adjoint catchment class is missing."
                                                  : "The catchment class is missing.");
        auto within =
            gdb::QueryFilter::Spatial(pPointFeature.Shape(), gdb::SpatialRelation::Within);
        within.geometryField = pCatchmentClass->ShapeFieldName();
        std::shared_ptr<gdb::Row> catchment;
        {
            auto cursor = pCatchmentClass->Search(&within, false);
            catchment = cursor->NextRow();
        }
        if (!catchment)
            return std::nullopt;
        const Variant idValue = catchment->Value(sCatchmentGridIdField);
        // A null id is looked up as 0 instead of failing in the conversion.
        const std::int32_t id = idValue.IsNull() ? 0 : idValue.ToLong();
        // The value is written as a literal of its own and the field resolved against the
        // class, so neither can turn into query text.
        const auto byId =
            gdb::QueryFilter::Where(gdb::Where::Equals(sAdjointGridIdField, Variant(id)));
        std::shared_ptr<gdb::Row> adjoint;
        {
            auto cursor = pAdjointClass->Search(&byId, false);
            adjoint = cursor->NextRow();
        }
        // Nothing is stored upstream of a headwater catchment, so the local watershed is already
        // the whole answer.
        if (!adjoint)
            return pWatershedFeature.Shape();
        // United where the adjoint catchment was stored, on the coarse grid, so that the local
        // watershed's cells meet its cells again.
        return basin::common::UnionAtCoarseResolution(adjoint->Shape(), pWatershedFeature.Shape());
    } catch (...) {
        AppendWithBreak(sMsg, std::string("From") + kMergeSource + ":" + ErrorText(","));
        return std::nullopt;
    }
}

} // namespace basin::params::modConst
