/*
 * Runs the command against a small GeoPackage and two raster folders, with the answers to its
 * forms scripted beforehand. The fixture builds the units, an empty watershed class and the
 * configuration; each test adds its watersheds, runs the command, and then checks the messages and
 * the stored columns. Expected values come from calling the parameter engine directly on a
 * separate class. Object ids follow the order of creation, and several tests depend on that in the
 * links they write.
 */
#include "basin/params/ExtractParams.h"
#include "basin/params/WshParam.h"
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/QvLayer.h"
#include "framework/common/QvKeyConstants.h"
#include "framework/common/dCollection.h"
#include "platform/gdb/Row.h"
#include "platform/raster/Grid.h"
#include "platform/testkit/GeoTiff.h"
#include "platform/ui/Form.h"
#include "platform/ui/MsgBox.h"
#include "platform/xml/XmlDocument.h"
#include "tools/attributes/AttributeTestFixture.h"
#include "tools/shell/Quellith9Context.h"
#include "tools/shell/modQuellithFunctions.h"

#include <gtest/gtest.h>

// The parameter engine's entry point, which its deliverable defines.
namespace basin
{
void RegisterBasinkit9(platform::com::ComponentRegistry& registry);
}

namespace tools::attributes
{
namespace
{

using testing_support::AttributeCommandTest;
namespace gdb = platform::gdb;
namespace geo = platform::geometry;
using platform::com::Variant;
using Reals = std::map<std::int64_t, std::optional<double>>;

// The question of a run without selected watersheds.
const std::string kQuestion = "No feature is selected in layer Sheds\r\nThe selected "
                              "parameter(s) will be calculated for each feature.";

// The ring runs clockwise from the lower left corner and repeats its first point to close.
geo::Geometry Box(double x0, double y0, double x1, double y1)
{
    return geo::Geometry::MakePolygon(
        std::vector<geo::Path>{{{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}}});
}

// Two cataloging units side by side, 100 m squares of 10 m cells: HUC01 from x 0, HUC02 from
// x 100, each with its elevations (dem) and a grid of ones (ones) in its folder of the data
// path, and their stored parameters; the global watersheds in a GeoPackage of their own. The
// parameters: the area of the ones (AREA) and the mean elevation (ELEVMEAN), aggregated as a
// sum and as an area-weighted average.
class GlobalParameters : public AttributeCommandTest
{
  protected:
    void RegisterMore(platform::com::ComponentRegistry& registry) override
    {
        // Makes the engine available under the ProgID the command asks for; without it no
        // parameter could be extracted.
        basin::RegisterBasinkit9(registry);
    }

