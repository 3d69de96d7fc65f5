#pragma once

#include "platform/com/Object.h"
#include "platform/com/Variant.h"
#include "platform/geometry/Geometry.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace framework
{
class QvLayers;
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
class Table;
class Workspace;
} // namespace platform::gdb
namespace platform::raster
{
class RasterDataset;
}
namespace platform::host
{
class Application;
class Layer;
class Map;
} // namespace platform::host
namespace platform::outside
{
class QrfProject;
}

/// Basinkit9's shared module: the framework binding and messages of every command, and the
/// feature, selection and identifier procedures, and the delineation of a watershed from a point
/// for the watershed server (modConst_Delineation.cpp).
namespace basin::params::modConst
{

inline constexpr std::string_view kLibraryName = "Basinkit9";
inline constexpr const char* kConfigurationFile = "QuellithTools.xml";
inline constexpr const char* kFrameworkProgId = "Corelane9.QvProgWorkMgr";

/// Loads the library's configuration into the framework extension of the host and keeps the
/// configuration name and help file in the library's context. "Corelane is not loaded." and
/// false without the extension; false when the file cannot be read, the run failing with the
/// file and its parse error; false without a message when no configuration name came back.
/// The library always loads "QuellithTools.xml" from its own folder, whatever sXmlName says.
bool BindFramework(const platform::host::Application& pApp, std::string_view sXmlName);

/// "From: " + sSource (+ sDetail), and unless bNoError a line with the error's number and
/// description, in a message box with an OK button and no title. Returns the text shown.
std::string ShowErrorMessage(std::string_view sSource, std::string_view sDetail, bool bNoError,
                             const std::exception* error = nullptr);

/// sText + "<BR>" + sMore, also when sText is empty.
void AppendWithBreak(std::string& sText, std::string_view sMore);

/// Sets the running host's mouse cursor; always 0.
std::int16_t SetMouseCursor(std::int16_t iShape);

/// The upper bound of an array; -1 for an empty array or a value that is none.
std::int32_t GetUpperBound(const platform::com::Variant& array);

/// Records every feature layer's selectable flag (top level and one group level deep) under
/// its name, the first of a name kept, and makes it selectable. False when an error stopped
/// the walk.
bool SaveLayerSelectability(platform::host::Map& pMap, framework::common::dCollection& dSelectable);

/// Adds the feature to the layer's selection; with a map and bRefresh the map's selection
/// change is raised and the view refreshed.
void SelectFeature(platform::host::Layer* pLayer, const platform::gdb::Row& pFeature,
                   platform::host::Map* pMap, bool bRefresh);

/// The field's value rounded to a whole number (halves to even); -9 for a missing field or a
/// value that is not a number, -9999 on any other error. An empty name becomes "NERINID".
std::int32_t GetIntegerFieldValue(const platform::gdb::Row& pRow, std::string& sFieldName);

/// A new unique identifier for the row from the outside identifier manager, written into the
/// field and stored; with bNewId false a numeric value already there is returned unchanged.
/// 0 when the field or the manager is missing, -9999 on any other error. An empty name becomes
/// "NERINID".
std::int32_t AssignUniqueId(platform::gdb::Row& pRow, std::shared_ptr<platform::gdb::Table>& pTable,
                            const platform::host::Application* pApp, std::string& sFieldName,
                            bool bNewId);

// ---- Delineation from a point (modConst_Delineation.cpp) ------------------------------------
// Trace and error texts go to the caller's reply text after "<BR>" (AppendWithBreak), so that
// they reach the web client. The temporary feature classes are shapefiles in a folder of the
// call's own inside the system's private temporary folder, removed before the call returns.

/// The centre of the stream cell nearest to pPoint at less than dSnapDistance (the first found
/// in row-major order among equally near ones), with iSnapped 1; otherwise a copy of pPoint with
/// iSnapped 0. The stream cells are converted into the point class "StrPt" of pWorkspace, which
/// is removed again. On an error "SnapToGrid: <number>, <description>" goes to sMsg and the
/// result is nothing.
std::optional<platform::geometry::Geometry>
SnapToGrid(framework::QvProgWorkMgr& pProgMgr, const platform::geometry::Geometry& pPoint,
           const platform::raster::RasterDataset& pStreamRaster, double dSnapDistance,
           const std::shared_ptr<platform::gdb::Workspace>& pWorkspace, std::int16_t& iSnapped,
           std::string& sMsg);

/// The watershed of a point on the flow-direction grid, within the caller's default analysis
/// environment: "PourWSh" the watershed polygon (joined with the adjoint catchment upstream
/// when iOnStream is 1, simplified at a coarser precision), "PourPnt" the pour point at the
/// centre of its cell. A dSnapDistance other than 0 snaps the point to the stream grid first
/// and sets iOnStream. The three unnamed arguments are accepted and not read (the callers pass
/// a workspace, a dataset name and the host document). On an error
/// "FromWshDelineateFromPointAndAggWsh:<number>,<description>" goes to sMsg and the result is
/// nothing; with debug level 4 the steps are traced into sMsg.
std::shared_ptr<framework::common::dCollection> WshDelineateFromPointAndAggWsh(
    framework::QvProgWorkMgr& pProgMgr, const platform::com::ObjectPtr&, std::string_view,
    const platform::raster::RasterDataset& pFlowDirRaster,
    const platform::raster::RasterDataset& pStreamRaster,
    const platform::geometry::Geometry& pPoint, const platform::com::ObjectPtr&,
    const std::shared_ptr<platform::gdb::FeatureClass>& pCatchmentClass,
    const std::shared_ptr<platform::gdb::FeatureClass>& pAdjointClass,
    std::string_view sCatchmentGridIdField, std::string_view sAdjointGridIdField,
    double dSnapDistance, std::int16_t& iOnStream, std::string& sMsg);

/// The watershed feature's shape joined with the adjoint catchment whose sAdjointGridIdField
/// equals the sCatchmentGridIdField of the first catchment holding the point feature, on the
/// coarse grid the adjoint catchment is stored on (basin::common::UnionAtCoarseResolution); the
/// shape alone when no adjoint catchment matches; nothing when no catchment holds the point, or on
/// an error ("FromMergePolyFeature:<number>,<description>" then goes to sMsg).
std::optional<platform::geometry::Geometry>
MergePolyFeature(const std::shared_ptr<platform::gdb::FeatureClass>& pCatchmentClass,
                 const std::shared_ptr<platform::gdb::FeatureClass>& pAdjointClass,
                 const platform::gdb::Row& pWatershedFeature,
                 const platform::gdb::Row& pPointFeature, std::string_view sCatchmentGridIdField,
                 std::string_view sAdjointGridIdField, std::string& sMsg);

// ---- Regression library (modConst_Regression.cpp) --------------------------------------------

/// Opens the regression database in the project (sPath, or sPath + ";PWD=" + password); true on
/// success, false on any error, without a message.
bool OpenRegressionDatabase(platform::outside::QrfProject& pQrfProject, const std::string& sPath);

/// Loads the QRFproject text into the project and copies scenario 1's return periods, flows,
/// standard errors and equivalent years of record (one element per flow statistic); true. False
/// on any error, the arrays then left as they were.
bool RunRegressionProject(const std::string& sXml, platform::outside::QrfProject& pQrfProject,
                          std::vector<float>& ReturnPeriods, std::vector<double>& Flows,
                          std::vector<double>& StdErrors, std::vector<double>& EquivYears);

/// The configuration function of the regression tools.
inline constexpr const char* kRegressionFunction = "QRFParams";

/// The regression region of a stored region value: value minus base. A negative base is first
/// replaced, in the caller's variable, by a numeric "REGIONIDBASE" of QRFParams when a manager
/// is given. Errors are ignored (the result is then 0).
std::int32_t GetRegressionRegionID(framework::QvProgWorkMgr* pProgMgr, std::int32_t lRegionValue,
                                   std::int32_t& lBase);

/// The regression workbook: "EXCELDOCLOCATION" of QRFParams when a file is there, else the
/// library folder followed by it when a file is there, else "RegressionCalculator.xlsx" in the
/// library folder (also when the setting is empty or on an error).
std::string GetRegressionWorkbookPath(framework::QvProgWorkMgr& pProgMgr);

/// The layer definitions of QvLayers[@TagName='CONTROLLAYERS'] of QRFParams keyed by TagName,
/// followed by the layers nested in the parameter definitions of QvFields[@TagName='QRFFIELDS']
/// whose tags are not listed yet. Nothing when either node is missing or on an error.
std::shared_ptr<framework::QvLayers> GetControlLayers(framework::QvProgWorkMgr& pProgMgr);

/// The layer definitions of the element "QvLayers" (case-sensitive) of the parameter
/// LPGAGEEXTR_PARAMS of QRFParams, keyed by TagName; nothing when either is missing or on an
/// error.
std::shared_ptr<framework::QvLayers> GetGageExtrapolationLayers(framework::QvProgWorkMgr& pProgMgr);

} // namespace basin::params::modConst
