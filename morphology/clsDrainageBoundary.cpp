/*
 * Finds the lines that drainage areas share with each other and, on request, with an outer
 * polygon, drapes them on a TIN or DEM and stores them with link rows and elevation slices.
 * CalcElevationVolumeWp packages the request and its callbacks; CalcElevationVolumeWk does the
 * work and leaves its text in m_completion or m_failure, which the callbacks read. Checks come
 * first, then the outer polygon in its own committed session, then one session for the whole loop.
 * A boundary is stored before its NerinID is read, because link and slices are keyed by that
 * number.
 */
#include "morphology/clsDrainageBoundary.h"

#include "framework/ProgWorkMgr.h"
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/QvUtilsGen.h"
#include "framework/common/ErrorHandling.h"
#include "framework/common/QvError.h"
#include "framework/common/dCollection.h"
#include "morphology/AreaSlices.h"
#include "morphology/BoundaryGeometry.h"
#include "morphology/DemTerrain.h"
#include "morphology/Dralith9Context.h"
#include "morphology/GroundMeasure.h"
#include "morphology/MiscUtil.h"
#include "morphology/MorphologyLayers.h"
#include "morphology/TerrainCells.h"
#include "morphology/frmDrainBoundary.h"
#include "morphology/modConst.h"
#include "platform/analysis/RasterSurface.h"
#include "platform/com/ComponentRegistry.h"
#include "platform/com/Variant.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/QueryFilter.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/WhereClause.h"
#include "platform/gdb/Workspace.h"
#include "platform/host/Application.h"
#include "platform/host/Editor.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "platform/host/Renderer.h"
#include "platform/outside/UniqueIdMgr.h"
#include "platform/tin/TinLayer.h"
#include "platform/ui/MsgBox.h"
#include "tools/shell/modQuellithFunctions.h"
#include "tools/shell/modWorker.h"
#include "tools/watershed/modWatershed.h"

#include <cmath>
#include <exception>
#include <set>