    void SetUp() override
    {
        AttributeCommandTest::SetUp();
        dataPath = Folder() / "units";
        for (int unit = 0; unit < 2; ++unit) {
            const auto folder = dataPath / ("HUC0" + std::to_string(unit + 1));
            std::filesystem::create_directories(folder);
            platform::raster::Grid<float> dem({unit * 100.0, 100.0, 10.0, 10, 10}, 0.0f, -9999.0f);
            // Each cell has its own value, so a mean shows which cells were counted. Row 2, column
            // 3 is 123 in HUC01 and 323 in HUC02; the ranges 100 to 199 and 300 to 399 do not
            // overlap, so reading the wrong folder would show as well.
            for (std::int64_t r = 0; r < 10; ++r)
                for (std::int64_t c = 0; c < 10; ++c)
                    dem(r, c) = float(100 + 200 * unit + r * 10 + c);
            platform::testkit::WriteGeoTiff(folder / "dem.tif", dem, Utm()->Wkt());
            // With every cell at one, the area of a shape is its number of cells times 100.
            platform::raster::Grid<float> ones({unit * 100.0, 100.0, 10.0, 10, 10}, 1.0f, -9999.0f);
            platform::testkit::WriteGeoTiff(folder / "ones.tif", ones, Utm()->Wkt());
        }
        const auto gpkg = Geopackage("global.gpkg");
        gdb::Fields unitFields(
            {gdb::Field::MakeOid(),
             gdb::Field::MakeShape(geo::GeometryType::Polygon, false, false, Utm()),
             gdb::Field::Make("Name", gdb::FieldType::String, 25),
             gdb::Field::Make("AREA", gdb::FieldType::Double),
             gdb::Field::Make("ELEVMEAN", gdb::FieldType::Double)});
        units = gpkg->CreateFeatureClass("Units", unitFields);
        // The units get object ids 1 and 2 in this order, which the links and GetFeature(2) in the
        // tests rely on. The stored 10000 is the 100 by 100 square; the elevations are round
        // figures near the grid means of 149.5 and 349.5, so stored values can be told from
        // extracted ones.
        Unit(Box(0, 0, 100, 100), "HUC01", 10000, 150);
        Unit(Box(100, 0, 200, 100), "HUC02", 10000, 350);
        // NAME and DESCRIPTION are left out; the command requests them on this layer with
        // must-exist 0.
        gdb::Fields shedFields(
            {gdb::Field::MakeOid(),
             gdb::Field::MakeShape(geo::GeometryType::Polygon, false, false, Utm()),
             gdb::Field::Make("NerinID", gdb::FieldType::Integer),
             gdb::Field::Make("DrainID", gdb::FieldType::Integer),
             gdb::Field::Make("GlobalWshd", gdb::FieldType::Integer),
             gdb::Field::Make("RELATEDOIDS", gdb::FieldType::String, 250),
             gdb::Field::Make("AREA", gdb::FieldType::Double),
             gdb::Field::Make("ELEVMEAN", gdb::FieldType::Double)});
        sheds = gpkg->CreateFeatureClass("Sheds", shedFields);
        AddLayer("Units", gpkg->PathName(), "Units");
        AddLayer("Sheds", gpkg->PathName(), "Sheds");
        geopackage = gpkg->PathName();

        Configure(dataPath.string(), "COMPMETHOD=AREA;DATASET=ones");
    }

    void Unit(const geo::Geometry& shape, const std::string& name, double area, double elevation)
    {
        auto unit = units->CreateFeature();
        unit->SetShape(shape);
        unit->SetValue("Name", Variant(name));
        unit->SetValue("AREA", Variant(area));
        unit->SetValue("ELEVMEAN", Variant(elevation));
        unit->Store();
    }

    // For a global watershed, related holds the id of its local one; for a local one, the ids of
    // the upstream units. AREA and ELEVMEAN are not set, so a null there after a run means that
    // nothing was kept for the row. The id returned is known only after Store.
    std::int64_t Shed(const geo::Geometry& shape, std::optional<std::int32_t> nerinId,
                      std::optional<std::int32_t> drainId, std::int32_t global,
                      const std::string& related)
    {
        auto shed = sheds->CreateFeature();
        shed->SetShape(shape);
        shed->SetValue("NerinID", nerinId ? Variant(*nerinId) : Variant::Null());
        shed->SetValue("DrainID", drainId ? Variant(*drainId) : Variant::Null());
        shed->SetValue("GlobalWshd", Variant(global));
        shed->SetValue("RELATEDOIDS", Variant(related));
        shed->Store();
        return shed->OID();
    }

