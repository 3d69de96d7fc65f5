/*
 * Checks the shape rules on pairs of layer definitions built in memory, without a workspace or a
 * manager. The first test runs a table through ReconcileOutputShape and compares both the returned
 * text and the shape left in the definition; the second covers CreationShapeRefusal.
 */
#include "framework/OutputShapes.h"
#include "framework/QvLayer.h"

#include <gtest/gtest.h>

namespace framework
{
namespace
{

// Tag and name are fixed because the expected messages quote them; the defaults describe an output
// feature layer.
std::shared_ptr<QvLayer> Definition(std::int32_t shape, bool z, bool forInput = false,
                                    std::int16_t layerType = FeatureLayer)
{
    auto layer = std::make_shared<QvLayer>();
    layer->SetTagName("GlobalWatershed");
    layer->SetName("Watersheds");
    layer->SetShapeType(shape);
    layer->SethasZ(z ? E_Has : E_HasNot);
    layer->SetForInput(forInput);
    layer->SetLayerType(layerType);
    return layer;
}

// What the command writes (the request) against what the configuration defines.
TEST(OutputShapes, TheDefinitionFitsWhatTheCommandWritesOrTheRunIsRefusedByName)
{
    // One row pairs the configured shape and Z with the written ones. The last two members apply
    // to the request and have defaults, so only the rows for an input and a raster spell them out.
    struct Case {
        const char* what;
        std::int32_t defined;
        bool definedZ;
        std::int32_t written;
        bool writtenZ;
        std::int32_t shapeAfter;
        std::string refusal;
        bool forInput = false;
        std::int16_t layerType = FeatureLayer;
    };
    const std::string named = "The configuration defines the output \"Watersheds\" "
                              "(GlobalWatershed) ";
    // The rows cover both effects of the function. In the first, 7 against 4 gives no refusal and
    // leaves 4; in the fifth, 1 against 4 gives the refusal and leaves 1.
    const Case cases[] = {
        {"a definition of no shape takes the command's", kAnyShape, false, 4, false, 4, ""},
        {"the same shape", 4, false, 4, false, 4, ""},
        {"a command of any shape keeps the definition's", 4, false, kAnyShape, false, 4, ""},
        {"neither names one", kAnyShape, false, kAnyShape, false, kAnyShape, ""},
        {"another shape", 1, false, 4, false, 1,
         named + "with point features, but the command writes polygon features."},
        {"Z the definition lacks", 1, false, 1, true, 1,
         named + "without Z values, but the command writes Z values."},
        {"Z the command does not write", 1, true, 1, false, 1, ""},
        {"an input is the user's choice", 1, false, 4, true, 1, "", true},
        {"a raster has no shape", kAnyShape, false, 4, false, kAnyShape, "", false, RasterLayer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto defined = Definition(c.defined, c.definedZ);
        // Only the request varies in direction and layer type, since those are read from it and
        // not from the definition.
        const auto requested = Definition(c.written, c.writtenZ, c.forInput, c.layerType);
        EXPECT_EQ(ReconcileOutputShape(*defined, *requested), c.refusal);
        // The shape is checked after refusals too, so a mismatch that silently overwrote the
        // definition would fail here.
        EXPECT_EQ(defined->ShapeType(), c.shapeAfter);
    }
}

TEST(OutputShapes, AClassOfNoShapeIsNotCreated)
{
    // These are all the codes NamesShape accepts; the streamed code tells which one failed.
    for (const std::int32_t shape : {1, 2, 3, 4, 9})
        EXPECT_EQ(CreationShapeRefusal(*Definition(shape, false)), "") << shape;
    // The refused samples lie below the range (0), just above it (5) and at the code for any shape
    // (7).
    for (const std::int32_t shape : {0, 5, kAnyShape})
        EXPECT_EQ(CreationShapeRefusal(*Definition(shape, false)),
                  "The output \"Watersheds\" (GlobalWatershed) cannot be created: neither the "
                  "command nor the configuration names the shape of its features.")
            << shape;
}

} // namespace
} // namespace framework
