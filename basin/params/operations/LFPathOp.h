#pragma once

#include "basin/params/IWshParamOp.h"
#include "platform/com/Variant.h"
#include "platform/geometry/Geometry.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace framework
{
class QvLayer;
class QvProgWorkMgr;
} // namespace framework
namespace platform::gdb
{
class Row;
}
namespace platform::host
{
class Application;
class Layer;
} // namespace platform::host
namespace platform::network
{
class GeometricNetwork;
}

namespace basin::params
{

/// What the two traced 10-85 operations share.
namespace lfpath
{

/// The common part of the two traced 10-85 operations: the framework manager of the current
/// call and the global form, which the preprocessed operation runs with its fall-backs.
class TracedSlopeOperation : public IWshParamOp
{
  public:
    std::int16_t GetGlobalParameter(framework::QvField& pQvField,
                                    const platform::raster::RasterDataset*,
                                    const platform::raster::RasterDataset*,
                                    const platform::geometry::Geometry*,
                                    framework::common::dCollection& dSupportingData) override;

  protected:
    explicit TracedSlopeOperation(bool preprocessed) : m_preprocessed(preprocessed) {}
    std::shared_ptr<framework::QvProgWorkMgr> m_progMgr;

  private:
    bool m_preprocessed;
};

/// A stop of an operation with its own text (appended to MSG after a CR LF).
struct Stop {
    std::string text;
};

/// The map layer's raster of a nested layer definition; an error naming the tag when it has
/// none.
platform::raster::RasterDataset RasterOfDefinition(const framework::QvLayer& definition);

/// True when the polygon's area and the grid's cell area, each rounded to a whole number
/// (halves to even, in cells where a cell covers less than a square map unit), are equal: the
/// watershed is one cell.
bool IsOneCell(const platform::geometry::Geometry& polygon,
               const platform::raster::RasterDataset& grid);

/// Whether the parameter asks for smoothing (SMOOTH absent or, trimmed, anything but "0").
bool SmoothingAsked(framework::QvField& field);

/// The 3D line smoothed when the parameter asks for it (the smoothing's note is dropped); the
/// line as it is otherwise, or when the smoothing fails.
platform::geometry::Geometry SmoothedIfAsked(framework::QvField& field,
                                             platform::geometry::Geometry line3D);

/// The path draped on the elevation model's layer; its note goes to curveMessage. When the
/// profile cannot be made, an error of source with the profile's reason as its description
/// (and curveMessage empty).
platform::geometry::Geometry Draped(const platform::geometry::Geometry& path,
                                    const platform::host::Layer& demLayer,
                                    std::string& curveMessage, const char* source);

/// The end of every local call: the unit note and then the profile's note appended to msg,
/// each after a CR LF, when not empty, and msg written to "MSG".
void EndLocalCall(framework::common::dCollection& data, std::string& msg,
                  const std::string& unitMessage, const std::string& curveMessage);

/// The factor of the slope into the parameter's UNITS for the elevation model (1 without
/// UNITS); the conversion's note, if any, goes to unitMessage.
double SlopeFactor(framework::QvField& field, const platform::raster::RasterDataset& dem,
                   std::string& unitMessage);

/// The 10-85 slope of the path into the parameter's value, and the path and its two points
/// into the nested "LongestFlowPath3D" and "Slp1085Point" layers when they are resolved.
/// Without a path no value is set, the watershed's path feature is replaced by one without a
/// shape and its points are removed. vFallbackId is the identifier the points get when the
/// path layer is not written. A feature that cannot be written fails the run with what
/// stopped it, and is thrown as platform::Error. step is set to computeStep while the slope is
/// taken and to storeStep while the features are written.
void StoreSlope(framework::QvField& field, const std::optional<platform::geometry::Geometry>& path,
                const platform::raster::RasterDataset* dem, const platform::gdb::Row* watershed,
                const platform::com::Variant& vFallbackId, framework::QvProgWorkMgr* manager,
                std::string& unitMessage, int& step, int computeStep, int storeStep);

/// The global computation: the stored path of the upstream unit with the largest LENGTHDOWN,
/// extended downstream along the "CUEDGE" network inside the global watershed; the local path
/// ("LONGESTFLOWPATH") when that is not shorter. `preprocessed` adds the fall-backs of the
/// preprocessed form (identifier fields found by name) and its finer step markers.
std::int16_t GlobalSlope(framework::QvField& pQvField, framework::common::dCollection& data,
                         std::shared_ptr<framework::QvProgWorkMgr>& manager, bool preprocessed);

/// Traces the network downstream (lFlowMethod 1) or upstream (0) from the junction nearest to
/// the point within the tolerance (else the edge there) on the host's network-analysis
/// extension, which selects the traced features in the network's layers; the extension's
/// current network is set back afterwards. 0 on success, 20003 without the extension, else the
/// error's number. Shows no message (the operations also run unattended).
std::int32_t
TraceNetworkFromPoint(platform::host::Application& pApp,
                      const std::shared_ptr<platform::network::GeometricNetwork>& pNetwork,
                      const platform::geometry::Point& pPoint, std::int32_t lFlowMethod,
                      std::int32_t lFlowElements, double dTolerance);

} // namespace lfpath

/// "Basinkit9.LFPathOp": the 10-85 slope along the longest flow path. The local form traces the
/// path across the watershed polygon on the nested "FlowDirGrid", drapes it on "RawDEM",
/// smooths it unless SMOOTH is "0" and stores it in "LongestFlowPath3D" with its two points in
/// "Slp1085Point" (both optional); the global form extends the stored path of the upstream unit
/// with the largest LENGTHDOWN downstream along the "CUEDGE" network to the global outlet.
class LFPathOp final : public lfpath::TracedSlopeOperation
{
  public:
    LFPathOp() : TracedSlopeOperation(false) {}
    std::int16_t Evaluate(framework::QvField& pQvField, const platform::raster::RasterDataset*,
                          const platform::raster::RasterDataset*,
                          platform::geometry::Geometry& pPolygon,
                          framework::common::dCollection& dSupportingData) override;
};

} // namespace basin::params
