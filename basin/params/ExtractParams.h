#pragma once

#include "basin/params/IExtractParams.h"
#include "platform/com/Object.h"
#include "platform/geometry/Geometry.h"
#include "platform/raster/AnyGrid.h"
#include "platform/raster/RasterDataset.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace framework
{
class QvFields;
class QvProgWorkMgr;
} // namespace framework
namespace framework::common
{
class dCollection;
}
namespace platform::gdb
{
class FeatureClass;
class Row;
struct QueryFilter;
} // namespace platform::gdb
namespace platform::host
{
class Layer;
class Map;
class MapDocument;
struct Symbol;
} // namespace platform::host
namespace platform::geometry
{
class SpatialReference;
}

namespace basin::common
{
class RasterCellReader;
}

namespace basin::params
{
using basin::common::RasterCellReader;

/// The engine's constant names; GetConst gives their texts (field tags, layer tags, keys).
enum E_Const : std::int32_t {
    AREAFLD = 0,
    RELIEFFLD = 1,
    SLOPEFLD = 2,
    ELEVATIONFLD = 3,
    ELEVMAXFLD = 4,
    ELEVMINFLD = 5,
    SLOPEGE30FLD = 6,
    SLOPEGE30NFLD = 7,
    PARAMLYR = 8,
    DEMLYR = 9,
    SLPLYR = 10,
    ASPLYR = 11,
    SLP30LYR = 12,
    SLP30NLYR = 13,
    RELATEDOIDS = 14,
    LESSTHAN = 15,
    GREATERTHAN = 16,
    SLOPEVALUE = 17,
    LANDCOVER = 18,
    RAINFALL = 19,
    LANDCOVERFLD = 20,
    RAINFALLFLD = 21,
    IGNORENODATA = 22,
    e_SLOPETYPE = 23,
    e_ZFACTOR = 24,
    e_UNIT2MILES = 25,
};

/// A raster as an object, so that a collection (whose values are variants) can hand further
/// rasters to the default parameters.
class RasterValue final : public platform::com::Object
{
  public:
    explicit RasterValue(platform::raster::RasterDataset dataset) : raster(std::move(dataset)) {}
    platform::raster::RasterDataset raster;
};

/// The band statistics GetGridProp reads.
struct GridStatistics {
    bool valid = false;
    double minimum = 0, maximum = 0, mean = 0, std = 0;
};

/// The slope rasters of the default parameters: given by the caller, or built by a call and
/// handed back (they cover that call's analysis extent).
struct SlopeRasters {
    std::optional<platform::raster::AnyGrid> pSlpRaster;
    std::optional<platform::raster::AnyGrid> pSlpGE30;
    std::optional<platform::raster::AnyGrid> pSlopeGE30N;
};

/// The optional numbers of the default parameters.
struct DemOptions {
    std::int16_t nSlpPercent = 30;
    /// 2: the slope raster holds percent rise; any other value: degrees.
    std::int32_t SlopeType = 2;
    /// Miles in one map unit of the watershed polygons.
    double Unit2Miles = 1.0;
    /// The elevation model's Z unit in its XY units (CheckSpatialReference).
    double zFactor = 1.0;
    /// Not 0: the three slope parameters are left to the caller.
    std::int16_t iWholeLayerProcessing = 0;
};

/// The extraction engine: computes every configured parameter of one watershed over a zone
/// raster built on the cells of a template raster, and the engine's default DEM parameters.
class ExtractParams final : public IExtractParams
{
  public:
    ExtractParams();
    ~ExtractParams() override;

    /// When set, the watersheds computed are kept and drawn again on the subscribed view
    /// (InitEvents) whenever its contents change.
    bool bDrawPolys = false;
    /// Handed to every evaluation as its ignore-NoData switch.
    bool bIgnoreNoData = true;

