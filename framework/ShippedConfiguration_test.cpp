// Every output class the shipped configurations define, walked against what its command writes:
// the shape, the Z values and the fields. These are the outputs whose layer request cannot say
// it: requests of any shape, requests of the list form (which carries no Z), fields the
// command reads by tag from the configuration alone.
#include "framework/OutputShapes.h"
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/QvLayer.h"
#include "framework/common/modStringHandler.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>

namespace framework
{
namespace
{

struct Written {
    std::string tag;
    std::string commands;
    std::int32_t requestedShape; // what the command's request sends
    std::int32_t shape;          // what its features are
    bool z;
    std::vector<std::pair<std::string, std::int32_t>> fields; // tag, field type
};

// Read from the commands: their requests, the geometries they store and the fields they look up.
const std::vector<Written>& WhatTheCommandsWrite()
{
    static const std::vector<Written> written = {
        {"DrainageBoundary", "Dralith9.clsDrainageBoundary", 3, 3, true, {}},
        {"WAMNode",
         "Quellith9.clsWAMSchemaGeneration",
         1,
         1,
         false,
         {{"NerinID", 1}, {"FeatureID", 1}, {"SrcType", 0}}},
        {"WAMLink",
         "Quellith9.clsWAMSchemaGeneration",
         3,
         3,
         false,
         {{"NerinID", 1}, {"LinkType", 0}, {"FromNodeID", 1}, {"ToNodeID", 1}}},
        {"Line3D", "Quellith9.clsConstruct3DLine, Basinkit9.WSHPreproZLine", 3, 3, true, {}},
        {"SmoothLine3D", "Quellith9.clsSmooth3DLine", 3, 3, true, {}},
        {"Slp1085Point", "Quellith9.clsFlowPathParameters3D", 1, 1, true, {}},
        {"Point3D", "Basinkit9.WSHPreproZPoint", 1, 1, true, {{"POINT2DID", 1}}},
        // The server and the Delineate map tool ask for their outputs with any shape.
        {"GlobalWatershed", "Basinkit9.WSHSocket, Basinkit9.WSHDelineate", kAnyShape, 4, false, {}},
        {"GlobalWatershedPoint",
         "Basinkit9.WSHSocket",
         kAnyShape,
         1,
         false,
         {{"DRAINID", 1}, {"NAME", 4}, {"DESCRIPTION", 4}}},
    };
    return written;
}

std::vector<std::string> ShippedConfigurations()
{
    std::vector<std::string> paths;
    common::modStringHandler::SplitToArray(QV_SHIPPED_CONFIGURATIONS, "|", paths);
    return paths;
}

TEST(ShippedConfiguration, EveryOutputDefinitionIsWhatItsCommandWrites)
{
    const auto paths = ShippedConfigurations();
    ASSERT_FALSE(paths.empty());
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        auto document = platform::xml::XmlDocument::Create();
        ASSERT_TRUE(document->Load(path)) << document->ParseError().reason;
        std::set<std::string> defined;
        for (const auto& element :
             document->DocumentElement().SelectNodes("TemplateView/QvLayers/QvLayer")) {
            auto definition = QvLayer::FromXml(element, "TagName");
            ASSERT_TRUE(definition);
            const std::string tag = definition->TagName();
            SCOPED_TRACE(tag);
            defined.insert(tag);
            const auto row =
                std::find_if(WhatTheCommandsWrite().begin(), WhatTheCommandsWrite().end(),
                             [&](const Written& w) { return w.tag == tag; });
            ASSERT_NE(row, WhatTheCommandsWrite().end())
                << "a definition no command's output is walked against";
            SCOPED_TRACE(row->commands);
            // The run the framework makes of this definition and the command's request.
            auto requested = std::make_shared<QvLayer>();
            requested->SetTagName(tag);
            requested->SetShapeType(row->requestedShape);
            requested->SethasZ(row->z ? E_Has : E_HasNot);
            EXPECT_EQ(ReconcileOutputShape(*definition, *requested), "");
            EXPECT_EQ(CreationShapeRefusal(*definition), "");
            EXPECT_EQ(definition->ShapeType(), row->shape);
            EXPECT_EQ(definition->hasZ() == E_Has, row->z);
            EXPECT_EQ(definition->LayerType(), FeatureLayer);
            for (const auto& [fieldTag, type] : row->fields) {
                const auto field = definition->Fields()
                                       ? definition->Fields()->GetQvFieldByTagName(fieldTag)
                                       : nullptr;
                ASSERT_TRUE(field) << fieldTag;
                EXPECT_EQ(field->FieldType(), type) << fieldTag;
            }
        }
        for (const Written& row : WhatTheCommandsWrite())
            EXPECT_TRUE(defined.count(row.tag)) << row.tag << " (" << row.commands << ")";
    }
}

} // namespace
} // namespace framework
