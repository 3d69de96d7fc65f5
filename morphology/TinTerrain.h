#pragma once

#include "morphology/AreaSlices.h"

namespace platform::host
{
class Layer;
}
namespace platform::tin
{
class Tin;
}

namespace morphology
{

/// A TIN layer's TIN as the terrain of a run. The range of an area is taken from its outline
/// draped on the surface and the nodes inside it; its planes are measured over the triangles
/// inside the outline once the outline is a constraint of the TIN in memory (never stored).
class TinTerrain final : public AreaSlices::AreaTerrain
{
  public:
    explicit TinTerrain(platform::tin::Tin& tin) : m_tin(tin) {}
    /// The TIN of the layer, read once for the layer's life.
    static TinTerrain OfLayer(const platform::host::Layer& layer);

    std::optional<std::pair<double, double>>
    Range(const platform::geometry::Geometry& polygon) override;
    std::vector<platform::analysis::SliceMeasure>
    Measure(const std::vector<double>& planes) override;
    void Release() override;

  private:
    platform::tin::Tin& m_tin;
    platform::geometry::Geometry m_polygon;
};

} // namespace morphology