    // The data path, the two parameter definitions and their aggregation rules.
    void Configure(const std::string& path, const std::string& areaParams)
    {
        using framework::common::E_ADDITONALPARAMS;
        using framework::common::KeyName;
        // Name and tag are the same text, so the output column carries the parameter's own name
        // and is found without its alias.
        const auto definition = [](const std::string& tag, const std::string& params) {
            return "<QvField " + KeyName(framework::common::E_TagName) + "=\"" + tag + "\" " +
                   KeyName(framework::common::E_Name) + "=\"" + tag + "\" " +
                   KeyName(framework::common::E_Type) + "=\"3\" " + KeyName(E_ADDITONALPARAMS) +
                   "=\"" + params + "\"/>";
        };
        Function("WshParams", "<QvFields>" + definition("AREA", areaParams) +
                                  definition("ELEVMEAN", "COMPMETHOD=MEAN;DATASET=dem") +
                                  "</QvFields>");
        // The weight of the elevation is AREA, so the global mean depends on the area values as
        // well as on the elevations.
        Function("GlobalPointDelineation",
                 "<DataPath>" + path +
                     "</DataPath><GlobalParameter>"
                     "<Rule OutputField=\"AREA\" InputField=\"AREA\" Operation=\"Sum\"/>"
                     "<Rule OutputField=\"ELEVMEAN\" InputField=\"ELEVMEAN\" "
                     "WeightedField=\"AREA\" Operation=\"WeightedAverage\"/></GlobalParameter>");
    }

    // A failed ASSERT leaves this helper but not the test that called it; the test goes on with
    // the failure recorded.
    void Function(const std::string& name, const std::string& children)
    {
        auto document = platform::xml::XmlDocument::Create();
        ASSERT_TRUE(document->LoadXml("<QvFunction TagName=\"" + name + "\">" + children +
                                      "</QvFunction>"));
        ASSERT_TRUE(Manager()->SetFunctionNode(shell::Quellith9Context::Instance().sConfigName,
                                               name, document->DocumentElement()));
    }

    // Both parameters chosen, the two layers resolved by their names, the question about the
    // missing selection answered OK.
    void Compute()
    {
        // The answers are queued before Run, because the forms are modal and open while the
        // command is running.
        ui().WhenFormShows("frmSelection").Check("chkSelectAll").Press("cmdOK");
        // Positions 0 and 1 follow the order of the command's request: the cataloging units first,
        // the watersheds second.
        ChooseLayers({{0, "Units"}, {1, "Sheds"}});
        ui().AnswerMessageBox(platform::ui::kOk, kQuestion);
        Run("clsGlobalParameter");
    }

    // Reads the stored rows by SQL, past the classes the command wrote them with. Null comes back
    // as nullopt, so a value that was never written differs from zero.
    Reals Values(const std::string& field)
    {
        Reals values;
        // Brackets: a column that is not there fails the query instead of reading as a text.
        Query(geopackage, "SELECT OBJECTID, [" + field + "] FROM Sheds", [&](sqlite3_stmt* row) {
            values[sqlite3_column_int64(row, 0)] =
                sqlite3_column_type(row, 1) == SQLITE_NULL
                    ? std::nullopt
                    : std::optional<double>(sqlite3_column_double(row, 1));
        });
        return values;
    }

