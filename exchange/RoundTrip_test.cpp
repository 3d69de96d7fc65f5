// The exchange of the test data through the Export command into a multi-user database (a
// GeoPackage without a test server), on by the engine into a shapefile folder and back into a
// GeoPackage: at each leg every target row is its source row (the one its OIDORG names) with the
// run's exchange fields.
#include "exchange/ExchangeTestFixture.h"
#include "exchange/ExchangeTypes.h"
#include "exchange/Shuttleway.h"
#include "framework/QvUtilsGen.h"
#include "framework/common/dCollection.h"
#include "platform/ui/FormScript.h"

#include <geos_c.h>

namespace exchange
{
namespace
{

using namespace testing_support;

// The shape as GEOS normalises it, so that ring starts and orientation do not matter.
std::string Normalised(const std::string& wkt)
{
    GEOSContextHandle_t handle = GEOS_init_r();
    GEOSWKTReader* reader = GEOSWKTReader_create_r(handle);
    GEOSWKTWriter* writer = GEOSWKTWriter_create_r(handle);
    GEOSWKTWriter_setTrim_r(handle, writer, 1);
    GEOSGeometry* geometry = GEOSWKTReader_read_r(handle, reader, wkt.c_str());
    std::string text = "invalid: " + wkt;
    if (geometry) {
        GEOSNormalize_r(handle, geometry);
        char* written = GEOSWKTWriter_write_r(handle, writer, geometry);
        text = written;
        GEOSFree_r(handle, written);
        GEOSGeom_destroy_r(handle, geometry);
    }
    GEOSWKTWriter_destroy_r(handle, writer);
    GEOSWKTReader_destroy_r(handle, reader);
    GEOS_finish_r(handle);
    return text;
}

std::string Layers()
{
    return "<TrnLayers>"
           "<TrnLayer FromLayer=\"Catchment\" ToLayer=\"Catchment\"/>"
           "<TrnLayer FromLayer=\"DrainageLine\" ToLayer=\"DrainageLine\"/>"
           "<TrnLayer FromLayer=\"DrainagePoint\" ToLayer=\"DrainagePoint\"/>"
           "<TrnLayer FromLayer=\"Gages\" ToLayer=\"Gages\"/>"
           "</TrnLayers>";
}

class RoundTrip : public ExchangeTest
{
  protected:
    void SetExport(const std::string& from, const std::string& to, const std::string& more = {})
    {
        SetFunction("FCExport", "<QvFunction TagName=\"FCExport\" Name=\"FCExport\">"
                                "<FromWorkspace>" +
                                    from +
                                    "</FromWorkspace>"
                                    "<ToWorkspace>" +
                                    to +
                                    "</ToWorkspace>"
                                    "<RemoveRecs>0</RemoveRecs><CopyUniqueID>1</CopyUniqueID>"
                                    "<Add2Map>0</Add2Map>" +
                                    more + Layers() + "</QvFunction>");
        SetFunction("UniqueIDXRef", "<QvFunction TagName=\"UniqueIDXRef\" Name=\"UniqueIDXRef\">"
                                    "<Workspace/></QvFunction>");
    }

    /// A leg by the engine alone, as the commands run it but onto any kind of target.
    void EngineLeg(const std::string& from, const std::string& to)
    {
        auto& context = Shuttleway9Context::Instance();
        context.m_sUniqueIDField = "NERINID";
        context.m_sUniqueIDFieldOrg = "NERINIDORG";
        Shuttleway engine;
        ASSERT_TRUE(engine.init(context.m_pProgWorkMgr, nullptr));
        auto document = platform::xml::XmlDocument::Create();
        ASSERT_TRUE(document->LoadXml(Layers()));
        auto layers = engine.LoadTrnLayers(document->DocumentElement());
        std::string fromPath = from, toPath = to;
        auto source = context.m_pUtils->OpenVectorWorkSpace(fromPath);
        auto target = gdb::Workspace::Create(toPath);
        ASSERT_TRUE(source && target);
        ASSERT_TRUE(engine.SetInputLayers(layers, nullptr, source, 0));
        ASSERT_TRUE(engine.SetOutputLayers(layers, target, 0, 0));
        ASSERT_TRUE(engine.bAdditionalFieldsOk(layers));
        std::string message;
        std::int32_t nulls = 0;
        ASSERT_EQ(engine.CopyData(layers, context.m_pProgWorkMgr, target, ExportNew, true, 0,
                                  message, false, nulls),
                  0)
            << message;
    }

    /// Every row of every class of the leg against its source row.
    void ExpectLeg(const std::string& from, const std::string& to)
    {
        for (const char* dataset : {"Catchment", "DrainageLine", "DrainagePoint", "Gages"}) {
            SCOPED_TRACE(std::string(dataset) + " " + from + " -> " + to);
            auto source = gdb::Workspace::Open(from)->OpenTable(dataset);
            const auto sourceRows = RowsBy(from, dataset, source->OIDFieldName());
            const auto targetRows = RowsBy(to, dataset, "OIDORG");
            ASSERT_EQ(targetRows.size(), sourceRows.size());
            for (const auto& [oid, sourceRow] : sourceRows) {
                ASSERT_TRUE(targetRows.count(oid)) << oid;
                const auto& targetRow = targetRows.at(oid);
                for (const auto& [field, value] : sourceRow) {
                    if (field == "OBJECTID" || field == "FID" || field == "OIDORG" ||
                        field == "ISDONE" || field == "NERINIDORG")
                        continue;
                    if (field == "SHAPE" || field == "GEOM") {
                        const auto shape =
                            targetRow.count("SHAPE") ? targetRow.at("SHAPE") : targetRow.at("GEOM");
                        EXPECT_EQ(Normalised(shape), Normalised(value));
                        continue;
                    }
                    ASSERT_TRUE(targetRow.count(field)) << field;
                    EXPECT_EQ(targetRow.at(field), value) << field;
                }
                EXPECT_EQ(targetRow.at("ISDONE"), "1");
                if (sourceRow.count("NERINID")) {
                    EXPECT_EQ(targetRow.at("NERINIDORG"), sourceRow.at("NERINID"));
                }
            }
        }
    }
};

TEST_F(RoundTrip, EveryLegKeepsRowsValuesShapesAndIdentifiers)
{
    Bind();
    const std::string source = PathOf(gdb::WorkspaceKind::PersonalGeodatabase, "source");
    MakeSource(source, ThreeCatchments());
    std::string multiUser = PathOf(gdb::WorkspaceKind::MultiUserDatabase, "target");
    if (multiUser.empty())
        multiUser = PathOf(gdb::WorkspaceKind::PersonalGeodatabase, "target");
    gdb::Workspace::Create(multiUser);
    SetExport(source, multiUser);
    ui().WhenFormShows("frmBrowseLocation").Press("cmdOK");
    app().ExecuteCommand("Shuttleway9.ExportFCR");
    EXPECT_EQ(Messages(),
              std::vector<std::string>{"Export Feature Classes operation successfully completed."});
    ExpectLeg(source, multiUser);

    const std::string folder = PathOf(gdb::WorkspaceKind::ShapefileFolder, "shapes");
    EngineLeg(multiUser, folder);
    ExpectLeg(multiUser, folder);
    const std::string back = PathOf(gdb::WorkspaceKind::PersonalGeodatabase, "back");
    EngineLeg(folder, back);
    ExpectLeg(folder, back);
}

} // namespace
} // namespace exchange
