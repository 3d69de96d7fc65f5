// EDITWATERSHED through the connector on the three-unit valley: redline sketches applied to a
// delineated watershed (GEOS union and difference as the oracle), the new records and reply,
// the stored ones untouched, and the documents and records that are refused.
#include "basin/params/modUtilsGeneral.h"
#include "basin/server/UnitsTestData.h"
#include "framework/common/dCollection.h"
#include "platform/gdb/WhereClause.h"

#include <fstream>
#include <gtest/gtest.h>

namespace basin::server
{
namespace
{

using namespace testing_support;
using platform::geometry::Geometry;

// Fixture whose helpers all build on Cells: Redline turns sketches into the request's document,
// and the tests draw their expected shapes from the same cells, so the two agree on where a sketch
// lies.
class EditWatershed : public UnitsTest
{
  protected:
    void SetUp() override
    {
        UnitsTest::SetUp();
        // The projection file is named here and written into lib before OpenUnits, so that it is
        // in place when the units are opened.
        ConfigureUnits({}, "<NimbrelProjectionFileName>web.prj</NimbrelProjectionFileName>");
        // The web map's system is the map's own here: the sketches' vertices are map points.
        std::ofstream(Folder() / "lib" / "web.prj") << reference->Wkt();
        // A fatal failure in SetUp keeps gtest from running the test body, so no test goes on with
        // units that failed to open.
        ASSERT_NO_FATAL_FAILURE(OpenUnits());
    }