    // The engine's own values over a polygon of a unit: the parameters set up for the unit and
    // extracted over a feature of a class of the test's own.
    std::pair<double, double> EngineValues(const geo::Geometry& shape, const std::string& unit)
    {
        const auto scratch = Geopackage("oracle.gpkg");
        // Created by the first call and found by later ones, which add a further row.
        if (!scratch->Exists("Reference"))
            scratch->CreateFeatureClass(
                "Reference",
                gdb::Fields({gdb::Field::MakeOid(),
                             gdb::Field::MakeShape(geo::GeometryType::Polygon, false, false, Utm()),
                             gdb::Field::Make("AREA", gdb::FieldType::Double),
                             gdb::Field::Make("ELEVMEAN", gdb::FieldType::Double)}));
        auto oracle = scratch->OpenFeatureClass("Reference");
        auto feature = oracle->CreateFeature();
        feature->SetShape(shape);
        // Stored before extraction, so that the row has an object id by which it can be read
        // again.
        feature->Store();
        framework::QvFields parameters;
        // The same tags and settings as in Configure. The two must change together, or the
        // expected values would no longer describe the same computation.
        for (const auto& [tag, params] : std::vector<std::pair<std::string, std::string>>{
                 {"AREA", "COMPMETHOD=AREA;DATASET=ones"},
                 {"ELEVMEAN", "COMPMETHOD=MEAN;DATASET=dem"}}) {
            auto field = framework::QvFields::Create(tag, 0, 3, tag);
            field->SetRequired(true);
            field->SetAdditionalParams(params);
            parameters.Add(field, tag);
        }
        framework::QvLayer global, unitLayer;
        std::string messages;
        std::shared_ptr<framework::common::dCollection> supporting, params;
        // Neither a global nor a local row is given, and the layer definitions are empty; the data
        // path and the unit name say where the rasters lie. The path needs its trailing separator,
        // as the command also adds one.
        shell::modQuellithFunctions::SetupWshParameters(
            &app(), parameters, app().Document()->FocusMap(), nullptr, nullptr, global, unitLayer,
            messages, supporting, params, dataPath.string() + "/", unit);
        basin::params::ExtractParams extract;
        // The raster of AREA serves as zones. Both grids have 10 m cells on the same origin, so it
        // lays out the same cells as the raster the command picks.
        const auto zones =
            std::dynamic_pointer_cast<basin::params::WshParam>(params->GetValue("AREA").ToObject())
                ->pRaster();
        auto stored = oracle->GetFeature(feature->OID());
        EXPECT_TRUE(extract.ExtParametersByFeatureG(Manager().get(), *stored, &*zones, parameters,
                                                    messages, params.get(), supporting.get()))
            << messages;
        // Read once more because the engine stores its results in the row itself; nothing here
        // sets them.
        stored = oracle->GetFeature(feature->OID());
        return {stored->Value("AREA").ToDouble(), stored->Value("ELEVMEAN").ToDouble()};
    }