namespace morphology
{
namespace
{

namespace gdb = platform::gdb;
using platform::com::Variant;
using platform::geometry::Geometry;

constexpr const char* kTitle = "Drainage Boundary Characterization";
constexpr const char* kSource = "CalcElevationVolumeWk";

const CommandFace kFace = {"DrainageBoundaryCharacterization",
                           kTitle,
                           kTitle,
                           "Calculate elevation, width, and area for drainage boundary",
                           123,
                           "DrainageBoundaryCharacterization",
                           true,
                           CommandFace::OnFailure::Show};

// The strings are parallel lists matched by position, so a layer added or moved in one must be
// added or moved in the others. The terrain is second in each: its entry in the fourth string is 4
// for a TIN and 1 for a DEM. The tags must stay equal to the names CalcElevationVolumeWk passes to
// LayerOf.
std::vector<std::string> RequestLists(bool tin)
{
    const std::string tags =
        tin ? "DrainageArea,TerrainTin,ExternalBoundary,DrainageBoundary,BndEWA,DrainConn"
            : "DrainageArea,TerrainDEM,ExternalBoundary,DrainageBoundary,BndEWA,DrainConn";
    return {tags,
            "1,1,0,0,0,0",
            "0,0,2,2,2,2",
            tin ? "0,4,0,0,10,10" : "0,1,0,0,10,10",
            "4,7,4,3,7,7",
            "",
            "False,False,False,False,False,False",
            tags,
            tin ? "DrainageArea , Terrain Tin, External Boundary, Drainage Boundary,Boundary "
                  "EWA,DrainConn"
                : "Drainage Area, Terrain DEM, External Boundary, Drainage Boundary,Boundary "
                  "EWA,DrainConn",
            tags};
}

// MinElev and MaxElev allow Null: a boundary is stored before its range is known, and one
// without a profile keeps Null there.
const std::vector<std::string> kFieldDefinitions = {
    "ExternalBoundary, NerinID, 0, 1, 8, 0, 0, NerinID, NerinID, NerinID",
    "ExternalBoundary, IsPitted, 0, 0, 1, 0, 0, IsPitted, IsPitted, IsPitted",
    "DrainageBoundary, NerinID, 0, 1, 8, 0, 0, NerinID, NerinID, NerinID",
    "DrainageBoundary, MinElev, 0, 3, 8, 3, 1, MinElev, MinElev, Minimum Elevation",
    "DrainageBoundary, MaxElev, 0, 3, 8, 3, 1, MaxElev, MaxElev, Maximum Elevation",
    "DrainageArea, NerinID, 1, 1, 8, 0, 0, NerinID, NerinID, NerinID",
    "DrainageArea, IsPitted, 1, 0, 1, 0, 0, IsPitted, IsPitted, IsPitted",
    "BndEWA, FeatureID, 0, 1, 8, 0, 0, FeatureID, FeatureID, FeatureID",
    "BndEWA, BottomElev, 0, 3, 8, 3, 0, BottomElev, BottomElev, BottomElev",
    "BndEWA, TopElev, 0, 3, 8, 3, 0, TopElev, TopElev, TopElev",
    "BndEWA, SlcElev, 0, 3, 8, 3, 0, SlcElev, SlcElev, SlcElev",
    "BndEWA, SlcWidth, 0, 3, 11, 1, 0, SlcWidth, SlcWidth,SlcWidth",
    "BndEWA, SlcPerimeter, 0, 3, 11, 1, 0, SlcPerimeter, SlcPerimeter,SlcPerimeter",
    "BndEWA, SlcArea, 0, 3, 11, 1, 0, SlcArea, SlcArea, SlcArea",
    "BndEWA, CumArea, 0, 3, 11, 1, 0, CumArea, CumArea,CumArea",
    "DrainConn, FeatureID, 0, 1, 8, 0, 0, FeatureID, FeatureID, FeatureID",
    "DrainConn, FeatureID1, 0, 1, 8, 0, 0, FeatureID1, FeatureID1, FeatureID1",
    "DrainConn, FeatureID2, 0, 1, 8, 0, 0, FeatureID2, FeatureID2, FeatureID2",
    "DrainConn, IsIncluded, 0, 0, 1, 0, 0, IsIncluded, IsIncluded, IsIncluded",
    "DrainConn, IsDone, 0, 0, 1, 0, 0, IsDone, IsDone, IsDone",
};

// Being noreturn, it lets code after a failed check rely on the tested condition without an else
// branch. The call inside therefore has to leave by throwing; coming back from here would be
// undefined behaviour.
[[noreturn]] void Fail(const std::string& text)
{
    Dralith9Context::Instance().RaiseFrameworkError(20001, kSource, text);
}

// Used on the text of IsPitted values before they are compared with "1". For " 1 " the first and
// last other characters are both at position 1, so substr(1, 1) gives "1".
std::string Trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    // Blank or empty text must leave here, since substr with npos as its start throws
    // std::out_of_range.
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

/// The identifier of a feature by the field whose alias is "NerinID" in its own class; -1 for
/// a Null. Throws the store's error when the class has no such field.
std::int32_t IdentifierOf(const gdb::Row& row)
{
    const auto& fields = row.GetFields();
    int index = fields.FindFieldByAliasName("NerinID");
    if (index < 0)
        throw platform::Error(91, kSource,
                              "The class " + (row.GetTable() ? row.GetTable()->Name() : "") +
                                  " has no field with the alias NerinID.");
    const Variant value = row.Value(index);
    // -1 is also the number the run gives the outside in DrainConn, which is why it refuses
    // drainage areas with a Null NerinID before it starts.
    return value.IsNull() ? -1 : value.ToLong();
}

/// A stored shape in the coordinates of the class given: its vertices projected when the class
/// has another coordinate system, and its storage grid that class's.
Geometry InCoordinatesOf(const Geometry& shape, const gdb::FeatureClass& featureClass)
{
    const auto reference = featureClass.GetSpatialReference();
    const auto& own = shape.GetSpatialReference();
    // When either coordinate system is unknown there is nothing to project between, so the shape
    // takes the path below and only has its reference replaced.
    if (own && reference && !own->IsSameSystem(*reference))
        return shape.Projected(reference);
    Geometry same = shape;
    same.SetSpatialReference(reference);
    return same;
}

std::vector<platform::com::Variant> AsVariants(const std::vector<std::int32_t>& ids)
{
    std::vector<platform::com::Variant> values;
    for (const auto id : ids)
        values.emplace_back(id);
    return values;
}

/// "field IN (...)" clauses over the identifiers, in chunks that every store accepts.
std::vector<std::string> InClauses(const std::string& field, const std::vector<std::int32_t>& ids)
{
    // With 1200 identifiers the chunks cover positions 0-499, 500-999 and 1000-1199, giving three
    // clauses. An empty list gives no clause at all, so callers that loop over the result run no
    // search and no delete.
    constexpr std::size_t kChunk = 500;
    std::vector<std::string> clauses;
    for (std::size_t at = 0; at < ids.size(); at += kChunk) {
        const std::vector<std::int32_t> chunk(
            ids.begin() + std::ptrdiff_t(at),
            ids.begin() + std::ptrdiff_t(std::min(ids.size(), at + kChunk)));
        clauses.push_back(gdb::Where::In(field, AsVariants(chunk)));
    }
    return clauses;
}

} // namespace

clsDrainageBoundary::clsDrainageBoundary() : MorphologyCommand(kFace) {}

std::shared_ptr<frmDrainBoundary> clsDrainageBoundary::Form()
{
    return Dralith9Context::Instance().forms.Default<frmDrainBoundary>();
}

// Hands the shared runner a description of this command. The lambdas read bCancel, m_completion
// and m_failure when they are called, not when the description is built, so they see what
// CalcElevationVolumeWk has set by then. They hold the form by shared pointer but this object by
// plain pointer, so it must outlive the call.
std::int32_t
clsDrainageBoundary::CalcElevationVolumeWp(std::int16_t isilent,
                                           const std::shared_ptr<platform::host::Application>& pApp)
{
    const auto form = Form();
    return RunCharacterisation(isilent, pApp,
                               {kTitle, MiscUtil::kFunctionBoundary, RequestLists,
                                kFieldDefinitions, form, [form] { return form->bCancel; },
                                [this](framework::QvProgWorkMgr& manager,
                                       const std::shared_ptr<framework::QvLayers>& layers) {
                                    return CalcElevationVolumeWk(manager, layers, kTitle);
                                },
                                [this] { return m_completion; }, [this] { return m_failure; }});
}

// Returns 0 after a commit and the trapped error's number otherwise; exceptions raised in the try
// block end in the catch at the bottom. All settings and layers are checked before the first edit
// session opens, so a refused run writes nothing.
std::int32_t
clsDrainageBoundary::CalcElevationVolumeWk(framework::QvProgWorkMgr& pQvProgMgr,
                                           const std::shared_ptr<framework::QvLayers>& cQvLayers,
                                           const std::string& sTitle)
{
    using tools::shell::modWorker::LayerOf;
    using tools::watershed::modWatershed::FieldName;
    using tools::watershed::modWatershed::RunEdits;
    auto& context = Dralith9Context::Instance();
    // The catch block decides by this value which kind of failure it has, so one left from an
    // earlier run must not survive into this one.
    context.lastFrameworkError.reset();
    // Has to come before m_app is used below, for the raster run and the status bar.
    AttachApplication(pQvProgMgr.pApp());
    auto& utils = *pQvProgMgr.pUtils();
    tools::shell::modWorker::RasterRun run(m_app.get());
    run.Busy();
    // Declared outside the try block because the catch block needs them to re-enable numbering,
    // restore the selection, hide the progress bar and discard the edits.
    std::shared_ptr<platform::outside::UniqueIdMgr> ids;
    std::shared_ptr<platform::host::Layer> areaLayer;
    std::vector<std::int64_t> savedSelection;
    auto* progress = m_app ? &m_app->GetStatusBar().Progressor() : nullptr;
    // Empty until the checks and the outer polygon are done. The reset in the catch block
    // therefore has no effect on a failure before that point.
    std::optional<RunEdits> loop;
    try {
        if (!cQvLayers)
            Fail("Problem with the input layers,Operation cancelled!");
        if (cQvLayers->Count() == 0)
            Fail("Problem with input layers,Operation cancelled!");
        if (pQvProgMgr.iProgDebug() > 0)
            platform::ui::MsgBox(MorphologyLayers::Listing(*cQvLayers), platform::ui::kOkOnly,
                                 sTitle);
        // The manager already attached to the application is preferred; one is created only when
        // none is found. It supplies the NerinID of stored features, so the run cannot do without
        // it.
        ids = platform::outside::FindUniqueIdMgr(*m_app);
        if (!ids)
            ids = platform::com::CreateObjectAs<platform::outside::UniqueIdMgr>(
                platform::outside::UniqueIdMgr::kProgId);
        const auto& settings = context.settings;
        // Fail is passed in as the way to report, so a bad slice setting ends the run in the same
        // manner as the checks around it.
        MorphologyLayers::CheckSliceSettings(settings.IsDefinedBySliceCountBnd,
                                             settings.SliceCountBnd, settings.SliceIncrementBnd,
                                             Fail);

        const auto areaDef = LayerOf(*cQvLayers, "DrainageArea");
        const auto boundaryDef = LayerOf(*cQvLayers, "DrainageBoundary");
        const auto ewaDef = LayerOf(*cQvLayers, "BndEWA");
        const auto connDef = LayerOf(*cQvLayers, "DrainConn");
        const auto externalDef = LayerOf(*cQvLayers, "ExternalBoundary");
        if (!areaDef || !areaDef->pLayer() || !areaDef->pLayer()->Valid())
            Fail("Drainage area layer is invalid.");
        // The external boundary is left out of this test, because it is needed only when
        // CharactExtBnd is set and is checked there.
        if (!boundaryDef || !boundaryDef->pLayer() || !ewaDef || !connDef)
            Fail("Problem with input layers,Operation cancelled!");
        areaLayer = areaDef->pLayer();
        auto areasRead = tools::shell::modQuellithFunctions::FeatureClassOfLayer(*areaLayer);
        if (areasRead->FeatureCount() == 0)
            Fail("No features found in drainage area layer.");

        const bool external = settings.CharactExtBnd;
        std::int64_t externalCount = 0;
        bool clearExternal = false;
        if (external) {
            if (!externalDef || !externalDef->pLayer() || !externalDef->pLayer()->Valid())
                Fail("External boundary layer is invalid.");
            // The count chooses the path: 0 means a new polygon is built, 1 means the stored one
            // is reused, and 2 or more means that, once the user agrees, the rows are deleted and
            // a new one is built. The deletion itself waits until the remaining checks have
            // passed.
            externalCount =
                tools::shell::modQuellithFunctions::FeatureClassOfLayer(*externalDef->pLayer())
                    ->FeatureCount();
            if (externalCount == 0) {
                auto renderer = std::make_shared<platform::host::Renderer>();
                renderer->symbol = utils.CreateSimpleFillSymbol(std::nullopt, nullptr, 1);
                externalDef->pLayer()->SetRenderer(renderer);
            } else if (externalCount >= 2) {
                const int answer = platform::ui::MsgBox(
                    "The function will clear all existing records in the layer " +
                        externalDef->pLayer()->Name() +
                        ".\nPlease click OK to confirm the deletion or Cancel to exit the "
                        "function without deleting the records.",
                    platform::ui::kOkCancel, sTitle);
                // An answer other than OK ends the run here, before an edit has been made.
                if (answer != platform::ui::kOk)
                    Fail("Use a different feature class as External Boundary.");
                clearExternal = true;
            }
        }

        const auto nerinField =
            areaDef->Fields() ? areaDef->Fields()->GetQvFieldByTagName("NerinID") : nullptr;
        // Without a NerinID field the index is -1. The result tells two cases apart: searched is
        // false when the identifiers could not be examined, and oid names a feature whose
        // identifier is Null.
        const auto nullId = AreaSlices::FindNullNerinID(
            *areasRead, nerinField ? areasRead->FindField(nerinField->Name()) : -1);
        if (!nullId.searched)
            Fail("NerinID for drainage area features are invalid.");
        if (nullId.oid)
            Fail("NerinID for drainage area feature OID " + std::to_string(*nullId.oid) +
                 " is null.");

        const bool tin = settings.IsTerrainTIN;
        const auto terrainDef = LayerOf(*cQvLayers, tin ? "TerrainTin" : "TerrainDEM");
        if (!terrainDef || !terrainDef->pLayer())
            Fail("Problem with input layers,Operation cancelled!");
        // Stays 1 for a TIN; for a DEM it comes from the raster. The slice settings and the
        // boundary profile both use this one factor, so that they can be compared.
        double f = 1.0;
        std::unique_ptr<platform::analysis::RasterSurface> rasterSurface;
        // A plain pointer, either into the TIN layer or into rasterSurface. The latter is declared
        // in this same scope and must live as long as the loop uses the surface.
        const platform::geometry::Surface* surface = nullptr;
        std::optional<TerrainCells> cells;
        GroundMeasure measure;
        if (tin) {
            surface = &platform::tin::TinOfLayer(*terrainDef->pLayer());
        } else {
            auto dem = tools::shell::modWorker::RasterOfLayer(*terrainDef->pLayer());
            run.SetEnvironment(pQvProgMgr, dem);
            f = GetZUnitFactor(dem);
            // The shared lines lie on the coarse grid of the areas' outlines, which moves a
            // vertex on the DEM's rim or on a cell edge off it by up to half that grid's step.
            const auto areaReference = areasRead->GetSpatialReference();
            // The same reach goes to the surface and to the cells, so both treat a vertex just off
            // the raster's rim or a cell edge alike. It is 0 when the areas have no spatial
            // reference.
            const double reach = areaReference ? MiscUtil::NarrowDomainStep(*areaReference) : 0.0;
            rasterSurface = std::make_unique<platform::analysis::RasterSurface>(dem.Read(), reach);
            surface = rasterSurface.get();
            measure = GroundMeasure(dem.Geometry());
            // The raster is moved away here, so this must stay the last use of dem, after its
            // values and geometry have been read.
            cells.emplace(std::move(dem), reach);
        }
        AreaSlices::PlaneRule rule;
        rule.byCount = settings.IsDefinedBySliceCountBnd;
        rule.count = settings.SliceCountBnd;
        // Increment and extrusion are lengths and are scaled by f, while the slice count is a
        // plain number and is not. With f = 100, an increment of 0.5 becomes 50.
        rule.increment = settings.SliceIncrementBnd * f;
        rule.extrusion = settings.ExtrusionBnd * f;

        const std::string areaNerin = FieldName(*areaDef, *areasRead, "NerinID", kSource);
        const std::string areaPitted = FieldName(*areaDef, *areasRead, "IsPitted", kSource);

        // A selection limits the areas that are processed, not the neighbours they are compared
        // with: those are searched in the whole class. With no selection the list is filled with
        // the OID of each feature.
        savedSelection = areaLayer->Selection();
        std::vector<std::int64_t> oids = savedSelection;
        if (oids.empty()) {
            auto cursor = areasRead->Search(nullptr, true);
            while (auto row = cursor->NextRow())
                oids.push_back(row->OID());
        }
        if (progress) {
            progress->Show();
            progress->SetMinRange(0);
            progress->SetMaxRange(int(oids.size()));
            progress->SetStepValue(1);
            progress->SetPosition(0);
            progress->SetMessage("Calculating Elevation Range for Drainage Boundary... ");
            m_app->GetStatusBar().SetMessage(
                0, "Calculating Elevation Range for Drainage Boundary...");
        }
        // New rows rely on the manager to fill their Null NerinID when they are stored, so it must
        // be active before the first store. Both ways out of the run set it again.
        ids->SetDisabled(false);

        // The external polygon in sessions of its own on its workspace, numbered as it is
        // stored; what they saved stays whatever the loop does. Its outline is compared with the
        // areas' in the areas' own coordinates: its class may store on another grid, which moves
        // its vertices off the areas' outlines.
        std::shared_ptr<gdb::Row> externalFeature;
        std::optional<Geometry> externalOutline;
        if (external) {
            RunEdits edits(*m_app);
            auto externals = edits.Writable(*externalDef->pLayer());
            utils.Try2RegisterAsVersioned(externals.get(), true);
            if (clearExternal)
                externals->DeleteRows();
            // With 2 or more at the start, the rows were deleted just above, so that case builds a
            // new polygon like the case of 0.
            if (externalCount == 1) {
                auto cursor = externals->Search(nullptr, false);
                externalFeature = cursor->NextRow();
            } else {
                if (progress)
                    progress->SetMessage("Creating external bounding polygon ... wait");
                const auto polygon = BoundaryGeometry::GetExternalBoundary(*areasRead);
                // Written as a negated comparison so that a length that is not a number is refused
                // along with zero.
                if (!polygon || !(polygon->Length() > 0))
                    Fail("Failed to create external polygon");
                externalOutline = *polygon;
                externalFeature = externals->CreateFeature();
                externalFeature->SetShape(*polygon);
                externalFeature->SetValue(FieldName(*externalDef, *externals, "NerinID", kSource),
                                          Variant::Null());
            }
            // Also set on a reused polygon, so that a 1 stored in it earlier cannot mark the links
            // to the outside as included.
            externalFeature->SetValue(FieldName(*externalDef, *externals, "IsPitted", kSource),
                                      Variant(std::int16_t(0)));
            externalFeature->Store();
            edits.Commit("After external");
            // Fetched again through the layer once the session is committed. The loop recognises
            // the outside by comparing row pointers, so this variable must not be replaced after
            // this point.
            externalFeature =
                tools::shell::modQuellithFunctions::FeatureClassOfLayer(*externalDef->pLayer())
                    ->GetRow(externalFeature->OID());
            // Only a reused polygon gets here without an outline, since a newly built one was kept
            // before it was stored.
            if (!externalOutline)
                externalOutline = InCoordinatesOf(externalFeature->Shape(), *areasRead);
        }

        // The loop: the drainage boundaries first, through the editor, so that the manager
        // numbers them on store; a failure discards all of it.
        loop.emplace(*m_app);
        auto boundaries = loop->Writable(*boundaryDef->pLayer());
        utils.Try2RegisterAsVersioned(boundaries.get(), true);
        const auto ewa = MorphologyLayers::WritableTable(*loop, *ewaDef);
        const auto conn = MorphologyLayers::WritableTable(*loop, *connDef);
        const auto areas = loop->Readable(*areaLayer);
        // The field names are resolved once, before any row of the loop is written, and reused for
        // all pairs.
        const std::string bNerin = FieldName(*boundaryDef, *boundaries, "NerinID", kSource);
        const std::string bMin = FieldName(*boundaryDef, *boundaries, "MinElev", kSource);
        const std::string bMax = FieldName(*boundaryDef, *boundaries, "MaxElev", kSource);
        const std::string eFeature = FieldName(*ewaDef, *ewa, "FeatureID", kSource);
        const std::string eBottom = FieldName(*ewaDef, *ewa, "BottomElev", kSource);
        const std::string eTop = FieldName(*ewaDef, *ewa, "TopElev", kSource);
        const std::string eSlc = FieldName(*ewaDef, *ewa, "SlcElev", kSource);
        const std::string eWidth = FieldName(*ewaDef, *ewa, "SlcWidth", kSource);
        const std::string ePerimeter = FieldName(*ewaDef, *ewa, "SlcPerimeter", kSource);
        const std::string eSlcArea = FieldName(*ewaDef, *ewa, "SlcArea", kSource);
        const std::string eCum = FieldName(*ewaDef, *ewa, "CumArea", kSource);
        const std::string cFeature = FieldName(*connDef, *conn, "FeatureID", kSource);
        const std::string cOne = FieldName(*connDef, *conn, "FeatureID1", kSource);
        const std::string cTwo = FieldName(*connDef, *conn, "FeatureID2", kSource);
        const std::string cIncluded = FieldName(*connDef, *conn, "IsIncluded", kSource);
        const std::string cDone = FieldName(*connDef, *conn, "IsDone", kSource);

        // Without this option earlier results stay, and the loop passes over each pair that
        // already has a link.
        if (context.bOverwriteBoundaries) {
            // Earlier results of these areas go in the loop's session, so that a failure keeps
            // them with everything else.
            std::vector<std::int32_t> areaIds;
            for (const auto oid : oids)
                areaIds.push_back(areas->GetRow(oid)->Value(areaNerin).ToLong());
            std::vector<std::int32_t> links;
            // A link is removed when either of its ends is one of the processed areas, so pairs
            // with an area that is not selected go too and are built again. Links to the outside
            // match through their FeatureID1. Each filter's rows are read before they are deleted,
            // because their FeatureID is the key to the boundaries and slices removed next.
            for (const auto& ones : InClauses(cOne, areaIds))
                for (const auto& twos : InClauses(cTwo, areaIds)) {
                    const auto filter = gdb::QueryFilter::Where(twos + " OR " + ones);
                    auto cursor = conn->Search(&filter, true);
                    while (auto row = cursor->NextRow())
                        links.push_back(row->Value(cFeature).ToLong());
                    conn->DeleteRows(&filter);
                }
            for (const auto& clause : InClauses(bNerin, links)) {
                const auto filter = gdb::QueryFilter::Where(clause);
                boundaries->DeleteRows(&filter);
            }
            for (const auto& clause : InClauses(eFeature, links)) {
                const auto filter = gdb::QueryFilter::Where(clause);
                ewa->DeleteRows(&filter);
            }
        }

        // Pairs left without a boundary because a vertex of their line finds no elevation at
        // all: the connectivity walk would miss them unnoticed, so the closing text names them.
        std::string undraped;
        // A pair that cannot be draped gets no link, so it comes up again when the other area is
        // processed. The smaller number goes first in the key: areas 5 and 9 give {5, 9} from both
        // sides, and the second insert fails, which keeps the note single.
        std::set<std::pair<std::int32_t, std::int32_t>> undrapedPairs;
        const auto pairText = [](std::int32_t areaId, std::int32_t nId) {
            return "The boundary between drainage area " + std::to_string(areaId) +
                   (nId == -1 ? std::string(" and the outside")
                              : " and drainage area " + std::to_string(nId));
        };
        auto& cancel = m_app->GetCancelTracker();
        // Clears an Esc pressed before the loop, which would otherwise cancel it at the first
        // area.
        cancel.Reset();
        const double tolerance = m_document ? m_document->SearchTolerance() : 0.0;
        std::size_t k = 0;
        for (const std::int64_t oid : oids) {
            if (!cancel.Continue())
                Fail("Operation cancelled by the user!");
            ++k;
            if (progress) {
                progress->Step();
                progress->SetMessage(
                    "Calculating Elevation-Width-Area data for drainage area (OID = " +
                    std::to_string(oid) + "), now processing " + std::to_string(k) +
                    " ... Hit Esc to Cancel");
            }
            const auto area = areas->GetRow(oid);
            const std::int32_t areaId = area->Value(areaNerin).ToLong();
            const std::string areaPittedText =
                Trimmed(area->ValueText(area->GetFields().FindField(areaPitted)));
            // The buffer also catches neighbours whose edges lie apart by no more than the
            // document's search tolerance. Without a document the tolerance is 0.
            const auto filter = gdb::QueryFilter::Spatial(area->Shape().Buffer(tolerance),
                                                          gdb::SpatialRelation::Intersects);
            std::vector<std::shared_ptr<gdb::Row>> candidates;
            // These rows are kept in the list after the cursor has moved on, hence false, where
            // the searches that read one value and drop the row pass true.
            auto cursor = areas->Search(&filter, false);
            while (auto row = cursor->NextRow())
                candidates.push_back(row);
            if (externalFeature)
                candidates.push_back(externalFeature);
            for (const auto& n : candidates) {
                // The outside is the external feature itself: a drainage area may carry the
                // NerinID the manager gave it.
                const bool outside = n == externalFeature;
                const std::int32_t nId = outside ? -1 : IdentifierOf(*n);
                // The search finds the area itself as well. Other features with the same NerinID
                // are also passed over, so no boundary is made between them.
                if (!outside && nId == areaId)
                    continue;
                // A pair is tested in both orders because it is met from both sides. Area 5 stores
                // FeatureID1 = 5 and FeatureID2 = 9; when area 9 meets 5, the first half of the
                // condition finds that row.
                const auto linked =
                    gdb::QueryFilter::Where("(" + gdb::Where::Equals(cTwo, Variant(areaId)) +
                                            " AND " + gdb::Where::Equals(cOne, Variant(nId)) +
                                            ") OR (" + gdb::Where::Equals(cOne, Variant(areaId)) +
                                            " AND " + gdb::Where::Equals(cTwo, Variant(nId)) + ")");
                if (conn->RowCount(&linked) > 0)
                    continue;
                const auto shared = BoundaryGeometry::GetSharedGeometry(
                    area->Shape(), outside ? *externalOutline : n->Shape());
                // Candidates without a shared line are no failure and leave no note in the closing
                // text.
                if (!shared || shared->IsEmpty())
                    continue;
                const Geometry draped = surface->InterpolateShape(*shared);
                std::optional<BoundaryGeometry::BoundaryLine> line;
                // A drape that lost part of the line shows in its length, and the line is then
                // built vertex by vertex from the surface and, for a DEM, its cells. The allowance
                // grows with the length: for 1000 it is about 0.000001, so a drape of 990 is
                // rejected. An empty drape takes the same path.
                if (draped.IsEmpty() ||
                    std::abs(draped.Length() - shared->Length()) > 1e-9 * (1 + shared->Length()))
                    line = BoundaryGeometry::BuildLineZFromSurface(*shared, *surface,
                                                                   cells ? &*cells : nullptr);
                else
                    line = BoundaryGeometry::BoundaryLine::Draped(draped);
                if (!line) {
                    if (!undrapedPairs.insert({std::min(areaId, nId), std::max(areaId, nId)})
                             .second)
                        continue;
                    undraped += "\r\n" + pairText(areaId, nId) +
                                " could not be draped on the terrain and was skipped.";
                    continue;
                }
                // The heights and the areas' spatial reference are set on the line before it
                // becomes the boundary's shape.
                line->line.SetZAware(true);
                line->line.SetSpatialReference(area->Shape().GetSpatialReference());
                auto boundary = boundaries->CreateFeature();
                boundary->SetShape(line->line);
                // Null, whatever default the class gives, so the manager numbers it on store.
                boundary->SetValue(bNerin, Variant::Null());
                boundary->Store();
                // Read only after the store, when the manager has numbered the row. The link and
                // the slices carry this value in FeatureID, and the overwrite step finds them by
                // it.
                const Variant boundaryId = boundary->Value(bNerin);

                const int nPittedIndex = n->GetFields().FindField(areaPitted);
                // The neighbour's class may lack a field of this name, as the external one can;
                // the text is then empty and counts as not pitted.
                const std::string nPitted =
                    nPittedIndex >= 0 ? Trimmed(n->ValueText(nPittedIndex)) : std::string();
                auto link = conn->CreateRow();
                link->SetValue(cFeature, boundaryId);
                link->SetValue(cOne, Variant(areaId));
                link->SetValue(cTwo, Variant(nId));
                // One pitted side is enough: the link is included if either the area or its
                // neighbour reads "1".
                link->SetValue(cIncluded,
                               Variant(std::int16_t(areaPittedText == "1" || nPitted == "1")));
                link->SetValue(cDone, Variant(std::int16_t(0)));
                // The link is written even when no heights follow, so the pair is known as done
                // and is not built a second time from the other side.
                link->Store();

                // The heights the line was built with: which of its vertices have none is
                // known here only.
                const auto profile = BoundaryGeometry::GetBoundaryProfile(*line, f, measure);
                // Boundary and link are already stored, so leaving here gives up only the range
                // and the slices.
                if (!profile)
                    continue;
                // Its vertices lie on NoData cells only: it keeps Null elevations.
                if (!profile->HasHeights()) {
                    undraped += "\r\n" + pairText(areaId, nId) +
                                " lies on NoData cells only and has no elevations or slices.";
                    continue;
                }
                boundary->SetValue(bMin, Variant(profile->zmin));
                boundary->SetValue(bMax, Variant(profile->zmax));
                // A second store of the same row: the range could be added only after the line
                // itself had been stored and numbered.
                boundary->Store();

                const double zmin = profile->zmin, zmax = profile->zmax;
                const auto levels = AreaSlices::PlaneElevations(zmin, zmax, rule);
                const double length = profile->Length();
                // The lowest slice starts at the line's lowest point, and bottom then moves up to
                // each level in turn. With zmin 10 and levels 12 and 15, the rows run from 10 to
                // 12 with SlcElev 11, then from 12 to 15 with SlcElev 13.5.
                double bottom = zmin, cumulative = 0.0;
                for (std::size_t i = 0; i < levels.size(); ++i) {
                    // A level line has no range to cut at its first level, so that level gives no
                    // row; the levels above it do.
                    if (i == 0 && zmin == zmax)
                        continue;
                    const double h = levels[i];
                    // These values hold for a level line, whose section depends on its length
                    // alone and whose slice area stays 0. For other lines they are replaced just
                    // below.
                    BoundaryGeometry::Section section{length, 0.0, length};
                    double slice = 0.0;
                    if (zmin != zmax) {
                        section = BoundaryGeometry::SectionOf(h, *profile, i == 0);
                        // SectionOf gives the whole area up to h, so a slice is the difference
                        // from the level before. Areas of 40 and then 100 give slices of 40 and
                        // 60, while CumArea keeps 40 and 100. The order of these two lines
                        // matters: cumulative must still hold the previous level here.
                        slice = section.area - cumulative;
                        cumulative = section.area;
                    }
                    auto row = ewa->CreateRow();
                    row->SetValue(eFeature, boundaryId);
                    row->SetValue(eBottom, Variant(bottom));
                    row->SetValue(eTop, Variant(h));
                    row->SetValue(eSlc, Variant((h + bottom) / 2));
                    row->SetValue(eWidth, Variant(section.width));
                    row->SetValue(ePerimeter, Variant(section.perimeter));
                    row->SetValue(eSlcArea, Variant(slice));
                    row->SetValue(eCum, Variant(section.area));
                    row->Store();
                    bottom = h;
                }
            }
        }
        // An Esc during the last area's work comes before the commit too.
        if (!cancel.Continue())
            Fail("Operation cancelled by the user!");
        loop->Commit("DrainageBnd");
        // The finished session is closed before the selection is restored and the map redrawn.
        loop.reset();
        ids->SetDisabled(false);
        // An empty saved selection means that all areas were processed, and there is nothing to
        // put back.
        if (!savedSelection.empty())
            MiscUtil::RestoreLayerSelection(savedSelection, areaLayer.get(), m_document.get());
        if (m_map)
            m_map->Refresh();
        if (progress)
            progress->Hide();
        // Set only after the commit, so the text never announces results that were discarded.
        // Pairs without a line or without heights follow, one per line.
        m_completion = "Drainage Boundary Characterization successfully completed!" + undraped;
        return 0;
    } catch (...) {
        // The exception is turned into a number and text first, while it is still the one being
        // handled.
        const auto error = framework::common::ErrorHandling::TrappedError(std::current_exception());
        if (ids)
            ids->SetDisabled(false);
        loop.reset(); // the loop's edits are discarded
        if (progress)
            progress->Hide();
        // A recorded framework error supplies its own text, except that a cancellation leaves
        // m_failure as it was. Other exceptions are reported as number and description, for
        // example "91, ..." when a class has no field with the alias NerinID.
        if (context.lastFrameworkError) {
            if (!context.lastFrameworkError->IsCancel())
                m_failure = context.lastFrameworkError->toString();
        } else {
            if (!savedSelection.empty())
                MiscUtil::RestoreLayerSelection(savedSelection, areaLayer.get(), m_document.get());
            m_failure = std::to_string(error.Number()) + ", " + error.Description();
        }
        return error.Number();
    }
}

} // namespace morphology