    /// The text of a constant name; "" for any other value.
    static std::string GetConst(std::int32_t E_Value);
    /// Does nothing; always 0.
    std::int32_t ExtSingleParameterByPoly() const { return 0; }

    /// Computes the required parameters of one polygon: empties every definition's Value,
    /// builds the zone raster on the template raster's cells inside the polygon, and lets each
    /// parameter object of dWshParams (by the definition's Name) evaluate itself. The polygon
    /// an operation leaves replaces ppoly. False, with a "|key=text" note in strMsg, when an
    /// error stopped it; False without a note for no polygon.
    bool ExtParametersByPolyG(framework::QvProgWorkMgr* pProgmgr,
                              platform::geometry::Geometry* ppoly,
                              const platform::raster::RasterDataset* pZonalRaster,
                              framework::QvFields& cQvFields, std::string& strMsg,
                              framework::common::dCollection* dWshParams = nullptr,
                              framework::common::dCollection* dSupportingData = nullptr);
    /// The same for a feature, then writes the non-empty values into the feature's fields and
    /// stores it. Errors of the writing reach the caller.
    bool
    ExtParametersByFeatureG(framework::QvProgWorkMgr* pProgmgr, platform::gdb::Row& pFeature,
                            const platform::raster::RasterDataset* pZonalRaster,
                            framework::QvFields& cQvFields, std::string& strMsg,
                            framework::common::dCollection* dWshParams = nullptr,
                            framework::common::dCollection* dSupportingData = nullptr) override;

    /// The default DEM parameters of one polygon (drainage area in square miles, elevations
    /// and relief in feet, mean slope, shares of steep and steep north-facing cells) and the
    /// zone mean of further rasters (dOtherRasters: a field's tag or name -> RasterValue), as
    /// text into the matching definitions' Value. A slope raster left out is built; one given
    /// as an empty optional is built and handed back there (it covers this call's extent).
    bool ExtParametersByPoly(framework::QvProgWorkMgr& pProgmgr,
                             const platform::geometry::Geometry* ppoly,
                             const platform::raster::RasterDataset* pDemRaster,
                             framework::QvFields& cQvFields,
                             std::optional<platform::raster::AnyGrid>* pSlpRaster = nullptr,
                             std::int16_t nSlpPercent = 30, std::int32_t SlopeType = 2,
                             double Unit2Miles = 1.0, double zFactor = 1.0,
                             std::optional<platform::raster::AnyGrid>* pSlpGE30 = nullptr,
                             std::optional<platform::raster::AnyGrid>* pSlopeGE30N = nullptr,
                             std::string* strMsg = nullptr, std::int16_t iWholeLayerProcessing = 0,
                             const framework::common::dCollection* dOtherRasters = nullptr);
    /// The same for a feature's polygon; then the values are written into the feature.
    bool ExtParametersByFeature(framework::QvProgWorkMgr& pProgmgr, platform::gdb::Row& pFeature,
                                const platform::raster::RasterDataset* pDemRaster,
                                framework::QvFields& cQvFields,
                                std::optional<platform::raster::AnyGrid>* pSlpRaster = nullptr,
                                std::int16_t nSlpPercent = 30, std::int32_t SlopeType = 2,
                                double Unit2Miles = 1.0, double zFactor = 1.0,
                                std::optional<platform::raster::AnyGrid>* pSlpGE30 = nullptr,
                                std::optional<platform::raster::AnyGrid>* pSlopeGE30N = nullptr,
                                std::string* strMsg = nullptr,
                                std::int16_t iWholeLayerProcessing = 0,
                                const framework::common::dCollection* dOtherRasters = nullptr);
    /// The default parameters of every watershed of a feature class in one pass.
    bool ExtParametersByLaye(framework::QvProgWorkMgr& pProgmgr,
                             platform::gdb::FeatureClass* pFeatureClass,
                             const platform::raster::RasterDataset* pDemRaster,
                             framework::QvFields& cQvFields, SlopeRasters& rasters,
                             const platform::gdb::QueryFilter* pQF, const DemOptions& options,
                             std::string& StrErr);