    std::filesystem::path dataPath;
    std::string geopackage;
    std::shared_ptr<gdb::FeatureClass> units, sheds;
};

// Covers the three roles in one run: a watershed without links, a global one and its local one.
// The cursor meets the global row first, computes the local one from there and must then skip it.
TEST_F(GlobalParameters, LocalValuesAreTheEnginesAndGlobalOnesAggregateTheUpstreamUnits)
{
    const auto single = Box(10, 10, 40, 40); // inside HUC01, no links
    const auto local = Box(120, 20, 180, 80);
    const std::int64_t s = Shed(single, 7000, std::nullopt, 0, "");
    // The link "3" is the id the next watershed will get, so the three rows must be created in
    // this order.
    const std::int64_t g = Shed(Box(0, 0, 180, 100), 7001, std::nullopt, 1, "3");
    const std::int64_t l = Shed(local, 7002, 7001, 0, "1"); // HUC01 lies upstream
    Compute();
    EXPECT_EQ(Messages(),
              (std::vector<std::string>{
                  kQuestion, "Compute Global Parameters operation successfully completed."}));

    const auto [singleArea, singleElevation] = EngineValues(single, "HUC01");
    const auto [localArea, localElevation] = EngineValues(local, "HUC02");
    // Hand-checked too: 9 and 36 cells of 100 m².
    EXPECT_DOUBLE_EQ(singleArea, 900.0);
    // The shape is 60 by 60, which makes 36 cells; the single one is 30 by 30, which makes 9.
    EXPECT_DOUBLE_EQ(localArea, 3600.0);
    const auto area = Values("AREA"), elevation = Values("ELEVMEAN");
    EXPECT_DOUBLE_EQ(*area.at(s), singleArea);
    EXPECT_DOUBLE_EQ(*elevation.at(s), singleElevation);
    EXPECT_DOUBLE_EQ(*area.at(l), localArea);
    EXPECT_DOUBLE_EQ(*elevation.at(l), localElevation);
    // The global watershed: the local one with HUC01's stored area of 10000 and elevation 150.
    EXPECT_DOUBLE_EQ(*area.at(g), localArea + 10000);
    // By the grid formula the local mean is 349.5, so the global one is (349.5 * 3600 + 150 *
    // 10000) / 13600, about 202.81. The tolerance allows for rounding when the sums are formed in
    // another order.
    EXPECT_NEAR(*elevation.at(g), (localElevation * localArea + 150 * 10000) / (localArea + 10000),
                1e-9);
}

// The second watershed has its centroid at (310, 10), beyond the units, which end at x 200. That
// stops the run after the first one has been computed.
TEST_F(GlobalParameters, AFailureAtALaterWatershedLeavesTheEarlierOnesAsTheyWere)
{
    const std::int64_t s = Shed(Box(10, 10, 40, 40), 7000, std::nullopt, 0, "");
    const std::int64_t outside = Shed(Box(300, 0, 320, 20), 7003, std::nullopt, 0, "");
    auto first = sheds->GetFeature(s);
    // A value the run would replace with 900. Finding 5 afterwards shows that the stored row was
    // discarded with the edit, not merely left uncomputed.
    first->SetValue("AREA", Variant(5.0));
    first->Store();
    Compute();
    EXPECT_EQ(Messages(), (std::vector<std::string>{
                              kQuestion, "GlobalParameterWk:20003:Could not find the corresponding "
                                         "Cataloging Unit Polygon! Layer Sheds, object id " +
                                             std::to_string(outside) + "."}));
    EXPECT_EQ(Values("AREA").at(s), 5.0);
    EXPECT_FALSE(Values("ELEVMEAN").at(s));
}

// Both links hold text that is not an id, or not a list of ids. Each must give a warning and leave
// the rest of the run intact.
TEST_F(GlobalParameters, LinksThatAreNoObjectIdsAreWarningsNeverQueries)
{
    const std::int64_t s = Shed(Box(10, 10, 40, 40), 7000, std::nullopt, 0, "");
    // The text begins with 3, the id of the local watershed, so a parser that stopped at the first
    // blank would find a row.
    const std::int64_t g = Shed(Box(0, 0, 180, 100), 7001, std::nullopt, 1, "3 OR 1=1");
    // As the global row could not name it, this one is reached by the cursor itself and finds its
    // global one through DrainID 7001. Only then is its upstream list read and refused.
    const std::int64_t l = Shed(Box(120, 20, 180, 80), 7002, 7001, 0, "1) OR (1=1");
    std::string warning;
    // The text is read while the form is open, then the form is closed so that the run can end.
    ui().WhenFormShows("frmMessage")
        .Run("read",
             [&](platform::ui::Form& form) { warning = form.GetControl("txtMessage").Text(); })
        .CloseBox();
    Compute();
    // The blank line after WARNING comes from the break that follows the word and the one each OID
    // heading starts with. The second message stands under the local watershed's id, although it
    // concerns the global one.
    EXPECT_EQ(warning, "WARNING\r\n\r\nOID: " + std::to_string(g) +
                           "\r\nThere is no local watershed with OID=3 OR 1=1 for GlobalWatershed "
                           "OID=" +
                           std::to_string(g) + ".\r\nOID: " + std::to_string(l) +
                           "\r\n\r\nGlobal computation was not performed for global watershed " +
                           std::to_string(g) +
                           ". The upstream HUCs 1) OR (1=1 are not a list of "
                           "object ids.");
    // The others are computed and saved.
    EXPECT_TRUE(Values("AREA").at(s));
    EXPECT_TRUE(Values("AREA").at(l));
    // Without a usable upstream list nothing is aggregated, so the global row stays null while its
    // local one has a value.
    EXPECT_FALSE(Values("AREA").at(g));
}

// The watershed's centroid at (150, 50) lies in the second unit, whose name is changed here to one
// that climbs out of the data path.
TEST_F(GlobalParameters, AUnitNameThatLeavesTheDataPathStopsTheRunNamingThePolygon)
{
    auto unit = units->GetFeature(2);
    unit->SetValue("Name", Variant("../HUC01"));
    unit->Store();
    Shed(Box(120, 20, 180, 80), 7002, std::nullopt, 0, "");
    Compute();
    EXPECT_EQ(Messages(), (std::vector<std::string>{
                              kQuestion, "GlobalParameterWk:20003:The cataloging unit name "
                                         "\"../HUC01\" is not one folder name of the data path. "
                                         "Layer Units, object id 2."}));
    // The only watershed, so its id is 1.
    EXPECT_FALSE(Values("AREA").at(1));
}

// Both ways of ending without a data path: a cancelled browse gives no message, a folder that does
// not open gives an error. Neither may change a row or the configured path.
TEST_F(GlobalParameters, AnUnreadableDataPathIsAskedForAndNotChosenStopsTheRunWritingNothing)
{
    const std::string unreadable = (Folder() / "no such units").string();
    const struct {
        std::optional<std::string> browsed; // nothing: the browse is cancelled
        std::vector<std::string> messages;
    } cases[] = {
        {std::nullopt, {}},
        {(Folder() / "no such folder").string(), {"GlobalParameterWk:20003:Invalid DataPath"}},
    };
    const std::int64_t shed = Shed(Box(10, 10, 40, 40), 7000, std::nullopt, 0, "");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.browsed.value_or("cancel"));
        // Messages would otherwise still hold those of the case before.
        ui().ClearRecord();
        // Set again for each case, so that each starts from the unreadable path whatever the one
        // before did.
        Configure(unreadable, "COMPMETHOD=AREA;DATASET=ones");
        if (c.browsed)
            ui().AnswerBrowse({*c.browsed});
        else
            ui().AnswerBrowseCancel();
        // Scripted here instead of through Compute, because the run stops before the question
        // about the missing selection and that answer would never be used.
        ui().WhenFormShows("frmSelection").Check("chkSelectAll").Press("cmdOK");
        ChooseLayers({{0, "Units"}, {1, "Sheds"}});
        Run("clsGlobalParameter");
        EXPECT_EQ(Messages(), c.messages);
        EXPECT_FALSE(Values("AREA").at(shed));
        // The command stores a path only after a usable folder is found, so the old setting must
        // still be there.
        EXPECT_EQ(Manager()->GetFunctionParam(shell::Quellith9Context::Instance().sConfigName,
                                              "GlobalPointDelineation", "DataPath", ""),
                  unreadable);
    }
}

