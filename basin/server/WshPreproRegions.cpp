/*
 * Fills a table with the area that each cataloging unit has in each region of a grid. The worker
 * resolves the three layers, opens a single edit and then takes the units one at a time: it turns
 * the unit's polygon into cells on the region grid's lattice, counts them per region and writes a
 * row for each count. A unit that yields no count is looked up at its centroid instead. The layer
 * lists and field definitions describe the same three tags and four fields that the worker asks
 * for by name, so they have to change together.
 */
#include "basin/server/WshPreproRegions.h"

#include "basin/params/SupportingData.h"
#include "basin/params/modUtilsGeneral.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/QvUtilsGen.h"
#include "framework/common/ErrorHandling.h"
#include "platform/analysis/AnalysisEnvironment.h"
#include "platform/analysis/Conversion.h"
#include "platform/analysis/Zonal.h"
#include "platform/com/Error.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Workspace.h"
#include "platform/host/Application.h"
#include "platform/host/Layer.h"
#include "platform/raster/RasterDataset.h"
#include "platform/ui/MsgBox.h"

#include <optional>

namespace basin::server
{

namespace
{

namespace analysis = platform::analysis;
namespace gdb = platform::gdb;
using platform::com::Variant;

// Each part of the geometry becomes one ring, outer rings and holes alike, with X and Y only. The
// object ID travels with the rings because the conversion to cells writes it as the cell value.
analysis::VectorPolygon VectorOf(const platform::geometry::Geometry& polygon, std::int64_t oid)
{
    analysis::VectorPolygon vector;
    for (std::size_t i = 0; i < polygon.PartCount(); ++i) {
        analysis::VectorRing ring;
        for (const auto& point : polygon.Part(i))
            ring.points.push_back({point.x, point.y});
        vector.rings.push_back(std::move(ring));
    }
    vector.objectId = oid;
    return vector;
}

} // namespace

std::vector<std::string> WshPreproRegions::LayerLists()
{
    // The entries of the comma-separated lists go by position with these tags, so a tag can't be
    // moved or added without its entries.
    const std::string tags = "RegionGrid,CUPolygon,HUCRegionTable";
    return {tags, "1,1,0", "0,0,3", "1,0,10", "7,4,7", "1,1,", "", tags, tags, tags};
}

std::vector<std::string> WshPreproRegions::FieldDefinitions()
{
    return {"HUCRegionTable, HUCOID, 0, 1, 8, 0, 1, HUCOID, HUCOID, HUCOID",
            "HUCRegionTable, HUCNAME, 0, 4, 25, 0, 1, HUCNAME, HUCNAME, HUCNAME",
            "HUCRegionTable, REGIONID, 0, 4, 25, 0, 1, REGIONID, REGIONID, REGIONID",
            "HUCRegionTable, AREAINREGION, 0, 3, 12, 2, 1, AREAINREGION, AREAINREGION, "
            "AREAINREGION"};
}

// Returns 0 when the rows are saved and 1 otherwise. Once the inputs are accepted, a failure is
// told in a message box before the 1 is returned.
std::int32_t WshPreproRegions::Worker(framework::QvProgWorkMgr& manager,
                                      const std::shared_ptr<framework::QvLayers>& layers)
{
    if (!InputsOk(&manager, layers))
        return 1;
    try {
        if (manager.iProgDebug() == 0 && m_app)
            m_app->GetMouseCursor().SetCursor(platform::host::kCursorBusy);
        // Throws rather than returning null, so the calls below can be chained on the result. The
        // layer behind a definition can still be null and is tested where it is used.
        const auto definition = [&](const char* tag) {
            const auto layer = layers->GetQvLayerByTagName(tag);
            if (!layer)
                throw platform::Error(platform::errors::kNotFound, "PreprocessRegionWk",
                                      std::string("The layer ") + tag + " is not resolved.");
            return layer;
        };
        const auto regionLayer = definition("RegionGrid")->pLayer();
        const auto regions = regionLayer ? params::RasterOfLayer(*regionLayer) : std::nullopt;
        if (!regions)
            throw platform::Error(platform::errors::kNotFound, "PreprocessRegionWk",
                                  "The region grid cannot be read.");
        const double cellArea = regions->CellSizeX() * regions->CellSizeY();

        const auto unitLayer = definition("CUPolygon")->pLayer();
        std::unique_ptr<gdb::Cursor> units;
        std::int32_t count = 0;
        // The order of the tests matters: the layer is tested before it is dereferenced, and the
        // cursor only after the call that fills it. Leaving here happens before the edit is
        // opened, so there is nothing to undo.
        if (!unitLayer ||
            params::modQuellithFunctions::GetSelectionOrAllCursor(*unitLayer, units, count) != 0 ||
            !units) {
            platform::ui::MsgBox("Could not get the selection set for " +
                                 (unitLayer ? unitLayer->Name() : std::string("CUPolygon")) +
                                 ",Operation cancelled!");
            return 1;
        }

        const auto table = manager.pUtils()->TableOfDefinition(*definition("HUCRegionTable"));
        if (!table)
            throw platform::Error(platform::errors::kNotFound, "PreprocessRegionWk",
                                  "The table HUCRegionTable is not resolved.");
        const auto workspace = table->GetWorkspace();
        const int oidIndex = table->FindField("HUCOID"), nameIndex = table->FindField("HUCNAME"),
                  regionIndex = table->FindField("REGIONID"),
                  areaIndex = table->FindField("AREAINREGION");
        manager.pUtils()->Try2RegisterAsVersioned(table.get(), true);
        // One edit for the whole table: a run that fails leaves no part of its rows.
        gdb::EditSession session(workspace);
        // Declared after the session and therefore destroyed before it when an exception unwinds
        // the block.
        gdb::EditOperation operation(workspace);
        const auto write = [&](std::int64_t unitId, const Variant& unitName,
                               const std::string& region, double area) {
            auto row = table->CreateRow();
            row->SetValue(oidIndex, Variant(std::int32_t(unitId)));
            row->SetValue(nameIndex, unitName);
            row->SetValue(regionIndex, Variant(region));
            row->SetValue(areaIndex, Variant(area));
            row->Store();
        };

        // Read once and used as the zones for all units; only the unit's own cells are made anew
        // in the loop.
        const platform::raster::AnyGrid zones = regions->Read();
        const analysis::GridRef zonesRef(zones, regions->Name());
        // The conversion in the loop is given no lattice of its own. This default gives it the
        // region grid's geometry and spatial reference, so that the unit's cells coincide with
        // region cells and can be counted one for one. It has to be in force before the loop and
        // lasts to the end of the block.
        const analysis::ScopedDefaultEnvironment scope(analysis::AnalysisEnvironment::FromGrid(
            regions->Geometry(), regions->GetSpatialReference().wkt));
        // Negative means not yet looked up: the fields are known only from a row, so the first
        // unit settles the index for the rest.
        int unitNameIndex = -1;
        while (const auto unit = units->NextRow()) {
            if (unitNameIndex < 0) {
                unitNameIndex = unit->GetFields().FindField("NAME");
                if (unitNameIndex < 0)
                    throw platform::Error(platform::errors::kNotFound, "PreprocessRegionWk",
                                          "The field NAME is not in " + unitLayer->Name() + ".");
            }
            const Variant unitName = unit->Value(unitNameIndex);
            // One unit at a time, so that units that overlap don't take cells from each other.
            const std::vector<analysis::VectorPolygon> polygon{
                VectorOf(unit->Shape(), unit->OID())};
            const platform::raster::AnyGrid cells =
                analysis::PolygonsToRaster(polygon, analysis::FeatureValue::ObjectId);
            const auto rows = analysis::ZonalStatisticsAsTable(
                zonesRef, analysis::GridRef(cells, "CUPolygon " + std::to_string(unit->OID())),
                true);
            // One row per region met in the unit. With cells of 30 m, 250 cells of a region give
            // 250 x 900 = 225,000 square metres.
            for (const auto& row : rows)
                write(unit->OID(), unitName, std::to_string(row.zone),
                      double(row.count) * cellArea);
            if (rows.empty()) {
                // Too small to hold a cell: its own area, in the region at its centroid.
                const auto centre = unit->Shape().Centroid();
                const auto value = params::IdentifyRaster(*regions, centre.x, centre.y);
                // A unit whose centroid has no region value gets no row, and the run goes on to
                // the next unit.
                if (value && *value != "NoData")
                    write(unit->OID(), unitName, *value, unit->Shape().Area());
            }
        }
        // The operation is closed before the session that holds it is saved; both come after the
        // last unit, so no row is kept before all are written.
        operation.Stop("Preprocess Regions");
        session.Save();
        return 0;
    } catch (...) {
        // By now the session and the operation have been destroyed by the unwinding, so no edit
        // stays open while the message box waits for an answer.
        const auto error = framework::common::ErrorHandling::TrappedError(std::current_exception());
        platform::ui::MsgBox("PreprocessRegionWk " + std::to_string(error.Number()) + " " +
                             error.Description());
        return 1;
    }
}

} // namespace basin::server