    /// True without a collection; otherwise the Required flag of the tag's definition (False
    /// when there is none).
    static bool FieldRequired(const framework::QvFields* cQvFields, const std::string& sTagname);
    /// Cell width, extent and band statistics of a raster; true when they could be read (no
    /// raster: true, nothing touched).
    static bool GetGridProp(const platform::raster::AnyGrid* pGeoGrid, double& dCellSize,
                            platform::raster::Extent& pExt, GridStatistics& pRasterStats);

    /// Subscribes to the document's focus map's view events (verbose) and keeps its screen
    /// display and the red outline fill the polygons are drawn with. Silent on failure.
    void InitEvents(platform::host::MapDocument* pDoc);
    /// Ends the subscription and drops the kept polygons.
    void TerminateEvents();
    /// Draws the polygon on the kept screen display (nothing before InitEvents).
    void DrawPoly(const platform::geometry::Geometry& ppoly);
    /// The raster of a raster layer, opened afresh.
    static std::optional<platform::raster::RasterDataset>
    GetRaster(const platform::host::Layer& pRasterLayer);
    /// True when the upper-cased name is one of the texts (the engine's own list, empty, when
    /// none is given).
    bool bIsDefaultField(std::string sName,
                         const std::vector<std::string>* cFields = nullptr) const;

    /// Linear factor from the polygon's map units to an area unit; always false (the factor
    /// is the only output; 1 when the unit or the polygon's reference is unusable).
    static bool GetLinearUnitConv(const platform::geometry::Geometry* pPolygon,
                                  const std::string& sOutUnit, double& dUnitConv);
    /// Factors of a dataset's numbers into sOutUnit: dMapUnit2OutUnit turns map-unit lengths
    /// into it (its square areas), dMapUnit2OutUnit x zFactor turns its Z values into it:
    /// zFactor is the Z unit expressed in map units, 1 when the Z unit is not set (sZUnitMsg
    /// then says so). False with sMsg for an unknown unit, for a dataset whose XY unit is not
    /// a length (none, unknown, or a geographic system, whose Z values are still converted
    /// through zFactor when its Z unit is set).
    static bool GetDatasetLinearUnitConv(const platform::geometry::SpatialReference* pReference,
                                         const std::string& sOutUnit, double& dMapUnit2OutUnit,
                                         double* zFactor = nullptr, std::string* sMsg = nullptr,
                                         std::string* sZUnitMsg = nullptr);
    static bool GetDatasetLinearUnitConv(const platform::raster::RasterDataset& pDataset,
                                         const std::string& sOutUnit, double& dMapUnit2OutUnit,
                                         double* zFactor = nullptr, std::string* sMsg = nullptr,
                                         std::string* sZUnitMsg = nullptr);
    /// The Z unit of the dataset in its map units (1 when not set, with the note).
    static bool GetDatasetZFactor(const platform::raster::RasterDataset* pDataset, double& zFactor,
                                  std::string* sZUnitMsg = nullptr);
    /// zFactor of the DEM (Z unit in its map units) and miles per map unit of the zone class;
    /// false with StrErr when either has no usable reference.
    static bool CheckSpatialReference(const platform::raster::RasterDataset* pDEMDataset,
                                      const platform::gdb::FeatureClass* pZoneDataset,
                                      double& zFactor, double& dUnit2Miles, std::string& StrErr,
                                      framework::QvProgWorkMgr* pProgmgr = nullptr);
    /// The raster's cells inside the polygon (NoData elsewhere) on the default environment.
    static bool GetZonalDataset(const platform::raster::RasterDataset& pRaster,
                                const platform::geometry::Geometry& pPolygon,
                                std::optional<platform::raster::AnyGrid>& pZonalDataset);

