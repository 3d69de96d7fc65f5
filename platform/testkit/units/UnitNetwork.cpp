/*
 * Fills a workspace with a small network of units: a polygon for each unit, a junction at its
 * outlet, the edges given, a geometric network over junctions and edges, and a relationship class
 * from polygons to junctions. The CUID value ties a polygon to its junction. The steps build on
 * each other: the dataset comes before its classes, the stored features before the network, and
 * the flow directions before the save.
 */
#include "platform/testkit/units/UnitNetwork.h"

#include "platform/com/Variant.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Field.h"
#include "platform/gdb/RelationshipClass.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Workspace.h"
#include "platform/network/GeometricNetwork.h"
#include "platform/network/NetworkWorkspace.h"

#include <memory>

namespace platform::testkit
{

std::vector<std::int64_t> WriteUnitNetwork(const std::shared_ptr<gdb::Workspace>& workspace,
                                           const geometry::SpatialReference& reference,
                                           const UnitNetwork& network)
{
    namespace net = platform::network;
    // The shape fields of all three classes share this copy, so they don't depend on the caller's
    // reference staying alive.
    const auto sr = std::make_shared<const geometry::SpatialReference>(reference);
    workspace->CreateFeatureDataset("Regional", reference);
    // All three classes get a CUID field, but only the polygons get the name field, whose name the
    // caller chooses.
    const auto fields = [&](geometry::GeometryType type, bool named) {
        std::vector<gdb::Field> list = {gdb::Field::MakeOid(),
                                        gdb::Field::MakeShape(type, false, false, sr),
                                        gdb::Field::Make("CUID", gdb::FieldType::Integer)};
        if (named)
            list.push_back(gdb::Field::Make(network.nameField, gdb::FieldType::String, 25));
        return gdb::Fields(list);
    };
    const auto units =
        workspace->CreateFeatureClass("CUPolygon", fields(geometry::GeometryType::Polygon, true),
                                      gdb::FeatureType::Simple, "Regional");
    const auto junctions =
        workspace->CreateFeatureClass("CUJunction", fields(geometry::GeometryType::Point, false),
                                      gdb::FeatureType::SimpleJunction, "Regional");
    const auto edges =
        workspace->CreateFeatureClass("CUEdge", fields(geometry::GeometryType::Polyline, false),
                                      gdb::FeatureType::SimpleEdge, "Regional");
    std::vector<std::int64_t> ids;
    std::int32_t cuid = 0;
    for (const auto& unit : network.units) {
        // Counted up before use, so the first unit has CUID 1.
        ++cuid;
        auto row = units->CreateFeature();
        row->SetShape(unit.polygon);
        row->SetValue("CUID", com::Variant(cuid));
        row->SetValue(network.nameField, com::Variant(unit.name));
        row->Store();
        // The OID is read after Store. The returned ids follow the order of network.units, so
        // ids[0] is the polygon of the unit with CUID 1.
        ids.push_back(row->OID());
        auto junction = junctions->CreateFeature();
        junction->SetShape(geometry::Geometry::MakePoint(unit.outlet));
        junction->SetValue("CUID", com::Variant(cuid));
        junction->Store();
    }
    // Edges are stored without a CUID value; only polygons and junctions are numbered.
    for (const auto& path : network.edges) {
        auto edge = edges->CreateFeature();
        edge->SetShape(geometry::Geometry::MakePolyline({path}));
        edge->Store();
    }

    net::NetworkWorkspace networks(workspace);
    // The network is given class names, not rows, so the features must be stored by now.
    auto built = networks.CreateNetwork("Regional", "CUNetwork", 0.01,
                                        {{"CUEdge", net::FeatureType::SimpleEdge},
                                         {"CUJunction", net::FeatureType::SimpleJunction}});
    auto& logical = built->Logical();
    // Element ids start at 1, so the loop includes the count itself. Every edge then flows the way
    // its path was drawn, from first point to last.
    for (net::Eid e = 1; e <= logical.ElementCount(net::ElementType::Edge); ++e)
        logical.SetFlowDirection(e, net::FlowDirection::WithDigitized);
    networks.Save(*built);

    gdb::RelationshipClassDef def;
    def.name = "CUPolygonHasCUJunction";
    def.originClassName = "CUPolygon";
    def.destinationClassName = "CUJunction";
    // Both keys are CUID, so the polygon with CUID 3 is related to the junction with CUID 3,
    // whatever their OIDs are.
    def.originPrimaryKey = "CUID";
    def.originForeignKey = "CUID";
    workspace->CreateRelationshipClass(def);
    return ids;
}

} // namespace platform::testkit
