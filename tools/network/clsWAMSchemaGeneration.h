#pragma once

#include "tools/shell/RequestCommand.h"

#include <cstdint>
#include <string>

namespace platform::gdb
{
class Row;
class FeatureClass;
class Cursor;
} // namespace platform::gdb
namespace platform::geometry
{
class Geometry;
struct Point;
} // namespace platform::geometry

namespace tools::network
{

/// Node/Link Schema Generation: the node/link schema of an outside water-management model from
/// basins (WAMPoly, optional) and junctions (WAMJunction) related by JunctionID and NextDownID.
/// Every basin and junction that takes part in a relation becomes one node of WAMNode (a basin
/// at its polygon's centroid, a junction at its point); every basin's relation to its outlet
/// junction and every junction's to the next one downstream becomes one straight link of
/// WAMLink. New nodes and links take their NerinID from the identifier manager as they are
/// stored, in one edit operation of the host's editor. Features that cannot be linked are
/// written, by object id, to "SchemaGeneration.log" in the map document's folder. On success
/// both layers get a unique-value renderer by kind.
class clsWAMSchemaGeneration final : public shell::RequestCommand
{
  public:
    std::string Caption() override { return "Node/Link Schema Generation"; }
    std::string Message() override
    {
        return "Generate link-node structure based on JunctionID and NextDownID fields";
    }
    std::string Name() override { return "NodeLinkSchemaGeneration"; }
    std::string Tooltip() override { return "WAM Schema Generation"; }

    /// The worker: 0, 20000 or the number of the error it has shown.
    std::int32_t WAMSchemaGenerationWk(framework::QvProgWorkMgr& manager,
                                       const std::shared_ptr<framework::QvLayers>& layers,
                                       const std::string& title);
    /// Gives the layer of tag ("WAMLink" or "WAMNode") its unique-value renderer by kind.
    void SetWAMRenderer(framework::QvProgWorkMgr& manager, framework::QvLayers& layers,
                        const std::string& title, const std::string& tag);

  protected:
    std::string FunctionName() override { return "WAMSchemaGeneration"; }
    std::string HelpTopicFallback() override { return "Node Link Schema Generation"; }
    std::int32_t HelpContext() const override { return 81; }
    shell::LayerRequest Request() const override;
    shell::DriverTexts Texts() const override;
    /// The worker, then on success the two renderers.
    std::int32_t Worker(framework::QvProgWorkMgr& manager,
                        const std::shared_ptr<framework::QvLayers>& layers,
                        const std::string& title) override;
    void OnCreated() override;
};

} // namespace tools::network