    /// The longest flow path of the watershed polygon on the flow directions, from the inlet on
    /// its boundary (from-point) to the outlet (to-point). An empty geometry when there is none,
    /// with a "GetLFLine: ..." line appended to sMsg (the trace that finds no path adds none).
    /// Never throws.
    platform::geometry::Geometry GetLFLine(const platform::raster::RasterDataset& pFlowDirRaster,
                                           framework::QvProgWorkMgr* pQvProgmgr,
                                           const platform::geometry::Geometry& pPolygon,
                                           std::string& sMsg);
    /// The 3D line of a longest flow path on the elevation model, its 10-85 slope into dSlp1085
    /// (r10, r85: fractions of the length from the outlet; unchanged when they are equal) and
    /// the watershed's field SLP1085 (not stored), and, for classes given, the line with its
    /// parameters and its two slope points stored under the watershed's NERINID (replacing its
    /// earlier ones with bRemoveExisting). zScale: Z values in map units per DEM value; a
    /// negative one (or none) is replaced by the DEM's Z factor. Unit2FT: feet per map unit.
    /// Vertices without an elevation take one interpolated along the line, never 0. Never
    /// throws: what cannot be read or written is left out.
    platform::geometry::Geometry
    GetFLine3D(platform::gdb::Row* pWshFeature, const platform::geometry::Geometry& pLFPath,
               framework::QvProgWorkMgr* pProgmgr, const platform::host::Layer* pDEMLayer,
               const std::shared_ptr<platform::gdb::FeatureClass>& pLFL3dFC,
               const std::shared_ptr<platform::gdb::FeatureClass>& pLFL3dPntsFC, double r10,
               double r85, double& dSlp1085, bool bRemoveExisting = false, double* zScale = nullptr,
               double Unit2FT = 1.0);

    /// The text the last evaluation returned.
    const std::string& LastResult() const noexcept { return m_lastResult; }

  private:
    class ViewEvents;
    /// The view's contents changed: the kept polygons are drawn again when bDrawPolys is set.
    void OnContentsChanged();
    /// The analysis extent as a red polygon graphic on the map (debug level 100).
    static void DrawEnvelope(const platform::geometry::Envelope& envelope,
                             platform::host::Map* pMap, bool bRefresh);

    std::vector<platform::geometry::Geometry> m_polygons;
    std::vector<std::string> m_defaultFields;
    std::shared_ptr<platform::host::Map> m_activeView;
    std::shared_ptr<ViewEvents> m_viewEvents;
    std::shared_ptr<platform::host::Symbol> m_fillSymbol;
    std::string m_lastResult;
    /// The template raster's cells, read once per run (keyed by its file).
    std::string m_templatePath;
    std::shared_ptr<const platform::raster::AnyGrid> m_template;
    /// The 2D line's vertices as a Z-aware polyline with the elevations identified at them.
    platform::geometry::Geometry GetFLine3DWk(const platform::geometry::Geometry& pLine,
                                              framework::QvProgWorkMgr* pProgmgr,
                                              const platform::host::Layer* pDEMLayer,
                                              double& zScale);
    /// The elevation model's value under a map point; nothing outside it or on NoData.
    std::optional<double> ElevationAt(const platform::raster::RasterDataset& dem, double x,
                                      double y);
    /// GetFLine3DWk's listing of the vertices (shown at the debug levels).
    std::string m_flowLineListing;
    /// The flow-direction cells of GetLFLine, read once per run (keyed by the file).
    std::string m_flowDirPath;
    std::shared_ptr<const platform::raster::AnyGrid> m_flowDirCells;
    /// The elevation cells of GetFLine3DWk, kept for the run (keyed by the file).
    std::string m_profileDemPath;
    std::shared_ptr<RasterCellReader> m_profileDem;
};

/// The spatial reference of a raster dataset; nothing when it has none.
std::optional<platform::geometry::SpatialReference>
ReferenceOf(const platform::raster::RasterDataset& raster);

} // namespace basin::params
