/*
 * Checks how the utility object builds feature classes, geometry fields, attribute fields and
 * tables in a geodatabase. Several of the calls take their arguments by reference and write back
 * what they settled on, so the tests look at the caller's variables as well as at the returned
 * object. The class and table tests work in the workspace that SetUp creates, and later steps in a
 * test reuse variables and tables left by earlier ones, so the order of statements matters.
 */
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/QvUtilsGen.h"
#include "framework/QvUtilsGen_TestFixture.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Workspace.h"
#include "platform/geometry/SpatialReference.h"

#include <gtest/gtest.h>

namespace framework
{
namespace
{

namespace gdb = platform::gdb;
namespace geometry = platform::geometry;

class Fields : public testing_support::UtilsGenTest
{
  protected:
    void SetUp() override
    {
        UtilsGenTest::SetUp();
        m_ws = gdb::Workspace::Create(WorkspacePath(gdb::WorkspaceKind::PersonalGeodatabase, "s"));
    }
    std::shared_ptr<gdb::Workspace> m_ws;
};

// Name, feature type, geometry type, field set and class id are all in-out arguments. The first
// call passes feature type 0 and geometry type 13 and finds 1 and 3 in their place, with the
// hyphen and the blank gone from the name.
TEST_F(Fields, ClassNamesLoseTheCharactersAClassCannotHold)
{
    auto dataset = utils.CreateDataset("Hydro", m_ws);
    ASSERT_TRUE(dataset);
    const double domainWidth =
        m_ws->FeatureDatasetSpatialReference("Hydro")->Domain().xMin; // false origin
    EXPECT_DOUBLE_EQ(domainWidth, -1000000);

    std::string name = "Flow-Lines 2";
    std::int32_t featureType = 0, geometryType = 13;
    std::optional<gdb::Fields> fields;
    std::string classId;
    auto lines = utils.CreateDatasetFeatureClass(&*dataset, name, featureType, geometryType, fields,
                                                 classId);
    ASSERT_TRUE(lines);
    EXPECT_EQ(name, "FlowLines2");
    EXPECT_EQ(featureType, 1);
    EXPECT_EQ(geometryType, 3);
    EXPECT_EQ(classId, "korvaneGeoDatabase.Feature");
    EXPECT_EQ(lines->ShapeType(), geometry::GeometryType::Polyline);
    ASSERT_TRUE(fields);
    ASSERT_EQ(fields->Count(), 2);
    EXPECT_EQ((*fields)[0].name, "Shape");
    EXPECT_EQ((*fields)[1].name, "OID");
    EXPECT_EQ((*fields)[1].aliasName, "object identifer");
    EXPECT_EQ(lines->FeatureDatasetName(), "Hydro");

    // The underscore survives, so only some punctuation is dropped from a name. Geometry type 4
    // comes back as 1 here.
    std::string junctions = "Junction_1";
    featureType = 7;
    geometryType = 4;
    // The first call filled both variables. They are emptied so that the second class starts
    // without the line class's fields and class id.
    fields.reset();
    classId.clear();
    auto points = utils.CreateDatasetFeatureClass(&*dataset, junctions, featureType, geometryType,
                                                  fields, classId);
    ASSERT_TRUE(points);
    EXPECT_EQ(junctions, "Junction_1");
    EXPECT_EQ(geometryType, 1);
    EXPECT_EQ(points->GetFeatureType(), gdb::FeatureType::SimpleJunction);

    std::string annotation = "Labels";
    featureType = 11;
    fields.reset();
    classId.clear();
    // Feature type 11 is refused quietly: no class is returned, none is left in the workspace, and
    // no message is shown.
    EXPECT_FALSE(utils.CreateDatasetFeatureClass(&*dataset, annotation, featureType, geometryType,
                                                 fields, classId));
    EXPECT_FALSE(m_ws->Exists("Labels"));
    EXPECT_TRUE(Messages().empty());
}

// A grid of 0 asks for a computed size, and the result is written both to the argument and to the
// field's geometry definition. The wide projected domain gives 1000000 / 50 = 20000. The small one
// would give 100000 / 50 = 2000 but is expected to yield 5000, the same value as for an unknown or
// absent reference. A size given by the caller, 3000, stays as it is.
TEST_F(Fields, GridSizesFollowTheSpatialReference)
{
    auto projected =
        std::make_shared<geometry::SpatialReference>(geometry::SpatialReference::FromEpsg(26915));
    projected->SetDomain(0, 1000000, 0, 400000);
    // This copies the object, not the pointer, so narrowing the domain of the copy leaves the
    // projected reference 1000000 wide.
    auto small = std::make_shared<geometry::SpatialReference>(*projected);
    small->SetDomain(0, 100000, 0, 100000);
    auto geographic =
        std::make_shared<geometry::SpatialReference>(geometry::SpatialReference::FromEpsg(4326));
    auto unknown =
        std::make_shared<geometry::SpatialReference>(geometry::SpatialReference::Unknown());
    struct Case {
        std::shared_ptr<const geometry::SpatialReference> reference;
        double given, expected;
        const char* what;
    };
    for (const Case& c : {Case{projected, 0, projected->Domain().Width() / 50, "projected"},
                          Case{small, 0, 5000, "small"}, Case{geographic, 0, 10, "geographic"},
                          Case{unknown, 0, 5000, "unknown"}, Case{nullptr, 0, 5000, "none"},
                          Case{projected, 3000, 3000, "given"}}) {
        SCOPED_TRACE(c.what);
        // The case is const and the call writes to its grid argument, so it gets a local copy.
        double grid = c.given;
        auto field = utils.CreateGeometryField(1, grid, 0, false, false, c.reference);
        ASSERT_TRUE(field);
        EXPECT_DOUBLE_EQ(grid, c.expected);
        EXPECT_DOUBLE_EQ(field->geometryDef->gridSize, c.expected);
    }
}

TEST_F(Fields, FieldsAreBuiltFromDefinitionsAndAdded)
{
    struct Case {
        int type, width, precision, scale;
        int length, expectedPrecision, expectedScale;
    };
    // Each row gives type, width, precision and scale, then the length, precision and scale
    // expected. Type 1 with width 6 ends as precision 6 and length 0, while type 3 with scale 3
    // gets length 8 and precision 8.
    for (const Case& c : {Case{4, 0, 0, 0, 8, 0, 0}, Case{0, 0, 0, 0, 0, 2, 0},
                          Case{1, 6, 0, 0, 0, 6, 0}, Case{3, 0, 0, 3, 8, 8, 3}}) {
        SCOPED_TRACE(c.type);
        auto field =
            utils.CreateIField("F", c.type, "", nullptr, true, c.width, c.precision, c.scale);
        ASSERT_TRUE(field);
        EXPECT_EQ(field->length, c.length);
        EXPECT_EQ(field->precision, c.expectedPrecision);
        EXPECT_EQ(field->scale, c.expectedScale);
        EXPECT_EQ(field->aliasName, "F");
    }
    EXPECT_EQ(utils.CreateField("OID", 6, "object identifer")->aliasName, "object identifer");
    // Renaming replaces the alias along with the name but keeps the width of 12 as the length.
    const auto renamed =
        utils.RenamepField(*utils.CreateIField("A", 4, "alias", nullptr, true, 12), "B");
    EXPECT_EQ(renamed.name, "B");
    EXPECT_EQ(renamed.length, 12);
    EXPECT_EQ(renamed.Alias(), "B");

    QvFields definitions;
    auto id = std::make_shared<QvField>();
    id->SetTagName("NERINID");
    id->SetFieldType(3);
    id->SetFieldWidth(12);
    id->SetDecimals(0);
    definitions.Add(id, "NERINID");
    // A definition is flattened to name, type, width and decimals, joined by commas.
    EXPECT_EQ(utils.QvFields2cFields(&definitions), std::vector<std::string>{"NERINID,3,12,0"});
    auto table = utils.CreatepTableWithQvFields(m_ws, "gis.Seeds", &definitions);
    ASSERT_TRUE(table);
    // The qualifier before the dot is not part of the table's name.
    EXPECT_EQ(table->Name(), "Seeds");
    QvFields none;
    auto empty = utils.CreatepTableWithQvFields(m_ws, "Empty", &none);
    ASSERT_TRUE(empty);
    // A table made from an empty definition list still has one field.
    EXPECT_EQ(empty->GetFields().Count(), 1);

    std::optional<gdb::Field> added;
    EXPECT_TRUE(utils.AddField2ITable(empty, &added));
    ASSERT_TRUE(added);
    EXPECT_EQ(added->name, "NFld");
    EXPECT_GE(empty->FindField("NFld"), 0);
    EXPECT_FALSE(utils.AddField2ITable(empty, &added)); // taken now
    EXPECT_FALSE(utils.AddField2ITable(nullptr));

    // Without a reference the call still succeeds and leaves the four bounds alone, so they add up
    // to 1 + 2 + 3 + 4 = 10.
    double xMin = 1, xMax = 2, yMin = 3, yMax = 4;
    EXPECT_TRUE(utils.GetSpatialDomain(nullptr, xMin, xMax, yMin, yMax));
    EXPECT_EQ(xMin + xMax + yMin + yMax, 10);
}

} // namespace
} // namespace framework