    // Rows and columns count from 0 and both ends belong to the rectangle: {"0", 0, 15, 8, 16}
    // covers rows 0 to 8 of columns 15 and 16, 18 cells in all.
    struct Sketch {
        std::string action; ///< the editaction attribute's value; "-" for none
        int row0, col0, row1, col1;
    };
    /// A rectangle of whole cells.
    Geometry Cells(int row0, int col0, int row1, int col1) const
    {
        // Row numbers grow downwards, so the lower edge comes from row1 + 1 and the upper one from
        // row0. The edge after col1 closes the right side: columns 15 to 16 reach from edge 15 to
        // edge 17.
        auto shape = Geometry::MakePolygon(
            platform::geometry::Envelope{lattice.EdgeX(col0), lattice.EdgeY(row1 + 1),
                                         lattice.EdgeX(col1 + 1), lattice.EdgeY(row0)});
        shape.SetSpatialReference(reference);
        return shape;
    }
    /// The redline document as the web service writes it.
    std::string Redline(const std::vector<Sketch>& sketches) const
    {
        std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><request><redlineconfig "
                           "version=\"2\"><features>";
        for (const auto& s : sketches) {
            text += "<feature type=\"polygon\">";
            // For "-" the whole attributes element is left out, the colour too, so the feature
            // holds nothing but its points. Any other text is written as it stands, which lets a
            // case send an unusable action such as "x".
            if (s.action != "-")
                text += "<attributes><attribute name=\"color\" value=\"red\"/><attribute "
                        "name=\"editaction\" value=\"" +
                        s.action + "\"/></attributes>";
            text += "<points>";
            const Geometry shape = Cells(s.row0, s.col0, s.row1, s.col1);
            // One part is enough because Cells makes plain rectangles without holes.
            for (const auto& p : shape.Part(0))
                text += "<point x=\"" + params::NumberText(p.x) + "\" y=\"" +
                        params::NumberText(p.y) + "\"/>";
            text += "</points></feature>";
        }
        return text + "</features></redlineconfig></request>";
    }
    // OID and MOID name the same record. LAYERNAME and WORKSPACE are fillers: the first test
    // expects the reply to carry the real layer and workspace instead of x and y.
    std::string Edit(const std::string& oid, const std::string& location,
                     const std::string& document)
    {
        return Send("CMD=EDITWATERSHED|OID=" + oid + "|MOID=" + oid +
                    "|LAYERNAME=x|WORKSPACE=y|DATALOCATION=" + location + "|xml=" + document);
    }
    // Gives empty text when the reply yields no values, so callers assert that the OID is not
    // empty before they use it.
    static std::string Value(const std::string& reply, const char* key)
    {
        std::string command;
        std::shared_ptr<framework::common::dCollection> values;
        params::modUtilsGeneral::ParseKeyValueReply(reply, command, values);
        return values ? values->GetValueString(key) : std::string();
    }
};

// Works out each edited shape a second time with plain unions and differences, then compares it,
// the records and the full reply text with what the server made.
TEST_F(EditWatershed, SketchesAddAndCutInOrderAndTheUnitsAreJoinedAgain)
{
    // The outlet is taken in column col of row kMiddle. The units are indexes into unitIds, the
    // ones expected to be joined to the edited shape; an empty list means the watershed stands
    // alone and a single record is made.
    struct Case {
        std::string name;
        int col;
        std::vector<Sketch> sketches;
        std::vector<int> units;
    };
    const std::vector<Case> cases = {
        {"joined from two units: an add, a cut, and a cut by the action before",
         14,
         {{"0", 0, 15, 8, 16}, {"1", 0, 12, 1, 14}, {"-", 7, 12, 8, 13}},
         {0, 1}},
        {"joined: a cut inside stays a hole, and a patch apart stays a part",
         14,
         {{"1", 2, 13, 2, 13}, {"0", 0, 17, 1, 17}},
         {0, 1}},
        {"alone: a cut then an add over it (an unusable action adds, as the first)",
         2,
         {{"2", 0, 0, 8, 1}, {"0", 3, 0, 5, 1}, {"x", 0, 3, 0, 3}},
         {}},
    };
    const std::string workspace = Server()->PathName();
    // The cases share one database and each leaves its records behind, so the rows are counted
    // afresh in every round, after that round's delineation.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string delineated = DelineateAt(kMiddle, c.col);
        const std::string oid = Value(delineated, "OID");
        ASSERT_FALSE(oid.empty()) << delineated;
        const auto before = Rows("GlobalWatershed");
        const auto pointsBefore = Rows("GlobalWatershedPoint");
        const std::string unit = kUnits[UnitOf(c.col)];

        const std::string reply = Edit(oid, unit, Redline(c.sketches));
        const auto after = Rows("GlobalWatershed");
        const auto points = Rows("GlobalWatershedPoint");
        // A watershed that stands alone gets one record serving as both local and global; a joined
        // one gets a local and a global record.
        const std::size_t made = c.units.empty() ? 1 : 2;
        // This must stop the case on failure, because the new rows are picked by position further
        // down.
        ASSERT_EQ(after.size(), before.size() + made) << reply;
        ASSERT_EQ(points.size(), pointsBefore.size() + 1);
        // The stored records stay as they were.
        for (std::size_t i = 0; i < before.size(); ++i)
            EXPECT_EQ(after[i]->Shape().ToWkt(), before[i]->Shape().ToWkt());

        const auto& stored = *std::find_if(before.begin(), before.end(), [&](const auto& row) {
            return std::to_string(row->OID()) == oid;
        });
        // The oracle starts from the shape of the record whose OID the delineation returned and
        // which the edit request names.
        Geometry expected = stored->Shape();
        // Starting at "0" makes a first sketch without a usable action an add.
        std::string action = "0";
        for (const auto& s : c.sketches) {
            // A missing or unknown action keeps the last usable one. In the first case the actions
            // run "0", "1", "-", so the third sketch still cuts rows 7 and 8 of columns 12 and 13.
            if (s.action == "0" || s.action == "1" || s.action == "2")
                action = s.action;
            const Geometry sketch = Cells(s.row0, s.col0, s.row1, s.col1);
            // "1" and "2" both cut. The order matters: in the last case rows 0 to 8 are cut first
            // and rows 3 to 5 then come back, which the reverse order would lose.
            expected = action == "0" ? expected.Union(sketch) : expected.Difference(sketch);
        }
        // New rows follow the old ones, the local record first and the global one last. When only
        // one was made, both names refer to the same row.
        const auto& local = after[before.size()];
        const auto& global = after.back();
        // The area of the difference is compared, not the text of the shapes, since equal polygons
        // may list their vertices from another start or in another order.
        EXPECT_NEAR(platform::testkit::SymmetricDifferenceArea(local->Shape(), expected), 0, 1e-6)
            << local->Shape().ToWkt();
        std::vector<Geometry> parts{expected};
        std::string related;
        for (const int u : c.units) {
            // Unit u fills all rows of its own block of kUnitCols columns, so the global shape
            // should be the edited one joined with those whole blocks.
            parts.push_back(Cells(0, u * kUnitCols, kRows - 1, u * kUnitCols + kUnitCols - 1));
            related += (related.empty() ? "" : ",") + std::to_string(unitIds[u]);
        }
        EXPECT_NEAR(
            platform::testkit::SymmetricDifferenceArea(global->Shape(), Geometry::UnionAll(parts)),
            0, 1e-6);

        const auto& outlet = points.back();
        // The edit has to carry over the outlet of the delineation unchanged, into a new point
        // record.
        EXPECT_EQ(outlet->Shape().ToWkt(), pointsBefore.back()->Shape().ToWkt());
        // The identifier is read from the new global record, not fixed in the test; what is
        // checked is that the reply, the outlet and the watershed records all agree on it.
        const std::string drainId = Text(*global, "NERINID");
        EXPECT_EQ(reply, "OID=" + std::to_string(local->OID()) +
                             "|MOID=" + std::to_string(global->OID()) +
                             "|LAYERNAME=GlobalWatershed|WORKSPACE=" + workspace +
                             "|DATALOCATION=" + unit + "|DRAINID=" + drainId + "|WARNING=");
        EXPECT_EQ(Text(*outlet, "NAME"), "T202635_100");
        EXPECT_EQ(Text(*outlet, "DESCRIPTION"), unit + "P");
        EXPECT_EQ(Text(*outlet, "DRAINID"), drainId);
        EXPECT_EQ(Text(*global, "Description"), unit + "GW");
        EXPECT_EQ(Text(*global, "GlobalWshd"), "1");
        EXPECT_EQ(Text(*global, "DRAINID"), drainId);
        // The links run downwards: the global record names the local one, and the local one names
        // its units. For a single record these checks would contradict the "GW" and "1" expected
        // above.
        if (made == 2) {
            EXPECT_EQ(Text(*local, "RELATEDOIDS"), related);
            EXPECT_EQ(Text(*global, "RELATEDOIDS"), std::to_string(local->OID()));
            EXPECT_EQ(Text(*local, "Description"), unit + "LW");
            EXPECT_EQ(Text(*local, "GlobalWshd"), "0");
            EXPECT_EQ(Text(*local, "DRAINID"), drainId);
        }
    }
}

TEST_F(EditWatershed, DocumentsAndRecordsThatCannotBeUsedStoreNothing)
{
    const std::string oid = Value(DelineateAt(kMiddle, 14), "OID");
    ASSERT_FALSE(oid.empty());
    // Counted after the only delineation, so any record stored by one of the refused edits below
    // would show in the final counts.
    const std::size_t watersheds = Rows("GlobalWatershed").size();
    const std::size_t points = Rows("GlobalWatershedPoint").size();
    const std::string failed = "WARNING= The delineation failed. Please contact the administrator.";
    const std::string good = Redline({{"0", 0, 15, 8, 16}});
    std::string noY = good;
    // Only the first vertex loses its y. The document stays well-formed, so the refusal comes from
    // reading the vertex and not from parsing.
    noY.replace(noY.find(" y=\""), 4, " z=\"");
    const std::string oidField = Server()->OpenFeatureClass("GlobalWatershed")->OIDFieldName();
    struct Case {
        std::string oid, document, reply, logged;
    };
    // An OID without a record gives an empty reply, while an unusable document gives the failure
    // warning. Dropping the last 10 characters removes exactly "</request>", which leaves the root
    // element open; the last document parses but has no sketch in it.
    const std::vector<Case> cases = {
        {"999", good, "",
         platform::gdb::Where::Equals(oidField, platform::com::Variant(999)) + " returns nothing."},
        {oid, noY, failed,
         "From DoEditWatershedG ErrHandler:8, Type mismatch: a vertex of the redline has no "
         "numeric y LinePosition=14"},
        {oid, good.substr(0, good.size() - 10), failed,
         "From DoEditWatershedG ErrHandler:3, The redline document does not parse: "},
        {oid, "<?xml version=\"1.0\"?><redlineconfig/>", failed,
         "From DoEditWatershedG ErrHandler:3, The redline document holds no sketch."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.logged);
        EXPECT_EQ(Edit(c.oid, "Lower", c.document), c.reply);
        EXPECT_TRUE(Logged(c.logged));
    }

    // A unit list that is not a list of integers is refused, never put into a query.
    auto stored = Server()->OpenFeatureClass("GlobalWatershed")->GetRow(std::stoll(oid));
    // The request sent next is the good one on an existing record, so its refusal comes from this
    // stored list alone.
    stored->SetValue("RELATEDOIDS", platform::com::Variant(std::string("1) OR (1=1")));
    stored->Store();
    EXPECT_EQ(Edit(oid, "Lower", good), failed);
    // Covers all five refusals at once: the four cases and the altered record.
    EXPECT_EQ(Rows("GlobalWatershed").size(), watersheds);
    EXPECT_EQ(Rows("GlobalWatershedPoint").size(), points);
}

} // namespace
} // namespace basin::server