// The first watershed cannot get its area, and the second must not inherit that: its 3600 shows
// that the choice was set anew. The empty path also takes the branch that goes to the browse
// without trying to open anything.
TEST_F(GlobalParameters, EachWatershedStartsFromTheUsersChoiceAndAnEmptyDataPathIsAskedFor)
{
    // HUC01 lacks the ones: its watershed gets no area; the next one, in HUC02, does.
    std::filesystem::remove(dataPath / "HUC01" / "ones.tif");
    Configure("", "COMPMETHOD=AREA;DATASET=ones");
    const std::int64_t first = Shed(Box(10, 10, 40, 40), 7000, std::nullopt, 0, "");
    const std::int64_t second = Shed(Box(120, 20, 180, 80), 7002, std::nullopt, 0, "");
    ui().AnswerBrowse({dataPath.string()});
    // The grid missing from HUC01 leads to a warning form, which has to be closed for the run to
    // finish.
    ui().WhenFormShows("frmMessage").CloseBox();
    Compute();
    const auto area = Values("AREA");
    EXPECT_FALSE(area.at(first));
    EXPECT_DOUBLE_EQ(*area.at(second), 3600.0);
    // One parameter that cannot be computed does not hold back the others of the same watershed.
    EXPECT_TRUE(Values("ELEVMEAN").at(first));
    // The path chosen is the setting of later runs, with its trailing separator.
    EXPECT_EQ(Manager()->GetFunctionParam(shell::Quellith9Context::Instance().sConfigName,
                                          "GlobalPointDelineation", "DataPath", ""),
              dataPath.string() + "/");
}

} // namespace
} // namespace tools::attributes
